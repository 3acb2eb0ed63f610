#include "sg_exec.h"

#include <fcntl.h>
#include <scsi/sg.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/owned_fd.h"

namespace aspi_sg {

namespace {

constexpr unsigned kSgMajor = 21;

// Host (adapter) status of the SCSI midlayer to its ASPI counterpart.
uint8_t AdapterStatus(unsigned host_status) {
  switch (host_status) {
    case 0x00: return HASTAT_OK;
    case 0x01: return HASTAT_SEL_TO;           // no connection
    case 0x03: return HASTAT_COMMAND_TIMEOUT;  // timed out
    case 0x06: return HASTAT_PARITY_ERROR;
    case 0x08: return HASTAT_BUS_RESET;
    default: return HASTAT_PHASE_ERR;
  }
}

}  // namespace

int ExecuteOnNode(const std::string& node, SRB_ExecSCSICmd* srb) {
  srb->SRB_HaStat = HASTAT_OK;
  srb->SRB_TargStat = STATUS_GOOD;
  const lumbra::platform::OwnedFd fd(open(node.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC));
  if (!fd) {
    srb->SRB_HaStat = HASTAT_SEL_TO;  // nobody there to select
    return SS_ERR;
  }
  // Command blocks go to SCSI generic nodes only, never to whatever else a
  // misconfigured folder may hold under that name.
  struct stat st {};
  if (fstat(fd.Get(), &st) != 0 || !S_ISCHR(st.st_mode) || major(st.st_rdev) != kSgMajor) {
    srb->SRB_HaStat = HASTAT_SEL_TO;
    return SS_ERR;
  }

  const int dir = srb->SRB_Flags & SRB_DIR_MASK;
  unsigned char sense[32] = {};
  sg_io_hdr_t io{};
  io.interface_id = 'S';
  io.dxfer_direction = srb->SRB_BufLen == 0 ? SG_DXFER_NONE
                       : dir == SRB_DIR_IN  ? SG_DXFER_FROM_DEV
                                            : SG_DXFER_TO_DEV;
  io.cmd_len = srb->SRB_CDBLen;
  io.cmdp = srb->CDBByte;
  io.dxfer_len = srb->SRB_BufLen;
  io.dxferp = srb->SRB_BufPointer;
  io.mx_sb_len = sizeof sense;
  io.sbp = sense;
  io.timeout = kCommandTimeoutMs;
  int r;
  do {
    r = ioctl(fd.Get(), SG_IO, &io);
  } while (r < 0 && errno == EINTR);
  if (r < 0) {
    srb->SRB_HaStat = HASTAT_SEL_TO;
    return SS_ERR;
  }

  srb->SRB_HaStat = AdapterStatus(io.host_status);
  srb->SRB_TargStat = io.status;
  if (io.sb_len_wr > 0)
    std::memcpy(srb->SenseArea, sense,
                std::min<size_t>({io.sb_len_wr, srb->SRB_SenseLen, sizeof srb->SenseArea}));
  if (io.host_status != 0 || io.status != STATUS_GOOD || (io.driver_status & 0x07) != 0)
    return SS_ERR;
  // A data phase that delivered less than asked for leaves part of the
  // caller's buffer unwritten: that is an error, not a result.
  if (dir == SRB_DIR_IN && io.resid > 0) {
    srb->SRB_HaStat = HASTAT_DO_DU;
    return SS_ERR;
  }
  return SS_COMP;
}

}  // namespace aspi_sg
