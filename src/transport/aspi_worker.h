// What the two ASPI managers (libvscan_aspi.so, libaspi_sg.so) share on the
// far side of the ASPI API: the completion of an execute request, and the
// thread on which their execute requests run, one after the other in the
// order they were sent, off the caller's thread. The driver uses neither.
#pragma once
#include <unistd.h>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include "transport/aspi_api.h"

namespace lumbra {

// The last store into an execute request, then its event when the request
// asked for one; after the status the block is the caller's again, so the
// event is the one taken from it when it was sent.
inline void AspiComplete(SRB_ExecSCSICmd* srb, int status, bool notify, int event) {
  aspi_srb_publish(srb, static_cast<uint8_t>(status));
  if (notify) {
    const uint64_t one = 1;
    (void)!write(event, &one, sizeof one);
  }
}

template <typename Job>
class AspiWorker {
 public:
  explicit AspiWorker(void (*run)(Job&)) : run_(run) {}
  // Unloading the manager finishes the requests already sent first.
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
          queue_.push_back(std::move(job));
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
      Job job = std::move(queue_.front());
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

}  // namespace lumbra
