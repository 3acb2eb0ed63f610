// What the two ASPI managers (libvscan_aspi.so, libaspi_sg.so) share on the
// far side of the ASPI API: the requests by command code, the description of
// an adapter, the completion of an execute request, and the thread on which
// their execute requests run, one after the other in the order they were
// sent, off the caller's thread. The driver uses none of it.
#pragma once
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

#include "transport/aspi_api.h"

namespace lumbra {

// The requests a manager answers, one function each; each stores the status
// in the block and returns it.
struct AspiRequests {
  int (*ha_inquiry)(SRB_HAInquiry*);
  int (*device_type)(SRB_GDEVBlock*);
  int (*rescan)(SRB_RescanPort*);
  int (*execute)(SRB_ExecSCSICmd*);
};

// SendASPI32Command: a request to its function by command code; any other
// code is refused, and so is no request at all.
inline uint32_t AspiDispatch(void* request, const AspiRequests& requests) {
  if (!request) return SS_INVALID_SRB;
  auto* header = static_cast<SRB_Header*>(request);
  switch (header->SRB_Cmd) {
    case SC_HA_INQUIRY: return requests.ha_inquiry(static_cast<SRB_HAInquiry*>(request));
    case SC_GET_DEV_TYPE: return requests.device_type(static_cast<SRB_GDEVBlock*>(request));
    case SC_RESCAN_SCSI_BUS: return requests.rescan(static_cast<SRB_RescanPort*>(request));
    case SC_EXEC_SCSI_CMD: return requests.execute(static_cast<SRB_ExecSCSICmd*>(request));
    default: header->SRB_Status = SS_INVALID_CMD; return SS_INVALID_CMD;
  }
}

// text in a field of width bytes, cut or padded with blanks.
inline void AspiPutText(uint8_t* field, const std::string& text, size_t width) {
  std::memset(field, ' ', width);
  std::memcpy(field, text.data(), std::min(text.size(), width));
}

// The answer to an adapter inquiry: how many adapters, the initiator's own
// id (7), the names, and in the unique bytes the targets and the largest
// transfer (little-endian).
inline void AspiDescribeAdapter(SRB_HAInquiry* srb, int adapters, const std::string& manager,
                                const std::string& identifier, int targets, uint32_t max_transfer) {
  srb->HA_Count = static_cast<uint8_t>(adapters);
  srb->HA_SCSI_ID = 7;
  AspiPutText(srb->HA_ManagerId, manager, sizeof srb->HA_ManagerId);
  AspiPutText(srb->HA_Identifier, identifier, sizeof srb->HA_Identifier);
  std::memset(srb->HA_Unique, 0, sizeof srb->HA_Unique);
  srb->HA_Unique[ASPI_UNIQUE_TARGETS] = static_cast<uint8_t>(targets);
  for (int i = 0; i < 4; ++i)
    srb->HA_Unique[ASPI_UNIQUE_MAX_TRANSFER + i] = static_cast<uint8_t>(max_transfer >> (8 * i));
}

// Checks an execute request before it is accepted: SS_PENDING when it may
// go, else the status that refuses it at once (an adapter past the last, a
// malformed block, more data than the adapter carries). max_transfer(ha)
// gives the largest transfer of a valid adapter.
template <typename MaxTransfer>
int AspiCheckExecute(const SRB_ExecSCSICmd* srb, int adapters, MaxTransfer max_transfer) {
  if (srb->SRB_HaId >= adapters) return SS_INVALID_HA;
  const int dir = srb->SRB_Flags & SRB_DIR_MASK;
  if (srb->SRB_CDBLen == 0 || srb->SRB_CDBLen > sizeof srb->CDBByte || dir == SRB_DIR_MASK)
    return SS_INVALID_SRB;
  // Without a direction there is no data phase: a buffer then is a caller's
  // mistake, not something to guess a direction for.
  if (srb->SRB_BufLen > 0 && (dir == 0 || !srb->SRB_BufPointer)) return SS_INVALID_SRB;
  if (srb->SRB_BufLen > max_transfer(srb->SRB_HaId)) return SS_BUFFER_TO_BIG;
  return SS_PENDING;
}

// An accepted execute request, pending with its results cleared, before it
// is queued.
inline void AspiAccept(SRB_ExecSCSICmd* srb) {
  srb->SRB_HaStat = HASTAT_OK;
  srb->SRB_TargStat = STATUS_GOOD;
  std::memset(srb->SenseArea, 0, sizeof srb->SenseArea);
  srb->SRB_Status = SS_PENDING;
}

// Where an execute request's completion goes, taken from the block when it
// is sent: after its final status the block is the caller's again.
struct AspiCompletion {
  SRB_ExecSCSICmd* srb = nullptr;
  bool notify = false;
  int event = -1;

  static AspiCompletion Of(SRB_ExecSCSICmd* srb) {
    return {srb, (srb->SRB_Flags & SRB_EVENT_NOTIFY) != 0, aspi_event_fd(srb->SRB_PostProc)};
  }
  // The last store into the request, then its event when it asked for one;
  // also for a request refused at once, so that a waiter wakes.
  void Complete(int status) const {
    aspi_srb_publish(srb, static_cast<uint8_t>(status));
    if (notify) {
      const uint64_t one = 1;
      (void)!write(event, &one, sizeof one);
    }
  }
};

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
