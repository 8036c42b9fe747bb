// The device's sockets over the host's own, on the loopback interface, and
// its Bluetooth services on a device without a radio.
#include <gtest/gtest.h>
#include <host/harness.h>
#include <winsock2.h>
#include <ws2bth.h>

#include <chrono>
#include <thread>

namespace {

// Each test runs between one WSAStartup and one WSACleanup, and the cleanup must succeed. A test
// that resets the device therefore has to start the sockets again before it ends.
class Sockets : public ::testing::Test {
protected:
    void SetUp() override {
        host::ResetDevice();
        WSADATA data;
        ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &data), 0);
        EXPECT_EQ(data.wVersion, MAKEWORD(2, 2));
    }
    void TearDown() override {
        EXPECT_EQ(WSACleanup(), 0);
        host::ResetDevice();
    }
};

// Port and address are stored in network byte order. Port 0 asks bind to choose a free port, which
// keeps tests from colliding.
sockaddr_in Loopback(USHORT port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

// A plain TEST, since the fixture would already have called WSAStartup. With no startup to
// balance, the cleanup fails as well.
TEST(SocketsBeforeStartup, FailAsNotStarted) {
    host::ResetDevice();
    EXPECT_EQ(socket(AF_INET, SOCK_STREAM, IPPROTO_TCP), INVALID_SOCKET);
    EXPECT_EQ(WSAGetLastError(), WSANOTINITIALISED);
    EXPECT_EQ(WSACleanup(), SOCKET_ERROR);
}

TEST_F(Sockets, AStreamOverLoopbackCarriesBytesBothWays) {
    const SOCKET server = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    ASSERT_NE(server, INVALID_SOCKET);
    ULONG on = 1;
    // Non-blocking, so that an accept with no caller returns at once instead of hanging the test.
    ASSERT_EQ(ioctlsocket(server, FIONBIO, &on), 0);
    sockaddr_in address = Loopback(0);
    ASSERT_EQ(bind(server, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
    ASSERT_EQ(listen(server, SOMAXCONN), 0);
    int length = sizeof(address);
    // Replaces the zero port with the one bind chose; the client connects through this same
    // address.
    ASSERT_EQ(getsockname(server, reinterpret_cast<sockaddr*>(&address), &length), 0);
    EXPECT_EQ(address.sin_addr.s_addr, htonl(INADDR_LOOPBACK));
    ASSERT_NE(ntohs(address.sin_port), 0);

    // Nobody is waiting yet: the non-blocking accept says so.
    EXPECT_EQ(accept(server, nullptr, nullptr), INVALID_SOCKET);
    EXPECT_EQ(WSAGetLastError(), WSAEWOULDBLOCK);

    const SOCKET client = socket(AF_INET, SOCK_STREAM, 0);
    // The client is blocking, and connect can complete while the connection still waits in the
    // listener's backlog, so one thread can play both ends.
    ASSERT_EQ(connect(client, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
    SOCKET accepted = INVALID_SOCKET;
    sockaddr_in peer{};
    int peerLength = sizeof(peer);
    // Polls for about two seconds at most, so a lost connection fails the assertion below rather
    // than hanging.
    for (int i = 0; i < 2000 && accepted == INVALID_SOCKET; ++i) {
        accepted = accept(server, reinterpret_cast<sockaddr*>(&peer), &peerLength);
        if (accepted == INVALID_SOCKET) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_NE(accepted, INVALID_SOCKET);
    EXPECT_EQ(peer.sin_family, AF_INET);
    EXPECT_EQ(peer.sin_addr.s_addr, htonl(INADDR_LOOPBACK));
    // The listener, the client and the accepted socket.
    EXPECT_EQ(host::OpenSocketCount(), 3u);

    // The accepted socket is non-blocking like its listener.
    char buffer[16];
    // Nothing has been sent yet, so a blocking socket would wait here forever.
    EXPECT_EQ(recv(accepted, buffer, sizeof(buffer), 0), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAEWOULDBLOCK);
    ASSERT_EQ(send(client, "ping", 4, 0), 4);
    int got = SOCKET_ERROR;
    for (int i = 0; i < 2000 && got == SOCKET_ERROR; ++i) {
        got = recv(accepted, buffer, sizeof(buffer), 0);
        if (got == SOCKET_ERROR) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(got, 4);
    EXPECT_EQ(std::string(buffer, 4), "ping");
    ASSERT_EQ(send(accepted, "pong", 4, 0), 4);
    // No polling is needed here, because the client was left blocking and waits for the bytes.
    ASSERT_EQ(recv(client, buffer, sizeof(buffer), 0), 4);
    EXPECT_EQ(std::string(buffer, 4), "pong");

    // Shutting the sending side ends the peer's stream.
    ASSERT_EQ(shutdown(accepted, SD_SEND), 0);
    // Zero bytes mean an orderly end of the stream, as opposed to SOCKET_ERROR.
    EXPECT_EQ(recv(client, buffer, sizeof(buffer), 0), 0);

    for (SOCKET s : {accepted, client, server}) EXPECT_EQ(closesocket(s), 0);
    // The handle was closed in the loop above, so a second close must be refused and must not
    // disturb the count.
    EXPECT_EQ(closesocket(server), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAENOTSOCK);
    EXPECT_EQ(host::OpenSocketCount(), 0u);
}

TEST_F(Sockets, ResettingTheDeviceClosesWhatWasLeftOpen) {
    ASSERT_NE(socket(AF_INET, SOCK_STREAM, IPPROTO_TCP), INVALID_SOCKET);
    EXPECT_EQ(host::OpenSocketCount(), 1u);
    host::ResetDevice();
    EXPECT_EQ(host::OpenSocketCount(), 0u);
    WSADATA data;
    // The reset also undid the fixture's startup; without this one, the cleanup in TearDown would
    // fail.
    ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &data), 0);
}

TEST_F(Sockets, BluetoothWithoutARadio) {
    EXPECT_EQ(socket(AF_BT, SOCK_STREAM, BTHPROTO_RFCOMM), INVALID_SOCKET);
    EXPECT_EQ(WSAGetLastError(), WSAENETDOWN);

    // An inquiry opens and no device answers it.
    WSAQUERYSETW query{};
    query.dwSize = sizeof(query);
    query.dwNameSpace = NS_BTH;
    HANDLE lookup = nullptr;
    ASSERT_EQ(WSALookupServiceBeginW(&query, LUP_CONTAINERS | LUP_RETURN_NAME | LUP_RETURN_ADDR, &lookup), 0);
    // The buffer is passed as a WSAQUERYSETW, which contains pointers, so it needs their
    // alignment.
    alignas(8) uint8_t buffer[1024];
    DWORD length = sizeof(buffer);
    EXPECT_EQ(WSALookupServiceNextW(lookup, LUP_RETURN_NAME, &length, reinterpret_cast<WSAQUERYSETW*>(buffer)),
              SOCKET_ERROR);
    // The same error ends a lookup that has listed all its devices, so a caller's loop finishes
    // normally with none found.
    EXPECT_EQ(WSAGetLastError(), WSA_E_NO_MORE);
    EXPECT_EQ(WSALookupServiceEnd(lookup), 0);
    // The first end released the lookup, so its handle is no longer accepted.
    EXPECT_EQ(WSALookupServiceEnd(lookup), SOCKET_ERROR);

    // A service cannot be registered.
    WCHAR name[] = u"Service";
    query.lpszServiceInstanceName = name;
    EXPECT_EQ(WSASetServiceW(&query, RNRSERVICE_REGISTER, 0), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAENETDOWN);
    // The lookup above was accepted with NS_BTH; with a name space of zero it is refused as an
    // invalid argument, not as a network that is down.
    query.dwNameSpace = 0;
    EXPECT_EQ(WSALookupServiceBeginW(&query, LUP_CONTAINERS, &lookup), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAEINVAL);
}

}  // namespace
