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

}  // namespace lumbra
