// The test commands: each sweeps one setting of the scanner (holder
// position, speed, shutter time, focus, scan-mode byte) or drives the holder
// through a fixed sequence, and prints what the sensor or the mechanism
// reports. The settings they change in the record stay changed.
#pragma once
#include <cstddef>
#include <cstdint>

namespace lumbra {

// Black level at full gain: the holder's offset area position by position,
// then every speed with two shutter times, in a window of lines lines.
// Returns the abort poll's result.
int BlackLevelTest(int lines);
// A fixed sequence of holder and carriage moves with the film status after
// each, and a probe of how far the carriage travels. Returns 0.
int PositionTest();
// Positions the holder, sends SET FRAME frame and reads 1000 lines of 8 bits.
int FrameTest(int position, int frame);
// Shutter time 0 to 1000 on a one-line window, with focus after each read.
int FocusExposureTest();
// Scans for every value of scan-mode bytes 20 and 37 into files named from
// stem; a file that exists is not scanned again, so an interrupted run
// continues where it stopped.
int ScanModeTest(const char* stem);
// Shutter time 0 to 1000 in the dark and with the lamp, at both calibration
// positions, each sweep followed by the cell report.
int ShutterTest();
// Focus position 75 to 200 with the holder at position 300.
int FocusTest();

// Exchanges the two bytes of every 16-bit sample: bytes 12 F0 become the
// sample 12F0h. An odd last byte stays.
void SwapSampleBytes(uint8_t* data, size_t bytes);

}  // namespace lumbra
