// The network link over the device's sockets and Bluetooth services.
#include "engine/runtime/netconnection.h"

#include <winsock2.h>
#include <ws2bth.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <new>

#include "engine/runtime/classmemory.h"
#include "engine/runtime/config.h"
#include "engine/runtime/types.h"

namespace {

// The bound on draining one client: 1024 reads of 256 bytes, so at most 262144 bytes are thrown
// away before its socket is closed regardless.
constexpr uint32_t kDrainReads = 1024;
constexpr uint32_t kDrainSize = 256;
// Milliseconds CloseLink waits for the search thread to end.
constexpr DWORD kThreadWait = 5000;
constexpr uint32_t kSearchResults = 32;
constexpr uint32_t kServiceRecordCapacity = 128;
constexpr WCHAR kServiceName[] = u"VORNLIB Bluetooth Service";

// The serial-port service class on the Bluetooth base UUID.
constexpr GUID kSerialPortClass = {0x00001101, 0x0000, 0x1000, {0x80, 0x00, 0x00, 0x80, 0x5F, 0x9B, 0x34, 0xFB}};

// One entry handed from the search thread to PollSearch. event tells which union member is filled
// in, so it must be set together with that member and checked before either is read.
struct SearchResult {
    uint32_t event;  // NET_EVENT_DEVICE_FOUND or NET_EVENT_SERVICE_RECORD
    union {
        NetDeviceRecord device;
        NetServiceRecord service;
    };
};

// Text of at most size - 1 bytes from a wide text, a character becoming its low byte.
void CopyNarrow(char* out, uint32_t size, const WCHAR* text) {
    // n + 1 < size keeps one byte for the terminator, so size must be at least 1. A null text
    // gives an empty string.
    uint32_t n = 0;
    if (text != nullptr) {
        for (; text[n] != 0 && n + 1 < size; ++n) out[n] = static_cast<char>(text[n] & 0xFF);
    }
    out[n] = 0;
}

// Writes 17 characters and a terminator, highest byte first: 0x001122AABBCC becomes
// "00:11:22:aa:bb:cc". out must hold kNetAddressTextSize bytes.
void BluetoothAddressText(BT_ADDR address, char* out) {
    std::snprintf(out, kNetAddressTextSize, "%02x:%02x:%02x:%02x:%02x:%02x",
                  static_cast<unsigned>(address >> 40) & 0xFF, static_cast<unsigned>(address >> 32) & 0xFF,
                  static_cast<unsigned>(address >> 24) & 0xFF, static_cast<unsigned>(address >> 16) & 0xFF,
                  static_cast<unsigned>(address >> 8) & 0xFF, static_cast<unsigned>(address) & 0xFF);
}

// The peer's address as text from what accept filled in.
void PeerAddressText(const uint8_t* address, int length, char* out) {
    // The text stays empty when the family is neither of the two below or the length is too short
    // for its structure, so callers get a terminated string in every case.
    out[0] = 0;
    USHORT family = 0;
    if (length >= static_cast<int>(sizeof(family))) std::memcpy(&family, address, sizeof(family));
    if (family == AF_INET && length >= static_cast<int>(sizeof(sockaddr_in))) {
        sockaddr_in in;
        std::memcpy(&in, address, sizeof(in));
        uint8_t b[4];
        // s_addr is in network byte order, so its bytes in memory are already the four numbers
        // from left to right.
        std::memcpy(b, &in.sin_addr.s_addr, sizeof(b));
        std::snprintf(out, kNetAddressTextSize, "%u.%u.%u.%u", b[0], b[1], b[2], b[3]);
    } else if (family == AF_BT && length >= static_cast<int>(sizeof(SOCKADDR_BTH))) {
        SOCKADDR_BTH bth;
        std::memcpy(&bth, address, sizeof(bth));
        BluetoothAddressText(bth.btAddr, out);
    }
}

// A writer of the service record's data elements.
struct RecordWriter {
    uint8_t* out;
    uint32_t capacity;
    uint32_t length = 0;
    bool overflow = false;

