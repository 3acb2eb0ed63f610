// A whole holder on the device model: frame lists (the scanner time they
// take against their frames one by one, their refusal before the carriage
// moves, what the host and the person see per frame), frames found where a
// displaced strip or mount puts them, and a frame scan cut to its image.
// Frame reads use a small part of each frame, as the goals concern the
// carriage, the lamp and the places; two whole frames check the cut.
#include <gtest/gtest.h>
#include <tiffio.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "acquisition/scan_buffer.h"
#include "commands/commands.h"
#include "develop/image_area.h"
#include "holder.h"
#include "job/frame_list.h"
#include "job/globals.h"
#include "job/holder.h"
#include "job/holder_settings.h"
#include "lumbra.h"
#include "messages/keys.h"
#include "messages/notices.h"
#include "operations/frame_list_scan.h"
#include "operations/frame_scan.h"
#include "operations/frames.h"
#include "operations/picture_crop.h"
#include "operations/picture_outcome.h"
#include "output/infrared_picture.h"
#include "output/tiff_writer.h"
#include "physics.h"
#include "support/capture.h"
#include "support/direct_scanner.h"
#include "support/run.h"
#include "support/tiff_image.h"
#include "develop/synthetic_film.h"

namespace lumbra::test {
namespace {

const int kFastClock = setenv("LUMBRA_TIME_SCALE", "1000", 1);

constexpr double kUnitsPerMm = 320 / 25.4;

// A part of each frame: 400 pixels across the middle, a sixth of its length.
const FrameRead kPart{0, 0, 1800, 400, 984};

struct Stage {
  std::string title, text;
  int value;
};
std::vector<Stage> stages;
void Record(void*) { stages.push_back({g.progress.title, g.progress.text, g.progress.value}); }

FrameList Words(const char* word) {
  FrameList list;
  EXPECT_EQ(ParseFrameList(word, &list), 0);
  return list;
}

class HolderScanTest : public ::testing::Test {
 protected:
  void SetUp() override {
    (void)kFastClock;
    ASSERT_EQ(getcwd(cwd_, sizeof cwd_), cwd_);
    ASSERT_EQ(chdir(dir_.path().c_str()), 0);
  }
  void TearDown() override {
    out_.reset();
    LUM_SetCallback(nullptr);
    DetachDirectScanner();
    EXPECT_EQ(chdir(cwd_), 0);
  }
  // The holder, and a strip's largest offset, its seed and film (null: none).
  void Attach(const char* holder, const char* strip = nullptr, const char* seed = nullptr,
              const char* film = nullptr) {
    ASSERT_TRUE(AttachDirectScanner({{"VSCAN_HOLDER", holder},
                                     {"VSCAN_STRIP", strip},
                                     {"VSCAN_SEED", seed},
                                     {"VSCAN_FILM", film},
                                     {"VSCAN_LAMP_ON", "100"},
                                     {"VSCAN_LAMP_STEADY", "1"}}));
    SetDefaults(65536, -1);
    abort_flag.store(0);
    g.show_progress = 0;
    DirectClearLog();
    // The messages are not what these tests look at.
    if (!out_) out_ = std::make_unique<OutputCapture>();
    out_->Take();
  }
  int Count(uint8_t opcode) const {
    int n = 0;
    for (int i = 0; i < DirectCommandCount(); ++i) n += DirectOpcode(i) == opcode;
    return n;
  }

