// The ASPI front end's completion thread: execute requests run one after the
// other, in the order they were sent, off the caller's thread.
#pragma once
#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>

namespace vscan {

template <typename Job>
class AspiWorker {
 public:
  explicit AspiWorker(void (*run)(Job&)) : run_(run) {}
  ~AspiWorker() { Stop(); }
  AspiWorker(const AspiWorker&) = delete;
  AspiWorker& operator=(const AspiWorker&) = delete;

  // The thread starts with the first request. When it cannot start, or the
  // worker has stopped, the request runs on the caller's thread: it then
  // completes before the call returns, which every caller copes with.
  void Push(Job job) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (!stop_) {
        try {
          if (!thread_.joinable()) thread_ = std::thread([this] { Loop(); });
          queue_.push_back(job);
          cv_.notify_one();
          return;
        } catch (const std::system_error&) {
        }
      }
    }
    run_(job);
  }

  // Finishes the requests already queued, then ends the thread.
  void Stop() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    cv_.notify_all();
    if (thread_.joinable()) thread_.join();
  }

 private:
  void Loop() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      cv_.wait(lock, [this] { return stop_ || !queue_.empty(); });
      if (queue_.empty()) return;
      Job job = queue_.front();
      queue_.pop_front();
      lock.unlock();
      run_(job);
      lock.lock();
    }
  }

  void (*run_)(Job&);
  std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<Job> queue_;
  std::thread thread_;
  bool stop_ = false;
};

}  // namespace vscan
