// The device's socket services over the host's own TCP sockets, and its
// Bluetooth services, which answer as a device without a radio does: an
// RFCOMM socket cannot be made, a device search opens and finds no device,
// and a service cannot be registered.
//
// Handles are the host's own numbers, not descriptors, so that a closed
// handle is never mistaken for a descriptor the host reused.
#include <winsock2.h>
#include <ws2bth.h>

#include "device.h"
#include "hostnet.h"

namespace host {

namespace {

// Find hands this out by value, so a change to such a copy does not reach the table.
struct Socket {
    int fd = -1;
    bool nonBlocking = false;
};

// Everything here is guarded by the lock. Handles and lookups are numbered from separate counters
// that go up by 4 and are not turned back by ResetSockets, so an old handle does not come to mean
// a new socket.
struct Sockets {
    std::mutex lock;
    std::map<SOCKET, Socket> open;
    std::set<uintptr_t> lookups;
    SOCKET nextHandle = 0x100;
    uintptr_t nextLookup = 0x7E000000;
    int startups = 0;
    bool networkDown = false;
};

Sockets& GetSockets() {
    static Sockets sockets;
    return sockets;
}

// Each thread has its own last error, as in Winsock, so a failure on one thread cannot replace the
// code another is about to read.
thread_local int lastSocketError = 0;

// Returns SOCKET_ERROR so that a caller can set the error and leave in one statement. Functions
// with another failure value use the comma operator to return that instead.
int Fail(int error) {
    lastSocketError = error;
    return SOCKET_ERROR;
}

int Translate(net::Error error) {
    switch (error) {
        case net::Error::None:
            return 0;
        case net::Error::WouldBlock:
            return WSAEWOULDBLOCK;
        case net::Error::Interrupted:
            return WSAEINTR;
        case net::Error::Invalid:
            return WSAEINVAL;
        case net::Error::NotSocket:
            return WSAENOTSOCK;
        case net::Error::Fault:
            return WSAEFAULT;
        case net::Error::TooMany:
            return WSAEMFILE;
        case net::Error::Access:
            return WSAEACCES;
        case net::Error::AddressInUse:
            return WSAEADDRINUSE;
        case net::Error::AddressNotAvailable:
            return WSAEADDRNOTAVAIL;
        case net::Error::Refused:
            return WSAECONNREFUSED;
        case net::Error::Reset:
            return WSAECONNRESET;
        case net::Error::Aborted:
            return WSAECONNABORTED;
        case net::Error::NotConnected:
            return WSAENOTCONN;
        case net::Error::NetworkDown:
            return WSAENETDOWN;
    }
    // Reached only for a value outside the cases above, which is then reported as a network
    // failure and not as success.
    return WSAENETDOWN;
}

// A host call's answer as the device's: a failure becomes SOCKET_ERROR with
// the error set. The error is read once the call has filled it in.
int Answer(long result, const net::Error& error) {
    // Zero and positive results pass through, so a receive that yields 0 bytes reaches the program
    // as 0 and leaves the last error as it was.
    return result < 0 ? Fail(Translate(error)) : static_cast<int>(result);
}

// The socket behind a handle; false (and the error set) for none, or before
// the services were started.
bool Find(SOCKET handle, Socket* socket) {
    // Copies the entry out so that the lock is free again before the host call. A thread waiting
    // in accept or recv would otherwise block every other socket call. The checks run in a fixed
    // order: not started, network down, unknown handle.
    Sockets& s = GetSockets();
    std::lock_guard<std::mutex> guard(s.lock);
    if (s.startups == 0) {
        lastSocketError = WSANOTINITIALISED;
        return false;
    }
    if (s.networkDown) {
        lastSocketError = WSAENETDOWN;
        return false;
    }
    auto found = s.open.find(handle);
    if (found == s.open.end()) {
        lastSocketError = WSAENOTSOCK;
        return false;
    }
    *socket = found->second;
    return true;
}

// Looks only at the start count, not at networkDown, for calls that have no handle to look up yet.
bool Started() {
    Sockets& s = GetSockets();
    std::lock_guard<std::mutex> guard(s.lock);
    if (s.startups == 0) lastSocketError = WSANOTINITIALISED;
    return s.startups != 0;
}

// The table owns the descriptor from here on; closesocket or ResetSockets closes it. The first
// handle is 0x100, the next 0x104.
SOCKET Add(int fd, bool nonBlocking) {
    Sockets& s = GetSockets();
    std::lock_guard<std::mutex> guard(s.lock);
    const SOCKET handle = s.nextHandle;
    s.nextHandle += 4;
    s.open[handle] = Socket{fd, nonBlocking};
    return handle;
}

// Sets the error itself when it fails, so callers just return SOCKET_ERROR. The address and port
// are passed on as they stand in the structure, in network byte order, and WriteAddress puts them
// back the same way.
bool ReadAddress(const sockaddr* address, int length, uint32_t* ip, uint16_t* port) {
    if (address == nullptr || length < static_cast<int>(sizeof(sockaddr_in))) return Fail(WSAEFAULT), false;
    // Copied instead of cast, because the caller's buffer need not be aligned for a sockaddr_in.
    sockaddr_in in;
    std::memcpy(&in, address, sizeof(in));
    if (in.sin_family != AF_INET) return Fail(WSAEAFNOSUPPORT), false;
    *ip = in.sin_addr.s_addr;
    *port = in.sin_port;
    return true;
}

void WriteAddress(uint32_t ip, uint16_t port, sockaddr* address, int* length) {
    // Does nothing and sets no error if there is no room, which lets accept be called with null
    // pointers by a program that does not care who connected.
    if (address == nullptr || length == nullptr || *length < static_cast<int>(sizeof(sockaddr_in))) return;
    sockaddr_in in{};
    in.sin_family = AF_INET;
    in.sin_port = port;
    in.sin_addr.s_addr = ip;
    std::memcpy(address, &in, sizeof(in));
    *length = sizeof(in);
}

}  // namespace

// Closes the host descriptors before forgetting them, since the table is the only place that knows
// them. The start count drops to 0, so calls fail with WSANOTINITIALISED until WSAStartup runs
// again.
void ResetSockets() {
    Sockets& s = GetSockets();
    std::lock_guard<std::mutex> guard(s.lock);
    for (auto& entry : s.open) net::Close(entry.second.fd);
    s.open.clear();
    s.lookups.clear();
    s.startups = 0;
    s.networkDown = false;
}

// Open sockets stay in the table while the network is down: Find refuses them, but they can be
// used again once the flag is cleared. closesocket does not go through Find and works in the
// meantime.
void SetNetworkDown(bool down) {
    Sockets& s = GetSockets();
    std::lock_guard<std::mutex> guard(s.lock);
    s.networkDown = down;
}

size_t OpenSocketCount() {
    Sockets& s = GetSockets();
    std::lock_guard<std::mutex> guard(s.lock);
    return s.open.size();
}

}  // namespace host