  TempDir dir_;
  char cwd_[4096];
  std::unique_ptr<OutputCapture> out_;
};

// The focusing of a frame scan (the thumbnail's sets its window next).
bool FrameFocus(int i) {
  return DirectOpcode(i) == kOpExecuteAfAe &&
         (i + 1 >= DirectCommandCount() || DirectOpcode(i + 1) != kOpSetThumbnailWindow);
}

// What the scanner spends its time on, from the commands it was sent: the
// carriage's travel (a frame read forward takes it from the window's end
// back over the window's length), the lines it reads, the focusing, and
// every time the lamp goes off, which costs a second dark and three to warm
// again before the next read.
struct ScannerWork {
  double travel = 0;  // carriage units
  double bytes = 0;   // read
  int focus = 0, lamp_off = 0, frame_reads = 0;
  // Seconds, with a carriage of 10 mm/s, USB 1.1 at 1 MB/s, 2 s per
  // focusing and 4 s per lamp cycle.
  double Seconds() const {
    return travel / kUnitsPerMm / 10 + bytes / 1e6 + 2.0 * focus + 4.0 * lamp_off;
  }
};

ScannerWork Work(double window_units) {
  ScannerWork w;
  double at = 0;
  int frame_value = 0;
  bool lamp_on = false;
  for (int i = 0; i < DirectCommandCount(); ++i) {
    const std::vector<uint8_t> b = DirectBlock(i);
    switch (b[0]) {
      case kOpMovePosition:
        if (b[1] == 1 && (b[2] == 4 || b[2] == 0)) {
          const double to = b[2] == 4 ? (b[3] << 8 | b[4]) : 0;
          w.travel += std::abs(to - at);
          at = to;
        }
        break;
      case kOpSetFrame: frame_value = b[1]; break;
      case kOpExecuteAfAe: w.focus += FrameFocus(i); break;
      case kOpSetLamp:
        lamp_on = b[2] == 1;
        w.lamp_off += b[2] == 0 && b[3] == 0;
        break;
      case kOpRead: w.bytes += DirectReply(i).size(); break;
      case kOpScan:
        // A frame's read; the dark offsets are measured in place with the
        // lamp off.
        if (lamp_on) {
          ++w.frame_reads;
          w.travel += window_units;
          if (!(frame_value & 1)) at -= window_units;
        }
        break;
    }
  }
  return w;
}

TEST_F(HolderScanTest, AListTakesLessScannerTimeThanItsFramesOneByOne) {
  // Each frame read the same way: forward, at its nominal place.
  Attach("neg");
  NoticeCapture notices;
  stages.clear();
  LUM_SetCallback(&Record);
  EXPECT_EQ(ScanFrameList("-Scan000+.tif", Words("all"), 0, kPart), 0);
  LUM_SetCallback(nullptr);
  const ScannerWork list = Work(kPart.length / 12.5);
  EXPECT_FALSE(FailureNoted());
  const std::string said = notices.Take();
  for (int k = 1; k <= 6; ++k) {
    EXPECT_NE(said.find("frame " + std::to_string(k) + " of 6\n"), std::string::npos) << said;
    EXPECT_TRUE(Exists(dir_.path() + "/-Scan00" + std::to_string(k - 1) + ".tif"));
  }
  // The host sees each frame begin and end as a scan of that frame does.
  std::vector<std::string> begun;
  int ended = 0;
  for (const Stage& s : stages) {
    if (s.value == -1 && s.text.empty()) begun.push_back(s.title);
    ended += s.value == 101;
  }
  EXPECT_EQ(begun, (std::vector<std::string>{"Scan frame 1", "Scan frame 2", "Scan frame 3",
                                              "Scan frame 4", "Scan frame 5", "Scan frame 6"}));
  EXPECT_EQ(ended, 6);

  Attach("neg");
  for (int i = 0; i < 6; ++i) EXPECT_EQ(ScanOneFrame("-Scan000+.tif", i, 0, kPart), 0);
  const ScannerWork singles = Work(kPart.length / 12.5);

  std::printf("six frames: list %.0f s (travel %.0f units, %.1f MB, %d lamp cycles), one by one "
              "%.0f s (travel %.0f units, %.1f MB, %d lamp cycles)\n",
              list.Seconds(), list.travel, list.bytes / 1e6, list.lamp_off, singles.Seconds(),
              singles.travel, singles.bytes / 1e6, singles.lamp_off);
  EXPECT_EQ(list.frame_reads, 6);
  EXPECT_EQ(singles.frame_reads, 6);
  EXPECT_EQ(list.focus, singles.focus);
  EXPECT_EQ(list.lamp_off, 1);
  EXPECT_EQ(singles.lamp_off, 6);
  EXPECT_LE(list.travel, singles.travel);
  EXPECT_LT(list.bytes, singles.bytes);  // the offsets measured once
  EXPECT_LT(list.Seconds(), singles.Seconds() - 5 * 4.0 + 1);
}

TEST_F(HolderScanTest, AListTheHolderCannotTakeIsRefusedBeforeTheCarriageMoves) {
  struct Case {
    const char* holder;
    const char* words;
    const char* reason;
  } cases[] = {
      {"neg", "5-7", "scan: frame 7: the holder has frames 1 to 6; nothing was scanned\n"},
      {"pos", "all", ""},  // every frame of any holder is fine
      {"pos", "2,5", "scan: frame 5: the holder has frames 1 to 4; nothing was scanned\n"},
      {"none", "all", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.holder) + " " + c.words);
    Attach(c.holder);
    if (std::string(c.holder) == "pos" && std::string(c.words) == "all") continue;
    NoticeCapture notices;
    EXPECT_EQ(ScanFrameList("-Scan000+.tif", Words(c.words), 0, kPart), 0);
    EXPECT_EQ(Count(kOpMovePosition), 0);
    EXPECT_TRUE(FailureNoted());
    EXPECT_FALSE(Exists(dir_.path() + "/-Scan000.tif"));
    if (std::string(c.holder) == "none") {
      EXPECT_EQ(out_->Take(), "No film holder\r\n");
      EXPECT_EQ(LastPictureOutcome(), PictureOutcome::kNoHolder);
    } else {
      EXPECT_EQ(notices.Take(), c.reason);
      EXPECT_EQ(LastPictureOutcome(), PictureOutcome::kNoSuchFrame);
    }
  }
}

TEST_F(HolderScanTest, PassesAndListsSayWhichIsBeingRead) {
  Attach("pos");
  LUM_ProcessWord("passes");
  LUM_ProcessWord("2");
  NoticeCapture notices;
  EXPECT_EQ(ScanFrameList("-Scan000+.tif", Words("4,2"), 0, kPart), 0);
  const std::string said = notices.Take();
  const char* expected[] = {"frame 1 of 2: frame 4 of the holder\n", "pass 1 of 2\n", "pass 2 of 2\n",
                            "frame 2 of 2: frame 2 of the holder\n", "pass 1 of 2\n", "pass 2 of 2\n"};
  size_t at = 0;
  for (const char* line : expected) {
    at = said.find(line, at);
    ASSERT_NE(at, std::string::npos) << line << " in " << said;
    ++at;
  }
}

// A picture for VSCAN_FILM: patches of grey between lo and hi (8-bit).
bool WriteFilm(const std::string& path, int lo, int hi) {
  TIFF* t = TIFFOpen(path.c_str(), "w");
  if (!t) return false;
  const int w = 90, h = 60;
  TIFFSetField(t, TIFFTAG_IMAGEWIDTH, w);
  TIFFSetField(t, TIFFTAG_IMAGELENGTH, h);
  TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 3);
  TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
  TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, 1);
  std::vector<uint8_t> row(w * 3);
  bool ok = true;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x)
      for (int c = 0; c < 3; ++c) {
        const unsigned k = static_cast<unsigned>((x / 9) * 7 + (y / 10) * 13 + c * 5) % 17;
        row[x * 3 + c] = static_cast<uint8_t>(lo + (hi - lo) * k / 16);
      }
    ok = ok && TIFFWriteScanline(t, row.data(), static_cast<uint32_t>(y), 0) >= 0;
  }
  TIFFClose(t);
  return ok;
}

