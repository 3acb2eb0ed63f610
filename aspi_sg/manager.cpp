// libaspi_sg.so: an ASPI manager for Linux. ASPI requests are carried by the
// kernel's SCSI generic driver: host adapters are the SCSI hosts of sysfs,
// targets their SCSI generic devices (see bus.h), an execute request runs
// SG_IO on the manager's worker thread.
//
// Environment, read each time GetASPI32SupportInfo is called:
//   ASPI_SG_SYSFS  root of sysfs (default "/sys")
//   ASPI_SG_DEV    folder of the sgN nodes (default "/dev")
// so that tests can point the manager at a tree they build.
//
// Adapter inquiry, device type and rescan complete before SendASPI32Command
// returns. An execute request returns SS_PENDING and completes later, in the
// order sent: the worker fills data, SRB_HaStat, SRB_TargStat and SenseArea,
// stores SRB_Status last and then signals the event of SRB_PostProc when
// SRB_EVENT_NOTIFY is set. A request refused at once gets its status stored
// and its event signalled before the call returns, and the call returns that
// status.
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "bus.h"
#include "sg_exec.h"
#include "transport/aspi_api.h"
#include "transport/aspi_manager.h"

#define ASPI_SG_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

using aspi_sg::Bus;

struct Job {
  lumbra::AspiCompletion completion;
  std::string node;
};

void Run(Job& job) {
  job.completion.Complete(aspi_sg::ExecuteOnNode(job.node, job.completion.srb));
}

struct Manager {
  std::mutex mutex;  // guards bus and initialised
  bool initialised = false;
  Bus bus;
  lumbra::AspiWorker<Job> worker{Run};  // ends first, finishing what was sent
};

Manager g;

std::string Root(const char* variable, const char* fallback) {
  const char* value = std::getenv(variable);
  return value && *value ? value : fallback;
}

// Runs with g.mutex held.
void Initialise() {
  g.bus = aspi_sg::ReadBus(Root("ASPI_SG_SYSFS", "/sys"), Root("ASPI_SG_DEV", "/dev"));
  g.initialised = true;
}

void EnsureInitialised() {
  if (!g.initialised) Initialise();
}

int AdapterCount() { return static_cast<int>(g.bus.adapters.size()); }

int HaInquiry(SRB_HAInquiry* srb) {
  std::lock_guard<std::mutex> lock(g.mutex);
  EnsureInitialised();
  int status = SS_INVALID_HA;
  if (srb->SRB_HaId < AdapterCount()) {
    const aspi_sg::Adapter& a = g.bus.adapters[srb->SRB_HaId];
    lumbra::AspiDescribeAdapter(srb, AdapterCount(), "ASPI SG",
                                a.name.empty() ? "host" + std::to_string(a.host) : a.name,
                                a.targets, a.max_transfer);
    status = SS_COMP;
  }
  srb->SRB_Status = static_cast<uint8_t>(status);
  return status;
}

int DeviceType(SRB_GDEVBlock* srb) {
  std::lock_guard<std::mutex> lock(g.mutex);
  EnsureInitialised();
  int status = SS_INVALID_HA;
  if (srb->SRB_HaId < AdapterCount()) {
    const aspi_sg::Target* t = aspi_sg::FindTarget(g.bus, srb->SRB_HaId, srb->SRB_Target, srb->SRB_Lun);
    status = t ? SS_COMP : SS_NO_DEVICE;
    if (t) srb->SRB_DeviceType = static_cast<uint8_t>(t->type);
  }
  srb->SRB_Status = static_cast<uint8_t>(status);
  return status;
}

int Rescan(SRB_RescanPort* srb) {
  std::lock_guard<std::mutex> lock(g.mutex);
  EnsureInitialised();
  int status = SS_INVALID_HA;
  if (srb->SRB_HaId < AdapterCount()) {
    // The kernel has scanned when the write returns; what it found is read
    // at once.
    status = aspi_sg::RescanHost(g.bus, srb->SRB_HaId) ? SS_COMP : SS_ERR;
    aspi_sg::ReadTargets(&g.bus);
  }
  srb->SRB_Status = static_cast<uint8_t>(status);
  return status;
}

// The node for an execute request, or the status that refuses it at once.
int CheckExec(const SRB_ExecSCSICmd* srb, std::string* node) {
  const int status = lumbra::AspiCheckExecute(
      srb, AdapterCount(), [](int ha) { return g.bus.adapters[ha].max_transfer; });
  if (status != SS_PENDING) return status;
  const aspi_sg::Target* t = aspi_sg::FindTarget(g.bus, srb->SRB_HaId, srb->SRB_Target, srb->SRB_Lun);
  if (!t) return SS_NO_DEVICE;
  *node = t->node;
  return SS_PENDING;
}

int Execute(SRB_ExecSCSICmd* srb) {
  Job job;
  job.completion = lumbra::AspiCompletion::Of(srb);
  int status;
  {
    std::lock_guard<std::mutex> lock(g.mutex);
    EnsureInitialised();
    status = CheckExec(srb, &job.node);
  }
  if (status != SS_PENDING) {
    job.completion.Complete(status);
    return status;
  }
  lumbra::AspiAccept(srb);
  g.worker.Push(std::move(job));
  return SS_PENDING;
}

}  // namespace

ASPI_SG_EXPORT uint32_t GetASPI32SupportInfo(void) {
  std::lock_guard<std::mutex> lock(g.mutex);
  Initialise();  // each initialisation reads the bus anew
  if (AdapterCount() == 0) return SS_NO_ADAPTERS << 8;
  return SS_COMP << 8 | static_cast<uint32_t>(AdapterCount());
}

ASPI_SG_EXPORT uint32_t SendASPI32Command(void* request) {
  return lumbra::AspiDispatch(request, {HaInquiry, DeviceType, Rescan, Execute});
}
