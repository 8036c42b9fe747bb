// The network link: a closed link, the index, the service names, a loopback
// server with real clients, closing with clients still connected, and a
// search on a device without a radio. Clients are the host's own sockets on
// 127.0.0.1, on the port the system picked for the link.
#include <gtest/gtest.h>
#include <host/harness.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <thread>

#include "tests/support/testapp.h"

namespace {

// Runs NetConnection against real sockets on the loopback interface and checks the events it
// reports. The link works when polled: tests connect or send from the host side, call PollUntil
// until the expected events have arrived, and then look at the recorded list. MakeEvent turns each
// callback into an Event that owns its data, for the application and for a listener alike. The
// NetLink fixture owns the application and the client sockets, while each test owns its link,
// which is therefore gone before TearDown counts the open sockets.
struct Event {
    uint32_t connection;
    uint32_t event;
    uintptr_t client;
    std::string data;  // the address text of event 2, the bytes of event 4
    uintptr_t p2;
};

// Copies what p1 points to while the callback is still running, so the record does not depend on
// the link's buffer afterwards. An address is read up to its terminator, but received bytes are
// taken by the length in p2 because they may contain zeros. For other events p1 is not read.
Event MakeEvent(uint32_t connection, uint32_t event, uintptr_t client, uintptr_t p1, uintptr_t p2) {
    Event e{connection, event, client, "", p2};
    if (event == NET_EVENT_CLIENT_ADDED) e.data = reinterpret_cast<const char*>(p1);
    if (event == NET_EVENT_DATA) e.data.assign(reinterpret_cast<const char*>(p1), p2);
    return e;
}

class EventApp : public ClassApplication {
public:
    void OnNetEvent(uint32_t connection, uint32_t event, uintptr_t client, uintptr_t p1, uintptr_t p2) override {
        events.push_back(MakeEvent(connection, event, client, p1, p2));
    }
    std::vector<Event> events;
};

// Once set on a link, it receives the events in place of the application, whose own list then
// stays empty.
class EventListener : public NetListener {
public:
    void OnNetEvent(uint32_t connection, uint32_t event, uintptr_t client, uintptr_t p1, uintptr_t p2) override {
        events.push_back(MakeEvent(connection, event, client, p1, p2));
    }
    std::vector<Event> events;
};

int Count(const std::vector<Event>& events, uint32_t event) {
    int n = 0;
    for (const Event& e : events) n += e.event == event ? 1 : 0;
    return n;
}

// Matches a whole entry of the debug trace, not a part of it, so the expected texts must be
// complete.
bool Logged(const std::string& text) {
    for (const host::TraceEntry& entry : host::Trace("debug")) {
        if (entry.text == text) return true;
    }
    return false;
}

// A client of the host on the loopback interface; -1 when it cannot connect.
int Connect(uint16_t port) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The system completes a loopback connection as soon as the server socket listens, before the
    // link accepts it. A test can therefore connect first and poll afterwards on the same thread.
    if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
        close(fd);
        return -1;
    }
    timeval timeout{2, 0};  // reads in the tests never wait longer
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout));
    return fd;
}

// One send may take only part of the data, hence the loop. MSG_NOSIGNAL turns a closed peer into
// an error result instead of a signal that would end the test program. A failed assertion leaves
// only this function, not the calling test.
void SendAll(int fd, const std::string& data) {
    size_t sent = 0;
    while (sent < data.size()) {
        const ssize_t n = send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
        ASSERT_GT(n, 0);
        sent += static_cast<size_t>(n);
    }
}

// Polls the link until the condition holds, for at most two seconds.
bool PollUntil(NetConnection& link, const std::function<bool()>& condition) {
    // The limit is in real time, because the sockets belong to the host and do not follow the
    // device's clock.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (std::chrono::steady_clock::now() < deadline) {
        link.PollServer();
        link.PollSearch();
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Asks once more, since the condition may have become true during the last sleep.
    return condition();
}

// TCP keeps no message borders, so the blocks of one client are joined before they are compared.
// The block count is added to the caller's variable, which must start at 0.
std::string Received(const std::vector<Event>& events, uintptr_t client, int* blocks = nullptr) {
    std::string all;
    for (const Event& e : events) {
        if (e.event != NET_EVENT_DATA || e.client != client) continue;
        EXPECT_LE(e.p2, kNetBlockSize);
        EXPECT_EQ(e.p2, e.data.size());
        all += e.data;
        if (blocks != nullptr) ++*blocks;
    }
    return all;
}

