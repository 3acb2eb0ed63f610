// Loading and unloading the ASPI manager.
#include "transport/aspi_transport.h"

#include <cstdio>
#include <cstdlib>

#include "platform/dynlib.h"
#include "platform/event.h"

namespace lumbra {

AspiState aspi;

namespace {

constexpr const char* kDefaultManager = "libaspi_sg.so";

void Say(const char* text) { std::fputs(text, stdout); }

// Everything from the event on starts afresh; the library and its entry
// points stay.
void ClearEventArea(int event) {
  AspiState fresh;
  fresh.aspi_library = aspi.aspi_library;
  fresh.get_support_info = aspi.get_support_info;
  fresh.send_command = aspi.send_command;
  fresh.event = event;
  aspi = fresh;
}

// A manager that turned out unusable is not kept loaded: nothing would
// unload it, since the job only unloads a manager it went on with.
int Refuse(const char* text) {
  Say(text);
  UnloadAspi();
  return -1;
}

}  // namespace

int LoadAspi() {
  if (aspi.aspi_library) UnloadAspi();  // a second job starts from scratch
  const char* name = std::getenv("LUMBRA_ASPI");
  if (!name || !*name) name = kDefaultManager;
  aspi.aspi_library = platform::LibraryLoadBesideProgram(name);
  // The messages keep the manager's classic name: users and hosts match them.
  if (!aspi.aspi_library) return Refuse("ERROR: LoadLibrary: WNASPI32.DLL not found.\n");
  aspi.get_support_info = reinterpret_cast<GetASPI32SupportInfoFn>(
      platform::LibrarySymbol(aspi.aspi_library, "GetASPI32SupportInfo"));
  if (!aspi.get_support_info)
    return Refuse("ERROR: GetProcAddress: GetASPI32SupportInfo not found.\n");
  aspi.send_command = reinterpret_cast<SendASPI32CommandFn>(
      platform::LibrarySymbol(aspi.aspi_library, "SendASPI32Command"));
  if (!aspi.send_command) return Refuse("ERROR: GetProcAddress: SendASPI32Command not found.\n");

  switch ((aspi.get_support_info() >> 8) & 0xFF) {
    case SS_COMP: {
      int event = platform::EventCreate();
      if (event < 0) return Refuse("ERROR: Could not create the event object.\n");
      ClearEventArea(event);
      return 0;
    }
    case SS_OLD_MANAGER: return Refuse("ERROR: Old ASPI manager.\n");
    case SS_ILLEGAL_MODE: return Refuse("ERROR: ASPI for Windows does not support real mode.\n");
    case SS_NO_ASPI: return Refuse("ERROR: Could not find the ASPI manager.\n");
    default: return Refuse("ERROR: Error initializing ASPI.\n");
  }
}

int UnloadAspi() {
  // The last request's signal may still be on its way (see SettleAspiEvent);
  // it must land before the descriptor is closed and can be reused. Unloading
  // the manager before closing also lets it end its own threads first.
  SettleAspiEvent();
  platform::LibraryFree(aspi.aspi_library);
  aspi.aspi_library = nullptr;
  aspi.get_support_info = nullptr;
  aspi.send_command = nullptr;
  platform::EventClose(aspi.event);
  ClearEventArea(-1);
  return 0;
}

}  // namespace lumbra
