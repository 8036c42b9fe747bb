// The device's socket services (ws2.dll), declared in our own words for the
// calls the engine makes: TCP streams, non-blocking mode, and the name-space
// lookups and service registration that the Bluetooth stack answers
// (ws2bth.h). Implemented by host/ over the host's own TCP sockets.
//
// Some of the platform's names here (the readiness wait and its sets, the
// short unsigned type names) are also the host C library's, which the
// standard headers pull in; they are left out, and the engine works with
// non-blocking sockets instead.
#pragma once

#include <windows.h>

#include <cstring>

typedef UINT_PTR SOCKET;
#define INVALID_SOCKET ((SOCKET)(~(UINT_PTR)0))
#define SOCKET_ERROR (-1)

#define MAKEWORD(low, high) ((WORD)(((BYTE)(low)) | (((WORD)(BYTE)(high)) << 8)))

#define AF_UNSPEC 0
#define AF_INET 2
#define SOCK_STREAM 1
#define IPPROTO_TCP 6
#define INADDR_ANY ((ULONG)0x00000000)
#define INADDR_LOOPBACK ((ULONG)0x7F000001)
#define SOMAXCONN 5
#define SD_RECEIVE 0
#define SD_SEND 1
#define SD_BOTH 2

// Error codes of WSAGetLastError.
#define WSAEINTR 10004
#define WSAEACCES 10013
#define WSAEFAULT 10014
#define WSAEINVAL 10022
#define WSAEMFILE 10024
#define WSAEWOULDBLOCK 10035
#define WSAENOTSOCK 10038
#define WSAEPROTONOSUPPORT 10043
#define WSAEAFNOSUPPORT 10047
#define WSAEADDRINUSE 10048
#define WSAEADDRNOTAVAIL 10049
#define WSAENETDOWN 10050
#define WSAECONNABORTED 10053
#define WSAECONNRESET 10054
#define WSAENOTCONN 10057
#define WSAECONNREFUSED 10061
#define WSAVERNOTSUPPORTED 10092
#define WSANOTINITIALISED 10093
#define WSASERVICE_NOT_FOUND 10108
#define WSA_E_NO_MORE 10110

struct WSADATA {
    WORD wVersion;
    WORD wHighVersion;
    char szDescription[257];
    char szSystemStatus[129];
    USHORT iMaxSockets;
    USHORT iMaxUdpDg;
    char* lpVendorInfo;
};
typedef WSADATA* LPWSADATA;

struct in_addr {
    ULONG s_addr;  // network byte order
};

struct sockaddr {
    USHORT sa_family;
    char sa_data[14];
};

struct sockaddr_in {
    short sin_family;
    USHORT sin_port;  // network byte order
    in_addr sin_addr;
    char sin_zero[8];
};
typedef sockaddr SOCKADDR;
typedef sockaddr_in SOCKADDR_IN;

// Byte order: the device and the host are both little-endian; written out
// so that it holds either way.
inline USHORT htons(USHORT value) {
    const BYTE bytes[2] = {static_cast<BYTE>(value >> 8), static_cast<BYTE>(value)};
    USHORT out;
    std::memcpy(&out, bytes, sizeof(out));
    return out;
}
inline ULONG htonl(ULONG value) {
    const BYTE bytes[4] = {static_cast<BYTE>(value >> 24), static_cast<BYTE>(value >> 16),
                           static_cast<BYTE>(value >> 8), static_cast<BYTE>(value)};
    ULONG out;
    std::memcpy(&out, bytes, sizeof(out));
    return out;
}
inline USHORT ntohs(USHORT value) {
    BYTE bytes[2];
    std::memcpy(bytes, &value, sizeof(value));
    return static_cast<USHORT>(bytes[0] << 8 | bytes[1]);
}
inline ULONG ntohl(ULONG value) {
    BYTE bytes[4];
    std::memcpy(bytes, &value, sizeof(value));
    return static_cast<ULONG>(bytes[0]) << 24 | static_cast<ULONG>(bytes[1]) << 16 |
           static_cast<ULONG>(bytes[2]) << 8 | bytes[3];
}

