// The hint before a picture of an uncalibrated scanner.
#pragma once

namespace lumbra {

// Once per run, when nothing has calibrated the scanner since the begin of
// job, names on the notice channel the words that do (a host that embeds the
// library sets no notice handle and sees nothing).
void HintIfUncalibrated();

}  // namespace lumbra
