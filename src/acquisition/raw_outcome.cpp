/*
 * Reports what became of a raw file after a read (created, not written, or left unfinished) as
 * messages, notices and a stop-report line. After a failed write, the file is kept when partial
 * files are wanted; otherwise only a regular file is removed.
 */
#include "acquisition/raw_outcome.h"

#include <cerrno>
#include <cstdio>
#include <string>

#include "job/partial_raw.h"
#include "messages/messages.h"
#include "messages/notices.h"
#include "messages/stop_report.h"
#include "platform/file.h"

namespace lumbra {

void RawFileCreated(const char* name) {
  Message("** Raw file %s created\r\n", name);
  StopReportFile("%s written", name);
}

void RawFileNotWritten(const char* name, int error) {
  Message("Raw file (%s) write failed !!!\r\n", name);
  Message("** File %s not written\r\n", name);
  // A zero error is reported as EIO, so the failure always carries a reason.
  FileWriteFailure("the raw file", name, error ? error : EIO);
  const std::string path = platform::FullPath(name);
  if (KeepPartialRaw()) {
    Notice("the raw file %s is kept as far as it was written, marked unfinished (partial)", path.c_str());
    StopReportFile("%s kept as far as written, marked unfinished", name);
    return;
  }
  // Only a file: a raw file written to a device (/dev/null, a tape) stays
  // what it is.
  const int removed = platform::RemoveRegularFile(name);
  // 1 means the name is not a regular file and nothing was touched, 0 means it was removed, and
  // anything else failed, with errno giving the reason.
  if (removed == 1) {
    StopReportFile("%s not written", name);
  } else if (removed == 0) {
    Notice("the unfinished raw file %s is removed; the word partial keeps such files", path.c_str());
    StopReportFile("%s not written, removed", name);
  } else {
    Notice("the unfinished raw file %s could not be removed (%s): its header marks it unfinished",
           path.c_str(), ErrorText(errno));
    StopReportFile("%s not written, marked unfinished", name);
  }
}

void RawFileLeftUnfinished(const char* name) {
  StopReportFile("%s kept, marked unfinished", name);
}

}  // namespace lumbra
