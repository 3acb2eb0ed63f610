// One bit per picture pixel, lines x pixels as the scan buffer holds them:
// the defect mask of a dust cleaning. A whole frame takes about 3 MB.
#pragma once
#include <cstdint>
#include <memory>

namespace lumbra {

class BitMask {
 public:
  // lines x pixels, all clear; false when the memory could not be had.
  bool Reset(uint32_t lines, uint32_t pixels);

  uint32_t lines() const { return lines_; }
  uint32_t pixels() const { return pixels_; }
  bool Get(uint32_t line, uint32_t pixel) const {
    return (words_[Word(line, pixel)] >> (pixel & 63)) & 1;
  }
  void Set(uint32_t line, uint32_t pixel) { words_[Word(line, pixel)] |= uint64_t{1} << (pixel & 63); }
  uint64_t Count() const;

  // Every set pixel grown to a disc of the radius (in pixels), into out; the
  // disc holds the pixels whose centres lie within radius + 0.5.
  bool Grown(int radius, BitMask* out) const;
  // The mask moved by lines along the lines (positive: to higher line
  // numbers), into out; what moves off the mask is lost.
  bool Moved(int lines, BitMask* out) const;
  // The pixels set here and not in other (of the same size), into out.
  bool Minus(const BitMask& other, BitMask* out) const;
  // The pixels set here or in other (of the same size), into out.
  bool Joined(const BitMask& other, BitMask* out) const;

 private:
  size_t Word(uint32_t line, uint32_t pixel) const { return size_t{line} * stride_ + pixel / 64; }

  uint32_t lines_ = 0, pixels_ = 0, stride_ = 0;
  size_t size_ = 0;  // words
  std::unique_ptr<uint64_t[]> words_;
};

}  // namespace lumbra
