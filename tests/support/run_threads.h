// Runs one body on several threads at once, for the tests that share an object between threads.
#pragma once

#include <thread>
#include <vector>

namespace ke::test {

// Runs body(t) for t = 0 .. count - 1, each on a thread of its own, and waits for all of them.
template <class Body>
void RunThreads(int count, Body body) {
    std::vector<std::thread> threads;
    for (int t = 0; t < count; ++t)
        threads.emplace_back(body, t);
    for (auto& thread : threads)
        thread.join();
}

}  // namespace ke::test
