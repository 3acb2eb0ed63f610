// The ASPI carrier: command blocks sent as ASPI request blocks to a manager
// library loaded at run time (LUMBRA_ASPI, default libaspi_sg.so), with one
// process-wide request block and a completion event the manager signals.
#pragma once
#include <cstdint>

#include "platform/dynlib.h"
#include "platform/owned_fd.h"
#include "transport/aspi_api.h"

namespace lumbra {

// Everything the carrier keeps between calls. LoadAspi fills the first
// three fields; creating or closing the completion event resets the rest.
struct AspiState {
  platform::Library aspi_library;
  GetASPI32SupportInfoFn get_support_info = nullptr;
  SendASPI32CommandFn send_command = nullptr;
  platform::OwnedFd event;  // eventfd, manual-reset; none while there is none
  uint8_t host_adapter = 0;  // of the device in use, or of the search position
  uint8_t scsi_target = 0;
  uint8_t lun = 0;  // always 0
  SRB_HAInquiry ha_inquiry{};
  uint32_t adapter_max_transfer = 0;  // bytes
  uint8_t inquiry_data[36]{};  // of the last device examined
  SRB_ExecSCSICmd exec_srb{};  // the one block for command exchanges
};

extern AspiState aspi;

// Loads the manager, checks that it is usable and creates the completion
// event; 0, or -1 after an "ERROR: " line on standard output.
int LoadAspi();

// Searches from aspi.host_adapter / aspi.scsi_target (LUN 0) to the last
// adapter for a device of device_type (32 or more: any) whose INQUIRY vendor
// and product begin with vendor and product (empty: any). 0 when found, its
// address left in aspi; else 256 + the status of the adapter inquiry that
// ended the search, or 512 + the status of a failed rescan.
int FindAspiDevice(int device_type, const char* vendor, const char* product, bool rescan);

// The carrier's exchange (see ExchangeFunction): 0 when the request
// completed, -1 after one "SENSE: " line when it did not.
int AspiExchange(const uint8_t* cdb, int cdb_length, int direction, uint8_t* data,
                 int data_length);

// Standard INQUIRY, 36 bytes into buffer, through AspiExchange.
int AspiInquiry(uint8_t* buffer);

// Closes the event, unloads the manager and clears the state; returns 0.
int UnloadAspi();

// For UnloadAspi: waits (briefly) for the signal of a request that was seen
// complete before its signal arrived, and clears the event.
void SettleAspiEvent();

}  // namespace lumbra
