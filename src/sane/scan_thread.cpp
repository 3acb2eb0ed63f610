#include "sane/scan_thread.h"

#include <cerrno>

#include "platform/event.h"
#include "platform/thread.h"

namespace lumbra::sane {

ScanThread::~ScanThread() {
  Join();
  platform::EventClose(fd_.load());
}

int ScanThread::Fd() {
  if (fd_.load() < 0) fd_.store(platform::EventCreate());
  return fd_.load();
}

bool ScanThread::Start(std::function<SANE_Status()> job) {
  Join();
  if (Fd() < 0) return false;
  platform::EventReset(fd_.load());
  job_ = std::move(job);
  done_.store(false);
  // The thread blocks the stop signals, so that a frontend's own handler
  // (scanimage's, which cancels) runs on the frontend's thread.
  thread_ = platform::ThreadStart(Run, this);
  return thread_ != nullptr;
}

int ScanThread::Run(void* self) {
  ScanThread& t = *static_cast<ScanThread*>(self);
  t.result_ = t.job_();
  t.done_.store(true, std::memory_order_release);
  platform::EventSignal(t.fd_.load());
  return 0;
}

bool ScanThread::Wait() {
  if (!Done() && fd_.load() >= 0) platform::EventWait(fd_.load(), -1);
  return Done();
}

void ScanThread::Wake() {
  const int saved = errno;  // a signal handler leaves errno as it found it
  platform::EventSignal(fd_.load());
  errno = saved;
}

void ScanThread::Join() {
  if (!thread_) return;
  platform::ThreadJoin(thread_);
  thread_ = nullptr;
  job_ = nullptr;
}

}  // namespace lumbra::sane
