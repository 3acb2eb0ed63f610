/*
 * Bits are packed 64 to a word, line after line, and each line is padded to stride_ words so every
 * line starts on a word. Grown, Moved, Minus and Joined first Reset out to this mask's size and
 * return false if that fails. out must be a different mask, because Reset replaces its words
 * before they are read.
 */
#include "develop/bit_mask.h"

#include <algorithm>
#include <bit>
#include <new>
#include <vector>

namespace lumbra {

bool BitMask::Reset(uint32_t lines, uint32_t pixels) {
  lines_ = lines;
  pixels_ = pixels;
  // For example, 100 pixels take 2 words, which leaves 28 padding bits, all zero.
  stride_ = (pixels + 63) / 64;
  size_ = size_t{lines} * stride_;
  words_.reset(new (std::nothrow) uint64_t[size_]());
  // A size of zero counts as success. On failure the sizes are zeroed, so the mask reads as empty.
  if (words_ || size_ == 0) return true;
  lines_ = pixels_ = stride_ = 0;
  size_ = 0;
  return false;
}

uint64_t BitMask::Count() const {
  uint64_t n = 0;
  for (size_t i = 0; i < size_; ++i) n += static_cast<uint64_t>(std::popcount(words_[i]));
  return n;
}

bool BitMask::Grown(int radius, BitMask* out) const {
  if (!out->Reset(lines_, pixels_)) return false;
  // Half-widths of the disc's rows.
  std::vector<int> half(2 * radius + 1);
  for (int dy = -radius; dy <= radius; ++dy) {
    int w = 0;
    while ((w + 1) * (w + 1) + dy * dy <= (radius + 0.5) * (radius + 0.5)) ++w;
    half[dy + radius] = w;
  }
  for (uint32_t line = 0; line < lines_; ++line) {
    const uint64_t* row = &words_[size_t{line} * stride_];
    for (uint32_t word = 0; word < stride_; ++word) {
      // bits &= bits - 1 clears the lowest set bit, and countr_zero gives that bit's pixel within
      // the word.
      for (uint64_t bits = row[word]; bits; bits &= bits - 1) {
        const int64_t pixel = int64_t{word} * 64 + std::countr_zero(bits);
        for (int dy = -radius; dy <= radius; ++dy) {
          const int64_t y = int64_t{line} + dy;
          if (y < 0 || y >= lines_) continue;
          const int w = half[dy + radius];
          const int64_t x0 = std::max<int64_t>(0, pixel - w);
          const int64_t x1 = std::min<int64_t>(pixels_ - 1, pixel + w);
          for (int64_t x = x0; x <= x1; ++x) out->Set(static_cast<uint32_t>(y), static_cast<uint32_t>(x));
        }
      }
    }
  }
  return true;
}

bool BitMask::Moved(int lines, BitMask* out) const {
  if (!out->Reset(lines_, pixels_)) return false;
  for (uint32_t line = 0; line < lines_; ++line) {
    const int64_t to = int64_t{line} + lines;
    // Lines moved off the mask are dropped. Lines that nothing moves onto stay clear, as Reset
    // left them.
    if (to < 0 || to >= lines_) continue;
    std::copy_n(&words_[size_t{line} * stride_], stride_, &out->words_[static_cast<size_t>(to) * stride_]);
  }
  return true;
}

bool BitMask::Minus(const BitMask& other, BitMask* out) const {
  if (!out->Reset(lines_, pixels_)) return false;
  // Words past other's size count as clear, so this mask's bits there are kept.
  for (size_t i = 0; i < size_; ++i) out->words_[i] = words_[i] & (i < other.size_ ? ~other.words_[i] : ~uint64_t{0});
  return true;
}

bool BitMask::Joined(const BitMask& other, BitMask* out) const {
  if (!out->Reset(lines_, pixels_)) return false;
  for (size_t i = 0; i < size_; ++i) out->words_[i] = words_[i] | (i < other.size_ ? other.words_[i] : 0);
  return true;
}

}  // namespace lumbra