    void Byte(uint32_t value) {
        if (length < capacity) out[length] = static_cast<uint8_t>(value);
        else overflow = true;
        // Counted even when the byte did not fit, so that sequence sizes still come out
        // consistent; length may therefore exceed capacity.
        ++length;
    }
    void U16(uint32_t value) {  // unsigned 16-bit integer
        Byte(0x09);
        Byte(value >> 8);
        Byte(value);
    }
    void U8(uint32_t value) {
        Byte(0x08);
        Byte(value);
    }
    void Uuid16(uint32_t value) {
        Byte(0x19);
        Byte(value >> 8);
        Byte(value);
    }
    // A GUID keeps its first three fields as host integers, so they are turned to high byte first
    // here, while Data4 is a byte array already in order. Copying the structure whole would swap
    // the front: 0x00001101 must go out as 00 00 11 01.
    void Uuid128(const GUID& id) {
        Byte(0x1C);
        for (int shift = 24; shift >= 0; shift -= 8) Byte(id.Data1 >> shift);
        Byte(id.Data2 >> 8);
        Byte(id.Data2);
        Byte(id.Data3 >> 8);
        Byte(id.Data3);
        for (BYTE b : id.Data4) Byte(b);
    }
    void Text(const WCHAR* text) {
        uint32_t n = 0;
        while (text[n] != 0) ++n;
        Byte(0x25);
        Byte(n);
        for (uint32_t i = 0; i < n; ++i) Byte(text[i] & 0xFF);
    }
    // A sequence with an 8-bit length: the start, then its end fills the length in.
    uint32_t BeginSequence() {
        // The length byte is a placeholder until EndSequence. The returned position is that of the
        // first content byte, so the placeholder sits at start - 1; sequences nest as long as each
        // start is kept by its caller. One holding Uuid16(0x0100) ends as 35 03 19 01 00.
        Byte(0x35);
        Byte(0);
        return length;
    }
    void EndSequence(uint32_t start) {
        const uint32_t size = length - start;
        // One length byte cannot describe more than 255 bytes of content, so a larger sequence
        // makes the record fail as a whole.
        if (size > 255) overflow = true;
        else if (start - 1 < capacity) out[start - 1] = static_cast<uint8_t>(size);
    }
};

}  // namespace

// Allocated by OpenLink and freed by CloseLink. In a search it is shared with the thread: the
// thread writes results, resultCount and searchDone, the polling side writes stop, and the atomics
// order the two without a lock.
struct NetPlatformLink {
    SOCKET listener = INVALID_SOCKET;
    uint8_t started = 0;
    uint8_t bluetooth = 0;
    uint16_t port = 0;  // the TCP port or the RFCOMM channel
    uint32_t applicationId = 0;
    HANDLE thread = nullptr;
    std::atomic<uint8_t> stop{0};
    std::atomic<uint8_t> searchDone{0};
    std::atomic<uint32_t> resultCount{0};
    SearchResult results[kSearchResults];
    ULONG recordHandle = 0;
    ULONG sdpVersion = BTH_SDP_VERSION;
    uint32_t recordLength = 0;
    uint8_t record[kServiceRecordCapacity];

    void AddResult(const SearchResult& result) {
        // The search thread is the one writer of the count, so it can read its own value relaxed.
        // The entry is written first and the count then published with release, so PollSearch,
        // loading with acquire, never sees an entry half written. With 32 results stored, further
        // ones are dropped.
        const uint32_t n = resultCount.load(std::memory_order_relaxed);
        if (n >= kSearchResults) return;
        results[n] = result;
        resultCount.store(n + 1, std::memory_order_release);
    }
};

