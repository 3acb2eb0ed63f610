// The settings of whole-holder scans: frames found where they really lie
// (find) and pictures cut to their image (crop). Like the cleaner scans'
// settings they live outside the host-visible settings record, whose layout
// is fixed, with plain setters that every front end (the words, a SANE
// option) uses alike; the begin of job puts them back to their defaults.
//
// Beside them, what finding learnt about the holder in the scanner: the
// carriage position of each frame, kept until the holder may have changed
// (an eject, no holder or another one reported, the begin of job), so that a holder
// is looked at once, however many of its frames are scanned.
#pragma once

namespace lumbra {

struct HolderSettings {
  bool find = false;  // frame scans centre each frame where it really lies
  bool crop = false;  // frame scans cut each picture to the frame's image
};

const HolderSettings& HolderScan();
void SetFind(bool on);
void SetCrop(bool on);
// The defaults (both off), and nothing known about the holder.
void ResetHolderSettings();

constexpr int kMostFrames = 6;

struct FramePlaces {
  int holder = 0;  // the holder type they belong to; 0: nothing known
  int count = 0;
  int position[kMostFrames] = {};  // carriage position of each frame's window end
  bool found[kMostFrames] = {};    // found (else the nominal place)
};

const FramePlaces& KnownFramePlaces();
void KeepFramePlaces(const FramePlaces& places);
void ForgetFramePlaces();

}  // namespace lumbra
