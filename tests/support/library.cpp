/*
 * Loads libraries from the build folder with dlopen and caches each handle by file name under a
 * mutex. It also drives an ASPI manager's execute request to completion through an event
 * descriptor.
 */
#include "support/library.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <map>
#include <mutex>

#include "support/files.h"

namespace lumbra::test {

void* LoadBuildLibrary(const std::string& file) {
  static std::mutex mutex;
  static std::map<std::string, void*> loaded;
  std::lock_guard<std::mutex> lock(mutex);
  // A reference into the map, so a failed load stays null and is retried on the next call.
  void*& library = loaded[file];
  if (!library) library = dlopen(BuildPath(file).c_str(), RTLD_NOW | RTLD_LOCAL);
  return library;
}

AspiManager LoadAspiManager(const std::string& file) {
  void* library = LoadBuildLibrary(file);
  return {Function<GetASPI32SupportInfoFn>(library, "GetASPI32SupportInfo"),
          Function<SendASPI32CommandFn>(library, "SendASPI32Command")};
}

uint8_t ExecuteAndWait(const AspiManager& manager, SRB_ExecSCSICmd* srb, int event) {
  srb->SRB_Flags |= SRB_EVENT_NOTIFY;
  srb->SRB_PostProc = aspi_event_from_fd(event);
  uint64_t drained;
  (void)!read(event, &drained, sizeof drained);
  const uint32_t sent = manager.send(srb);
  pollfd p{event, POLLIN, 0};
  EXPECT_EQ(poll(&p, 1, 10000), 1) << "the event was never signalled";
  (void)!read(event, &drained, sizeof drained);  // the manager's signal is done
  const uint8_t status = aspi_srb_status(srb);
  // SS_PENDING means the final status arrives later; any other value is already final.
  if (sent != SS_PENDING) {
    EXPECT_EQ(sent, status);
  }
  return status;
}

}  // namespace lumbra::test
