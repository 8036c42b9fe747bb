// The device's Bluetooth sockets and name space, declared in our own words
// for the calls the engine makes. The emulated device has no radio: an
// RFCOMM socket cannot be made, a device search finds nothing and a service
// cannot be registered.
#pragma once

#include <winsock2.h>

typedef uint64_t BT_ADDR;  // the low 48 bits hold the device address

#define AF_BT 32
#define BTHPROTO_RFCOMM 0x0003
#define NS_BTH 16
#define BT_PORT_ANY ((ULONG)-1)
#define BTH_SDP_VERSION 1

struct SOCKADDR_BTH {
    USHORT addressFamily;
    BT_ADDR btAddr;
    GUID serviceClassId;
    ULONG port;  // the RFCOMM channel
};

// The blob of a service registration: the service's record follows.
struct BTHNS_SETBLOB {
    ULONG* pSdpVersion;
    ULONG* pRecordHandle;
    ULONG Reserved[4];
    ULONG fSecurity;
    ULONG fOptions;
    ULONG ulRecordLength;
    UCHAR pRecord[1];
};
