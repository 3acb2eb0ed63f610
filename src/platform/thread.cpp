#include "platform/thread.h"

#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <initializer_list>
#include <new>

namespace lumbra::platform {

struct Thread {
  pthread_t id{};
  int (*fn)(void*) = nullptr;
  void* arg = nullptr;
  int result = 0;
};

namespace {
void* Trampoline(void* p) {
  auto* t = static_cast<Thread*>(p);
  // One step above normal: lower the nice value of this thread only. Without
  // the privilege this fails, and the thread simply runs at normal priority.
  pid_t tid = static_cast<pid_t>(syscall(SYS_gettid));
  int nice_now = getpriority(PRIO_PROCESS, static_cast<id_t>(tid));
  (void)setpriority(PRIO_PROCESS, static_cast<id_t>(tid), nice_now - 1);
  t->result = t->fn(t->arg);
  return nullptr;
}
}  // namespace

Thread* ThreadStart(int (*fn)(void*), void* arg) {
  auto* t = new (std::nothrow) Thread;
  if (!t) return nullptr;
  t->fn = fn;
  t->arg = arg;
  // The stop signals go to the thread that polls for the abort, not to a
  // worker in the middle of a transfer or a write: the new thread starts
  // with them blocked.
  sigset_t stop, saved;
  sigemptyset(&stop);
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&stop, sig);
  pthread_sigmask(SIG_BLOCK, &stop, &saved);
  const int created = pthread_create(&t->id, nullptr, Trampoline, t);
  pthread_sigmask(SIG_SETMASK, &saved, nullptr);
  if (created != 0) {
    delete t;
    return nullptr;
  }
  return t;
}

int ThreadJoin(Thread* thread) {
  if (!thread) return -1;
  pthread_join(thread->id, nullptr);
  int r = thread->result;
  delete thread;
  return r;
}

}  // namespace lumbra::platform
