// Runs a call that must return at once although it touches a FIFO: a call that blocks is a test
// failure, and opening the FIFO's other end lets it go, so the suite never hangs.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>

namespace ke::test {

template <class Call>
auto CallWithoutBlocking(const std::filesystem::path& fifo, Call call) {
    auto done = std::async(std::launch::async, call);
    if (done.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
        ADD_FAILURE() << "the call blocks on " << fifo;
        std::ofstream{fifo};  // a reader waits: this open returns and lets it go
        std::ifstream{fifo};  // a writer waits: the same
    }
    return done.get();
}

}  // namespace ke::test
