#include "output/tiff_file.h"

#include <sys/types.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <mutex>

#include "output/strip_deflate.h"
#include "platform/thread.h"

namespace lumbra {

// Writes one piece of memory at a time to the stream on a thread of its own,
// so that the caller prepares the next piece meanwhile. Where no thread can
// be had, the pieces are written at once. (The platform's thread rather than
// std::thread: an instance of its templates for a type of ours would be
// exported from the library.)
class BackgroundWriter {
 public:
  explicit BackgroundWriter(std::FILE* f)
      : file_(f), thread_(platform::ThreadStart(&BackgroundWriter::Body, this)) {}
  ~BackgroundWriter() {
    if (!thread_) return;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      idle_.wait(lock, [this] { return !piece_; });
      quit_ = true;
    }
    work_.notify_one();
    platform::ThreadJoin(thread_);
  }
  BackgroundWriter(const BackgroundWriter&) = delete;
  BackgroundWriter& operator=(const BackgroundWriter&) = delete;

  // Hands n bytes at data over, after the piece before them has been
  // written; false when a write has failed so far.
  bool Submit(const uint8_t* data, size_t n) {
    if (!thread_) {
      // No thread could be had: written here and now.
      if (std::fwrite(data, 1, n, file_) != n && !error_) error_ = errno ? errno : EIO;
      return !error_;
    }
    bool ok;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      idle_.wait(lock, [this] { return !piece_; });
      piece_ = data;
      piece_bytes_ = n;
      ok = !error_;
    }
    work_.notify_one();
    return ok;
  }

  // Waits until every piece has been written; false when a write failed,
  // with the system's reason of the first failure in *error.
  bool Drain(int* error) {
    std::unique_lock<std::mutex> lock(mutex_);
    idle_.wait(lock, [this] { return !piece_; });
    *error = error_;
    return !error_;
  }

 private:
  static int Body(void* self) {
    static_cast<BackgroundWriter*>(self)->Run();
    return 0;
  }
  void Run() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      work_.wait(lock, [this] { return piece_ || quit_; });
      if (!piece_) return;
      const uint8_t* data = piece_;
      const size_t n = piece_bytes_;
      // The stream is ours alone while a piece is out: the caller waits for
      // it before any other use of the stream.
      lock.unlock();
      // errno belongs to this thread: it travels to the caller with the failure.
      const int error = std::fwrite(data, 1, n, file_) == n ? 0 : (errno ? errno : EIO);
      lock.lock();
      if (error && !error_) error_ = error;
      piece_ = nullptr;
      idle_.notify_all();
    }
  }

  std::FILE* file_;
  std::mutex mutex_;
  std::condition_variable work_;  // a piece came, or the end
  std::condition_variable idle_;  // the piece is written
  const uint8_t* piece_ = nullptr;
  size_t piece_bytes_ = 0;
  bool quit_ = false;
  int error_ = 0;  // the system's reason of the first failed write
  platform::Thread* thread_;  // last: started once the fields above are set
};

namespace {

// Held rows are handed over at the latest when they reach this much.
constexpr size_t kHoldLimit = 8u << 20;

TiffOutput* Out(thandle_t h) { return static_cast<TiffOutput*>(h); }

// Called right after the failed call, while errno still tells why.
void Fail(TiffOutput* out, int error = errno) {
  if (!out->failed) out->error = error ? error : EIO;
  out->failed = true;
}

// Everything handed to the background write has reached the stream, which
// is then free for the caller's own use.
void Drain(TiffOutput* out) {
  int error = 0;
  if (out->writer && !out->writer->Drain(&error)) Fail(out, error);
}

void Put(TiffOutput* out, const void* data, size_t n) {
  Drain(out);
  if (n && std::fwrite(data, 1, n, out->file) != n) Fail(out);
}

void Release(TiffOutput* out) {
  if (out->held_bytes) {
    if (!out->writer) out->writer = std::make_unique<BackgroundWriter>(out->file);
    if (!out->writer->Submit(out->held, out->held_bytes)) Drain(out);  // records the reason
  }
  out->held = nullptr;
  out->held_bytes = 0;
}

tmsize_t ReadProc(thandle_t h, void* data, tmsize_t n) {
  TiffOutput* out = Out(h);
  if (out->discard) return 0;
  Release(out);
  Drain(out);
  size_t got = std::fread(data, 1, static_cast<size_t>(n), out->file);
  out->pos += got;
  return static_cast<tmsize_t>(got);
}

tmsize_t WriteProc(thandle_t h, void* data, tmsize_t n) {
  TiffOutput* out = Out(h);
  const uint8_t* p = static_cast<const uint8_t*>(data);
  const size_t bytes = static_cast<size_t>(n);
  if (out->discard) {
    // Counted, so that libtiff goes on as if written.
  } else if (out->held && p == out->held + out->held_bytes &&
             out->held_bytes + bytes <= kHoldLimit) {
    out->held_bytes += bytes;  // the next row, right behind the last one
  } else {
    Release(out);
    if (p >= out->hold_begin && p + bytes <= out->hold_end) {
      out->held = p;
      out->held_bytes = bytes;
    } else {
      Put(out, p, bytes);
    }
  }
  out->pos += bytes;
  out->size = std::max(out->size, out->pos);
  return n;
}

// libtiff asks for the end of the file before every strip; when we are there
// already, nothing needs to move and held rows can stay held.
toff_t SeekProc(thandle_t h, toff_t offset, int whence) {
  TiffOutput* out = Out(h);
  uint64_t target = offset;
  if (whence == SEEK_CUR) target = out->pos + offset;
  if (whence == SEEK_END) target = out->size + offset;
  if (target == out->pos || out->discard) {
    out->pos = target;
    return target;
  }
  Release(out);
  Drain(out);
  if (fseeko(out->file, static_cast<off_t>(target), SEEK_SET) != 0) {
    Fail(out);
    return static_cast<toff_t>(-1);
  }
  out->pos = target;
  return target;
}

// The stream stays open: it is the caller's to commit or remove.
int CloseProc(thandle_t h) {
  TiffOutput* out = Out(h);
  if (out->discard) {
    out->held = nullptr;
    out->held_bytes = 0;
  }
  Release(out);
  Drain(out);
  out->writer.reset();
  if (!out->discard && std::fflush(out->file) != 0) Fail(out);
  out->file = nullptr;
  return 0;
}

toff_t SizeProc(thandle_t h) { return Out(h)->size; }

int MapProc(thandle_t, void**, toff_t*) { return 0; }
void UnmapProc(thandle_t, void*, toff_t) {}

}  // namespace

