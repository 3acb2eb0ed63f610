// The command trace is off for the whole of a read: the READs print
// nothing. It comes back once, where the order of the commands around the
// read needs it, or at the latest when the read ends.
#pragma once

#include "job/globals.h"

namespace lumbra {

class TraceOff {
 public:
  TraceOff() { PushDebug(0); }
  ~TraceOff() { Restore(); }
  TraceOff(const TraceOff&) = delete;
  TraceOff& operator=(const TraceOff&) = delete;

  void Restore() {
    if (!off_) return;
    PopDebug();
    off_ = false;
  }

 private:
  bool off_ = true;
};

}  // namespace lumbra
