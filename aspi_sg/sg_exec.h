// One execute request carried out by the kernel's SCSI generic driver.
#pragma once
#include <string>

#include "transport/aspi_api.h"

namespace aspi_sg {

// How long the device may take over one command before the kernel aborts
// it: a scanner moving its carriage or focusing takes seconds, not minutes.
constexpr unsigned kCommandTimeoutMs = 120000;

// Sends the request's command block to the SCSI generic node and waits for
// it. Fills SRB_HaStat, SRB_TargStat and SenseArea (up to SRB_SenseLen
// bytes) and returns the request status (SS_COMP or SS_ERR); SRB_Status
// itself is left to the caller.
int ExecuteOnNode(const std::string& node, SRB_ExecSCSICmd* srb);

}  // namespace aspi_sg
