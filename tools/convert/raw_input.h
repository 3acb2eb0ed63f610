// Reading a raw file back into the scan record and buffer, with every size
// its header gives checked against the others and against the file.
#pragma once
#include <string>

#include "job/scan_record.h"

namespace lumbra {

// Loads the raw file at path into record and the scan buffer, as they stood
// when the file was written. A file whose read did not finish (header_size
// 0) is refused unless incomplete is set; then its whole lines are taken.
// Returns 0, or -1 with the reason in error (record and buffer then hold no
// scan). note receives a remark worth showing even on success.
int LoadRawFile(const char* path, bool incomplete, ScanRecord* record, std::string* error,
                std::string* note);

}  // namespace lumbra
