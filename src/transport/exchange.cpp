#include "transport/exchange.h"

#include <cstdio>
#include <cstdlib>

namespace lumbra {

ExchangeFunction ExecScsi = NoTransport;
CloseFunction CloseTransport = nullptr;

int NoTransport(const uint8_t*, int, int, uint8_t*, int) {
  std::fputs("No transport for lumbra SCSI I/O\n", stdout);
  std::exit(1);  // exit, not _exit: the text above must be flushed
}

}  // namespace lumbra