using host::net::Error;

// Returns its error code directly instead of through WSAGetLastError, and counts only calls that
// succeed.
int WINAPI WSAStartup(WORD version, LPWSADATA data) {
    if (data == nullptr) return WSAEFAULT;
    if (LOBYTE(version) < 1) return WSAVERNOTSUPPORTED;
    *data = WSADATA{};
    // The low byte is the major version, the high byte the minor one. A request for 1.1 or 2.0 is
    // granted as asked, while 2.3 or 3.0 is brought down to 2.2.
    data->wVersion = LOBYTE(version) > 2 || (LOBYTE(version) == 2 && HIBYTE(version) > 2) ? MAKEWORD(2, 2) : version;
    data->wHighVersion = MAKEWORD(2, 2);
    std::strcpy(data->szDescription, "Emulated sockets");
    std::strcpy(data->szSystemStatus, "Running");
    data->iMaxSockets = 64;
    host::Sockets& s = host::GetSockets();
    std::lock_guard<std::mutex> guard(s.lock);
    ++s.startups;
    return 0;
}

// Takes back one successful WSAStartup. After two starts, the first cleanup leaves the services
// running and the second makes Find and Started refuse.
int WINAPI WSACleanup() {
    host::Sockets& s = host::GetSockets();
    std::lock_guard<std::mutex> guard(s.lock);
    if (s.startups == 0) return host::Fail(WSANOTINITIALISED);
    --s.startups;
    return 0;
}

int WINAPI WSAGetLastError() { return host::lastSocketError; }
void WINAPI WSASetLastError(int error) { host::lastSocketError = error; }

// Only TCP over IPv4 gets through; protocol 0 is taken as TCP for a stream socket. New sockets
// start out blocking.
SOCKET WINAPI socket(int family, int type, int protocol) {
    if (!host::Started()) return INVALID_SOCKET;
    // Tested before the general family check, so a Bluetooth socket fails as a network that is
    // down and not as an unknown address family.
    if (family == AF_BT) {
        host::AddTrace("bluetooth", "socket refused: no radio");
        host::Fail(WSAENETDOWN);
        return INVALID_SOCKET;
    }
    if (family != AF_INET) return host::Fail(WSAEAFNOSUPPORT), INVALID_SOCKET;
    if (type != SOCK_STREAM || (protocol != 0 && protocol != IPPROTO_TCP)) {
        return host::Fail(WSAEPROTONOSUPPORT), INVALID_SOCKET;
    }
    Error error = Error::None;
    const int fd = host::net::Socket(&error);
    if (fd < 0) return host::Fail(host::Translate(error)), INVALID_SOCKET;
    return host::Add(fd, false);
}

