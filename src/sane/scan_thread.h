// The scan on a thread of the backend, so that a frontend stays responsive:
// the frontend's thread starts a job and goes on, the job runs the core's
// operation (which blocks for the whole scan) and ends with a status. A
// descriptor, the frontend's select fd, becomes readable when the job has
// ended, or when a cancel wakes the waiters.
//
// The core stays single-threaded: while a job runs, only it touches the
// core's state; the frontend's thread touches it again only once Join has
// returned.
#pragma once
#include <sane/sane.h>

#include <atomic>
#include <functional>

namespace lumbra::platform {
struct Thread;
}

namespace lumbra::sane {

class ScanThread {
 public:
  ScanThread() = default;
  ~ScanThread();
  ScanThread(const ScanThread&) = delete;
  ScanThread& operator=(const ScanThread&) = delete;

  // The descriptor, made on first use; -1 when none can be had.
  int Fd();

  // Starts job on a new thread, the descriptor unreadable until it ends.
  // False when no thread (or no descriptor) can be had.
  bool Start(std::function<SANE_Status()> job);
  // Whether a job was started and has not been joined.
  bool Running() const { return thread_ != nullptr; }
  // Whether the job has returned; its status then.
  bool Done() const { return done_.load(std::memory_order_acquire); }
  SANE_Status Result() const { return result_; }
  // Waits until the job has returned or Wake was called; whether it has
  // returned.
  bool Wait();
  // Makes the descriptor readable: safe in a signal handler.
  void Wake();
  // Waits for the job to end and lets the thread go. Nothing without a job.
  void Join();

 private:
  static int Run(void* self);

  std::atomic<int> fd_{-1};  // read by Wake, from any thread
  platform::Thread* thread_ = nullptr;
  std::function<SANE_Status()> job_;
  SANE_Status result_ = SANE_STATUS_GOOD;
  std::atomic<bool> done_{false};
};

}  // namespace lumbra::sane
