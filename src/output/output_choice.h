// Which files a successful read turns into, by the flags raw, tif and export.
#pragma once

#include "job/globals.h"

namespace lumbra {

struct FrameOutputs {
  bool raw_during_read;  // the read writes a raw file (named from raw_name)
  bool converter;        // release the buffer, start the converter on that raw file
  bool tiff;             // WriteScanTiff from the buffer
};

struct ThumbnailOutputs {
  bool raw_after_read;  // WriteRawFile(raw_name) from the buffer
  bool tiff_writer;     // WriteScanTiff, which itself hands over to ExportScan under export
};

FrameOutputs ChooseFrameOutputs(const Globals& settings);
ThumbnailOutputs ChooseThumbnailOutputs(const Globals& settings);

// Whether the folders that a frame scan or a thumbnail into pattern (and
// raw files into raw_pattern) would write to take new files. When one does not, notices which and why, notes
// the failure and returns false, so that the scan is refused before the
// carriage moves. Only while notices are shown: without them the refusal
// would be silent, so a host keeps the specified course, where the write
// reports its failure after the scan.
bool FrameOutputsWritable(const Globals& settings, const char* pattern, const char* raw_pattern);
bool ThumbnailOutputsWritable(const Globals& settings, const char* pattern, const char* raw_pattern);

// Creates the folder of the folder setting when it is missing. False, with
// the failure noted and noticed, when it cannot be had: the scan is then
// refused before the carriage moves.
bool OutputFolderReady();

}  // namespace lumbra