namespace {

// Makes a socket the link's listening socket: non-blocking, bound to the
// address and listening; the address then holds what it was bound to.
bool Listen(NetPlatformLink* link, SOCKET s, void* address, int size) {
    // Stored before anything is tried, so that after a failure at any step the caller's CloseLink
    // closes the socket. An invalid socket may be passed in and simply gives false.
    link->listener = s;
    ULONG nonBlocking = 1;
    int length = size;
    return s != INVALID_SOCKET && ioctlsocket(s, FIONBIO, &nonBlocking) == 0 &&
           bind(s, static_cast<const sockaddr*>(address), size) == 0 && listen(s, SOMAXCONN) == 0 &&
           getsockname(s, static_cast<sockaddr*>(address), &length) == 0;
}

// One registration call for the service: register or delete.
int SetService(NetPlatformLink* link, WSAESETSERVICEOP operation) {
    // The record's bytes follow the blob's fixed part in the same allocation, so the size depends
    // on recordLength. Registering and deleting pass the same record and differ in the operation
    // alone.
    const uint32_t blobSize = static_cast<uint32_t>(sizeof(BTHNS_SETBLOB)) + link->recordLength;
    BTHNS_SETBLOB* blob = static_cast<BTHNS_SETBLOB*>(ClassMemory::Alloc(blobSize));
    if (blob == nullptr) return SOCKET_ERROR;
    std::memset(blob, 0, blobSize);
    blob->pSdpVersion = &link->sdpVersion;
    // Points into the link, not the blob: registering fills the handle in, and deleting later
    // names the service by it, so it has to outlive this call.
    blob->pRecordHandle = &link->recordHandle;
    blob->ulRecordLength = link->recordLength;
    std::memcpy(blob->pRecord, link->record, link->recordLength);
    BLOB data{blobSize, reinterpret_cast<BYTE*>(blob)};
    WCHAR name[sizeof(kServiceName) / sizeof(WCHAR)];
    // The query takes a pointer to writable text, so the constant name is copied to a local array.
    std::memcpy(name, kServiceName, sizeof(name));
    WSAQUERYSETW query{};
    query.dwSize = sizeof(query);
    query.lpszServiceInstanceName = name;
    query.dwNameSpace = NS_BTH;
    query.lpBlob = &data;
    const int result = WSASetServiceW(&query, operation, 0);
    ClassMemory::Free(blob);
    return result;
}

// The services of one found device; each service record read is a result,
// and a device offering this application's service one more.
void SearchServices(NetPlatformLink* link, const WCHAR* deviceName, BT_ADDR address) {
    char addressText[kNetAddressTextSize];
    BluetoothAddressText(address, addressText);
    WCHAR context[kNetAddressTextSize + 2];
    // The lookup takes the device to ask as its address in parentheses, "(00:11:22:aa:bb:cc)".
    // With the text size of 18, the address fills indexes 1 to 17, the closing parenthesis is at
    // 18 and the terminator at 19.
    context[0] = u'(';
    for (uint32_t i = 0; i < kNetAddressTextSize - 1; ++i) context[i + 1] = static_cast<uint8_t>(addressText[i]);
    context[kNetAddressTextSize] = u')';
    context[kNetAddressTextSize + 1] = 0;
    GUID serviceClass = kSerialPortClass;
    WSAQUERYSETW query{};
    query.dwSize = sizeof(query);
    query.lpServiceClassId = &serviceClass;
    query.dwNameSpace = NS_BTH;
    query.lpszContext = context;
    HANDLE lookup = nullptr;
    const DWORD flags = LUP_RETURN_NAME | LUP_RETURN_ADDR | LUP_FLUSHCACHE;
    if (WSALookupServiceBeginW(&query, flags, &lookup) != 0) return;
    alignas(8) uint8_t buffer[4096];
    // stop is looked at between answers, so a lookup call already under way is finished first.
    while (!link->stop.load(std::memory_order_acquire)) {
        DWORD length = sizeof(buffer);
        WSAQUERYSETW* answer = reinterpret_cast<WSAQUERYSETW*>(buffer);
        // Any failure ends the loop, and the plain end of the answers is reported as one too.
        if (WSALookupServiceNextW(lookup, flags, &length, answer) != 0) break;
        // Stays 0 when the answer carries no usable RFCOMM address; the service is still reported.
        // Real channels are 1 to 30, so a byte holds them.
        uint8_t channel = 0;
        if (answer->dwNumberOfCsAddrs > 0 && answer->lpcsaBuffer != nullptr &&
            answer->lpcsaBuffer->RemoteAddr.lpSockaddr != nullptr &&
            answer->lpcsaBuffer->RemoteAddr.iSockaddrLength >= static_cast<INT>(sizeof(SOCKADDR_BTH))) {
            SOCKADDR_BTH remote;
            std::memcpy(&remote, answer->lpcsaBuffer->RemoteAddr.lpSockaddr, sizeof(remote));
            channel = static_cast<uint8_t>(remote.port);
        }
        SearchResult service{};
        service.event = NET_EVENT_SERVICE_RECORD;
        CopyNarrow(service.service.name, sizeof(service.service.name), answer->lpszServiceInstanceName);
        std::memcpy(service.service.address, addressText, sizeof(addressText));
        service.service.channel = channel;
        link->AddResult(service);
        // A matching service takes two of the 32 result slots, its service record first and then
        // the device, and PollSearch hands them out in that order.
        if (NetConnection::IsServiceName(answer->lpszServiceInstanceName, link->applicationId)) {
            SearchResult device{};
            device.event = NET_EVENT_DEVICE_FOUND;
            CopyNarrow(device.device.name, sizeof(device.device.name), deviceName);
            std::memcpy(device.device.address, addressText, sizeof(addressText));
            device.device.channel = channel;
            link->AddResult(device);
        }
    }
    WSALookupServiceEnd(lookup);
}

// The search's thread: an inquiry for devices, then the services of each.
DWORD SearchThread(LPVOID parameter) {
    NetPlatformLink* link = static_cast<NetPlatformLink*>(parameter);
    WSAQUERYSETW query{};
    query.dwSize = sizeof(query);
    query.dwNameSpace = NS_BTH;
    HANDLE lookup = nullptr;
    // LUP_CONTAINERS asks for devices rather than services. Each device's services are looked up
    // before the next device is fetched, so results reach the polls while the inquiry is still
    // going on.
    const DWORD flags = LUP_CONTAINERS | LUP_RETURN_NAME | LUP_RETURN_ADDR | LUP_FLUSHCACHE;
    if (WSALookupServiceBeginW(&query, flags, &lookup) == 0) {
        alignas(8) uint8_t buffer[4096];
        while (!link->stop.load(std::memory_order_acquire)) {
            DWORD length = sizeof(buffer);
            WSAQUERYSETW* answer = reinterpret_cast<WSAQUERYSETW*>(buffer);
            if (WSALookupServiceNextW(lookup, flags, &length, answer) != 0) break;
            if (answer->dwNumberOfCsAddrs == 0 || answer->lpcsaBuffer == nullptr ||
                answer->lpcsaBuffer->RemoteAddr.lpSockaddr == nullptr ||
                answer->lpcsaBuffer->RemoteAddr.iSockaddrLength < static_cast<INT>(sizeof(SOCKADDR_BTH))) {
                // Without an address the device cannot be asked for its services, so it is passed
                // over.
                continue;
            }
            SOCKADDR_BTH remote;
            std::memcpy(&remote, answer->lpcsaBuffer->RemoteAddr.lpSockaddr, sizeof(remote));
            WCHAR name[64];
            uint32_t n = 0;
            if (answer->lpszServiceInstanceName != nullptr) {
                // At most 63 characters are kept; a device without a name gets an empty one.
                for (; answer->lpszServiceInstanceName[n] != 0 && n + 1 < 64; ++n) {
                    name[n] = answer->lpszServiceInstanceName[n];
                }
            }
            name[n] = 0;
            SearchServices(link, name, remote.btAddr);
        }
        WSALookupServiceEnd(lookup);
    }
    // Also reached when the inquiry could not begin, so such a search still ends with its event
    // instead of staying in searching mode. The thread must not touch the link after this store.
    link->searchDone.store(1, std::memory_order_release);
    return 0;
}

}  // namespace

