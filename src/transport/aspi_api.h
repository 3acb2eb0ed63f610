/* The ASPI request blocks, status codes and entry points, as our ASPI
 * carrier and the ASPI managers (libvscan_aspi.so, libaspi_sg.so) share them.
 *
 * Layout: the fields in their classic order, with natural pointer sizes. On
 * a 32-bit build the blocks have their classic sizes (60, 8, 12 and 80
 * bytes); on 64-bit the two pointers of SRB_ExecSCSICmd and its reserved
 * pointer slot grow to 8 bytes (one 4-byte hole before SRB_PostProc), so the
 * block is 96 bytes with CDBByte at 64 and SenseArea at 80. Multi-byte
 * fields are in host byte order (little-endian on every Linux we run on).
 *
 * The completion event of an execute request is an eventfd descriptor
 * carried in SRB_PostProc (aspi_event_from_fd / aspi_event_fd); the manager
 * signals it by writing 1.
 *
 * Completion protocol of an execute request: SendASPI32Command returns at
 * once (SS_PENDING) and the manager finishes the request on its own thread.
 * It writes the data, SRB_HaStat, SRB_TargStat and SenseArea first, stores
 * SRB_Status last with release ordering, and only then signals the event;
 * after that store it touches the block no more. Whoever waits reads the
 * status with aspi_srb_status (acquire) before it looks at anything else. */
#ifndef LUMBRA_TRANSPORT_ASPI_API_H
#define LUMBRA_TRANSPORT_ASPI_API_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Command codes (SRB_Cmd). */
#define SC_HA_INQUIRY 0x00
#define SC_GET_DEV_TYPE 0x01
#define SC_EXEC_SCSI_CMD 0x02
#define SC_RESCAN_SCSI_BUS 0x07

/* Request flags (SRB_Flags). Direction 0 means no data phase. */
#define SRB_DIR_IN 0x08
#define SRB_DIR_OUT 0x10
#define SRB_DIR_MASK 0x18
#define SRB_EVENT_NOTIFY 0x40

/* Request status (SRB_Status, and bits 8-15 of GetASPI32SupportInfo). */
#define SS_PENDING 0x00
#define SS_COMP 0x01
#define SS_ABORTED 0x02
#define SS_ERR 0x04
#define SS_INVALID_CMD 0x80
#define SS_INVALID_HA 0x81
#define SS_NO_DEVICE 0x82
#define SS_INVALID_SRB 0xE0
#define SS_OLD_MANAGER 0xE1
#define SS_ILLEGAL_MODE 0xE2
#define SS_NO_ASPI 0xE3
#define SS_FAILED_INIT 0xE4
#define SS_BUFFER_TO_BIG 0xE6
#define SS_NO_ADAPTERS 0xE8

/* Host adapter status (SRB_HaStat). */
#define HASTAT_OK 0x00
#define HASTAT_COMMAND_TIMEOUT 0x0B
#define HASTAT_BUS_RESET 0x0E
#define HASTAT_PARITY_ERROR 0x0F
#define HASTAT_SEL_TO 0x11
#define HASTAT_DO_DU 0x12
#define HASTAT_PHASE_ERR 0x14

/* Target status (SRB_TargStat): the SCSI status byte. */
#define STATUS_GOOD 0x00
#define STATUS_CHKCOND 0x02

#define SENSE_LEN 14

/* Bytes of HA_Unique the carrier reads. */
#define ASPI_UNIQUE_TARGETS 3       /* number of targets to search */
#define ASPI_UNIQUE_MAX_TRANSFER 4  /* u32 maximum transfer length, bytes 4-7 */

typedef struct {
  uint8_t SRB_Cmd;
  uint8_t SRB_Status;
  uint8_t SRB_HaId;
  uint8_t SRB_Flags;
  uint32_t SRB_Hdr_Rsvd;
} SRB_Header;

typedef struct {
  uint8_t SRB_Cmd;
  uint8_t SRB_Status;
  uint8_t SRB_HaId;
  uint8_t SRB_Flags;
  uint32_t SRB_Hdr_Rsvd;
  uint8_t HA_Count;
  uint8_t HA_SCSI_ID;
  uint8_t HA_ManagerId[16];
  uint8_t HA_Identifier[16];
  uint8_t HA_Unique[16];
  uint16_t HA_Rsvd1;
} SRB_HAInquiry;

typedef struct {
  uint8_t SRB_Cmd;
  uint8_t SRB_Status;
  uint8_t SRB_HaId;
  uint8_t SRB_Flags;
  uint32_t SRB_Hdr_Rsvd;
} SRB_RescanPort;

typedef struct {
  uint8_t SRB_Cmd;
  uint8_t SRB_Status;
  uint8_t SRB_HaId;
  uint8_t SRB_Flags;
  uint32_t SRB_Hdr_Rsvd;
  uint8_t SRB_Target;
  uint8_t SRB_Lun;
  uint8_t SRB_DeviceType;
  uint8_t SRB_Rsvd1;
} SRB_GDEVBlock;

