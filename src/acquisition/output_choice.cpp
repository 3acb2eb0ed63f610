#include "acquisition/output_choice.h"

namespace lumbra {

// export needs a raw file to hand over, so it asks for one during the read
// even without raw; it replaces the in-process TIFF only when a TIFF is wanted.
FrameOutputs ChooseFrameOutputs(const Globals& settings) {
  FrameOutputs out;
  out.raw_during_read = settings.raw || settings.export_;
  out.converter = settings.tif && settings.export_;
  out.tiff = settings.tif && !settings.export_;
  return out;
}

ThumbnailOutputs ChooseThumbnailOutputs(const Globals& settings) {
  ThumbnailOutputs out;
  out.raw_after_read = settings.raw != 0;
  out.tiff_writer = settings.tif != 0;
  return out;
}

}  // namespace lumbra
