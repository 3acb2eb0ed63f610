/*
 * Builds the picture of the SCSI bus from a sysfs tree. ReadBus numbers the hosts by the N of
 * hostN and keeps at most 255 of them, then calls ReadTargets. ReadTargets turns each sgM whose
 * device link parses as H:0:T:L into a Target on the adapter with host H, and derives each
 * adapter's target count and transfer limit from those devices. FindTarget and RescanHost work on
 * the same Bus, so its adapters must already be read when they are called.
 */
#include "bus.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "platform/owned_fd.h"

namespace aspi_sg {

namespace fs = std::filesystem;

namespace {

// The first line of a sysfs attribute, or "" when it cannot be read.
std::string ReadLine(const fs::path& file) {
  std::ifstream in(file);
  std::string line;
  std::getline(in, line);
  return line;
}

// Fails on an empty line, no leading digits or an out-of-range value; text after the digits is
// ignored, so "12abc" gives 12.
bool ReadNumber(const fs::path& file, long long* value) {
  const std::string text = ReadLine(file);
  char* end = nullptr;
  errno = 0;
  long long v = std::strtoll(text.c_str(), &end, 10);
  if (text.empty() || end == text.c_str() || errno != 0) return false;
  *value = v;
  return true;
}

// "hostN", "sgN": N, or -1.
int NumberAfter(const std::string& name, const std::string& prefix) {
  // The name must be longer than the prefix: "host" alone and "host3a" both give -1. The bound on
  // n stops the next multiply from overflowing int.
  if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) return -1;
  int n = 0;
  for (size_t i = prefix.size(); i < name.size(); ++i) {
    if (name[i] < '0' || name[i] > '9' || n > 1000000) return -1;
    n = n * 10 + (name[i] - '0');
  }
  return n;
}

// Entries of a folder, sorted by the number after prefix; missing folder: none.
std::vector<std::pair<int, fs::path>> Numbered(const fs::path& dir, const std::string& prefix) {
  std::vector<std::pair<int, fs::path>> found;
  std::error_code ec;
  // A missing or unreadable folder sets ec and leaves the list empty instead of throwing.
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    int n = NumberAfter(it->path().filename().string(), prefix);
    if (n >= 0) found.emplace_back(n, it->path());
  }
  // Pairs sort by number first, so host2 comes before host10.
  std::sort(found.begin(), found.end());
  return found;
}

// The data-phase limit a SCSI device's queue reports, in bytes, or 0.
uint32_t DeviceLimit(const fs::path& device) {
  long long v = 0;
  // max_sectors counts 512-byte sectors, so 1024 gives 524288 bytes. The 1 GiB cap keeps the
  // result within uint32_t. Without it, the first block device's max_sectors_kb is used.
  if (ReadNumber(device / "max_sectors", &v) && v > 0) return static_cast<uint32_t>(std::min(v * 512, 1LL << 30));
  std::error_code ec;
  for (fs::directory_iterator it(device / "block", ec), end; !ec && it != end; it.increment(ec))
    if (ReadNumber(it->path() / "queue" / "max_sectors_kb", &v) && v > 0)
      return static_cast<uint32_t>(std::min(v * 1024, 1LL << 30));
  return 0;
}

}  // namespace

Bus ReadBus(const std::string& sysfs, const std::string& dev) {
  Bus bus;
  bus.sysfs = sysfs;
  bus.dev = dev;
  for (auto& [host, path] : Numbered(fs::path(sysfs) / "class" / "scsi_host", "host")) {
    if (bus.adapters.size() == 255) break;  // adapter numbers are one byte
    Adapter a;
    a.host = host;
    a.name = ReadLine(path / "proc_name");
    bus.adapters.push_back(a);
  }
  ReadTargets(&bus);
  return bus;
}

void ReadTargets(Bus* bus) {
  // Limits and counts start afresh, so a rescan that removed a device cannot leave its values
  // behind.
  bus->targets.clear();
  for (Adapter& a : bus->adapters) {
    a.max_transfer = 0;
    a.targets = kMinTargets;
  }
  for (auto& [sg, path] : Numbered(fs::path(bus->sysfs) / "class" / "scsi_generic", "sg")) {
    std::error_code ec;
    // Resolving the link gives a last component such as "2:0:3:0".
    const fs::path device = fs::canonical(path / "device", ec);
    if (ec) continue;
    int host, channel, target, lun;
    char extra;
    // The trailing %c makes a name with extra text, such as "2:0:3:0x", return 5, so it is
    // rejected.
    if (std::sscanf(device.filename().c_str(), "%d:%d:%d:%d%c", &host, &channel, &target, &lun,
                    &extra) != 4 ||
        channel != 0 || target < 0 || target >= kMaxTargets || lun < 0 || lun > 255)
      continue;
    auto a = std::find_if(bus->adapters.begin(), bus->adapters.end(),
                          [&](const Adapter& x) { return x.host == host; });
    long long type = 0;
    // A host without an adapter, for example one past the first 255, has its devices skipped.
    if (a == bus->adapters.end() || !ReadNumber(device / "type", &type) || type < 0 || type > 31)
      continue;
    Target t;
    t.adapter = static_cast<int>(a - bus->adapters.begin());
    t.target = target;
    t.lun = lun;
    t.type = static_cast<int>(type);
    t.node = (fs::path(bus->dev) / path.filename()).string();
    bus->targets.push_back(t);
    // A device at target 20 raises the count to 21.
    a->targets = std::max(a->targets, target + 1);
    // Devices of one host share its limits; the smallest that any of them
    // reports is safe for all.
    if (uint32_t limit = DeviceLimit(device))
      a->max_transfer = a->max_transfer ? std::min(a->max_transfer, limit) : limit;
  }
  // Adapters whose devices reported no limit get the default.
  for (Adapter& a : bus->adapters)
    if (a.max_transfer == 0) a.max_transfer = kDefaultMaxTransfer;
}

const Target* FindTarget(const Bus& bus, int adapter, int target, int lun) {
  for (const Target& t : bus.targets)
    if (t.adapter == adapter && t.target == target && t.lun == lun) return &t;
  return nullptr;
}

bool RescanHost(const Bus& bus, int adapter) {
  if (adapter < 0 || adapter >= static_cast<int>(bus.adapters.size())) return false;
  const fs::path scan = fs::path(bus.sysfs) / "class" / "scsi_host" /
                        ("host" + std::to_string(bus.adapters[adapter].host)) / "scan";
  // An existing attribute only: a missing one is not created.
  const lumbra::platform::OwnedFd fd(open(scan.c_str(), O_WRONLY | O_CLOEXEC));
  if (!fd) return false;
  const char request[] = "- - -";
  // Only a complete write of the request counts as success.
  return write(fd.Get(), request, std::strlen(request)) == static_cast<ssize_t>(std::strlen(request));
}

}  // namespace aspi_sg
