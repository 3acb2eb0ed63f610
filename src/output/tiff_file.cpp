#include "output/tiff_file.h"

#include <sys/types.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <mutex>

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

void TiffSetFields(TIFF* tiff, uint32_t width, uint32_t length, int bits, int samples) {
  TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, bits);
  TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, samples);
  TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, width);
  TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, length);
  TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
  TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, samples == 1 ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_RGB);
  TIFFSetField(tiff, TIFFTAG_XRESOLUTION, 4000.0);
  TIFFSetField(tiff, TIFFTAG_YRESOLUTION, 4000.0);
  TIFFSetField(tiff, TIFFTAG_RESOLUTIONUNIT, RESUNIT_NONE);
  TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, 1);
}

void TiffOutputHold(TiffOutput* out, const uint8_t* begin, const uint8_t* end) {
  Release(out);
  out->hold_begin = begin;
  out->hold_end = end;
}

void TiffOutputFlush(TiffOutput* out) { Release(out); }

int TiffWriteRow(TiffOutput* out, uint32_t r, uint8_t* row, size_t bytes) {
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
