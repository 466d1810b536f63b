// The server on loopback: the client's own session and transport as peers, well-behaved and
// hostile, and the server program killed and started again over the same data folder.
#include "server/GameServer.h"
#include "server/Rules.h"
#include "server/Store.h"

#include "online/Loopback_test.h"
#include "online/Session.h"
#include "online/TravellerKey.h"
#include "online/WebSocket.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include <csignal>
#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <utility>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <sched.h>
#include <unistd.h>

namespace talq {
namespace {

using namespace std::chrono_literals;

constexpr std::int64_t timberfall = 5, bigMarket = 4;

// A presence line standing in a World at a point, otherwise at rest.
std::string presenceAt(std::int64_t constructId, Vec3 p)
{
    std::ostringstream line;
    line << "P " << constructId << " " << p.x << " " << p.y << " " << p.z << " 0 0 -1 0 -1 0 -1 0 0 0";
    return line.str();
}

void setPresence(Session& session, const std::string& line)
{
    std::lock_guard lock(session.mutex);
    session.presenceLine = line;
}

// Everything that reached the inbox since the last call.
std::string drain(Session& session)
{
    std::lock_guard lock(session.mutex);
    std::string all;
    for (const std::string& reply : session.inbox)
        all += reply + "\n";
    session.inbox.clear();
    return all;
}

// Queues the actions and waits until they are acknowledged and their results are in; returns
// the replies that carried them.
std::string perform(Session& session, const std::vector<std::string>& texts)
{
    drain(session);
    std::uint64_t last = 0;
    for (const std::string& text : texts) {
        queueTestAction(session, text);
        std::lock_guard lock(session.mutex);
        last = session.lastSequence;
    }
    std::string replies;
    const bool done = waitFor(
        [&] {
            replies += drain(session);
            return replies.find("\nR " + std::to_string(last) + " ") != std::string::npos;
        },
        5000ms);
    EXPECT_TRUE(done) << texts.back();
    return replies;
}

// The last line of the replies with the tag.
std::string lastLine(const std::string& replies, const std::string& tag)
{
    std::istringstream in(replies);
    std::string found;
    for (std::string line; std::getline(in, line);)
        if (line.rfind(tag + " ", 0) == 0)
            found = line;
    return found;
}

std::int64_t voxOf(const std::string& replies)
{
    std::istringstream w(lastLine(replies, "W"));
    std::string tag, health, shield, deaths;
    std::int64_t vox = -1;
    w >> tag >> health >> shield >> deaths >> vox;
    return vox;
}

Vec3 nodePosition(std::size_t index)
{
    const ConstructDefinition& def = GameRules::builtInDefinitions()[static_cast<std::size_t>(World::Timberfall)];
    const TreeSpot& s = def.trees[index];
    return {s.x, s.y, s.z};
}

// Fells trees and claims their drops until the balance reaches `target`; returns the balance.
std::int64_t earn(Session& session, std::int64_t target)
{
    const ConstructDefinition& def = GameRules::builtInDefinitions()[static_cast<std::size_t>(World::Timberfall)];
    std::int64_t vox = voxOf(perform(session, {"EQUIP 0"}));
    for (std::size_t tree = 0; tree < def.trees.size() && vox < target; ++tree) {
        setPresence(session, presenceAt(timberfall, nodePosition(tree) + Vec3{0.0f, 0.0f, -1.0f}));
        std::vector<std::string> hits(static_cast<std::size_t>(def.harvestInts[0]), "H " + std::to_string(tree));
        const std::string felled = perform(session, hits);
        const std::string drop = lastLine(felled, "D");
        if (drop.empty())
            continue; // a tree still growing back from an earlier run
        std::istringstream fields(drop.substr(2));
        std::int64_t id = 0;
        Vec3 at;
        fields >> id >> at.x >> at.y >> at.z;
        setPresence(session, presenceAt(timberfall, at));
        const std::string claimed = perform(session, {"CLAIM " + std::to_string(id)});
        EXPECT_NE(claimed.find(" CLAIM 1"), std::string::npos) << claimed;
        vox = voxOf(claimed);
    }
    return vox;
}

// The cheapest module in the Big Market.
std::int32_t cheapestModule()
{
    const ConstructDefinition& market = GameRules::builtInDefinitions()[static_cast<std::size_t>(World::BigMarket)];
    std::int32_t best = 0;
    for (std::int32_t m = 1; m < 7; ++m)
        if (market.offers[static_cast<std::size_t>(m)].price < market.offers[static_cast<std::size_t>(best)].price)
            best = m;
    return best;
}

// A websocket peer of its own on loopback, for message forms the client never sends.
struct RawPeer {
    boost::asio::io_context io;
    boost::asio::ssl::context tls{boost::asio::ssl::context::tls_client};
    boost::beast::websocket::stream<boost::beast::ssl_stream<boost::asio::ip::tcp::socket>> ws{io, tls};