NetConnection::NetConnection(NetOwner* owner) : owner_(owner) {}

NetConnection::~NetConnection() { Close(); }

uint16_t NetConnection::GetPort() const { return link_ != nullptr ? link_->port : 0; }

// Independent of any open link: the flag, not the handle's value, makes Close do the release, and
// OpenLink carries it over.
void NetConnection::HoldRadio(void* handle) {
    radioHandle_ = handle;
    flags_ |= NET_FLAG_RADIO_HELD;
}

// A listener takes events in place of the owner, never along with it. The handler runs inside the
// poll or Close and may itself call Close, so callers check mode_ again before going on. Pointers
// passed in p1 are good for the length of the call: received data, for one, lies on PollServer's
// stack.
void NetConnection::Send(uint32_t event, uintptr_t client, uintptr_t p1, uintptr_t p2) {
    if (listener_ != nullptr) listener_->OnNetEvent(index_, event, client, p1, p2);
    else if (owner_ != nullptr) owner_->OnNetEvent(index_, event, client, p1, p2);
}

// Goes to the owner even when a listener takes the events.
void NetConnection::Log(const char* text) const {
    if (owner_ != nullptr) owner_->OnNetLog(text);
}

// ---- opening -----------------------------------------------------------------------------

uint32_t NetConnection::OpenLink() {
    // Both are tested because Close sets the mode first and gives up link_ last: an event handler
    // that tries to open again while clients are being dropped is refused.
    if (mode_ != NET_MODE_CLOSED || link_ != nullptr) return RESULT_FAILED;
    NetPlatformLink* link = new (std::nothrow) NetPlatformLink();
    if (link == nullptr) return RESULT_NOMEMORY;
    WSADATA data;
    // Until this succeeds no member has changed, so a failure needs no CloseLink. From then on
    // each failing opener calls CloseLink, which pairs the startup with WSACleanup.
    if (WSAStartup(MAKEWORD(2, 2), &data) != 0) {
        delete link;
        return RESULT_FAILED;
    }
    link->started = 1;
    link->applicationId = kApplicationId;
    link_ = link;
    searchPosition_ = 0;
    // Clears what an earlier use left, such as NET_FLAG_SEARCH_ENDED, but keeps a held radio,
    // which may have been handed over before opening.
    flags_ &= NET_FLAG_RADIO_HELD;
    return RESULT_OK;
}

