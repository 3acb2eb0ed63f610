// The frames a scan word names: one number as it always was, every frame of
// the holder ("all"), or ranges and lists ("2-5", "1,3,6", "1,3-4"). Which
// frames the holder has is known only once the scanner reports its holder,
// so a list is parsed first and checked against the holder later.
#pragma once
#include <string>
#include <vector>

namespace lumbra {

enum class FrameWord {
  kNumber,  // a plain decimal number: the one frame of the classic "scan N"
  kAll,     // every frame of the holder
  kList,    // ranges and lists
};

struct FrameList {
  FrameWord kind = FrameWord::kNumber;
  int number = 0;           // kNumber: the value as the word gives it
  std::vector<int> frames;  // kList: frame numbers from 1, in the order given
};

// The largest frame number a list may name: more than any holder has, so
// that a holder's own count decides, and small enough that a range stays a
// short list.
constexpr int kMaxListedFrame = 99;

// 0 with list filled, or -1 when word is not a frame word (list untouched):
// "2x", "1-", "3-1", "1,,2", a number beyond kMaxListedFrame in a list, or no
// digits at all. A plain number keeps the classic reading: an optional sign,
// digits, saturated beyond 32 bits.
int ParseFrameList(const char* word, FrameList* list);

// The frames (from 1) that list names on a holder of frame_count frames,
// without repeats, in the order given. -1 when it names a frame the holder
// lacks (reason then says which) or the holder has none; a kNumber list is
// resolved as one frame, checked the same way.
int ResolveFrames(const FrameList& list, int frame_count, std::vector<int>* frames,
                  std::string* reason);

}  // namespace lumbra
