// The host's own TCP sockets, for the device's socket services. This file
// and hostnet.cpp see the host's socket interface and nothing of the
// device's, whose names (socket, bind, select, ...) are the same.
#pragma once

#include <cstdint>

namespace host::net {

// Why a call failed, in terms the device's socket services translate.
enum class Error {
    None,
    WouldBlock,
    Interrupted,
    Invalid,
    NotSocket,
    Fault,
    TooMany,
    Access,
    AddressInUse,
    AddressNotAvailable,
    Refused,
    Reset,
    Aborted,
    NotConnected,
    NetworkDown,
};

// Each call answers -1 with the reason in *error on failure.
int Socket(Error* error);                                         // IPv4 TCP
int Bind(int fd, uint32_t address, uint16_t port, Error* error);  // both in network byte order
int Listen(int fd, int backlog, Error* error);
// The accepted socket is non-blocking when `nonBlocking` is set.
int Accept(int fd, bool nonBlocking, uint32_t* address, uint16_t* port, Error* error);
// Calls on the socket that would wait fail with WouldBlock instead.
int SetNonBlocking(int fd, bool on, Error* error);
int Connect(int fd, uint32_t address, uint16_t port, Error* error);
int LocalAddress(int fd, uint32_t* address, uint16_t* port, Error* error);
long Receive(int fd, void* buffer, unsigned long size, Error* error);
long Send(int fd, const void* buffer, unsigned long size, Error* error);
int Shutdown(int fd, bool receive, bool send, Error* error);
void Close(int fd);

}  // namespace host::net
