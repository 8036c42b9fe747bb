// The host's own TCP sockets behind the device's socket services.
#include "hostnet.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <cerrno>

namespace host::net {

namespace {

// Reads errno, so it has to run straight after the failed call, before anything else can change
// it. The constant -1 lets callers return its result directly. A null `error` drops the reason,
// and a call that succeeds leaves *error as it was.
int Fail(Error* error) {
    Error e;
    switch (errno) {
        // A non-blocking connect that has only been started reports EINPROGRESS, so it shares
        // WouldBlock with a read or write that would wait.
        case EAGAIN:
        case EINPROGRESS:
            e = Error::WouldBlock;
            break;
        case EINTR:
            e = Error::Interrupted;
            break;
        case EINVAL:
            e = Error::Invalid;
            break;
        case EBADF:
        case ENOTSOCK:
            e = Error::NotSocket;
            break;
        case EFAULT:
            e = Error::Fault;
            break;
        case EMFILE:
        case ENFILE:
            e = Error::TooMany;
            break;
        case EACCES:
        case EPERM:
            e = Error::Access;
            break;
        case EADDRINUSE:
            e = Error::AddressInUse;
            break;
        case EADDRNOTAVAIL:
            e = Error::AddressNotAvailable;
            break;
        case ECONNREFUSED:
            e = Error::Refused;
            break;
        case ECONNRESET:
        case EPIPE:
            e = Error::Reset;
            break;
        case ECONNABORTED:
            e = Error::Aborted;
            break;
        case ENOTCONN:
            e = Error::NotConnected;
            break;
        // Errors without a case of their own, ETIMEDOUT and EHOSTUNREACH among them, end up here.
        default:
            e = Error::NetworkDown;
            break;
    }
    if (error != nullptr) *error = e;
    return -1;
}

// Both values go in unswapped because callers pass network byte order: port 80 must already lie in
// memory as the bytes 0, 80.
sockaddr_in Address(uint32_t address, uint16_t port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = address;
    a.sin_port = port;
    return a;
}

}  // namespace

int Socket(Error* error) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    return fd < 0 ? Fail(error) : fd;
}

int Bind(int fd, uint32_t address, uint16_t port, Error* error) {
    const sockaddr_in a = Address(address, port);
    return ::bind(fd, reinterpret_cast<const sockaddr*>(&a), sizeof(a)) < 0 ? Fail(error) : 0;
}

int Listen(int fd, int backlog, Error* error) { return ::listen(fd, backlog) < 0 ? Fail(error) : 0; }

int Accept(int fd, bool nonBlocking, uint32_t* address, uint16_t* port, Error* error) {
    sockaddr_in a{};
    socklen_t length = sizeof(a);
    // On Linux an accepted socket does not inherit O_NONBLOCK from the listener, so the mode is
    // passed here and holds from the start. The outputs are written only on success and must not
    // be null.
    const int client = ::accept4(fd, reinterpret_cast<sockaddr*>(&a), &length,
                                 SOCK_CLOEXEC | (nonBlocking ? SOCK_NONBLOCK : 0));
    if (client < 0) return Fail(error);
    *address = a.sin_addr.s_addr;
    *port = a.sin_port;
    return client;
}

int Connect(int fd, uint32_t address, uint16_t port, Error* error) {
    const sockaddr_in a = Address(address, port);
    return ::connect(fd, reinterpret_cast<const sockaddr*>(&a), sizeof(a)) < 0 ? Fail(error) : 0;
}

// After a Bind to port 0 this tells which port the system chose.
int LocalAddress(int fd, uint32_t* address, uint16_t* port, Error* error) {
    sockaddr_in a{};
    socklen_t length = sizeof(a);
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length) < 0) return Fail(error);
    *address = a.sin_addr.s_addr;
    *port = a.sin_port;
    return 0;
}

int SetNonBlocking(int fd, bool on, Error* error) {
    // F_SETFL replaces the whole set of status flags, so the current ones are read first and only
    // O_NONBLOCK changes.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0) return Fail(error);
    return ::fcntl(fd, F_SETFL, on ? flags | O_NONBLOCK : flags & ~O_NONBLOCK) < 0 ? Fail(error) : 0;
}

// May give fewer bytes than asked; 0 for a nonzero size means the peer has finished sending.
long Receive(int fd, void* buffer, unsigned long size, Error* error) {
    const ssize_t n = ::recv(fd, buffer, size, 0);
    return n < 0 ? Fail(error) : static_cast<long>(n);
}

long Send(int fd, const void* buffer, unsigned long size, Error* error) {
    // Without MSG_NOSIGNAL, sending on a broken connection would raise SIGPIPE, which by default
    // ends the process; with it the call fails with EPIPE, reported as Reset.
    const ssize_t n = ::send(fd, buffer, size, MSG_NOSIGNAL);
    return n < 0 ? Fail(error) : static_cast<long>(n);
}

int Shutdown(int fd, bool receive, bool send, Error* error) {
    const int how = receive && send ? SHUT_RDWR : receive ? SHUT_RD : SHUT_WR;
    return ::shutdown(fd, how) < 0 ? Fail(error) : 0;
}

// The system may hand the same number to the next Socket or Accept, so `fd` must not be used
// afterwards.
void Close(int fd) { ::close(fd); }

}  // namespace host::net
