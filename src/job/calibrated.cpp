/*
 * Keeps one process-wide flag: set when a calibration file or tuning is taken, cleared by the
 * begin of job, read before pictures.
 */
#include "job/calibrated.h"

#include <atomic>

namespace lumbra {

namespace {
std::atomic<bool> calibrated{false};
}  // namespace

void NoteCalibrated() { calibrated.store(true, std::memory_order_relaxed); }
void ForgetCalibration() { calibrated.store(false, std::memory_order_relaxed); }
bool Calibrated() { return calibrated.load(std::memory_order_relaxed); }

}  // namespace lumbra