TiffOutput::TiffOutput() = default;

TiffOutput::~TiffOutput() { TiffOutputDiscard(this); }

int TiffOutputOpen(TiffOutput* out, std::FILE* f, const char* name) {
  out->file = f;
  // "m": no memory mapping. "l": little-endian, the byte order of the
  // samples, which go into the file as they are.
  out->tiff = TIFFClientOpen(name, "wml", out, ReadProc, WriteProc, SeekProc, CloseProc,
                             SizeProc, MapProc, UnmapProc);
  if (!out->tiff) {
    out->file = nullptr;
    return -1;
  }
  return 0;
}

void TiffSetFields(TiffOutput* out, uint32_t width, uint32_t length, int bits, int samples,
                   const PictureTags& tags, bool zip) {
  TIFF* tiff = out->tiff;
  TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, bits);
  TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, samples);
  TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, width);
  TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, length);
  TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tiff, TIFFTAG_COMPRESSION, zip ? COMPRESSION_ADOBE_DEFLATE : COMPRESSION_NONE);
  // The strips come compressed from us (see StripDeflater); the codec only
  // names the form.
  if (zip) TIFFSetField(tiff, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
  TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, samples == 1 ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_RGB);
  TiffSetPictureTags(tiff, tags);
  TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, 1);
  out->deflaters[0].reset();
  out->deflaters[1].reset();
  out->rows_ready = 0;
  if (zip) {
    out->deflaters[0] = std::make_unique<StripDeflater>(bits, samples);
    out->deflaters[1] = std::make_unique<StripDeflater>(bits, samples);
  }
}

uint64_t TiffBytesAtMost(uint32_t width, uint32_t length, int bits, int samples, bool zip) {
  const uint64_t row = uint64_t{width} * static_cast<uint64_t>(samples) * static_cast<uint64_t>(bits / 8);
  // A row that does not compress goes into stored blocks: 5 bytes each per
  // 64 KiB, a block header and the zlib frame; rounded up generously.
  const uint64_t strip = zip ? row + 5 * (row / 65535 + 1) + 400 : row;
  // Per strip its offset and byte count; the directory, profile and XMP
  // take a few kilobytes.
  return uint64_t{length} * (strip + 8) + (64u << 10);
}

namespace {

// Rows from..to - 1 of a band compressed by one deflater, one after the
// other into [at, end).
struct CompressJob {
  StripDeflater* deflater;
  uint8_t* rows;
  size_t stride, row_bytes;
  int from, to;
  uint8_t* at;
  uint8_t* end;
  TiffOutput* out;
  bool ok = true;
};

void RunJob(CompressJob* job) {
  TiffOutput* out = job->out;
  for (int j = job->from; j < job->to && job->ok; ++j) {
    uint8_t* row = job->rows + static_cast<size_t>(j) * job->stride;
    job->deflater->Predict(row, job->row_bytes);
    size_t size = 0;
    // The rows before took at most their room each: this one has its own.
    if (job->deflater->CompressInto(row, job->row_bytes, job->at, static_cast<size_t>(job->end - job->at),
                                    &size)) {
      out->strip_at[j] = job->at;
      out->strip_bytes[j] = size;
      job->at += size;
    } else {
      job->ok = job->deflater->CompressPredicted(row, job->row_bytes, &out->strips[j]);
      out->strip_at[j] = out->strips[j].data();
      out->strip_bytes[j] = out->strips[j].size();
    }
  }
}

int CompressBody(void* job) {
  RunJob(static_cast<CompressJob*>(job));
  return 0;
}

}  // namespace