TEST_F(HolderScanTest, FindPutsEveryFrameWithinATenthsOfMillimetresOfItsCentre) {
  // Negatives thin (a dark scene), normal (the charts) and dense (a bright
  // scene), and slides; each holder read as one thumbnail.
  // Thin: scene values from the film's floor (1 %) to 16 %.
  ASSERT_TRUE(WriteFilm(dir_.path() + "/thin.tif", 32, 110));
  ASSERT_TRUE(WriteFilm(dir_.path() + "/dense.tif", 140, 255));
  const std::string thin = dir_.path() + "/thin.tif", dense = dir_.path() + "/dense.tif";
  struct Case {
    const char* holder;
    const char* film;
  } cases[] = {{"neg", nullptr}, {"neg", thin.c_str()}, {"neg", dense.c_str()},
               {"pos", nullptr}, {"pos", thin.c_str()}};
  double worst = 0;
  for (const Case& c : cases) {
    for (const char* seed : {"1", "2", "3"}) {
      SCOPED_TRACE(std::string(c.holder) + " " + (c.film ? c.film : "charts") + ", seed " + seed);
      Attach(c.holder, "2", seed, c.film);
      SetFind(true);
      g.tif = 0;
      NoticeCapture notices;
      EXPECT_EQ(LUM_Thumbnail("-Thumb00+.tif"), 0);
      const int holder = std::string(c.holder) == "neg" ? kHolderNegative : kHolderPositive;
      const FramePlaces& places = KnownFramePlaces();
      ASSERT_EQ(places.holder, holder);
      ASSERT_EQ(places.count, FrameCount(holder));
      const auto truth = vscan::PlaceFrames(holder == kHolderNegative ? vscan::kHolderNegative
                                                                      : vscan::kHolderSlide,
                                            static_cast<uint32_t>(std::atoi(seed)), 2.0);
      for (int i = 0; i < places.count; ++i) {
        EXPECT_TRUE(places.found[i]) << "frame " << i + 1 << ": " << notices.Take();
        const double off = (places.position[i] - FramePosition(holder, i) - truth[i].along) / kUnitsPerMm;
        EXPECT_LE(std::abs(off), 0.2) << "frame " << i + 1;
        worst = std::max(worst, std::abs(off));
      }
    }
  }
  std::printf("largest distance of a frame's centre from where it was scanned: %.3f mm\n", worst);
}

