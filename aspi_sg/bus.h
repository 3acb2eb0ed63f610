// What the ASPI manager knows of the machine's SCSI bus, read from sysfs.
//
// Host adapters are the SCSI hosts under <sysfs>/class/scsi_host/hostN, in
// the order of N; ASPI adapter numbers count them from 0. Targets are the
// SCSI generic devices <sysfs>/class/scsi_generic/sgM, whose "device" link
// names the SCSI device "H:C:T:L"; its "type" file holds the peripheral
// device type. Only channel 0 of a host is reachable (ASPI addresses have no
// channel). The SCSI generic node of sgM is <dev>/sgM.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace aspi_sg {

// Without a block device to tell the host's limit, a data phase of 64 KiB is
// what every adapter carries.
constexpr uint32_t kDefaultMaxTransfer = 65536;
// Target ids to search on each adapter: at least those of a wide bus, more
// when a device sits higher; one byte wide.
constexpr int kMinTargets = 16;
constexpr int kMaxTargets = 255;

struct Adapter {
  int host = 0;           // N of hostN
  std::string name;       // the host's driver (proc_name), for the identifier
  uint32_t max_transfer = kDefaultMaxTransfer;  // bytes
  int targets = kMinTargets;
};

struct Target {
  int adapter = 0;  // index into Bus::adapters
  int target = 0;
  int lun = 0;
  int type = 0;          // peripheral device type, 0-31
  std::string node;      // the /dev path of its sgM
};

struct Bus {
  std::string sysfs, dev;  // the roots it was read from
  std::vector<Adapter> adapters;
  std::vector<Target> targets;
};

// Reads the adapters and their targets under the two roots.
Bus ReadBus(const std::string& sysfs, const std::string& dev);

// Reads the targets again (after a rescan), keeping the adapters as they
// were numbered.
void ReadTargets(Bus* bus);

// The target at an address, or null.
const Target* FindTarget(const Bus& bus, int adapter, int target, int lun);

// Asks the kernel to scan every channel, target and LUN of an adapter's host;
// false when the request could not be written.
bool RescanHost(const Bus& bus, int adapter);

}  // namespace aspi_sg
