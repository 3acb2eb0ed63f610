/*
 * Runs the frame scan's cleaner steps as the Cleaner() settings ask. CleanerBeforeRead drops any
 * held infrared picture and may read the infrared pass. CleanerAfterRead reads the further passes
 * and then cleans. NameInfraredPicture names a written infrared picture after the scan's files.
 * The InfraredPass filled before the read is the one the cleaning and the naming use.
 */
#include "operations/cleaner_scan.h"

#include <string>

#include "job/cleaner_settings.h"
#include "job/globals.h"
#include "messages/text_field.h"
#include "operations/dust_cleaning.h"
#include "operations/frame_passes.h"
#include "output/infrared_picture.h"
#include "output/output_names.h"
#include "platform/file.h"

namespace lumbra {

int CleanerBeforeRead(const FrameRead& read, const FrameOutputs& outputs, const char* pattern,
                      const char* raw_pattern, InfraredPass* infrared) {
  const CleanerSettings& s = Cleaner();
  // A held picture belongs to the scan before.
  HeldInfrared() = GreyPicture{};
  if (!InfraredPassWanted(s)) return 0;
  // Beside the file it will be named after.
  char field[kNameSize];
  // The folder comes from pattern unless no TIFF is made and the raw file is written during the
  // read; then raw_pattern names it.
  CopyField(field, sizeof field, outputs.tiff || !outputs.raw_during_read ? pattern : raw_pattern);
  const std::string folder = platform::FolderOf(field);
  return ReadInfraredPass(read, folder.c_str(), s.infrared, s.clean, infrared);
}

bool PictureChangesAfterRead() { return Cleaner().passes > 1 || Cleaner().clean; }

int CleanerAfterRead(const FrameRead& read, const InfraredPass& infrared) {
  if (ReadFurtherPasses(read, Cleaner().passes) != 0) return -1;
  if (!Cleaner().clean) return 0;
  CleaningReport report;
  CleanPicture(infrared, &report);
  return 0;
}

void NameInfraredPicture(InfraredPass* infrared, const char* tiff, const char* raw, const char* pattern) {
  if (!infrared->picture.written()) return;
  char next[kNameSize] = "";
  const char* picture = tiff && tiff[0] ? tiff : raw && raw[0] ? raw : nullptr;
  if (!picture) {
    NextFreeName(next, pattern);
    picture = next;
  }
  char name[kNameSize];
  infrared->picture.Name(picture, name);
}

}  // namespace lumbra