int WINAPI bind(SOCKET handle, const sockaddr* address, int length) {
    host::Socket s;
    uint32_t ip = 0;
    uint16_t port = 0;
    // The second check runs only if the first succeeds, so the last error belongs to the first
    // thing that failed: a bad handle hides a bad address.
    if (!host::Find(handle, &s) || !host::ReadAddress(address, length, &ip, &port)) return SOCKET_ERROR;
    Error error = Error::None;
    return host::Answer(host::net::Bind(s.fd, ip, port, &error), error);
}

int WINAPI listen(SOCKET handle, int backlog) {
    host::Socket s;
    if (!host::Find(handle, &s)) return SOCKET_ERROR;
    Error error = Error::None;
    return host::Answer(host::net::Listen(s.fd, backlog, &error), error);
}

SOCKET WINAPI accept(SOCKET handle, sockaddr* address, int* length) {
    host::Socket s;
    if (!host::Find(handle, &s)) return INVALID_SOCKET;
    Error error = Error::None;
    uint32_t ip = 0;
    uint16_t port = 0;
    // Works on the copy from Find, so no lock is held while a blocking accept waits for a
    // connection.
    const int fd = host::net::Accept(s.fd, s.nonBlocking, &ip, &port, &error);
    if (fd < 0) return host::Fail(host::Translate(error)), INVALID_SOCKET;
    host::WriteAddress(ip, port, address, length);
    // The new socket takes over the listening socket's non-blocking setting, in the table as well
    // as in the call above.
    return host::Add(fd, s.nonBlocking);
}

int WINAPI connect(SOCKET handle, const sockaddr* address, int length) {
    host::Socket s;
    uint32_t ip = 0;
    uint16_t port = 0;
    if (!host::Find(handle, &s) || !host::ReadAddress(address, length, &ip, &port)) return SOCKET_ERROR;
    Error error = Error::None;
    // If the host reports WouldBlock, the program gets SOCKET_ERROR with WSAEWOULDBLOCK.
    return host::Answer(host::net::Connect(s.fd, ip, port, &error), error);
}

int WINAPI getsockname(SOCKET handle, sockaddr* address, int* length) {
    host::Socket s;
    if (!host::Find(handle, &s)) return SOCKET_ERROR;
    // Checked here because WriteAddress would silently skip a missing or short buffer, and the
    // call would then report success without an address.
    if (address == nullptr || length == nullptr || *length < static_cast<int>(sizeof(sockaddr_in))) {
        return host::Fail(WSAEFAULT);
    }
    Error error = Error::None;
    uint32_t ip = 0;
    uint16_t port = 0;
    if (host::net::LocalAddress(s.fd, &ip, &port, &error) < 0) return host::Fail(host::Translate(error));
    host::WriteAddress(ip, port, address, length);
    return 0;
}

int WINAPI recv(SOCKET handle, char* buffer, int length, int flags) {
    host::Socket s;
    if (!host::Find(handle, &s)) return SOCKET_ERROR;
    // No flags are supported. If several arguments are bad, the null buffer decides the error; a
    // length of 0 is valid and goes on to the host.
    if (buffer == nullptr || length < 0 || flags != 0) return host::Fail(buffer == nullptr ? WSAEFAULT : WSAEINVAL);
    Error error = Error::None;
    return host::Answer(host::net::Receive(s.fd, buffer, static_cast<unsigned long>(length), &error), error);
}

int WINAPI send(SOCKET handle, const char* buffer, int length, int flags) {
    host::Socket s;
    if (!host::Find(handle, &s)) return SOCKET_ERROR;
    if (buffer == nullptr || length < 0 || flags != 0) return host::Fail(buffer == nullptr ? WSAEFAULT : WSAEINVAL);
    Error error = Error::None;
    // The result is the count the host reports, which may be less than length, so the caller must
    // be ready to send the rest.
    return host::Answer(host::net::Send(s.fd, buffer, static_cast<unsigned long>(length), &error), error);
}

int WINAPI shutdown(SOCKET handle, int how) {
    host::Socket s;
    if (!host::Find(handle, &s)) return SOCKET_ERROR;
    if (how < SD_RECEIVE || how > SD_BOTH) return host::Fail(WSAEINVAL);
    Error error = Error::None;
    // SD_RECEIVE stops receiving only, SD_SEND stops sending only, and SD_BOTH makes both flags
    // true. The handle stays in the table and still needs closesocket.
    const bool receive = how != SD_SEND;
    const bool sending = how != SD_RECEIVE;
    return host::Answer(host::net::Shutdown(s.fd, receive, sending, &error), error);
}