int WINAPI WSAStartup(WORD version, LPWSADATA data);
int WINAPI WSACleanup();
int WINAPI WSAGetLastError();
void WINAPI WSASetLastError(int error);

SOCKET WINAPI socket(int family, int type, int protocol);
int WINAPI bind(SOCKET socket, const sockaddr* address, int length);
int WINAPI listen(SOCKET socket, int backlog);
SOCKET WINAPI accept(SOCKET socket, sockaddr* address, int* length);
int WINAPI connect(SOCKET socket, const sockaddr* address, int length);
int WINAPI getsockname(SOCKET socket, sockaddr* address, int* length);
int WINAPI recv(SOCKET socket, char* buffer, int length, int flags);
int WINAPI send(SOCKET socket, const char* buffer, int length, int flags);
int WINAPI shutdown(SOCKET socket, int how);
int WINAPI closesocket(SOCKET socket);
// FIONBIO with a nonzero argument makes calls that would wait fail with
// WSAEWOULDBLOCK instead; sockets accepted from such a socket are so too.
#define FIONBIO 0x8004667E
int WINAPI ioctlsocket(SOCKET socket, long command, ULONG* argument);

// ---- name spaces: lookups and service registration ----

struct GUID {
    DWORD Data1;
    WORD Data2;
    WORD Data3;
    BYTE Data4[8];
};
typedef GUID* LPGUID;

struct BLOB {
    ULONG cbSize;
    BYTE* pBlobData;
};

struct SOCKET_ADDRESS {
    sockaddr* lpSockaddr;
    INT iSockaddrLength;
};

struct CSADDR_INFO {
    SOCKET_ADDRESS LocalAddr;
    SOCKET_ADDRESS RemoteAddr;
    INT iSocketType;
    INT iProtocol;
};

// What a lookup asks for and answers, and what a registration registers.
struct WSAQUERYSETW {
    DWORD dwSize;
    LPWSTR lpszServiceInstanceName;
    LPGUID lpServiceClassId;
    void* lpVersion;
    LPWSTR lpszComment;
    DWORD dwNameSpace;
    LPGUID lpNSProviderId;
    LPWSTR lpszContext;
    DWORD dwNumberOfProtocols;
    void* lpafpProtocols;
    LPWSTR lpszQueryString;
    DWORD dwNumberOfCsAddrs;
    CSADDR_INFO* lpcsaBuffer;
    DWORD dwOutputFlags;
    BLOB* lpBlob;
};
typedef WSAQUERYSETW* LPWSAQUERYSETW;

// Control flags of the lookups.
#define LUP_CONTAINERS 0x0002
#define LUP_RETURN_NAME 0x0010
#define LUP_RETURN_TYPE 0x0020
#define LUP_RETURN_COMMENT 0x0080
#define LUP_RETURN_ADDR 0x0100
#define LUP_RETURN_BLOB 0x0200
#define LUP_FLUSHCACHE 0x1000
#define LUP_RES_SERVICE 0x8000

enum WSAESETSERVICEOP {
    RNRSERVICE_REGISTER = 0,
    RNRSERVICE_DEREGISTER = 1,
    RNRSERVICE_DELETE = 2,
};

INT WINAPI WSALookupServiceBeginW(LPWSAQUERYSETW restrictions, DWORD controlFlags, HANDLE* lookup);
// Fills `results` (a buffer of *length bytes) with the next answer.
INT WINAPI WSALookupServiceNextW(HANDLE lookup, DWORD controlFlags, DWORD* length, LPWSAQUERYSETW results);
INT WINAPI WSALookupServiceEnd(HANDLE lookup);
INT WINAPI WSASetServiceW(LPWSAQUERYSETW registration, WSAESETSERVICEOP operation, DWORD controlFlags);