void TiffCompressRows(TiffOutput* out, uint32_t r0, uint8_t* rows, size_t stride, size_t row_bytes,
                      int n) {
  out->rows_ready = 0;
  if (!out->deflaters[0] || n <= 0) return;
  const size_t rows_n = static_cast<size_t>(n);
  if (out->strips.size() < rows_n) out->strips.resize(rows_n);
  if (out->strip_at.size() < rows_n) {
    out->strip_at.resize(rows_n);
    out->strip_bytes.resize(rows_n);
  }
  const size_t room = StripDeflater::RoomFor(row_bytes);
  if (out->packed_half_bytes < rows_n * room) {
    // Nothing of the old halves may still be on its way to the stream.
    Release(out);
    Drain(out);
    out->packed_half_bytes = rows_n * room;
    out->packed.assign(2 * out->packed_half_bytes, 0);
    out->packed_half = 0;
    // The strips are written from here, held back and gathered as rows are.
    TiffOutputHold(out, out->packed.data(), out->packed.data() + out->packed.size());
  }
  // The half the band before last used: its strips are on the stream, as
  // the flush after the last band waited for them.
  uint8_t* const half_at = out->packed.data() + static_cast<size_t>(out->packed_half) * out->packed_half_bytes;
  out->packed_half ^= 1;
  // The second half of the rows on a thread of its own, the first here.
  const int half = n / 2;
  CompressJob mine{out->deflaters[0].get(), rows, stride, row_bytes, 0, half,
                   half_at, half_at + static_cast<size_t>(half) * room, out};
  CompressJob other{out->deflaters[1].get(), rows, stride, row_bytes, half, n,
                    half_at + static_cast<size_t>(half) * room, half_at + rows_n * room, out};
  platform::Thread* thread = half > 0 ? platform::ThreadStart(&CompressBody, &other) : nullptr;
  RunJob(&mine);
  if (thread)
    platform::ThreadJoin(thread);
  else
    RunJob(&other);
  // A row that failed is compressed again at its write, and fails there.
  if (mine.ok && other.ok) {
    out->first_row = r0;
    out->rows_ready = static_cast<uint32_t>(n);
  }
}

void TiffOutputHold(TiffOutput* out, const uint8_t* begin, const uint8_t* end) {
  Release(out);
  out->hold_begin = begin;
  out->hold_end = end;
}

void TiffOutputFlush(TiffOutput* out) { Release(out); }

int TiffWriteRow(TiffOutput* out, uint32_t r, uint8_t* row, size_t bytes) {
  if (out->deflaters[0]) {
    if (r >= out->first_row && r - out->first_row < out->rows_ready) {
      const size_t j = r - out->first_row;
      // libtiff only reads the strip.
      return TIFFWriteRawStrip(out->tiff, r, const_cast<uint8_t*>(out->strip_at[j]),
                               static_cast<tmsize_t>(out->strip_bytes[j])) < 0
                 ? -1
                 : 0;
    }
    std::vector<uint8_t>* strip;
    {
      // Compressed here, into the slot past the band's.
      if (out->strips.size() <= out->rows_ready) out->strips.resize(out->rows_ready + 1);
      strip = &out->strips[out->rows_ready];
      if (!out->deflaters[0]->Compress(row, bytes, strip)) {
        if (!out->failed) out->error = ENOMEM;
        out->failed = true;
        return -1;
      }
    }
    return TIFFWriteRawStrip(out->tiff, r, strip->data(), static_cast<tmsize_t>(strip->size())) < 0
               ? -1
               : 0;
  }
  return TIFFWriteRawStrip(out->tiff, r, row, static_cast<tmsize_t>(bytes)) < 0 ? -1 : 0;
}

void TiffOutputDiscard(TiffOutput* out) {
  if (!out->tiff) return;
  out->discard = true;
  // libtiff writes its directory on the way out; it goes nowhere now, and
  // the close waits for the piece the background write still has.
  TIFFClose(out->tiff);
  out->tiff = nullptr;
}

bool TiffOutputClose(TiffOutput* out) {
  if (out->tiff) {
    // TIFFClose writes the directory too but cannot say whether it worked.
    if (!TIFFFlush(out->tiff)) Fail(out);
    TIFFClose(out->tiff);  // ends in CloseProc
    out->tiff = nullptr;
  }
  return !out->failed;
}

int TiffOutputCommit(TiffOutput* out, platform::StagedFile* file, bool write_failed) {
  if (!write_failed && TiffOutputClose(out) && file->Commit() == 0) return 0;
  const int error = out->failed ? out->error : errno ? errno : EIO;
  TiffOutputDiscard(out);
  file->Discard();
  return error;
}

}  // namespace lumbra
