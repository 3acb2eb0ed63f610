/* The libusb 0.1 API as the USB carriers use it: the structures (same layout
 * as libusb 0.1's own header on Linux) and the thirteen entry points that are
 * looked up by name at run time. The virtual scanner's libvscan_usb.so
 * implements the same functions. Plain C, usable from C and C++. */
#ifndef LUMBRA_TRANSPORT_USB_API_H
#define LUMBRA_TRANSPORT_USB_API_H

#include <limits.h>
#include <stddef.h>
#include <stdint.h>

#ifdef PATH_MAX
#define LUMBRA_USB_PATH_MAX PATH_MAX
#else
#define LUMBRA_USB_PATH_MAX 4096
#endif

#ifdef __cplusplus
extern "C" {
#endif

struct usb_endpoint_descriptor {
  uint8_t bLength;
  uint8_t bDescriptorType;
  uint8_t bEndpointAddress;
  uint8_t bmAttributes;
  uint16_t wMaxPacketSize;
  uint8_t bInterval;
  uint8_t bRefresh;
  uint8_t bSynchAddress;
  unsigned char* extra;
  int extralen;
};

struct usb_interface_descriptor {
  uint8_t bLength;
  uint8_t bDescriptorType;
  uint8_t bInterfaceNumber;
  uint8_t bAlternateSetting;
  uint8_t bNumEndpoints;
  uint8_t bInterfaceClass;
  uint8_t bInterfaceSubClass;
  uint8_t bInterfaceProtocol;
  uint8_t iInterface;
  struct usb_endpoint_descriptor* endpoint;
  unsigned char* extra;
  int extralen;
};

struct usb_interface {
  struct usb_interface_descriptor* altsetting;
  int num_altsetting;
};

struct usb_config_descriptor {
  uint8_t bLength;
  uint8_t bDescriptorType;
  uint16_t wTotalLength;
  uint8_t bNumInterfaces;
  uint8_t bConfigurationValue;
  uint8_t iConfiguration;
  uint8_t bmAttributes;
  uint8_t MaxPower;
  struct usb_interface* interface;
  unsigned char* extra;
  int extralen;
};

struct usb_device_descriptor {
  uint8_t bLength;
  uint8_t bDescriptorType;
  uint16_t bcdUSB;
  uint8_t bDeviceClass;
  uint8_t bDeviceSubClass;
  uint8_t bDeviceProtocol;
  uint8_t bMaxPacketSize0;
  uint16_t idVendor;
  uint16_t idProduct;
  uint16_t bcdDevice;
  uint8_t iManufacturer;
  uint8_t iProduct;
  uint8_t iSerialNumber;
  uint8_t bNumConfigurations;
} __attribute__((packed));

struct usb_bus;

struct usb_device {
  struct usb_device *next, *prev;
  char filename[LUMBRA_USB_PATH_MAX + 1];
  struct usb_bus* bus;
  struct usb_device_descriptor descriptor;
  struct usb_config_descriptor* config;
  void* dev;
  uint8_t devnum;
  unsigned char num_children;
  struct usb_device** children;
};

struct usb_bus {
  struct usb_bus *next, *prev;
  char dirname[LUMBRA_USB_PATH_MAX + 1];
  struct usb_device* devices;
  uint32_t location;
  struct usb_device* root_dev;
};

/* Only the port of libusb 0.1 for another system has usb_get_version; on
 * Linux the carrier uses it when present. A driver major of -1 means the
 * kernel driver is not running. */
struct usb_version {
  struct {
    int major, minor, micro, nano;
  } dll;
  struct {
    int major, minor, micro, nano;
  } driver;
};

typedef struct usb_dev_handle usb_dev_handle;

void usb_init(void);
void usb_set_debug(int level);
int usb_find_busses(void);
int usb_find_devices(void);
struct usb_bus* usb_get_busses(void);
struct usb_version* usb_get_version(void);
usb_dev_handle* usb_open(struct usb_device* dev);
int usb_close(usb_dev_handle* dev);
int usb_set_configuration(usb_dev_handle* dev, int configuration);
int usb_claim_interface(usb_dev_handle* dev, int interface);
int usb_release_interface(usb_dev_handle* dev, int interface);
int usb_control_msg(usb_dev_handle* dev, int requesttype, int request, int value, int index,
                    char* bytes, int size, int timeout);
int usb_bulk_read(usb_dev_handle* dev, int ep, char* bytes, int size, int timeout);

/* Pointer types for the entry points looked up by name. */
typedef void (*usb_init_fn)(void);
typedef void (*usb_set_debug_fn)(int);
typedef int (*usb_find_busses_fn)(void);
typedef int (*usb_find_devices_fn)(void);
typedef struct usb_bus* (*usb_get_busses_fn)(void);
typedef struct usb_version* (*usb_get_version_fn)(void);
typedef usb_dev_handle* (*usb_open_fn)(struct usb_device*);
typedef int (*usb_close_fn)(usb_dev_handle*);
typedef int (*usb_set_configuration_fn)(usb_dev_handle*, int);
typedef int (*usb_claim_interface_fn)(usb_dev_handle*, int);
typedef int (*usb_release_interface_fn)(usb_dev_handle*, int);
typedef int (*usb_control_msg_fn)(usb_dev_handle*, int, int, int, int, char*, int, int);
typedef int (*usb_bulk_read_fn)(usb_dev_handle*, int, char*, int, int);

#ifdef __cplusplus
}
#endif

#endif /* LUMBRA_TRANSPORT_USB_API_H */