uint32_t NetConnection::OpenTcpServer(uint32_t address, uint16_t port) {
    uint32_t result = OpenLink();
    if (result != RESULT_OK) return result;
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(port);
    local.sin_addr.s_addr = htonl(address);
    if (!Listen(link_, socket(AF_INET, SOCK_STREAM, IPPROTO_TCP), &local, sizeof(local))) {
        CloseLink();
        return RESULT_FAILED;
    }
    // Read from the address Listen filled in, so it is the real port even when 0 was asked for.
    link_->port = ntohs(local.sin_port);
    mode_ = NET_MODE_SERVING;
    flags_ |= NET_FLAG_ACCEPTING;
    return RESULT_OK;
}

uint32_t NetConnection::OpenBluetoothServer() {
    uint32_t result = OpenLink();
    if (result != RESULT_OK) return result;
    link_->bluetooth = 1;
    SOCKADDR_BTH local{};
    local.addressFamily = AF_BT;
    local.port = BT_PORT_ANY;
    if (!Listen(link_, socket(AF_BT, SOCK_STREAM, BTHPROTO_RFCOMM), &local, sizeof(local))) {
        CloseLink();
        return RESULT_FAILED;
    }
    // The channel is known once the socket is bound, and the record has to name it, so listening
    // comes first and registering second.
    link_->port = static_cast<uint16_t>(local.port);
    link_->recordLength = BuildServiceRecord(static_cast<uint8_t>(local.port), link_->record,
                                             kServiceRecordCapacity);
    // On failure the registered flag is not yet set, and CloseLink alone is enough because there
    // is nothing to deregister.
    if (link_->recordLength == 0 || SetService(link_, RNRSERVICE_REGISTER) != 0) {
        CloseLink();
        return RESULT_FAILED;
    }
    flags_ |= NET_FLAG_SERVICE_REGISTERED;
    mode_ = NET_MODE_SERVING;
    flags_ |= NET_FLAG_ACCEPTING;
    return RESULT_OK;
}

