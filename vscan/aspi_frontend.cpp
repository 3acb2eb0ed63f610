// libvscan_aspi.so: the virtual scanner behind the ASPI API, on a simulated
// SCSI bus read from VSCAN_BUS (see aspi_bus.h). Adapter inquiry, device
// type and rescan complete before SendASPI32Command returns; an execute
// request returns SS_PENDING and completes on the manager's worker thread,
// which leaves status, sense and data in the block and then signals the
// request's event. The scanner is the device core; other devices on the bus
// are small stand-ins that answer INQUIRY and TEST UNIT READY.
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "aspi_bus.h"
#include "device.h"
#include "transport/aspi_api.h"
#include "transport/aspi_manager.h"

#define VSCAN_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

using vscan::BusConfig;
using vscan::BusDevice;
using vscan::Device;
using vscan::Direction;


// One execute request with everything the worker needs, copied at submission
// so that the worker never looks at the bus while it may be re-read.
struct Job {
  lumbra::AspiCompletion completion;
  bool present = false;  // a device answers at this address
  bool scanner = false;
  BusDevice stub;
};

void RunJob(Job& job);

struct Manager {
  std::mutex mutex;
  bool configured = false;
  bool usable = false;
  BusConfig bus;
  bool device_tried = false;
  std::atomic<Device*> device{nullptr};  // set once; the worker reads it
  std::atomic<bool> gone{false};
  lumbra::AspiWorker<Job> worker{RunJob};

  ~Manager() {
    worker.Stop();  // finishes what was submitted first
    vscan::DeviceDestroy(device.load());
  }
};

Manager g;

// Reads VSCAN_BUS; runs with g.mutex held.
void Configure() {
  g.configured = true;
  std::string error;
  g.usable = vscan::ParseBus(std::getenv("VSCAN_BUS"), &g.bus, &error);
  if (!g.usable) std::fprintf(stderr, "vscan: VSCAN_BUS: %s\n", error.c_str());
  bool wants_scanner = false;
  for (const auto& a : g.bus.adapters)
    for (const BusDevice& d : a.devices) wants_scanner |= d.scanner;
  // One device for the life of the library, so that its state outlives a
  // re-initialisation of the manager.
  if (wants_scanner && !g.device_tried) {
    g.device_tried = true;
    g.device = vscan::DeviceCreate();  // null: the scanner's target stays empty
  }
}

void EnsureConfigured() {
  if (!g.configured) Configure();
}

int AdapterCount() { return static_cast<int>(g.bus.adapters.size()); }

// The device at an address, or null; the scanner only while it exists.
const BusDevice* DeviceAt(int adapter, int target, int lun) {
  const BusDevice* d = vscan::FindBusDevice(g.bus, adapter, target);
  if (!d || lun != 0) return nullptr;
  if (d->scanner && (!g.device || g.gone.load())) return nullptr;
  return d;
}

