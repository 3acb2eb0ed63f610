// Film holder, lamp and carriage control in the terms of the settings record:
// every operation refreshes the data image it decides on before deciding.
#pragma once

namespace lumbra {

constexpr int kHolderNone = 0;
constexpr int kHolderNegative = 1;
constexpr int kHolderPositive = 2;

// Calibration positions of the inserted holder, or -1 without a usable one.
int OffsetCalPosition();
int GainCalPosition();

// What the person learns beside a "No film holder" message (on their notice
// handle), and the failure it is for the exit status; the frames found in
// the holder that was there are forgotten.
void NoteNoHolder();

// Carriage to position (> 0), or home (<= 0); no command when the carriage
// already reports position. Returns the command's status.
int MoveTo(int position);
// The frame value the scanner reports using (bits 3-7 of film status byte 4).
int ReportedFrame();
// SET FRAME, remembered in frame_setting; always 0.
int SetFrame(int value);

// Both lamps off, then a pause of seconds (none when 0 or less). Returns 0.
int LampOff(int seconds);
// Visible lamp on until it has been on for seconds, or until an abort.
int WaitLamp(int seconds);
// The infrared lamp alone (the visible one off) until it has been on for
// seconds, or until an abort: 0; -1 when it has not reported that much
// on-time some seconds after it should have.
int WaitInfrared(int seconds);

// Writes speed, depth, gains, offsets and shutters into the scanner's scan
// mode; last >= 0 also sets byte 37. Returns the DEFINE SCAN MODE status.
int SetScanMode(int speed, int depth_code, int last = -1);
int SetScanWindow(int x_res, int y_res, int x, int y, int width, int length, int bpp);

}  // namespace lumbra