class NetLink : public ::testing::Test {
protected:
    void SetUp() override {
        host::ResetDevice();
        app_ = new EventApp();
        app_->GetFrameworkConfig().networkLog = 1;
    }
    void TearDown() override {
        // Closes the clients a test left open; those closed through CloseClient are no longer in
        // the list.
        for (int fd : clients_) close(fd);
        delete app_;
        EXPECT_EQ(host::OpenSocketCount(), 0u);
        host::ResetDevice();
    }
    int Client(uint16_t port) {
        const int fd = Connect(port);
        if (fd >= 0) clients_.push_back(fd);
        return fd;
    }
    void CloseClient(int fd) {
        close(fd);
        // Without this, TearDown would close the number a second time, and by then the system may
        // have given it to another socket.
        std::erase(clients_, fd);
    }

    EventApp* app_ = nullptr;
    std::vector<int> clients_;
};

TEST_F(NetLink, AClosedLinkDoesNothing) {
    NetConnection link(app_);
    // Indexes above 15 are stored as 15, so 16 and 20 both read back as 15.
    for (const auto& [index, stored] :
         std::vector<std::pair<uint32_t, uint32_t>>{{0, 0}, {7, 7}, {15, 15}, {16, 15}, {20, 15}}) {
        link.SetIndex(index);
        EXPECT_EQ(link.GetIndex(), stored) << index;
    }
    link.PollServer();
    link.PollSearch();
    link.Close();
    EXPECT_EQ(link.GetMode(), NET_MODE_CLOSED);
    EXPECT_TRUE(app_->events.empty());
    EXPECT_TRUE(host::Trace("debug").empty());
    EXPECT_TRUE(host::Trace("loadlibrary").empty());
}

TEST_F(NetLink, InARunTheLinkStaysClosed) {
    // The run brings its own application, so the fixture's is deleted first. The pointer is set to
    // null because TearDown deletes it again.
    delete app_;
    app_ = nullptr;
    ResetTestApp();
    TestAppOptions options;
    options.quitAfterFrames = 3;
    int checked = 0;
    options.onFrame = [&checked](ClassApplication& app, int, uint32_t) {
        ASSERT_NE(app.GetConnection(0), nullptr);
        EXPECT_EQ(app.GetConnection(0)->GetMode(), NET_MODE_CLOSED);
        EXPECT_EQ(app.GetConnection(1), nullptr);
        EXPECT_EQ(host::OpenSocketCount(), 0u);
        ++checked;
    };
    SetTestAppOptions(options);
    RunWinMain();
    // Proves that the callback ran in each of the three frames: a failed ASSERT_NE leaves it
    // before the count goes up.
    EXPECT_EQ(checked, 3);
    EXPECT_TRUE(host::Trace("bluetooth").empty());
    ResetTestApp();
}

TEST(NetServiceName, MatchesEitherNameWithTheIdentifierIgnoringAsciiCase) {
    struct Row {
        const WCHAR* name;
        uint32_t id;
        uint8_t match;
    };
    // The name carries the low 28 bits of the identifier in hexadecimal without leading zeros:
    // 0x47594C31 gives 7594C31, and 0xF0000012 gives 12. The whole name has to match, so a
    // trailing blank or a missing bracket fails.
    const std::vector<Row> rows = {
        {u"VORNLIB Serial Port [7594C31]", 0x47594C31, 1},
        {u"Vorn Serial Port [7594C31]", 0x47594C31, 1},
        {u"vornlib serial port [7594c31]", 0x47594C31, 1},
        {u"VORN SERIAL PORT [7594C31]", 0x47594C31, 1},
        {u"Vorn Serial Port [12]", 0xF0000012, 1},
        {u"VORNLIB Serial Port [47594C31]", 0x47594C31, 0},  // the top four bits are not part of it
        {u"VORNLIB Serial Port [7594C3]", 0x47594C31, 0},
        {u"VORNLIB Serial Port [7594C31] ", 0x47594C31, 0},
        {u"VORNLIB Serial Port 7594C31", 0x47594C31, 0},
        {u"VORNLIB Bluetooth Service", 0x47594C31, 0},
        {u"VORNL\u0130B Serial Port [7594C31]", 0x47594C31, 0},  // only ASCII letters fold
        {u"", 0x47594C31, 0},
        {nullptr, 0x47594C31, 0},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(NetConnection::IsServiceName(row.name, row.id), row.match)
            << (row.name != nullptr ? host::Narrow(row.name) : "null");
    }
}