    explicit RawPeer(std::uint16_t port)
    {
        tls.add_certificate_authority(boost::asio::buffer(localhostCertificates().authorityPem));
        tls.set_verify_mode(boost::asio::ssl::verify_peer);
        auto& socket = ws.next_layer().next_layer();
        socket.connect({boost::asio::ip::make_address("127.0.0.1"), port});
        const timeval wait{5, 0}; // a server that stops answering fails the read, never hangs it
        ::setsockopt(socket.native_handle(), SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
        SSL_set_tlsext_host_name(ws.next_layer().native_handle(), "localhost");
        ws.next_layer().handshake(boost::asio::ssl::stream_base::client);
        ws.handshake("localhost", "/game/session");
    }
    std::string read()
    {
        boost::beast::flat_buffer buffer;
        ws.read(buffer);
        return boost::beast::buffers_to_string(buffer.data());
    }
    void write(const std::string& text, bool binary)
    {
        ws.binary(binary);
        ws.write(boost::asio::buffer(text));
    }
};

class ServerPeers : public Loopback {
protected:
    ServerPeers()
    {
        ServerSettings settings = loopbackSettings(localhostCertificates());
        settings.idleTimeout = 800ms;
        server = std::make_unique<GameServer>(settings);
    }

    // A raw connection that has proved a key (a fresh one unless `known`); returns the server's
    // answer to it.
    std::string handshake(WebSocket& socket, TravellerKey& key, bool known = false)
    {
        std::atomic<int> status{0};
        socket.connect(status, endpoint());
        if (!known)
            key.generateKey();
        socket.send(key.signChallenge(socket.receiveText()));
        return socket.receiveText();
    }

