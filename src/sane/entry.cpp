// The SANE entry points, as the dll meta-backend looks them up: sane_lumbra_*.
// They are the only names the backend exports (sane_lumbra.map).
//
// Where the library's own words go: a SANE frontend such as scanimage writes
// the picture to standard output, so nothing of ours may land there. The
// messages (the output handle) and the transports' and begin of job's lines
// (the diagnostic sink, pointed at the same handle) go to standard error
// when SANE_DEBUG_LUMBRA is set above 0, the variable SANE's backends are
// debugged with, and nowhere otherwise; so do the notices that say why
// something failed. The message channel rather than a sink of their own
// keeps one place that decides. No terminal is read: the frontend owns it,
// and a cancel comes through sane_cancel.
#include <sane/sane.h>

#include <cstdlib>
#include <cstring>

#include "commands/trace.h"
#include "messages/diagnostics.h"
#include "messages/messages.h"
#include "messages/notices.h"
#include "platform/file.h"
#include "sane/backend.h"
#include "sane/devices.h"
#include "transport/sense_repeats.h"

#define LUMBRA_SANE_EXPORT extern "C" __attribute__((visibility("default")))

using namespace lumbra;
using namespace lumbra::sane;

namespace {

constexpr SANE_Int kBuild = 1;

bool Debugging() {
  const char* level = std::getenv("SANE_DEBUG_LUMBRA");
  return level && std::atoi(level) > 0;
}

// The handle argument of every call: the one device, open.
Device* Open(SANE_Handle handle) {
  return handle == &device && device.open ? &device : nullptr;
}

}  // namespace

LUMBRA_SANE_EXPORT SANE_Status sane_lumbra_init(SANE_Int* version_code, SANE_Auth_Callback) {
  if (version_code) *version_code = SANE_VERSION_CODE(SANE_CURRENT_MAJOR, SANE_CURRENT_MINOR, kBuild);
  const int errors = Debugging() ? 2 : platform::kNullHandle;
  SetHandles(platform::kNullHandle, platform::kNullHandle, errors);
  SetNoticeHandle(errors);
  SetDiagnosticSink([](const char* text) { WriteMessage(text); });
  FoldSenseRepeats(true);  // a starting scanner's refusals once, with a count
  debug = 0;               // the command trace is the program's
  return SANE_STATUS_GOOD;
}

LUMBRA_SANE_EXPORT void sane_lumbra_exit(void) { CloseDevice(device); }

LUMBRA_SANE_EXPORT SANE_Status sane_lumbra_get_devices(const SANE_Device*** device_list,
                                                       SANE_Bool) {
  if (!device_list) return SANE_STATUS_INVAL;
  *device_list = ListDevices();
  return SANE_STATUS_GOOD;
}

LUMBRA_SANE_EXPORT SANE_Status sane_lumbra_open(SANE_String_Const name, SANE_Handle* handle) {
  if (!handle) return SANE_STATUS_INVAL;
  if (name && name[0] && std::strcmp(name, kDeviceName) != 0) return SANE_STATUS_INVAL;
  const SANE_Status status = OpenDevice(device);
  if (status == SANE_STATUS_GOOD) *handle = &device;
  return status;
}

LUMBRA_SANE_EXPORT void sane_lumbra_close(SANE_Handle handle) {
  if (Device* d = Open(handle)) CloseDevice(*d);
}

LUMBRA_SANE_EXPORT const SANE_Option_Descriptor* sane_lumbra_get_option_descriptor(
    SANE_Handle handle, SANE_Int option) {
  Device* d = Open(handle);
  if (!d || option < 0 || option >= kOptions) return nullptr;
  return &d->descriptors[option];
}

LUMBRA_SANE_EXPORT SANE_Status sane_lumbra_control_option(SANE_Handle handle, SANE_Int option,
                                                          SANE_Action action, void* value,
                                                          SANE_Int* info) {
  Device* d = Open(handle);
  return d ? ControlOption(*d, option, action, value, info) : SANE_STATUS_INVAL;
}

LUMBRA_SANE_EXPORT SANE_Status sane_lumbra_get_parameters(SANE_Handle handle,
                                                          SANE_Parameters* params) {
  Device* d = Open(handle);
  return d ? Parameters(*d, params) : SANE_STATUS_INVAL;
}

LUMBRA_SANE_EXPORT SANE_Status sane_lumbra_start(SANE_Handle handle) {
  Device* d = Open(handle);
  return d ? Start(*d) : SANE_STATUS_INVAL;
}

LUMBRA_SANE_EXPORT SANE_Status sane_lumbra_read(SANE_Handle handle, SANE_Byte* data,
                                                SANE_Int max_length, SANE_Int* length) {
  Device* d = Open(handle);
  if (!d) {
    if (length) *length = 0;
    return SANE_STATUS_INVAL;
  }
  return Read(*d, data, max_length, length);
}

// Lock-free stores and a write to a descriptor: scanimage calls it from its
// SIGINT handler, GUI frontends from another thread.
LUMBRA_SANE_EXPORT void sane_lumbra_cancel(SANE_Handle handle) {
  if (handle == &device) Cancel(device);
}

// Non-blocking: sane_read returns GOOD with no bytes while the picture is
// still being made. The mode holds until it is set again.
LUMBRA_SANE_EXPORT SANE_Status sane_lumbra_set_io_mode(SANE_Handle handle,
                                                       SANE_Bool non_blocking) {
  Device* d = Open(handle);
  if (!d) return SANE_STATUS_INVAL;
  d->non_blocking = non_blocking == SANE_TRUE;
  return SANE_STATUS_GOOD;
}

// Readable once the started image can be read (or a cancel ended it).
LUMBRA_SANE_EXPORT SANE_Status sane_lumbra_get_select_fd(SANE_Handle handle, SANE_Int* fd) {
  Device* d = Open(handle);
  if (!d || !fd) return SANE_STATUS_INVAL;
  *fd = d->thread.Fd();
  return *fd >= 0 ? SANE_STATUS_GOOD : SANE_STATUS_UNSUPPORTED;
}