TEST_F(HolderScanTest, AHolderIsLookedAtOnceForAllItsFrames) {
  Attach("pos", "2", "4");
  SetFind(true);
  EXPECT_EQ(ScanFrameList("-Scan000+.tif", Words("1-2"), 0, kPart), 0);
  EXPECT_EQ(ScanOneFrame("-Scan000+.tif", 3, 0, kPart), 0);
  EXPECT_EQ(Count(kOpScanForThumbnail), 1);
  // Each frame read where it was found: the focus half a frame before.
  std::vector<int> focus;
  int at = 0;
  for (int i = 0; i < DirectCommandCount(); ++i) {
    const std::vector<uint8_t> b = DirectBlock(i);
    if (b[0] == kOpMovePosition && b[1] == 1) at = b[3] << 8 | b[4];
    if (FrameFocus(i)) focus.push_back(at);
  }
  ASSERT_EQ(focus.size(), 3u);
  EXPECT_EQ(focus[0] + kFocusOffset, KnownFramePlaces().position[0]);
  EXPECT_EQ(focus[2] + kFocusOffset, KnownFramePlaces().position[3]);
  // An eject forgets the holder: the next frame looks again.
  LUM_ProcessWord("eject");
  EXPECT_EQ(KnownFramePlaces().holder, 0);
}

TEST_F(HolderScanTest, AWholeFrameFoundAndCutToItsImage) {
  struct Case {
    const char* holder;
    const char* seed;
    int frame;
  } cases[] = {{"neg", "3", 2}, {"pos", "5", 3}};
  double nearest = 1e9, farthest = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.holder);
    Attach(c.holder, "2", c.seed);
    const int holder = std::string(c.holder) == "neg" ? kHolderNegative : kHolderPositive;
    SetFind(true);
    g.tif = 0;
    SetInBits(8);  // a frame's picture in half the memory
    EXPECT_EQ(LUM_Scan("-Scan000+.tif", c.frame - 1, 0), 0);
    ASSERT_EQ(LastPictureOutcome(), PictureOutcome::kMade);
    // Where the image lies in the picture: a forward read's line L sees the
    // holder at p - (L + 0.5) / 12.5 units, pixel P the cell P + 0.5.
    vscan::Holder truth;
    vscan::BuildHolder(holder == kHolderNegative ? vscan::kHolderNegative : vscan::kHolderSlide,
                       vscan::FilmSetup{vscan::Emulsion::kDye, vscan::StandardNegative(), 0,
                                        static_cast<uint32_t>(std::atoi(c.seed)), 2.0},
                       nullptr, &truth);
    const double p = KnownFramePlaces().position[c.frame - 1];
    const double start = vscan::FramePictureStart(truth, c.frame - 1);
    const double across = truth.places[c.frame - 1].across;
    const double edge[4] = {(p - (start + vscan::phys::kPictureUnits)) * 12.5 - 0.5, (p - start) * 12.5 - 0.5,
                            vscan::phys::kPictureAcross0 + across - 0.5,
                            vscan::phys::kPictureAcross1 + across - 0.5};
    const PictureView view{scan_buffer, g.scan_record.num_scanlines, g.scan_record.bytes_per_scanline, 1,
                           g.first_sample / 3};
    const ImageArea area =
        FindImageArea(view, holder == kHolderNegative ? Surround::kBrighter : Surround::kDarker, 8);
    const double kept[4] = {static_cast<double>(area.line0), static_cast<double>(area.line1),
                            static_cast<double>(area.pixel0), static_cast<double>(area.pixel1)};
    for (int k = 0; k < 4; ++k) {
      SCOPED_TRACE(k);
      EXPECT_TRUE(area.edge[k]);
      const double outside = k % 2 == 0 ? edge[k] - kept[k] : kept[k] - edge[k];
      EXPECT_GE(outside, 0);
      EXPECT_LE(outside, 0.3 * 157.48);  // 0.3 mm
      nearest = std::min(nearest, outside / 157.48);
      farthest = std::max(farthest, outside / 157.48);
    }
    // The cut leaves exactly that area in the buffer.
    NoticeCapture notices;
    CropPicture(c.frame, holder);
    EXPECT_EQ(g.scan_record.num_scanlines, area.line1 - area.line0);
    EXPECT_EQ(g.scan_record.bytes_per_scanline, (g.first_sample / 3 + area.pixel1 - area.pixel0) * 3);
    EXPECT_NE(notices.Take().find("cut to its image"), std::string::npos);
  }
  std::printf("the cut lies %.3f to %.3f mm outside the image's edges\n", nearest, farthest);
}