typedef struct {
  uint8_t SRB_Cmd;
  uint8_t SRB_Status;
  uint8_t SRB_HaId;
  uint8_t SRB_Flags;
  uint32_t SRB_Hdr_Rsvd;
  uint8_t SRB_Target;
  uint8_t SRB_Lun;
  uint16_t SRB_Rsvd1;
  uint32_t SRB_BufLen;
  uint8_t* SRB_BufPointer;
  uint8_t SRB_SenseLen;
  uint8_t SRB_CDBLen;
  uint8_t SRB_HaStat;
  uint8_t SRB_TargStat;
  void* SRB_PostProc; /* the completion event (an eventfd) */
  void* SRB_Rsvd2;
  uint8_t SRB_Rsvd3[16];
  uint8_t CDBByte[16];
  uint8_t SenseArea[SENSE_LEN + 2];
} SRB_ExecSCSICmd;

/* Bits 8-15: status; bits 0-7: number of host adapters. */
uint32_t GetASPI32SupportInfo(void);
/* Takes any of the blocks above; returns the request's status. */
uint32_t SendASPI32Command(void* srb);

typedef uint32_t (*GetASPI32SupportInfoFn)(void);
typedef uint32_t (*SendASPI32CommandFn)(void*);

static inline void* aspi_event_from_fd(int fd) { return (void*)(intptr_t)fd; }
static inline int aspi_event_fd(const void* handle) { return (int)(intptr_t)handle; }

/* The status of a request that may still be running on the manager's thread. */
static inline uint8_t aspi_srb_status(const void* srb) {
  return __atomic_load_n(&((const SRB_Header*)srb)->SRB_Status, __ATOMIC_ACQUIRE);
}
/* The manager's last store into an execute request. */
static inline void aspi_srb_publish(void* srb, uint8_t status) {
  __atomic_store_n(&((SRB_Header*)srb)->SRB_Status, status, __ATOMIC_RELEASE);
}

#ifdef __cplusplus
#define ASPI_STATIC_ASSERT(c, m) static_assert(c, m)
#else
#define ASPI_STATIC_ASSERT(c, m) _Static_assert(c, m)
#endif

ASPI_STATIC_ASSERT(sizeof(SRB_Header) == 8, "SRB header");
ASPI_STATIC_ASSERT(offsetof(SRB_HAInquiry, HA_Count) == 8, "HA_Count");
ASPI_STATIC_ASSERT(offsetof(SRB_HAInquiry, HA_ManagerId) == 10, "HA_ManagerId");
ASPI_STATIC_ASSERT(offsetof(SRB_HAInquiry, HA_Identifier) == 26, "HA_Identifier");
ASPI_STATIC_ASSERT(offsetof(SRB_HAInquiry, HA_Unique) == 42, "HA_Unique");
ASPI_STATIC_ASSERT(offsetof(SRB_HAInquiry, HA_Rsvd1) == 58, "HA_Rsvd1");
ASPI_STATIC_ASSERT(sizeof(SRB_HAInquiry) == 60, "SRB_HAInquiry");
ASPI_STATIC_ASSERT(sizeof(SRB_RescanPort) == 8, "SRB_RescanPort");
ASPI_STATIC_ASSERT(offsetof(SRB_GDEVBlock, SRB_Target) == 8, "SRB_Target");
ASPI_STATIC_ASSERT(offsetof(SRB_GDEVBlock, SRB_DeviceType) == 10, "SRB_DeviceType");
ASPI_STATIC_ASSERT(sizeof(SRB_GDEVBlock) == 12, "SRB_GDEVBlock");
ASPI_STATIC_ASSERT(offsetof(SRB_ExecSCSICmd, SRB_Target) == 8, "SRB_Target");
ASPI_STATIC_ASSERT(offsetof(SRB_ExecSCSICmd, SRB_BufLen) == 12, "SRB_BufLen");
ASPI_STATIC_ASSERT(offsetof(SRB_ExecSCSICmd, SRB_BufPointer) == 16, "SRB_BufPointer");
ASPI_STATIC_ASSERT(offsetof(SRB_ExecSCSICmd, SRB_SenseLen) == 16 + sizeof(void*), "SRB_SenseLen");
ASPI_STATIC_ASSERT(offsetof(SRB_ExecSCSICmd, SRB_PostProc) == (sizeof(void*) == 8 ? 32 : 24),
                   "SRB_PostProc");
ASPI_STATIC_ASSERT(offsetof(SRB_ExecSCSICmd, CDBByte) == (sizeof(void*) == 8 ? 64 : 48), "CDBByte");
ASPI_STATIC_ASSERT(offsetof(SRB_ExecSCSICmd, SenseArea) == (sizeof(void*) == 8 ? 80 : 64),
                   "SenseArea");
ASPI_STATIC_ASSERT(sizeof(SRB_ExecSCSICmd) == (sizeof(void*) == 8 ? 96 : 80), "SRB_ExecSCSICmd");

#undef ASPI_STATIC_ASSERT

#ifdef __cplusplus
}
#endif

#endif /* LUMBRA_TRANSPORT_ASPI_API_H */
