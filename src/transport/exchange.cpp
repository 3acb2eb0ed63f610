#include "transport/exchange.h"

#include <cstdlib>

#include "messages/diagnostics.h"

namespace lumbra {

ExchangeFunction ExecScsi = NoTransport;
CloseFunction CloseTransport = nullptr;

int NoTransport(const uint8_t*, int, int, uint8_t*, int) {
  DiagnosticText("No transport for lumbra SCSI I/O\n");
  std::exit(1);  // exit, not _exit: the text above must be flushed
}

}  // namespace lumbra
