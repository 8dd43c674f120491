/*
 * Gives tests a real second thread behind the GUI dispatcher interface. Post queues work under a
 * mutex and wakes a single worker that runs the queue in order. InvokeAndWait blocks the caller
 * until its work has run there. Destruction stops the worker only after the queue is empty.
 */
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <thread>

#include "IGuiDispatcher.h"

namespace tandemic {

// A GUI thread for tests without Qt: one thread running posted work in order.
class TWorkThread : public IGuiDispatcher {
public:
    // thread_ is declared last, so the mutex, condition variable and queue exist before the thread
    // starts Run.
    TWorkThread() : thread_([this] { Run(); }) {}
    ~TWorkThread() override {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        changed_.notify_all();
        thread_.join();
    }
    TWorkThread(const TWorkThread&) = delete;
    TWorkThread& operator=(const TWorkThread&) = delete;

    void Post(std::function<void()> work) override {
        {
            std::lock_guard lock(mutex_);
            queue_.push_back(std::move(work));
        }
        changed_.notify_all();
    }
    void InvokeAndWait(std::function<void()> work) override {
        // On the worker itself, waiting would block on work that could only run after the current
        // item returns, so the work runs inline.
        if (OnGuiThread()) {
            work();
            return;
        }
        std::promise<void> done;
        // work and done are captured by reference, which holds because this call waits until the
        // posted work has finished.
        Post([&] {
            work();
            done.set_value();
        });
        done.get_future().wait();
    }
    bool OnGuiThread() const override { return std::this_thread::get_id() == thread_.get_id(); }

private:
    void Run() {
        std::unique_lock lock(mutex_);
        for (;;) {
            changed_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
            // The queue can be empty here only when stopping, so work posted before destruction
            // still runs.
            if (queue_.empty()) return;
            auto work = std::move(queue_.front());
            queue_.pop_front();
            // Unlocking while work runs lets that work Post without deadlock.
            lock.unlock();
            work();
            lock.lock();
        }
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::function<void()>> queue_;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace tandemic
