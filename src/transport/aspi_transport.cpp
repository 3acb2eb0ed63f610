// Loading and unloading the ASPI manager.
#include "transport/aspi_transport.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include "messages/diagnostics.h"
#include "platform/dynlib.h"
#include "platform/event.h"
#include "transport/search_report.h"

namespace lumbra {

AspiState aspi;

namespace {

constexpr const char* kDefaultManager = "libaspi_sg.so";

void Say(const char* text) { DiagnosticText(text); }

// A manager that turned out unusable is not kept loaded: nothing would
// unload it, since the job only unloads a manager it went on with. The
// caller's library goes when it returns. The search report gets why, or
// else the line without its line end.
int Refuse(const char* name, const char* text, const std::string& why = "") {
  Say(text);
  if (!why.empty()) {
    SearchNote("SCSI: the ASPI manager %s %s", name, why.c_str());
  } else {
    const char* what = std::strncmp(text, "ERROR: ", 7) == 0 ? text + 7 : text;
    SearchNote("SCSI: the ASPI manager %s was refused: %.*s", name,
               static_cast<int>(std::strcspn(what, "\r\n")), what);
  }
  UnloadAspi();
  return -1;
}

}  // namespace

int LoadAspi() {
  if (aspi.aspi_library) UnloadAspi();  // a second job starts from scratch
  const char* name = std::getenv("LUMBRA_ASPI");
  if (!name || !*name) name = kDefaultManager;
  platform::Library library = platform::LibraryLoadBesideProgram(name);
  // The messages keep the manager's classic name: users and hosts match them.
  if (!library)
    return Refuse(name, "ERROR: LoadLibrary: WNASPI32.DLL not found.\n",
                  std::string("cannot be loaded (") + platform::LibraryError() + ")");
  const auto get_support_info =
      reinterpret_cast<GetASPI32SupportInfoFn>(library.Symbol("GetASPI32SupportInfo"));
  if (!get_support_info)
    return Refuse(name, "ERROR: GetProcAddress: GetASPI32SupportInfo not found.\n");
  const auto send_command =
      reinterpret_cast<SendASPI32CommandFn>(library.Symbol("SendASPI32Command"));
  if (!send_command) return Refuse(name, "ERROR: GetProcAddress: SendASPI32Command not found.\n");

  switch ((get_support_info() >> 8) & 0xFF) {
    case SS_COMP: {
      platform::OwnedFd event(platform::EventCreate());
      if (!event) return Refuse(name, "ERROR: Could not create the event object.\n");
      // Everything from the event on starts afresh.
      aspi = AspiState{};
      aspi.aspi_library = std::move(library);
      aspi.get_support_info = get_support_info;
      aspi.send_command = send_command;
      aspi.event = std::move(event);
      SearchNote("SCSI: the ASPI manager %s is loaded", name);
      return 0;
    }
    case SS_OLD_MANAGER: return Refuse(name, "ERROR: Old ASPI manager.\n");
    case SS_ILLEGAL_MODE:
      return Refuse(name, "ERROR: ASPI for Windows does not support real mode.\n");
    case SS_NO_ASPI: return Refuse(name, "ERROR: Could not find the ASPI manager.\n");
    default: return Refuse(name, "ERROR: Error initializing ASPI.\n");
  }
}

int UnloadAspi() {
  // The last request's signal may still be on its way (see SettleAspiEvent);
  // it must land before the descriptor is closed and can be reused. Unloading
  // the manager before closing also lets it end its own threads first.
  SettleAspiEvent();
  aspi.aspi_library.Reset();
  aspi = AspiState{};
  return 0;
}

}  // namespace lumbra
