#include "output/output_choice.h"

#include <string>

#include "job/output_settings.h"
#include "messages/notices.h"
#include "messages/text_field.h"
#include "output/output_names.h"
#include "platform/file.h"

namespace lumbra {

namespace {

bool FolderTakesFiles(const char* pattern) {
  // Patterns live in name fields that may lack a terminator.
  char field[kNameSize];
  CopyField(field, sizeof field, pattern);
  const std::string folder = platform::FolderOf(field);
  const int error = platform::FolderWritable(folder.c_str());
  if (error == 0) return true;
  FailureNotice("cannot create %s files in %s: %s; nothing is scanned", field,
                platform::FullPath(folder.c_str()).c_str(), ErrorText(error));
  return false;
}

bool FoldersWritable(bool picture, bool raw, const char* pattern, const char* raw_pattern) {
  if (!NoticesShown()) return true;
  return (!picture || FolderTakesFiles(pattern)) && (!raw || FolderTakesFiles(raw_pattern));
}

}  // namespace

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

bool FrameOutputsWritable(const Globals& settings, const char* pattern, const char* raw_pattern) {
  const FrameOutputs out = ChooseFrameOutputs(settings);
  // The converter writes its picture beside the pattern too.
  return FoldersWritable(out.tiff || out.converter, out.raw_during_read, pattern, raw_pattern);
}

bool ThumbnailOutputsWritable(const Globals& settings, const char* pattern, const char* raw_pattern) {
  const ThumbnailOutputs out = ChooseThumbnailOutputs(settings);
  // Under export the TIFF writer hands a raw file to the converter.
  return FoldersWritable(out.tiff_writer, out.raw_after_read || (out.tiff_writer && settings.export_),
                         pattern, raw_pattern);
}

bool OutputFolderReady() {
  const int error = MakeOutputFolder();
  if (error == 0) return true;
  FileFailure("create", "the folder", Output().folder.c_str(), error);
  return false;
}

}  // namespace lumbra
