#include "messages/progress.h"

#include "messages/settings.h"
#include "messages/stop_report.h"
#include "messages/text_field.h"

namespace lumbra {

ProgressCallback progress_function = nullptr;

namespace {
// A percentage was reported since the operation began. The end value needs
// it: a stage text after the last percentage ("** File ... created") has
// already put -1 into the record.
bool percent_reported = false;

Progress& Record() { return *BoundMessageSettings().progress; }
}  // namespace

void ProgressValue(int value) {
  Progress& p = Record();
  if (value >= 0 && value <= 100) {
    percent_reported = true;
    StopReportPercent(value);
  }
  if (value == p.value) return;
  p.value = value;
  if (p.callback && progress_function) progress_function(&p);
}

void ProgressText(const char* text) {
  Progress& p = Record();
  // Cut to the field: the value and callback slots after it stay intact.
  CopyField(p.text, sizeof p.text, text);
  StopReportStage(text);
  p.value = -2;
  ProgressValue(-1);
}

void ProgressBegin(const char* title) {
  Progress& p = Record();
  percent_reported = false;
  StopReportBegin(title);
  CopyField(p.title, sizeof p.title, title);
  ProgressText("");
}

void ProgressEnd() {
  ProgressValue(percent_reported || Record().value >= 0 ? 101 : 102);
  StopReportEnd();
}

}  // namespace lumbra