// The columns [x0, x1) and rows [y0, y1) of a picture, as bytes.
std::string Rectangle(const TiffImage& image, int x0, int x1, int y0, int y1) {
  const size_t pixel = image.samples * image.bits / 8;
  std::string out;
  for (int y = y0; y < y1; ++y)
    out.append(reinterpret_cast<const char*>(image.rows.data()) + (static_cast<size_t>(y) * image.width + x0) * pixel,
               (x1 - x0) * pixel);
  return out;
}

// The cut keeps a rectangle of the picture as the TIFF shows it, read
// either way; the infrared picture, in its file or held, is cut alike.
TEST_F(HolderScanTest, TheCutKeepsARectangleOfThePictureAndTheInfraredLiesOnIt) {
  for (int reverse : {0, 1}) {
    SCOPED_TRACE(reverse ? "reverse" : "forward");
    SyntheticScan s;
    s.lpi = s.dpi = 500;
    s.length_mm = 5904 / 4000.0 * 25.4;
    s.row_pitch_mm = 0;
    SyntheticFrame f;
    f.centre = s.length_mm / 2 + 0.3;
    s.frames.push_back(f);
    SyntheticPicture p = Render(s);
    // Installed as a registered frame scan.
    ScanRecord& r = g.scan_record;
    r = ScanRecord{};
    r.header_size = 48;
    r.buffer = 1;
    r.num_scanlines = p.lines;
    r.bytes_per_scanline = static_cast<uint32_t>(p.reference + p.pixels) * 6;
    r.buffer_bytes = r.num_scanlines * r.bytes_per_scanline;
    r.bits_per_sample = 16;
    r.samples_per_pixel = 3;
    r.lpi = 500;
    r.line_shift = 1;
    r.reverse = static_cast<uint8_t>(reverse);
    scan_buffer = reinterpret_cast<uint8_t*>(p.samples.data());
    g.first_sample = p.reference * 3;

    ASSERT_GE(WriteScanTiff((dir_.path() + "/whole.tif").c_str(), &r, 500), 0);
    InfraredPass infrared;
    ASSERT_EQ(infrared.picture.Write(r, scan_buffer, g.first_sample, dir_.path().c_str()), 0);
    ASSERT_EQ(HoldInfrared(r, scan_buffer, g.first_sample), 0);
    const TiffImage whole = ReadTiff(dir_.path() + "/whole.tif");
    ASSERT_TRUE(whole.ok);

    NoticeCapture notices;
    const PictureCut cut = CropPicture(1, kHolderNegative);
    ASSERT_TRUE(cut.made) << notices.Take();
    CutInfrared(&infrared, cut);
    ASSERT_GE(WriteScanTiff((dir_.path() + "/cut.tif").c_str(), &r, 500), 0);
    const TiffImage part = ReadTiff(dir_.path() + "/cut.tif");
    ASSERT_TRUE(part.ok);
    EXPECT_EQ(part.width, static_cast<uint32_t>(cut.x1 - cut.x0));
    EXPECT_EQ(part.length, static_cast<uint32_t>(cut.y1 - cut.y0));
    EXPECT_TRUE(Rectangle(whole, cut.x0, cut.x1, cut.y0, cut.y1) ==
                Rectangle(part, 0, static_cast<int>(part.width), 0, static_cast<int>(part.length)));

    // The infrared picture: the mean of the colours, cut to the same place.
    char name[kNameSize];
    ASSERT_EQ(infrared.picture.Name((dir_.path() + "/cut.tif").c_str(), name), 0);
    const TiffImage grey = ReadTiff(name);
    ASSERT_TRUE(grey.ok);
    ASSERT_EQ(grey.width, part.width);
    ASSERT_EQ(grey.length, part.length);
    const GreyPicture& held = HeldInfrared();
    ASSERT_EQ(held.width, static_cast<int>(part.width));
    ASSERT_EQ(held.height, static_cast<int>(part.length));
    for (uint32_t y = 0; y < part.length; y += 7)
      for (uint32_t x = 0; x < part.width; x += 5) {
        const uint32_t mean = (part.At(x, y, 0) + part.At(x, y, 1) + part.At(x, y, 2) + 1) / 3;
        ASSERT_EQ(grey.At(x, y, 0), mean) << x << "," << y;
        ASSERT_EQ(held.samples[y * held.width + x], mean) << x << "," << y;
      }
    HeldInfrared() = GreyPicture{};
    scan_buffer = nullptr;
    r.buffer = 0;
  }
}

}  // namespace
}  // namespace lumbra::test