TEST_F(NetLink, LoopbackClientsConnectSendAndLeave) {
    NetConnection link(app_);
    link.SetIndex(3);
    // Port 0 lets the system pick a free port, which GetPort then returns for the clients.
    ASSERT_EQ(link.OpenTcpServer(INADDR_LOOPBACK, 0), RESULT_OK);
    ASSERT_NE(link.GetPort(), 0);
    EXPECT_EQ(link.GetMode(), NET_MODE_SERVING);
    const int first = Client(link.GetPort());
    ASSERT_GE(first, 0);
    // Waiting for the first client before connecting the second fixes their numbers as 1 and 2.
    ASSERT_TRUE(PollUntil(link, [&] { return Count(app_->events, NET_EVENT_CLIENT_ADDED) == 1; }));
    const int second = Client(link.GetPort());
    ASSERT_GE(second, 0);
    ASSERT_TRUE(PollUntil(link, [&] { return Count(app_->events, NET_EVENT_CLIENT_ADDED) == 2; }));
    EXPECT_EQ(link.GetClientCount(), 2u);
    for (uintptr_t client : {1u, 2u}) {
        // Clients count from 1 and the list from 0. This works only because nothing but the two
        // added events has arrived so far.
        const Event& added = app_->events[client - 1];
        EXPECT_EQ(added.connection, 3u);
        EXPECT_EQ(added.client, client);
        EXPECT_EQ(added.data, "127.0.0.1");
    }
    EXPECT_TRUE(Logged("Client added: 127.0.0.1"));

    std::string big(3000, 0);
    // The pattern includes zero bytes, for example at i = 73, where 73 * 7 + 1 = 512. Data handled
    // as text would be cut there.
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7 + 1);
    SendAll(first, "hello");
    SendAll(second, big);
    // Waits for the number of bytes, not of events, because the split into blocks depends on
    // timing.
    ASSERT_TRUE(PollUntil(link, [&] {
        return Received(app_->events, 1).size() == 5 && Received(app_->events, 2).size() == big.size();
    }));
    int blocks = 0;
    EXPECT_EQ(Received(app_->events, 1), "hello");
    EXPECT_EQ(Received(app_->events, 2, &blocks), big);
    // 3000 bytes in blocks of at most 1024 need at least three, such as 1024, 1024 and 952.
    EXPECT_GE(blocks, 3);
    EXPECT_TRUE(Logged("Receive data (5 bytes)"));
    EXPECT_TRUE(Logged("Receive data (1024 bytes)"));

    CloseClient(first);
    ASSERT_TRUE(PollUntil(link, [&] { return Count(app_->events, NET_EVENT_CLIENT_LEFT) == 1; }));
    EXPECT_EQ(app_->events.back().client, 1u);
    EXPECT_TRUE(Logged("Client disconnected (1)"));
    CloseClient(second);
    ASSERT_TRUE(PollUntil(link, [&] { return Count(app_->events, NET_EVENT_CLIENT_LEFT) == 2; }));
    EXPECT_EQ(app_->events.back().client, 2u);
    EXPECT_EQ(app_->events.back().data, "");
    EXPECT_EQ(link.GetClientCount(), 0u);

    // A closed client leaves its slot free for the next one.
    const int third = Client(link.GetPort());
    ASSERT_TRUE(PollUntil(link, [&] { return Count(app_->events, NET_EVENT_CLIENT_ADDED) == 3; }));
    // Slots 1 and 2 are both free here, and the new client takes the lower one.
    EXPECT_EQ(app_->events.back().client, 1u);
    (void)third;
    link.Close();
    EXPECT_TRUE(Logged("Cleanup"));
    EXPECT_EQ(link.GetMode(), NET_MODE_CLOSED);
}