uint32_t NetConnection::StartSearch() {
    uint32_t result = OpenLink();
    if (result != RESULT_OK) return result;
    link_->bluetooth = 1;
    // The link must be complete before this line, since the thread may start using it at once.
    link_->thread = CreateThread(nullptr, 0, SearchThread, link_, 0, nullptr);
    if (link_->thread == nullptr) {
        CloseLink();
        return RESULT_FAILED;
    }
    mode_ = NET_MODE_SEARCHING;
    return RESULT_OK;
}

// ---- polls -----------------------------------------------------------------------------

void NetConnection::PollServer() {
    if (mode_ != NET_MODE_SERVING || link_ == nullptr) return;
    // Takes every caller waiting now, then reads once from each client. The listening socket does
    // not block, so accept fails with WSAEWOULDBLOCK when the queue is empty, and that ends the
    // loop.
    for (;;) {
        alignas(8) uint8_t peer[64] = {};
        int length = sizeof(peer);
        const SOCKET s = accept(link_->listener, reinterpret_cast<sockaddr*>(peer), &length);
        if (s == INVALID_SOCKET) {
            const int error = WSAGetLastError();
            if (error != WSAENETDOWN && error != WSAENOTSOCK && error != WSAEINVAL) break;
            // The listening socket failed (not just one caller who gave up
            // before being accepted): the connection is over.
            Close();
            Log("Connection closed");
            Send(NET_EVENT_CLIENT_LEFT, 0, 0, 0);
            return;
        }
        // The slot count stands for "none free". A caller is accepted even then, since otherwise
        // it would stay in the queue and come up again at every poll.
        uint32_t slot = kNetClientSlots;
        if (flags_ & NET_FLAG_ACCEPTING) {
            for (uint32_t i = 0; i < kNetClientSlots; ++i) {
                if (!clients_[i].active) {
                    slot = i;
                    break;
                }
            }
        }
        if (slot == kNetClientSlots) {
            closesocket(s);  // no room: refused without an event
            continue;
        }
        NetClient& client = clients_[slot];
        client.socket = s;
        client.active = 1;
        PeerAddressText(peer, length, client.address);
        ++clientCount_;
        char text[64];
        std::snprintf(text, sizeof(text), "Client added: %s", client.address);
        Log(text);
        // Clients are numbered from 1, because 0 means the connection itself. The slot is filled
        // before this, so the handler sees the client counted.
        Send(NET_EVENT_CLIENT_ADDED, slot + 1, reinterpret_cast<uintptr_t>(client.address), 0);
        // The handler may have closed the connection, and link_ would be null at the next accept.
        if (mode_ != NET_MODE_SERVING) return;
    }
    for (uint32_t i = 0; i < kNetClientSlots; ++i) {
        if (!clients_[i].active) continue;
        char block[kNetBlockSize];
        // One read per client and poll, so a busy peer cannot hold up the others: 3000 waiting
        // bytes come as up to 1024 at a time over at least three polls. TCP and RFCOMM are byte
        // streams, so a block's edges say nothing about the peer's own messages.
        const int n = recv(clients_[i].socket, block, sizeof(block), 0);
        if (n > 0) {
            char text[64];
            std::snprintf(text, sizeof(text), "Receive data (%d bytes)", n);
            Log(text);
            Send(NET_EVENT_DATA, i + 1, reinterpret_cast<uintptr_t>(block), static_cast<uintptr_t>(n));
        } else if (n == 0 || (WSAGetLastError() != WSAEWOULDBLOCK && WSAGetLastError() != WSAEINTR)) {
            // The peer has closed (0 bytes) or the socket failed; would-block and interrupted
            // reads keep the client. No draining, as there is nothing more to read.
            DropClient(i, 0);
        }
        if (mode_ != NET_MODE_SERVING) return;
    }
}