void Log(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Log(const char* format, ...) {
  Device* device = g.device.load();
  if (!device) return;
  char text[200];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  vscan::DeviceLog(device, "%s", text);
}

int HaInquiry(SRB_HAInquiry* srb) {
  std::lock_guard<std::mutex> lock(g.mutex);
  EnsureConfigured();
  const int ha = srb->SRB_HaId;
  int status = SS_INVALID_HA;
  if (ha < AdapterCount()) {
    const vscan::BusAdapter& a = g.bus.adapters[ha];
    lumbra::AspiDescribeAdapter(srb, AdapterCount(), "VSCAN ASPI",
                                "VSCAN BUS " + std::to_string(ha), a.targets, a.max_transfer);
    status = SS_COMP;
  }
  Log("aspi inquiry %d -> %02X", ha, status);
  srb->SRB_Status = static_cast<uint8_t>(status);
  return status;
}

int DeviceType(SRB_GDEVBlock* srb) {
  std::lock_guard<std::mutex> lock(g.mutex);
  EnsureConfigured();
  const int ha = srb->SRB_HaId;
  int status = SS_INVALID_HA;
  if (ha < AdapterCount()) {
    const BusDevice* d = DeviceAt(ha, srb->SRB_Target, srb->SRB_Lun);
    status = d ? SS_COMP : SS_NO_DEVICE;
    if (d) srb->SRB_DeviceType = static_cast<uint8_t>(d->scanner ? 6 : d->type);
  }
  Log("aspi devtype %d:%d:%d -> %02X", ha, srb->SRB_Target, srb->SRB_Lun, status);
  srb->SRB_Status = static_cast<uint8_t>(status);
  return status;
}

int Rescan(SRB_RescanPort* srb) {
  std::lock_guard<std::mutex> lock(g.mutex);
  EnsureConfigured();
  const int status = srb->SRB_HaId < AdapterCount() ? SS_COMP : SS_INVALID_HA;
  Log("aspi rescan %d -> %02X", srb->SRB_HaId, status);
  srb->SRB_Status = static_cast<uint8_t>(status);
  return status;
}

int Execute(SRB_ExecSCSICmd* srb) {
  Job job;
  job.completion = lumbra::AspiCompletion::Of(srb);
  int status;
  {
    std::lock_guard<std::mutex> lock(g.mutex);
    EnsureConfigured();
    status = lumbra::AspiCheckExecute(srb, AdapterCount(),
                                      [](int ha) { return g.bus.adapters[ha].max_transfer; });
    if (status == SS_PENDING) {
      if (const BusDevice* d = vscan::FindBusDevice(g.bus, srb->SRB_HaId, srb->SRB_Target)) {
        job.present = !d->scanner || g.device.load();
        job.scanner = d->scanner;
        job.stub = *d;
      }
    } else {
      Log("aspi exec %d:%d %02X -> %02X", srb->SRB_HaId, srb->SRB_Target, srb->CDBByte[0], status);
    }
  }
  if (status != SS_PENDING) {
    job.completion.Complete(status);
    return status;
  }
  lumbra::AspiAccept(srb);
  g.worker.Push(job);
  return SS_PENDING;
}

// Fixed-format sense for a condition the front end answers itself.
void PutSense(SRB_ExecSCSICmd* srb, int key, int asc, int ascq) {
  uint8_t sense[18] = {0x70, 0, static_cast<uint8_t>(key), 0, 0, 0, 0, 10};
  sense[12] = static_cast<uint8_t>(asc);
  sense[13] = static_cast<uint8_t>(ascq);
  std::memcpy(srb->SenseArea, sense, std::min<size_t>(srb->SRB_SenseLen, sizeof srb->SenseArea));
  srb->SRB_TargStat = STATUS_CHKCOND;
}

// A plain device: INQUIRY and TEST UNIT READY, nothing else.
int RunStub(SRB_ExecSCSICmd* srb, const BusDevice& d) {
  const uint8_t opcode = srb->CDBByte[0];
  const bool in = (srb->SRB_Flags & SRB_DIR_MASK) == SRB_DIR_IN;
  if (opcode == 0x00) return SS_COMP;
  if (opcode != 0x12 || !in || srb->CDBByte[1] != 0 || srb->CDBByte[2] != 0) {
    PutSense(srb, 0x05, opcode == 0x12 ? 0x24 : 0x20, 0x00);
    return SS_ERR;
  }
  uint8_t data[36] = {static_cast<uint8_t>(d.type), 0, 2, 2, 31};
  lumbra::AspiPutText(data + 8, d.vendor, 8);
  lumbra::AspiPutText(data + 16, d.product, 16);
  lumbra::AspiPutText(data + 32, "1.00", 4);
  const size_t n = std::min<size_t>({sizeof data, srb->CDBByte[4], srb->SRB_BufLen});
  std::memcpy(srb->SRB_BufPointer, data, n);
  return SS_COMP;
}

int RunScanner(SRB_ExecSCSICmd* srb) {
  const uint8_t opcode = srb->CDBByte[0];
  if (g.gone.load() || vscan::DeviceFaultStrikes(g.device, "gone", opcode)) {
    g.gone = true;
    srb->SRB_HaStat = HASTAT_SEL_TO;
    return SS_ERR;
  }
  const int dir = srb->SRB_Flags & SRB_DIR_MASK;
  const Direction direction = dir == SRB_DIR_IN    ? Direction::kIn
                              : dir == SRB_DIR_OUT ? Direction::kOut
                                                   : Direction::kNone;
  uint32_t got = 0;
  const int target_status = vscan::DeviceExecute(g.device, srb->CDBByte, srb->SRB_CDBLen, direction,
                                                 srb->SRB_BufPointer, srb->SRB_BufLen, &got);
  if (target_status == vscan::kStatusCheckCondition) {
    uint8_t sense[18] = {};
    vscan::DeviceRequestSense(g.device, sense, sizeof sense);
    std::memcpy(srb->SenseArea, sense, std::min<size_t>(srb->SRB_SenseLen, sizeof srb->SenseArea));
    srb->SRB_TargStat = STATUS_CHKCOND;
    return SS_ERR;
  }
  if (target_status != vscan::kStatusGood) {
    srb->SRB_TargStat = static_cast<uint8_t>(target_status);
    return SS_ERR;
  }
  // A data phase that breaks off half-way is the adapter's error, not a
  // short answer of the device.
  if (opcode == 0x28 && got > 0 && vscan::DeviceFaultStrikes(g.device, "short_read", opcode)) {
    std::memset(srb->SRB_BufPointer + got / 2, 0, got - got / 2);
    srb->SRB_HaStat = HASTAT_DO_DU;
    return SS_ERR;
  }
  return SS_COMP;
}

void RunJob(Job& job) {
  SRB_ExecSCSICmd* srb = job.completion.srb;
  int status;
  if (!job.present) {
    srb->SRB_HaStat = HASTAT_SEL_TO;  // nobody answers the selection
    status = SS_ERR;
  } else if (srb->SRB_Lun != 0) {
    PutSense(srb, 0x05, 0x25, 0x00);
    status = SS_ERR;
  } else {
    status = job.scanner ? RunScanner(srb) : RunStub(srb, job.stub);
  }
  Log("aspi exec %d:%d %02X %u -> %02X %02X %02X", srb->SRB_HaId, srb->SRB_Target,
      srb->CDBByte[0], srb->SRB_BufLen, status, srb->SRB_HaStat, srb->SRB_TargStat);
  job.completion.Complete(status);
}

}  // namespace

VSCAN_EXPORT uint32_t GetASPI32SupportInfo(void) {
  std::lock_guard<std::mutex> lock(g.mutex);
  Configure();  // each initialisation reads the bus anew
  if (!g.usable) return SS_FAILED_INIT << 8;
  if (AdapterCount() == 0) return SS_NO_ADAPTERS << 8;
  return SS_COMP << 8 | static_cast<uint32_t>(AdapterCount());
}

VSCAN_EXPORT uint32_t SendASPI32Command(void* request) {
  return lumbra::AspiDispatch(request, {HaInquiry, DeviceType, Rescan, Execute});
}