TEST_F(NetLink, ASeventeenthClientIsRefusedAndEventsGoToTheListener) {
    NetConnection link(app_);
    EventListener listener;
    link.SetListener(&listener);
    ASSERT_EQ(link.OpenTcpServer(INADDR_LOOPBACK, 0), RESULT_OK);
    for (uint32_t i = 0; i < kNetClientSlots; ++i) {
        ASSERT_GE(Client(link.GetPort()), 0);
        // Each client is accepted before the next connects, so the connection made after the loop
        // is certain to be the one too many.
        ASSERT_TRUE(PollUntil(link, [&] { return Count(listener.events, NET_EVENT_CLIENT_ADDED) == int(i + 1); }));
    }
    // Connecting still succeeds, because the system accepts on the link's behalf; the refusal
    // shows only when the link closes the socket.
    const int refused = Client(link.GetPort());
    ASSERT_GE(refused, 0);
    // The link closes it at once: the client reads the end of the stream.
    std::atomic<ssize_t> answer{1};
    // The read blocks until the link closes the socket, which happens only while this thread
    // polls, so it needs a thread of its own.
    std::thread reader([&] {
        char byte;
        answer = recv(refused, &byte, 1, 0);
    });
    PollUntil(link, [&] { return answer.load() != 1; });
    reader.join();
    EXPECT_EQ(answer.load(), 0);
    EXPECT_EQ(Count(listener.events, NET_EVENT_CLIENT_ADDED), 16);
    EXPECT_EQ(link.GetClientCount(), 16u);
    // Closes while the listener still exists: it is declared after the link and so is destroyed
    // before it.
    link.Close();
    EXPECT_EQ(Count(listener.events, NET_EVENT_CLIENT_LEFT), 16);
    EXPECT_TRUE(app_->events.empty());
}

TEST_F(NetLink, CloseWithClientsThatKeepTheirEndOpenReturnsPromptly) {
    NetConnection link(app_);
    ASSERT_EQ(link.OpenTcpServer(INADDR_LOOPBACK, 0), RESULT_OK);
    const int first = Client(link.GetPort());
    const int second = Client(link.GetPort());
    ASSERT_TRUE(PollUntil(link, [&] { return Count(app_->events, NET_EVENT_CLIENT_ADDED) == 2; }));
    // Unread data waiting at the link, and more than a drain takes in one read.
    SendAll(first, std::string(5000, 'x'));
    const uint32_t before = host::Now();
    const auto start = std::chrono::steady_clock::now();
    link.Close();
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_LT(took, std::chrono::milliseconds(1000));
    // The real clock above allows for a slow machine, but the device's clock must not have moved
    // at all during Close.
    EXPECT_EQ(host::Now(), before);
    ASSERT_EQ(Count(app_->events, NET_EVENT_CLIENT_LEFT), 2);
    // Close reports the clients in the order of their numbers, as the last two events.
    EXPECT_EQ(app_->events[app_->events.size() - 2].client, 1u);
    EXPECT_EQ(app_->events.back().client, 2u);
    EXPECT_TRUE(Logged("Client disconnected (2)"));
    // Both clients see their link go.
    for (int fd : {first, second}) {
        char buffer[256];
        ssize_t n;
        // Reads until the stream ends with 0 or fails with -1. Both count, since closing a socket
        // with unread data can reset the connection.
        while ((n = recv(fd, buffer, sizeof(buffer), 0)) > 0) {
        }
        EXPECT_LE(n, 0);
    }
    // A poll after Close must not report the same clients as gone again.
    link.PollServer();
    EXPECT_EQ(Count(app_->events, NET_EVENT_CLIENT_LEFT), 2);
}

TEST_F(NetLink, AFailingNetworkClosesTheConnection) {
    NetConnection link(app_);
    ASSERT_EQ(link.OpenTcpServer(INADDR_LOOPBACK, 0), RESULT_OK);
    ASSERT_GE(Client(link.GetPort()), 0);
    ASSERT_TRUE(PollUntil(link, [&] { return Count(app_->events, NET_EVENT_CLIENT_ADDED) == 1; }));
    host::SetNetworkDown(true);
    link.PollServer();
    host::SetNetworkDown(false);
    // The single poll on the failed network adds two events to the one from connecting: client 1
    // leaves, then client 0, which stands for the connection itself. The exact count is asserted
    // first because the lines below index the list.
    ASSERT_EQ(app_->events.size(), 3u);
    EXPECT_EQ(app_->events[1].event, NET_EVENT_CLIENT_LEFT);
    EXPECT_EQ(app_->events[1].client, 1u);
    EXPECT_EQ(app_->events[2].event, NET_EVENT_CLIENT_LEFT);
    EXPECT_EQ(app_->events[2].client, 0u);
    EXPECT_TRUE(Logged("Connection closed"));
    EXPECT_EQ(link.GetMode(), NET_MODE_CLOSED);
}

