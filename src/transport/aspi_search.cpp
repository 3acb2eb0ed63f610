// The search of the host adapters and their targets for one device.
#include <cstring>

#include "transport/aspi_transport.h"
#include "transport/search_report.h"

namespace lumbra {

namespace {

constexpr int kAnyDeviceType = 32;
constexpr size_t kVendorAt = 8;
constexpr size_t kProductAt = 16;

// Whether the INQUIRY data from byte `at` begin with text (null or empty:
// always). A text that would reach past the data never matches.
bool BeginsWith(size_t at, const char* text) {
  if (!text) return true;
  const size_t n = std::strlen(text);
  return n <= sizeof aspi.inquiry_data - at && std::memcmp(aspi.inquiry_data + at, text, n) == 0;
}

int Send(void* srb) { return static_cast<int>(aspi.send_command(srb)); }

// Whether a device answers at the search position and is the one sought.
bool Matches(int device_type) {
  SRB_GDEVBlock dev{};
  dev.SRB_Cmd = SC_GET_DEV_TYPE;
  dev.SRB_HaId = aspi.host_adapter;
  dev.SRB_Target = aspi.scsi_target;
  dev.SRB_Lun = 0;
  Send(&dev);
  if (dev.SRB_Status != SS_COMP) return false;
  // Cleared first so that a short answer cannot leave the previous device's
  // names in place to match.
  std::memset(aspi.inquiry_data, 0, sizeof aspi.inquiry_data);
  const bool answered = AspiInquiry(aspi.inquiry_data) == 0;
  // Vendor, product and revision, for a person who wonders what was there.
  SearchNote("SCSI: %d:%d is a device of type %d, \"%.28s\"%s", aspi.host_adapter,
             aspi.scsi_target, dev.SRB_DeviceType,
             reinterpret_cast<const char*>(aspi.inquiry_data + kVendorAt),
             answered ? "" : " (no INQUIRY answer)");
  return answered && (device_type >= kAnyDeviceType || device_type == dev.SRB_DeviceType);
}

}  // namespace

int FindAspiDevice(int device_type, const char* vendor, const char* product, bool rescan) {
  if (!aspi.send_command) return 256 + SS_NO_ASPI;
  for (;;) {
    SRB_HAInquiry& ha = aspi.ha_inquiry;
    ha = SRB_HAInquiry{};
    ha.SRB_Cmd = SC_HA_INQUIRY;
    ha.SRB_HaId = aspi.host_adapter;
    Send(&ha);
    if (ha.SRB_Status != SS_COMP) {
      if (aspi.host_adapter == 0) SearchNote("SCSI: no host adapter answered");
      return 256 + ha.SRB_Status;
    }
    const uint8_t* unique = ha.HA_Unique;
    aspi.adapter_max_transfer =
        static_cast<uint32_t>(unique[ASPI_UNIQUE_MAX_TRANSFER]) |
        static_cast<uint32_t>(unique[ASPI_UNIQUE_MAX_TRANSFER + 1]) << 8 |
        static_cast<uint32_t>(unique[ASPI_UNIQUE_MAX_TRANSFER + 2]) << 16 |
        static_cast<uint32_t>(unique[ASPI_UNIQUE_MAX_TRANSFER + 3]) << 24;

    if (rescan) {
      SRB_RescanPort scan{};
      scan.SRB_Cmd = SC_RESCAN_SCSI_BUS;
      scan.SRB_HaId = aspi.host_adapter;
      Send(&scan);
      if (scan.SRB_Status != SS_COMP) return 512 + scan.SRB_Status;
    }

    const int targets = unique[ASPI_UNIQUE_TARGETS];
    SearchNote("SCSI: host adapter %d with %d targets", aspi.host_adapter, targets);
    for (; aspi.scsi_target < targets; ++aspi.scsi_target)
      if (Matches(device_type) && BeginsWith(kVendorAt, vendor) && BeginsWith(kProductAt, product))
        return 0;

    // Adapter numbers are eight bits wide: a manager that answers for every
    // one of them must not send the search round again.
    if (aspi.host_adapter == 255) return 256 + SS_INVALID_HA;
    ++aspi.host_adapter;
    aspi.scsi_target = 0;
  }
}

}  // namespace lumbra
