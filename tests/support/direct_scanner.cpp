#include "support/direct_scanner.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <deque>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "device.h"
#include "messages/keys.h"
#include "support/vscan_device.h"
#include "support/watch.h"
#include "transport/exchange.h"

namespace lumbra::test {
namespace {

vscan::Device* device = nullptr;
std::vector<std::vector<uint8_t>> blocks, replies;

// A test on the device model keeps the scanner busy with new work: new
// commands, or the same command with new data (the lines of a read, the
// lamp's on-time while it warms up). One that only repeats the same few
// commands with the same answers for this long is in a loop that the program
// leaves to the operator's Esc (a lamp that never lights, say): it fails
// here, and an abort ends the operation, instead of the test waiting for
// CTest's timeout. Only the lack of anything new counts, not the time in
// use: a loaded machine makes an operation slower, not repetitive.
const double kStillLimitS = 3.0 * TestSlowdown();
std::chrono::steady_clock::time_point attached, last_new;
bool stuck = false;
// The exchanges seen lately, as hashes of the command with its data.
constexpr size_t kRecent = 256;
std::deque<size_t> recent;
std::multiset<size_t> recent_set;
// The same command refused this often is such a loop too, found sooner: the
// most a working test sees is the poll of a scanner that is starting.
constexpr int kRefusalLimit = 100;
std::map<std::vector<uint8_t>, int> refusals;
bool refused_again = false;

void ForgetRecent() {
  recent.clear();
  recent_set.clear();
  last_new = std::chrono::steady_clock::now();
}

// Notes one exchange; whether it was new lately.
void NoteExchange(const uint8_t* cdb, int cdb_length, const uint8_t* data, size_t data_length) {
  std::string bytes(reinterpret_cast<const char*>(cdb), static_cast<size_t>(cdb_length));
  if (data) bytes.append(reinterpret_cast<const char*>(data), data_length);
  const size_t h = std::hash<std::string>{}(bytes);
  if (recent_set.count(h) == 0) last_new = std::chrono::steady_clock::now();
  recent.push_back(h);
  recent_set.insert(h);
  if (recent.size() > kRecent) {
    recent_set.erase(recent_set.find(recent.front()));
    recent.pop_front();
  }
}

// True once the scanner has seen nothing new for too long; reports it
// once, with the last commands sent.
bool Stuck() {
  if (stuck) return true;
  const auto now = std::chrono::steady_clock::now();
  const double still = std::chrono::duration<double>(now - last_new).count();
  if (still < kStillLimitS && !refused_again) return false;
  stuck = true;
  const double used = std::chrono::duration<double>(now - attached).count();
  std::string last;
  for (size_t i = blocks.size() > 8 ? blocks.size() - 8 : 0; i < blocks.size(); ++i) {
    char op[8];
    std::snprintf(op, sizeof op, " %02x", blocks[i].empty() ? 0 : blocks[i][0]);
    last += op;
  }
  ADD_FAILURE() << "the scanner is still in use after " << used << " s and " << blocks.size()
                << " commands (the last:" << last << "), "
                << (refused_again ? "refusing one of them over and over"
                                  : "with nothing new for " + std::to_string(still) + " s")
                << ": the operation is stuck; it is aborted";
  return true;
}

int DirectExchange(const uint8_t* cdb, int cdb_length, int direction, uint8_t* data,
                   int data_length) {
  if (Stuck()) {
    abort_flag.store(kAbortRequested);
    return -1;
  }
  blocks.emplace_back(cdb, cdb + cdb_length);
  vscan::Direction dir = direction == kDirIn    ? vscan::Direction::kIn
                         : direction == kDirOut ? vscan::Direction::kOut
                                                : vscan::Direction::kNone;
  uint32_t transferred = 0;
  int status = vscan::DeviceExecute(device, cdb, cdb_length, dir, data,
                                    static_cast<uint32_t>(data_length), &transferred);
  replies.emplace_back();
  if (dir == vscan::Direction::kIn) replies.back().assign(data, data + transferred);
  NoteExchange(cdb, cdb_length, dir == vscan::Direction::kNone ? nullptr : data,
               dir == vscan::Direction::kIn ? transferred : static_cast<size_t>(data_length > 0 ? data_length : 0));
  if (status == vscan::kStatusGood) return 0;
  if (++refusals[blocks.back()] >= kRefusalLimit) refused_again = true;
  uint8_t sense[18] = {};
  vscan::DeviceRequestSense(device, sense, sizeof sense);
  int key = sense[2] & 0x0F;
  return key == 0 || key == 1 || key == 6 ? 0 : -1;
}

int DirectClose() { return 0; }

}  // namespace

bool AttachDirectScanner(std::initializer_list<std::pair<const char*, const char*>> env) {
  DetachDirectScanner();
  device = MakeDevice(env);
  if (!device) return false;
  blocks.clear();
  replies.clear();
  attached = std::chrono::steady_clock::now();
  ForgetRecent();
  stuck = false;
  refusals.clear();
  refused_again = false;
  ExecScsi = &DirectExchange;
  CloseTransport = &DirectClose;
  return true;
}

void DetachDirectScanner() {
  ExecScsi = &NoTransport;
  CloseTransport = nullptr;
  if (device) vscan::DeviceDestroy(device);
  device = nullptr;
}

vscan::Device* DirectDevice() { return device; }

int DirectCommandCount() { return static_cast<int>(blocks.size()); }
int DirectOpcode(int index) { return blocks.at(index).at(0); }
std::vector<uint8_t> DirectBlock(int index) { return blocks.at(index); }
std::vector<uint8_t> DirectReply(int index) { return replies.at(index); }
void DirectClearLog() {
  blocks.clear();
  replies.clear();
}

}  // namespace lumbra::test