TEST_F(NetLink, ASearchWithoutARadioEndsWithNoDeviceAndReleasesTheRadio) {
    NetConnection link(app_);
    // Any recognisable value will do as the handle: 0x1234 is 4660 in decimal, the number looked
    // for in the release trace below.
    link.HoldRadio(reinterpret_cast<void*>(uintptr_t{0x1234}));
    ASSERT_EQ(link.StartSearch(), RESULT_OK);
    EXPECT_EQ(link.GetMode(), NET_MODE_SEARCHING);
    ASSERT_TRUE(PollUntil(link, [&] { return Count(app_->events, NET_EVENT_SEARCH_ENDED) == 1; }));
    EXPECT_EQ(app_->events.size(), 1u);
    EXPECT_EQ(link.GetMode(), NET_MODE_CLOSED);
    EXPECT_TRUE(Logged("Cleanup"));
    bool released = false;
    for (const host::TraceEntry& entry : host::Trace("cellcore")) released |= entry.text == "release radio 4660";
    EXPECT_TRUE(released);
    EXPECT_EQ(host::LoadedModuleCount(u"cellcore.dll"), 0);
    // The search has ended and the link is closed, so another poll must not report the end twice.
    link.PollSearch();
    EXPECT_EQ(app_->events.size(), 1u);
}

TEST_F(NetLink, ABluetoothServerFailsCleanlyWithoutARadio) {
    NetConnection link(app_);
    EXPECT_EQ(link.OpenBluetoothServer(), RESULT_FAILED);
    EXPECT_EQ(link.GetMode(), NET_MODE_CLOSED);
    // A failed start must not leave the service marked as registered, and the poll and Close that
    // follow must find nothing to report.
    EXPECT_EQ(link.GetFlags() & NET_FLAG_SERVICE_REGISTERED, 0);
    link.PollServer();
    link.Close();
    EXPECT_TRUE(app_->events.empty());
    // The link can still serve over TCP afterwards.
    EXPECT_EQ(link.OpenTcpServer(INADDR_LOOPBACK, 0), RESULT_OK);
    link.Close();
}

TEST(NetServiceRecord, DescribesTheSerialPortServiceOnItsChannel) {
    uint8_t record[128];
    const uint32_t length = NetConnection::BuildServiceRecord(5, record, sizeof(record));
    ASSERT_GT(length, 0u);
    // One sequence holding the whole record.
    EXPECT_EQ(record[0], 0x35);
    // The second byte counts what follows the two leading bytes, hence the length minus 2.
    EXPECT_EQ(record[1], length - 2);
    const std::string bytes(reinterpret_cast<const char*>(record), length);
    // The casts are needed where char is signed: values above 0x7F do not fit, and a braced list
    // does not allow narrowing.
    const std::string serialPort = {0x1C,       0x00, 0x00, 0x11,       0x01, 0x00,       0x00, 0x10,      0x00,
                                    char(0x80), 0x00, 0x00, char(0x80), 0x5F, char(0x9B), 0x34, char(0xFB)};
    // The explicit length 5 keeps the zero byte in the pattern; without it the string would end
    // after the first byte.
    EXPECT_NE(bytes.find(std::string("\x09\x00\x01\x35\x11", 5) + serialPort), std::string::npos);
    // The last byte is the channel 5 given to BuildServiceRecord.
    EXPECT_NE(bytes.find(std::string("\x35\x05\x19\x00\x03\x08\x05", 7)), std::string::npos);
    // The byte before the name is its length: 0x19 is 25, the number of characters in "VORNLIB
    // Bluetooth Service".
    EXPECT_NE(bytes.find(std::string("\x09\x01\x00\x25\x19", 5) + "VORNLIB Bluetooth Service"), std::string::npos);
    // With a buffer one byte too small the result is 0, not the length of a shortened record.
    EXPECT_EQ(NetConnection::BuildServiceRecord(5, record, length - 1), 0u);
}

}  // namespace
