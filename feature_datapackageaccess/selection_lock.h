// The lock of the selection state of data package access: recursive, so that a selection may
// call the object's own methods, and released in full while an event is fired, so that a
// handler on another thread that calls back into the object is not kept waiting by the thread
// that fires to it.
#pragma once

#include <mutex>

namespace ke::datapackage {

class SelectionLock {
public:
    void lock() {
        mutex_.lock();
        ++depth_;
    }
    void unlock() {
        --depth_;
        mutex_.unlock();
    }

    // Runs call() with every level that the calling thread holds released, and takes them all
    // again afterwards, also when call() throws. Only for a thread that holds the lock.
    template <class Call>
    void Unlocked(Call&& call) {
        struct Relock {
            SelectionLock& lock;
            int depth;
            ~Relock() {
                for (int i = 0; i < depth; ++i)
                    lock.mutex_.lock();
                lock.depth_ = depth;
            }
        } relock{*this, depth_};
        depth_ = 0;
        for (int i = 0; i < relock.depth; ++i)
            mutex_.unlock();
        call();
    }

private:
    std::recursive_mutex mutex_;
    int depth_ = 0;  // written only by the holder
};

}  // namespace ke::datapackage
