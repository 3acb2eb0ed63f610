#include "sane/calibration.h"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "job/calibration_file.h"
#include "lumbra.h"
#include "messages/text_field.h"
#include "platform/file.h"

namespace lumbra::sane {

void DefaultCalibrationFile(char* out, size_t size) {
  out[0] = '\0';
  std::string dir;
  // The XDG rule: a relative XDG_DATA_HOME is to be ignored.
  const char* data = std::getenv("XDG_DATA_HOME");
  const char* home = std::getenv("HOME");
  if (data && data[0] == '/')
    dir = data;
  else if (home && home[0] == '/')
    dir = std::string(home) + "/.local/share";
  else
    return;
  const std::string path = dir + "/lumbra/calibration.cal";
  if (path.size() < size) CopyField(out, size, path.c_str());
}

int LoadCalibrationIfPresent(const char* path) {
  if (!path[0] || !platform::FileExists(path)) return 0;
  // Nobody reads a report here: only a whole calibration file is taken.
  return LoadCalibrationFile(path, CalibrationCheck::kWhole) == 0 ? 1 : -1;
}

int SaveCalibration(const char* path) {
  std::error_code error;
  const std::filesystem::path folder = std::filesystem::path(path).parent_path();
  if (!folder.empty()) std::filesystem::create_directories(folder, error);
  return lumk_DumpCalInfo(path) == 0 ? 0 : -1;
}

}  // namespace lumbra::sane