void NetConnection::PollSearch() {
    if (mode_ != NET_MODE_SEARCHING || link_ == nullptr) return;
    const uint32_t count = link_->resultCount.load(std::memory_order_acquire);
    if (searchPosition_ < count) {
        // One result per poll. The position moves on before the event is sent, so a handler that
        // polls again gets the next result, not this one. The record handed over lies inside the
        // link and goes with it when Close frees it.
        const SearchResult& result = link_->results[searchPosition_++];
        const uintptr_t record = result.event == NET_EVENT_DEVICE_FOUND
                                     ? reinterpret_cast<uintptr_t>(&result.device)
                                     : reinterpret_cast<uintptr_t>(&result.service);
        const uintptr_t size = result.event == NET_EVENT_DEVICE_FOUND ? sizeof(NetDeviceRecord)
                                                                      : sizeof(NetServiceRecord);
        Send(result.event, 0, record, size);
        return;
    }
    if (!link_->searchDone.load(std::memory_order_acquire)) return;
    // Close leaves this flag set, so GetFlags still tells that the search ran to its end until the
    // link is opened again.
    flags_ |= NET_FLAG_SEARCH_ENDED;
    Send(NET_EVENT_SEARCH_ENDED, 0, 0, 0);
    // The search was all this connection did.
    if (mode_ == NET_MODE_SEARCHING) Close();
}

// ---- closing ----------------------------------------------------------------------------

void NetConnection::DropClient(uint32_t slot, uint8_t drain) {
    NetClient& client = clients_[slot];
    // Makes a second drop harmless, which Close relies on: it goes through all the slots, used or
    // not.
    if (!client.active) return;
    const SOCKET s = client.socket;
    if (drain) {
        // Ours is shut; what the peer still sends is read and dropped until
        // it has nothing more (the socket does not wait) or the reads run out.
        shutdown(s, SD_SEND);
        char discard[kDrainSize];
        for (uint32_t i = 0; i < kDrainReads; ++i) {
            if (recv(s, discard, sizeof(discard), 0) <= 0) break;
        }
    }
    closesocket(s);
    // The slot is released before the log and the event, so a handler calling Close does not close
    // this socket again or count the client twice.
    client.active = 0;
    client.socket = 0;
    --clientCount_;
    char text[48];
    std::snprintf(text, sizeof(text), "Client disconnected (%u)", static_cast<unsigned>(slot + 1));
    Log(text);
    Send(NET_EVENT_CLIENT_LEFT, slot + 1, 0, 0);
}

void NetConnection::Close() {
    // A held radio alone is reason enough to go on, even if no link was ever opened.
    if (mode_ == NET_MODE_CLOSED && link_ == nullptr && !(flags_ & NET_FLAG_RADIO_HELD)) return;
    // Closed from here on, so that an event handler calling Close again or
    // polling finds nothing to do.
    mode_ = NET_MODE_CLOSED;
    flags_ &= static_cast<uint8_t>(~NET_FLAG_ACCEPTING);
    Log("Cleanup");
    for (uint32_t i = 0; i < kNetClientSlots; ++i) DropClient(i, 1);
    if ((flags_ & NET_FLAG_SERVICE_REGISTERED) && link_ != nullptr) {
        // Has to come before CloseLink, because it needs Winsock running and the record handle
        // kept in the link.
        SetService(link_, RNRSERVICE_DELETE);
        flags_ &= static_cast<uint8_t>(~NET_FLAG_SERVICE_REGISTERED);
    }
    if (flags_ & NET_FLAG_RADIO_HELD) {
        // Loaded at run time, so a system without the library or the entry skips the release; the
        // handle and flag are cleared either way.
        if (HMODULE cellcore = LoadLibraryW(u"cellcore.dll")) {
            typedef int (*ReleaseRadio)(void*);
            if (FARPROC entry = GetProcAddressW(cellcore, MAKEINTRESOURCEW(122))) {
                reinterpret_cast<ReleaseRadio>(entry)(radioHandle_);
            }
            FreeLibrary(cellcore);
        }
        radioHandle_ = nullptr;
        flags_ &= static_cast<uint8_t>(~NET_FLAG_RADIO_HELD);
    }
    CloseLink();
}

