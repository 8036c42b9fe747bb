// The receive-side network link: a server that accepts up to 16 clients over
// TCP/IP or Bluetooth RFCOMM and hands every received block to its owner's
// OnNetEvent (or to a listener object), and a search for Bluetooth devices
// that offer this application's serial-port service.
//
// Nothing in the engine opens a link: every connection stays closed, so both
// polls return at once and no event is ever sent. The opening operations
// below exist for a later use and for tests.
#pragma once

#include <windows.h>

#include <cstdint>

// Receives a connection's events in place of its owner.
class NetListener {
public:
    virtual void OnNetEvent(uint32_t connection, uint32_t event, uintptr_t client, uintptr_t p1, uintptr_t p2) = 0;
    virtual ~NetListener() = default;
};

// What a connection reports to (the application object): its events, when
// no listener takes them, and the texts of what it does, for the owner's log.
class NetOwner : public NetListener {
public:
    virtual void OnNetLog(const char* text) = 0;
};

// Events, with (client, p1, p2).
enum : uint32_t {
    NET_EVENT_CLIENT_ADDED = 2,     // client number, its address as text, 0
    NET_EVENT_CLIENT_LEFT = 3,      // client number (0: the connection closed), 0, 0
    NET_EVENT_DATA = 4,             // client number, the data, its byte count
    NET_EVENT_DEVICE_FOUND = 16,    // 0, a NetDeviceRecord, its size
    NET_EVENT_SERVICE_RECORD = 17,  // 0, a NetServiceRecord, its size
    NET_EVENT_SEARCH_ENDED = 18,    // 0, 0, 0
};

enum : uint8_t {
    NET_MODE_CLOSED = 0,
    NET_MODE_SERVING = 1,
    NET_MODE_SEARCHING = 2,
};

enum : uint8_t {
    NET_FLAG_RADIO_HELD = 0x1,
    NET_FLAG_SEARCH_ENDED = 0x2,
    NET_FLAG_ACCEPTING = 0x4,
    NET_FLAG_SERVICE_REGISTERED = 0x8,
};

constexpr uint32_t kNetClientSlots = 16;
constexpr uint32_t kNetBlockSize = 1024;      // the most bytes one data event carries
constexpr uint32_t kNetAddressTextSize = 18;  // "xx:xx:xx:xx:xx:xx" or a dotted address, terminated

// A device offering the service (83 bytes).
struct NetDeviceRecord {
    char name[64];
    char address[kNetAddressTextSize];
    uint8_t channel;
};
static_assert(sizeof(NetDeviceRecord) == 83, "device record size");

// A service record read during a search (147 bytes).
struct NetServiceRecord {
    char name[128];
    char address[kNetAddressTextSize];
    uint8_t channel;
};
static_assert(sizeof(NetServiceRecord) == 147, "service record size");

struct NetClient {
    uintptr_t socket;
    uint8_t active;
    char address[kNetAddressTextSize];
};

// The platform's sockets and Bluetooth state of an open link.
struct NetPlatformLink;

class NetConnection {
public:
    explicit NetConnection(NetOwner* owner = nullptr);
    ~NetConnection();
    NetConnection(const NetConnection&) = delete;
    NetConnection& operator=(const NetConnection&) = delete;

    // 0-15; a larger index is stored as 15.
    void SetIndex(uint32_t index) { index_ = index > 15 ? 15 : index; }
    uint32_t GetIndex() const { return index_; }
    void SetListener(NetListener* listener) { listener_ = listener; }
    uint8_t GetMode() const { return mode_; }
    uint8_t GetFlags() const { return flags_; }
    uint32_t GetClientCount() const { return clientCount_; }

    // The polls of every frame; both return at once unless the link serves
    // or searches. Neither waits.
    void PollServer();
    void PollSearch();
    // Drops every client (event 3 for each), deregisters the service,
    // releases the radio handle and closes the platform link. Never blocks
    // for long: draining a client stops when the peer has nothing more, and
    // the wait for the link's thread is bounded.
    void Close();

    // ---- opening (nothing in the engine calls these) ----
    // Serves over TCP on an IPv4 address (host byte order) and port; port 0
    // lets the system pick one, which GetPort then answers.
    uint32_t OpenTcpServer(uint32_t address, uint16_t port);
    // Serves over RFCOMM and registers the service.
    uint32_t OpenBluetoothServer();
    // Starts a search for devices offering this application's service.
    uint32_t StartSearch();
    uint16_t GetPort() const;
    // A radio handle, taken by whoever turned the radio on, which Close
    // releases.
    void HoldRadio(void* handle);

    // Whether a service name is this application's serial-port service:
    // "VORNLIB Serial Port" or "Vorn Serial Port", " [", the identifier's
    // low 28 bits in upper-case hexadecimal, "]", ASCII case ignored.
    static uint8_t IsServiceName(const WCHAR* name, uint32_t applicationId);
    // The registered service's record (serial-port class, the RFCOMM
    // channel, the language attribute, the name); its length, or 0 when it
    // does not fit.
    static uint32_t BuildServiceRecord(uint8_t channel, uint8_t* out, uint32_t capacity);

private:
    uint32_t OpenLink();
    void CloseLink();
    void Send(uint32_t event, uintptr_t client, uintptr_t p1, uintptr_t p2);
    void Log(const char* text) const;
    void DropClient(uint32_t slot, uint8_t drain);

    NetListener* listener_ = nullptr;
    NetOwner* owner_ = nullptr;
    NetPlatformLink* link_ = nullptr;
    NetClient clients_[kNetClientSlots] = {};
    uint32_t index_ = 0;
    uint32_t clientCount_ = 0;
    uint32_t searchPosition_ = 0;
    uint8_t mode_ = NET_MODE_CLOSED;
    uint8_t flags_ = 0;
    void* radioHandle_ = nullptr;
};
