/*
 * One file-local switch, false until set, behind a getter and a setter.
 */
#include "job/partial_raw.h"

namespace lumbra {

namespace {
bool keep = false;
}  // namespace

bool KeepPartialRaw() { return keep; }
void SetKeepPartialRaw(bool on) { keep = on; }

}  // namespace lumbra