// Sockets first, so that the thread ends; the link is freed only once it
// has. A thread that has not ended in time keeps the link: it is left
// allocated rather than freed under a running thread.
void NetConnection::CloseLink() {
    NetPlatformLink* link = link_;
    // Detached first, so the object is already closed and can be opened anew, whatever becomes of
    // the old link below.
    link_ = nullptr;
    mode_ = NET_MODE_CLOSED;
    if (link == nullptr) return;
    if (link->listener != INVALID_SOCKET) closesocket(link->listener);
    link->listener = INVALID_SOCKET;
    // The thread sees this between two lookups, not during one, which is why the wait below can
    // run out.
    link->stop.store(1, std::memory_order_release);
    bool ended = true;
    if (link->thread != nullptr) {
        ended = WaitForSingleObject(link->thread, kThreadWait) == WAIT_OBJECT_0;
        if (ended) CloseHandle(link->thread);
    }
    // WSACleanup is skipped as well, since the thread may still be inside a Winsock call.
    if (!ended) return;
    if (link->started) WSACleanup();
    delete link;
}

// ---- service names and records ----------------------------------------------------------

uint8_t NetConnection::IsServiceName(const WCHAR* name, uint32_t applicationId) {
    if (name == nullptr) return 0;
    static const char* const prefixes[] = {"VORNLIB Serial Port", "Vorn Serial Port"};
    // Each prefix is built into the full name and compared whole. The identifier loses its top
    // four bits and has no leading zeros: 0x1234ABCD gives "VORNLIB Serial Port [234ABCD]", and
    // "vornlib serial port [234abcd]" matches it.
    for (const char* prefix : prefixes) {
        char expected[48];
        std::snprintf(expected, sizeof(expected), "%s [%X]", prefix,
                      static_cast<unsigned>(applicationId & 0x0FFFFFFF));
        uint32_t i = 0;
        for (; expected[i] != 0; ++i) {
            const uint32_t a = name[i];
            const uint32_t b = static_cast<uint8_t>(expected[i]);
            const uint32_t foldedA = a >= 'A' && a <= 'Z' ? a + 32 : a;
            const uint32_t foldedB = b >= 'A' && b <= 'Z' ? b + 32 : b;
            // A name shorter than expected differs at its terminator, so the loop stops there and
            // does not read beyond it.
            if (foldedA != foldedB) break;
        }
        // Both must end together; a name that goes on after the bracket is not a match.
        if (expected[i] == 0 && name[i] == 0) return 1;
    }
    return 0;
}

uint32_t NetConnection::BuildServiceRecord(uint8_t channel, uint8_t* out, uint32_t capacity) {
    if (out == nullptr) return 0;
    RecordWriter w{out, capacity};
    // The attributes go in as identifier and value pairs in rising order, as SDP requires, so a
    // new one belongs at its place by number. The whole record takes 85 bytes with the present
    // name, 83 of them inside this outer sequence, and kServiceRecordCapacity and the 255-byte
    // sequence limit bound its growth.
    const uint32_t record = w.BeginSequence();
    w.U16(0x0001);  // service class list
    uint32_t list = w.BeginSequence();
    w.Uuid128(kSerialPortClass);
    w.EndSequence(list);
    w.U16(0x0004);  // protocols: L2CAP, then RFCOMM on the channel
    list = w.BeginSequence();
    uint32_t protocol = w.BeginSequence();
    w.Uuid16(0x0100);
    w.EndSequence(protocol);
    protocol = w.BeginSequence();
    w.Uuid16(0x0003);
    w.U8(channel);
    w.EndSequence(protocol);
    w.EndSequence(list);
    w.U16(0x0006);  // language: English, UTF-8, attributes from 0x0100
    list = w.BeginSequence();
    w.U16(0x656E);
    w.U16(0x006A);
    w.U16(0x0100);
    w.EndSequence(list);
    w.U16(0x0100);  // the service name
    w.Text(kServiceName);
    w.EndSequence(record);
    // An overflow gives 0, not a shortened record, so OpenBluetoothServer never registers a
    // truncated one.
    return w.overflow ? 0 : w.length;
}
