// Room on the disk for the files of a scan, looked at before the scan
// begins: a full disk found out after 20 s of scanning costs the scan.
#pragma once
#include <cstdint>

#include "job/globals.h"

namespace lumbra {

// What a read delivers: its lines, and the picture's pixels on each line
// (the reference pixels that start every line come on top).
struct ReadGeometry {
  uint64_t lines = 5904;
  uint64_t pixels = 4000;
};

// The most bytes a picture file of width x height pixels of samples
// samples of bytes_per_sample bytes takes, with its tags and strip tables:
// uncompressed, or under zip (a strip that does not compress grows a little).
uint64_t PictureFileBound(uint64_t width, uint64_t height, int samples, int bytes_per_sample, bool zip);

// The bytes of a raw file of the read settings would make of geometry.
uint64_t RawFileBytes(const Globals& settings, const ReadGeometry& geometry);

// Whether the folders the files of frames frame scans (or of one thumbnail)
// go to have room for them: pictures named by picture, raw files by raw. When one has not, notices how much
// is needed and how much is free, notes the failure and returns false, so
// that the scan is refused before the lamp and the carriage move. Like the
// check that the folders take files at all, only while notices are shown.
bool FrameOutputsFit(const Globals& settings, const char* picture, const char* raw,
                     const ReadGeometry& geometry, int frames = 1);
bool ThumbnailOutputsFit(const Globals& settings, const char* picture, const char* raw,
                         const ReadGeometry& geometry);

}  // namespace lumbra