int WINAPI closesocket(SOCKET handle) {
    host::Sockets& sockets = host::GetSockets();
    // Held over the search, the close and the erase, so two threads closing the same handle cannot
    // both close the descriptor; the second gets WSAENOTSOCK.
    std::lock_guard<std::mutex> guard(sockets.lock);
    if (sockets.startups == 0) return host::Fail(WSANOTINITIALISED);
    auto found = sockets.open.find(handle);
    if (found == sockets.open.end()) return host::Fail(WSAENOTSOCK);
    host::net::Close(found->second.fd);
    sockets.open.erase(found);
    return 0;
}

int WINAPI ioctlsocket(SOCKET handle, long command, ULONG* argument) {
    host::Socket s;
    if (!host::Find(handle, &s)) return SOCKET_ERROR;
    // FIONBIO is an unsigned 32-bit code; on the device a long holds it as
    // a negative value, so compare it unsigned, the width of a long.
    if (static_cast<unsigned long>(command) != FIONBIO) return host::Fail(WSAEINVAL);
    if (argument == nullptr) return host::Fail(WSAEFAULT);
    Error error = Error::None;
    const bool on = *argument != 0;
    // The host socket is changed first, so the table keeps its old value if that fails.
    if (host::net::SetNonBlocking(s.fd, on, &error) < 0) return host::Fail(host::Translate(error));
    host::Sockets& sockets = host::GetSockets();
    std::lock_guard<std::mutex> guard(sockets.lock);
    // Looked up again because s is only a copy and another thread may have closed the socket since
    // Find. In that case there is nothing left to update.
    auto found = sockets.open.find(handle);
    if (found != sockets.open.end()) found->second.nonBlocking = on;
    return 0;
}

// ---- name spaces ------------------------------------------------------------------------

// Only the Bluetooth name space exists. Without a radio an inquiry opens and
// no device answers it.
INT WINAPI WSALookupServiceBeginW(LPWSAQUERYSETW restrictions, DWORD controlFlags, HANDLE* lookup) {
    if (!host::Started()) return SOCKET_ERROR;
    if (restrictions == nullptr || lookup == nullptr) return host::Fail(WSAEFAULT);
    if (restrictions->dwNameSpace != NS_BTH) return host::Fail(WSAEINVAL);
    host::AddTrace("bluetooth", (controlFlags & LUP_CONTAINERS) ? "device search" : "service search");
    host::Sockets& s = host::GetSockets();
    std::lock_guard<std::mutex> guard(s.lock);
    // The handle only marks a search as open. WSALookupServiceNextW accepts it until
    // WSALookupServiceEnd removes it, so each successful begin needs its own end.
    const uintptr_t handle = s.nextLookup;
    s.nextLookup += 4;
    s.lookups.insert(handle);
    *lookup = reinterpret_cast<HANDLE>(handle);
    return 0;
}

INT WINAPI WSALookupServiceNextW(HANDLE lookup, DWORD, DWORD* length, LPWSAQUERYSETW results) {
    host::Sockets& s = host::GetSockets();
    std::lock_guard<std::mutex> guard(s.lock);
    // The handle is checked before the buffers. A valid call always ends in WSA_E_NO_MORE, so a
    // program's search loop finishes on its first step.
    if (s.lookups.count(reinterpret_cast<uintptr_t>(lookup)) == 0) return host::Fail(WSAEINVAL);
    if (length == nullptr || results == nullptr) return host::Fail(WSAEFAULT);
    return host::Fail(WSA_E_NO_MORE);
}

INT WINAPI WSALookupServiceEnd(HANDLE lookup) {
    host::Sockets& s = host::GetSockets();
    std::lock_guard<std::mutex> guard(s.lock);
    // The erase returns the number of entries removed, so ending the same search twice gives 0 the
    // first time and WSAEINVAL the second.
    return s.lookups.erase(reinterpret_cast<uintptr_t>(lookup)) != 0 ? 0 : host::Fail(WSAEINVAL);
}

INT WINAPI WSASetServiceW(LPWSAQUERYSETW registration, WSAESETSERVICEOP operation, DWORD) {
    if (!host::Started()) return SOCKET_ERROR;
    if (registration == nullptr) return host::Fail(WSAEFAULT);
    if (registration->dwNameSpace != NS_BTH) return host::Fail(WSAEINVAL);
    if (operation == RNRSERVICE_REGISTER) {
        host::AddTrace("bluetooth", "register refused: no radio");
        return host::Fail(WSAENETDOWN);
    }
    // Since no registration ever succeeds, any other operation, such as deleting a service, has
    // nothing to find.
    return host::Fail(WSASERVICE_NOT_FOUND);
}
