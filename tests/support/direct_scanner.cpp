#include "support/direct_scanner.h"

#include <vector>

#include "device.h"
#include "support/vscan_device.h"
#include "transport/exchange.h"

namespace lumbra::test {
namespace {

vscan::Device* device = nullptr;
std::vector<std::vector<uint8_t>> blocks, replies;

int DirectExchange(const uint8_t* cdb, int cdb_length, int direction, uint8_t* data,
                   int data_length) {
  blocks.emplace_back(cdb, cdb + cdb_length);
  vscan::Direction dir = direction == kDirIn    ? vscan::Direction::kIn
                         : direction == kDirOut ? vscan::Direction::kOut
                                                : vscan::Direction::kNone;
  uint32_t transferred = 0;
  int status = vscan::DeviceExecute(device, cdb, cdb_length, dir, data,
                                    static_cast<uint32_t>(data_length), &transferred);
  replies.emplace_back();
  if (dir == vscan::Direction::kIn) replies.back().assign(data, data + transferred);
  if (status == vscan::kStatusGood) return 0;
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