    // The well-behaved session still gets its actions acknowledged and answered.
    void stillServed(Session& session)
    {
        ASSERT_EQ(session.status.load(), SessionStatus::online);
        const std::string replies = perform(session, {"EQUIP -1"});
        EXPECT_NE(replies.find(" EQUIP 1"), std::string::npos);
    }
};

TEST_F(ServerPeers, HostileMessagesCloseOnlyTheirOwnConnection)
{
    auto good = start("good");
    ASSERT_TRUE(reaches(*good, SessionStatus::online));
    const std::string presence = defaultPresenceLine;
    const std::string hostile[] = {
        "P x",                                // malformed presence
        "P 5 0 0 0 0 9 -1 0 -1 0 -1 0 0 0",   // movement out of range
        "P 5 300 0 0 0 0 -1 0 -1 0 -1 0 0 0", // beyond the World's edge
        "P 5 nan 0 0 0 0 -1 0 -1 0 -1 0 0 0", // not a number
        presence +
            "\nA 1 BUY 6\nA 2 BUY 6\nA 3 BUY 6\nA 4 BUY 6\nA 5 BUY 6\nA 6 BUY 6\nA 7 BUY 6\nA 8 BUY 6\nA 9 BUY 6",
        presence + "\nB 1 BUY 6",                          // not an action line
        presence + "\nA x BUY 6",                          // no sequence number
        presence + "\nA 1 buy 6",                          // not an action word
        presence + "\nA 1 " + std::string(40, 'W') + " 6", // a word too long to echo
        presence + "\n" + std::string(40000, 'x'),         // longer than any message may be
    };
    for (const std::string& message : hostile) {
        WebSocket socket;
        TravellerKey key;
        ASSERT_EQ(handshake(socket, key).substr(0, 3), "ID ");
        // The server may close while a long message is still being sent.
        EXPECT_ANY_THROW({
            socket.send(message);
            socket.receiveText();
        }) << message.substr(0, 60);
        stillServed(*good);
    }
}

TEST_F(ServerPeers, BinaryMessagesAreRefusedLikeMalformedLines)
{
    auto good = start("good");
    ASSERT_TRUE(reaches(*good, SessionStatus::online));
    for (const bool binary : {false, true}) {
        RawPeer peer(server->port());
        TravellerKey key;
        key.generateKey();
        peer.write(key.signChallenge(peer.read()), false);
        ASSERT_EQ(peer.read().substr(0, 3), "ID ");
        peer.write(defaultPresenceLine, false);
        ASSERT_EQ(peer.read().substr(0, 3), "OK ");
        peer.write(defaultPresenceLine, binary);
        if (binary)
            EXPECT_ANY_THROW(peer.read());
        else
            EXPECT_EQ(peer.read().substr(0, 3), "OK ");
        stillServed(*good);
    }
}

TEST_F(ServerPeers, NewKeysBeyondTheRegisterAreBusyWhileKnownOnesEnter)
{
    ServerSettings settings = loopbackSettings(localhostCertificates());
    settings.maxTravellers = 2;
    server = std::make_unique<GameServer>(settings);
    TravellerKey first;
    {
        WebSocket socket;
        ASSERT_EQ(handshake(socket, first).substr(0, 3), "ID ");
    }
    for (int attempt = 0; attempt < 3; ++attempt) {
        WebSocket socket;
        TravellerKey key;
        const std::string answer = handshake(socket, key);
        EXPECT_EQ(attempt == 0 ? answer.substr(0, 15) : answer, attempt == 0 ? "ID 000000000002" : "BUSY") << attempt;
    }
    // The client shows the refusal and keeps trying; a known key still enters.
    auto refused = start("refused");
    EXPECT_TRUE(reaches(*refused, SessionStatus::placesTaken));
    refused->shutdown();
    std::string answer;
    EXPECT_TRUE(waitFor(
        [&] {
            WebSocket again; // until the server has seen the others go
            answer = handshake(again, first, true);
            return answer != "FULL";
        },
        3000ms));
    EXPECT_EQ(answer.substr(0, 15), "ID 000000000001");
}

TEST_F(ServerPeers, AWriteWaitingForTheDatabaseHoldsUpNoOtherTraveller)
{
    std::filesystem::create_directories(folder);
    const std::filesystem::path database = folder / "travellers.db";
    ServerSettings settings = loopbackSettings(localhostCertificates());
    settings.database = database;
    server = std::make_unique<GameServer>(settings);
    WebSocket writer, other;
    TravellerKey writerKey, otherKey;
    ASSERT_EQ(handshake(writer, writerKey).substr(0, 3), "ID ");
    ASSERT_EQ(handshake(other, otherKey).substr(0, 3), "ID ");
    // A connection of its own holds the database's write lock.
    sqlite3* holder = nullptr;
    ASSERT_EQ(sqlite3_open(database.c_str(), &holder), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(holder, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    writer.send(std::string(defaultPresenceLine) + "\nA 1 EQUIP -1");
    std::this_thread::sleep_for(100ms); // the action's write waits for the lock now
    const auto asked = std::chrono::steady_clock::now();
    const std::string reply = other.exchange(defaultPresenceLine);
    const auto waited = std::chrono::steady_clock::now() - asked;
    EXPECT_EQ(reply.substr(0, 5), "OK 0 ");
    EXPECT_LT(waited, 100ms);
    EXPECT_TRUE(server->record().actions.empty()) << "acknowledged before it was stored";
    sqlite3_exec(holder, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(holder);
    EXPECT_NE(writer.receiveText().find("\nR 1 EQUIP 1"), std::string::npos);
    EXPECT_EQ(server->record().actions.size(), 1u);
}

TEST_F(ServerPeers, UnknownActionsAreRefusedAndReplayedNumbersIgnored)
{
    auto good = start("good");
    ASSERT_TRUE(reaches(*good, SessionStatus::online));
    WebSocket socket;
    TravellerKey key;
    ASSERT_EQ(handshake(socket, key).substr(0, 3), "ID ");
    const std::string presence = defaultPresenceLine;
    std::string reply = socket.exchange(presence + "\nA 1 DANCE 3\nA 2 EQUIP 11");
    EXPECT_EQ(reply.substr(0, 8), "OK 2 -1\n");
    EXPECT_NE(reply.find("\nR 1 DANCE 0"), std::string::npos);
    EXPECT_NE(reply.find("\nR 2 EQUIP 1"), std::string::npos);
    // Numbers already processed are acknowledged again but never applied twice.
    reply = socket.exchange(presence + "\nA 1 EQUIP 0\nA 2 EQUIP 0");
    EXPECT_EQ(reply.substr(0, 8), "OK 2 -1\n");
    EXPECT_EQ(reply.find("\nR "), std::string::npos);
    EXPECT_NE(reply.find("\nW 100 100 0 0 0 0 8 0 11 "), std::string::npos) << reply;
    reply = socket.exchange(presence + "\nA 9 EQUIP 0");
    EXPECT_EQ(reply.substr(0, 8), "OK 9 -1\n");
    EXPECT_NE(reply.find("\nR 9 EQUIP 1"), std::string::npos);
    stillServed(*good);
}

TEST_F(ServerPeers, ThirdDeviceIsFullAndSilentPeersLoseTheirPlace)
{
    auto good = start("good");
    ASSERT_TRUE(reaches(*good, SessionStatus::online));
    {
        // A peer that opens a connection and never speaks TLS.
        boost::asio::io_context io;
        boost::asio::ip::tcp::socket mute(io);
        mute.connect({boost::asio::ip::make_address("127.0.0.1"), server->port()});
        WebSocket silent;
        TravellerKey silentKey;
        ASSERT_EQ(handshake(silent, silentKey).substr(0, 3), "ID "); // holds the second place, then says nothing
        WebSocket third;
        TravellerKey thirdKey;
        EXPECT_EQ(handshake(third, thirdKey), "FULL");
        stillServed(*good);
        // After the idle time both silent peers are gone and the place is free again.
        std::this_thread::sleep_for(1500ms);
        char byte = 0;
        boost::system::error_code error;
        mute.read_some(boost::asio::buffer(&byte, 1), error);
        EXPECT_TRUE(error) << "the mute connection is still open";
        WebSocket fourth;
        TravellerKey fourthKey;
        EXPECT_EQ(handshake(fourth, fourthKey).substr(0, 3), "ID ");
    }
    stillServed(*good);
}

TEST_F(ServerPeers, HarvestAndPurchaseThroughTheSession)
{
    auto session = start("buyer");
    ASSERT_TRUE(reaches(*session, SessionStatus::online));
    const std::int32_t module = cheapestModule();
    const std::int32_t price = GameRules::builtInDefinitions()[static_cast<std::size_t>(World::BigMarket)]
                                   .offers[static_cast<std::size_t>(module)]
                                   .price;
    setPresence(*session, presenceAt(bigMarket, {}));
    EXPECT_NE(perform(*session, {"BUY " + std::to_string(module)}).find(" BUY 0"), std::string::npos); // no VOX yet
    const std::int64_t earned = earn(*session, price);
    ASSERT_GE(earned, price);
    setPresence(*session, presenceAt(timberfall, {}));
    EXPECT_NE(perform(*session, {"BUY " + std::to_string(module)}).find(" BUY 0"),
              std::string::npos); // not in the market
    setPresence(*session, presenceAt(bigMarket, {}));
    const std::string bought = perform(*session, {"BUY " + std::to_string(module)});
    EXPECT_NE(bought.find(" BUY 1"), std::string::npos);
    EXPECT_EQ(voxOf(bought), earned - price);
    EXPECT_NE(perform(*session, {"BUY " + std::to_string(module)}).find(" BUY 0"), std::string::npos); // owned now
}

// The server program over a data folder in the scratch folder, on a free port.
struct ServerProcess {
    pid_t pid = -1;
    std::uint16_t port = 0;

    // `files`: the process's limit of open files, when not 0.
    explicit ServerProcess(const std::filesystem::path& data, rlim_t files = 0)
    {
        int out[2];
        if (::pipe(out) != 0)
            throw std::runtime_error("pipe");
        pid = ::fork();
        if (pid == 0) {
            ::dup2(out[1], 1);
            ::close(out[0]);
            const rlimit limit{files, files};
            if (files != 0 && ::setrlimit(RLIMIT_NOFILE, &limit) != 0)
                ::_exit(126);
            ::execl(TALQ_GAMESERVER_PROGRAM, TALQ_GAMESERVER_PROGRAM, "--port", "0", "--data-dir", data.c_str(),
                    static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(out[1]);
        FILE* text = ::fdopen(out[0], "r");
        char line[256] = {};
        if (text && std::fgets(line, sizeof line, text)) {
            const std::string started = line; // "TALQ game server on 127.0.0.1:PORT"
            port = static_cast<std::uint16_t>(std::stoul(started.substr(started.rfind(':') + 1)));
        }
        if (text)
            std::fclose(text);
    }
    ~ServerProcess() { kill(SIGTERM); }
    void kill(int signal)
    {
        if (pid <= 0)
            return;
        ::kill(pid, signal);
        ::waitpid(pid, nullptr, 0);
        pid = -1;
    }
};

// The endpoint of a server program on `data`, trusting the authority it wrote there.
Endpoint endpointOf(const ServerProcess& process, const std::filesystem::path& data)
{
    std::ifstream authorityFile(data / "authority.pem");
    std::stringstream authority;
    authority << authorityFile.rdbuf();
    return Endpoint{"localhost", process.port, authority.str()};
}

// Starts `session` with the key file `key` against `endpoint`; whether it came online.
bool connectSession(Session& session, const Endpoint& endpoint, const std::filesystem::path& key)
{
    session.endpoint = endpoint;
    startSession(session, key);
    return waitFor([&] { return session.status.load() == SessionStatus::online; }, 5000ms);
}

TEST(ServerProgram, KilledServerKeepsEveryAcknowledgedPurchaseAndBalance)
{
    const std::filesystem::path folder = testFolder("killed");
    const std::filesystem::path data = folder / "server";
    const std::int32_t module = cheapestModule();
    std::string card;
    std::uint64_t acknowledged = 0;
    std::int64_t vox = 0;
    {
        ServerProcess process(data);
        ASSERT_NE(process.port, 0);
        Session session;
        ASSERT_TRUE(connectSession(session, endpointOf(process, data), folder / "key"));
        perform(session, {"STYLE 6012 3 4|Killed once"});
        const std::int32_t price = GameRules::builtInDefinitions()[static_cast<std::size_t>(World::BigMarket)]
                                       .offers[static_cast<std::size_t>(module)]
                                       .price;
        ASSERT_GE(earn(session, price), price);
        setPresence(session, presenceAt(bigMarket, {}));
        const std::string bought = perform(session, {"BUY " + std::to_string(module)});
        ASSERT_NE(bought.find(" BUY 1"), std::string::npos);
        vox = voxOf(bought);
        process.kill(SIGKILL); // at once, with the result just acknowledged
        std::lock_guard lock(session.mutex);
        card = session.cardId;
        acknowledged = session.lastSequence;
    }
    ServerProcess again(data);
    ASSERT_NE(again.port, 0);
    Session session;
    ASSERT_TRUE(connectSession(session, endpointOf(again, data), folder / "key"));
    {
        std::lock_guard lock(session.mutex);
        EXPECT_EQ(session.cardId, card);
        EXPECT_EQ(session.lastSequence, acknowledged);
        // Appearance, then the wallet body: the module owned and the balance after the purchase.
        EXPECT_EQ(session.profileLine, "6012 3 4 " + std::to_string(vox) + " " + std::to_string(1 << module) +
                                           " 0 8 0 0 0 0 2049 0 0 0 0 0|Killed once");
    }
    ASSERT_TRUE(waitFor([&] { return session.inboxCount.load() > 0; }, 2000ms));
    EXPECT_EQ(voxOf(drain(session)), vox);
    session.shutdown();
    std::filesystem::remove_all(folder);
}

// "health shield deaths" of the last wallet line of the replies.
std::string vitalsOf(const std::string& replies)
{
    std::istringstream w(lastLine(replies, "W"));
    std::string tag, health, shield, deaths;
    w >> tag >> health >> shield >> deaths;
    return health + " " + shield + " " + deaths;
}

TEST(ServerProgram, KilledServerKeepsTheHurtItReported)
{
    const std::filesystem::path folder = testFolder("killed-hurt");
    const std::filesystem::path data = folder / "server";
    const Vec3 deck =
        GameRules::builtInDefinitions()[worldIndex(World::CrownFoundry)].foundry.posts[1].position + Vec3{0, 0, -4};
    std::string reported;
    {
        ServerProcess process(data);
        ASSERT_NE(process.port, 0);
        Session session;
        ASSERT_TRUE(connectSession(session, endpointOf(process, data), folder / "key"));
        // On the receiving deck the bots wake and hurt; no action is sent, so only the
        // simulation's change to the vitals is there to be stored.
        setPresence(session, presenceAt(1008, deck));
        ASSERT_TRUE(waitFor(
            [&] {
                const std::string replies = drain(session);
                return lastLine(replies, "Z") == "Z 1008" && vitalsOf(replies).rfind("100 100 ", 0) != 0;
            },
            20000ms));
        // Out of reach, so the last report is the last change; then killed at once.
        setPresence(session, presenceAt(0, {}));
        ASSERT_TRUE(waitFor(
            [&] {
                const std::string replies = drain(session);
                if (!replies.empty() && lastLine(replies, "Z") == "Z 0")
                    reported = vitalsOf(replies);
                return !reported.empty();
            },
            2000ms));
        process.kill(SIGKILL);
        session.shutdown();
    }
    ASSERT_NE(reported.rfind("100 100 ", 0), 0u) << reported;
    ServerProcess again(data);
    ASSERT_NE(again.port, 0);
    Session session;
    ASSERT_TRUE(connectSession(session, endpointOf(again, data), folder / "key"));
    ASSERT_TRUE(waitFor([&] { return session.inboxCount.load() > 0; }, 2000ms));
    EXPECT_EQ(vitalsOf(drain(session)), reported);
    session.shutdown();
    std::filesystem::remove_all(folder);
}

TEST(ServerProgram, AcceptingOutlivesRunningOutOfDescriptors)
{
    const std::filesystem::path folder = testFolder("descriptors");
    ServerProcess process(folder / "server", 128);
    ASSERT_NE(process.port, 0);
    const Endpoint endpoint = endpointOf(process, folder / "server");
    // A fresh key's handshake; empty when the server does not answer.
    const auto answer = [&] {
        try {
            WebSocket socket;
            std::atomic<int> status{0};
            socket.connect(status, endpoint);
            TravellerKey key;
            key.generateKey();
            socket.send(key.signChallenge(socket.receiveText()));
            return socket.receiveText();
        } catch (const std::exception&) {
            return std::string();
        }
    };
    boost::asio::io_context io;
    std::vector<boost::asio::ip::tcp::socket> idle;
    const auto openIdle = [&](int count) {
        for (int i = 0; i < count; ++i) {
            idle.emplace_back(io);
            idle.back().connect({boost::asio::ip::make_address("127.0.0.1"), process.port});
        }
    };
    // Past the connection bound, but with descriptors to spare: the server turns peers away.
    openIdle(70);
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(answer(), "FULL");
    // Every descriptor taken: accepting fails until some are free again.
    openIdle(100);
    std::this_thread::sleep_for(300ms);
    idle.clear();
    std::string served;
    EXPECT_TRUE(waitFor(
        [&] {
            served = answer();
            return served.rfind("ID ", 0) == 0;
        },
        8000ms))
        << served;
    EXPECT_EQ(::waitpid(process.pid, nullptr, WNOHANG), 0) << "the server ended";
    process.kill(SIGTERM);
    std::filesystem::remove_all(folder);
}

// Runs the server program with the arguments after `inChild` ran in the new process (an exit code
// of its own ends the child there); returns the exit status and what it wrote to stderr.
std::pair<int, std::string> runProgram(const std::vector<std::string>& arguments, const std::function<int()>& inChild)
{
    int err[2];
    if (::pipe(err) != 0)
        return {-1, ""};
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(err[1], 2);
        ::close(err[0]);
        if (const int code = inChild())
            ::_exit(code);
        std::vector<char*> argv{const_cast<char*>(TALQ_GAMESERVER_PROGRAM)};
        for (const std::string& argument : arguments)
            argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        ::execv(TALQ_GAMESERVER_PROGRAM, argv.data());
        ::_exit(127);
    }
    ::close(err[1]);
    std::string message;
    char buffer[512];
    for (ssize_t n; (n = ::read(err[0], buffer, sizeof buffer)) > 0;)
        message.append(buffer, static_cast<std::size_t>(n));
    ::close(err[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, message};
}

// Starts the server program on `data` and returns its exit status and standard error, once it
// has ended.
std::pair<int, std::string> startOn(const std::filesystem::path& data)
{
    return runProgram({"--port", "0", "--data-dir", data.string()}, [] { return 0; });
}

TEST(ServerProgram, DamagedDatabaseIsAClearErrorAtStart)
{
    const std::filesystem::path folder = testFolder("damaged");
    std::filesystem::create_directories(folder / "server");
    std::ofstream(folder / "server" / "travellers.db", std::ios::binary) << std::string(8192, '\x17');
    const auto [status, message] = startOn(folder / "server");
    EXPECT_EQ(status, 1);
    EXPECT_EQ(message.rfind(
                  "talq_gameserver: Traveller database " + (folder / "server" / "travellers.db").string() + ": ", 0),
              0u)
        << message;
    EXPECT_EQ(std::filesystem::file_size(folder / "server" / "travellers.db"), 8192u);
    std::filesystem::remove_all(folder);
}

TEST(ServerProgram, UnusableDataFolderIsNamedWithTheReason)
{
    const std::filesystem::path folder = testFolder("unusable");
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "file") << "x";
    const std::filesystem::path data = folder / "file" / "server";
    const auto [status, message] = startOn(data);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(message, "talq_gameserver: cannot create the folder " + data.string() + ": Not a directory\n");
    std::filesystem::remove_all(folder);
}

TEST(ServerProgram, ReadOnlyDatabaseSaysItCannotBeWritten)
{
    const std::filesystem::path folder = testFolder("read-only");
    const std::filesystem::path data = folder / "data", database = data / "travellers.db";
    std::filesystem::create_directories(data);
    {
        TravellerStore store(database);
        ServerTraveller known;
        known.cardId = "000000000007";
        store.begin();
        store.saveTraveller(known);
        store.commit();
    }
    const ServerCertificates& made = localhostCertificates();
    std::ofstream(folder / "server.pem") << made.certificatePem;
    std::ofstream(folder / "server-key.pem") << made.privateKeyPem;
    const auto size = std::filesystem::file_size(database);
    const bool root = ::geteuid() == 0; // permissions do not hold root back; a read-only mount does
    if (!root) {
        std::filesystem::permissions(database, std::filesystem::perms::owner_read);
        std::filesystem::permissions(data, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    }
    const auto [code, message] =
        runProgram({"--port", "0", "--database", database.string(), "--cert", (folder / "server.pem").string(), "--key",
                    (folder / "server-key.pem").string()},
                   [&] {
                       if (!root)
                           return 0;
                       const bool mounted =
                           ::unshare(CLONE_NEWNS) == 0 &&
                           ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
                           ::mount(data.c_str(), data.c_str(), nullptr, MS_BIND, nullptr) == 0 &&
                           ::mount(nullptr, data.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0;
                       return mounted ? 0 : 77;
                   });
    std::filesystem::permissions(data, std::filesystem::perms::owner_all);
    std::filesystem::permissions(database, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    if (code == 77)
        GTEST_SKIP() << "no read-only mount can be made here";
    EXPECT_EQ(code, 1);
    EXPECT_EQ(message, "talq_gameserver: Traveller database " + database.string() +
                           ": cannot be written (the file or its mount is read-only)\n");
    EXPECT_EQ(std::filesystem::file_size(database), size);
    std::filesystem::remove_all(folder);
}

} // namespace
} // namespace talq
