/*
 * Drives a WebSocket against a local server and checks the connection from handshake to close. The
 * Transport fixture supplies the server, a progress counter and a signing key; goOnline connects,
 * answers the challenge and leaves the socket ready for exchanges. Tests that need a misbehaving
 * server switch faults on, while the certificate test starts servers of its own. Failures are
 * compared by message text through errorOf, and the progress value shows how far connect got
 * before it gave up.
 */
#include "online/WebSocket.h"

#include "online/Loopback_test.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace talq {
namespace {

// Runs the action and turns its outcome into text, so that a failure can be compared with
// EXPECT_EQ. An empty result means nothing was thrown; exceptions other than runtime_error pass
// through and fail the test.
std::string errorOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const std::runtime_error& error) {
        return error.what();
    }
    return "";
}

class Transport : public Loopback {
protected:
    std::atomic<int> status{0};
    TravellerKey key;

    // Connects and completes the handshake by hand; returns the welcome.
    std::string goOnline(WebSocket& socket)
    {
        socket.connect(status, endpoint());
        // The key is made once per test and then reused, so a test that opens several sockets
        // signs in with the same key on each.
        if (key.key == nullptr)
            key.generateKey();
        // The challenge has to be received before it can be signed, and the signature goes out as
        // the first exchange, whose reply is the welcome.
        return socket.exchange(key.signChallenge(socket.receiveText()));
    }
};

TEST_F(Transport, ConnectsWithTheFixedRequest)
{
    WebSocket socket;
    EXPECT_EQ(goOnline(socket).substr(0, 3), "ID ");
    EXPECT_EQ(status.load(), 78);
    const ServerRecord seen = server->record();
    EXPECT_EQ(seen.userAgent, "TALQ/7");
    EXPECT_EQ(seen.target, "/game/session");
    EXPECT_EQ(seen.host, "localhost");
    EXPECT_EQ(socket.exchange(defaultPresenceLine).substr(0, 8), "OK 0 -1\n");
    socket.close();
    // The close is recorded on the server's side, so the test waits up to two seconds for it. 1000
    // is the WebSocket code for a normal closure.
    EXPECT_TRUE(
        waitFor([&] { return server->record().closeCodes == std::vector<int>{1000}; }, std::chrono::seconds(2)));
}

TEST_F(Transport, AnUpgradeWithoutSwitchingProtocolsFailsAfterTheRequestWasSent)
{
    ServerFaults decline;
    decline.declineUpgrade = true;
    faults(decline);
    WebSocket socket;
    EXPECT_EQ(errorOf([&] { socket.connect(status, endpoint()); }), "Connection failed");
    // Progress stops at 55, short of the 78 that a completed handshake reaches.
    EXPECT_EQ(status.load(), 55);
}

TEST_F(Transport, RepliesMustBeWholeTextMessagesOfAtMost32768Bytes)
{
    // A size of 0 leaves the reply length unchecked; the two sizes around 32768 pin the limit from
    // both sides.
    struct Case {
        const char* name;
        std::size_t size;
        ReplyForm form;
        bool accepted;
    };
    const Case cases[] = {
        {"exactly the limit", 32768, ReplyForm::text, true},
        {"one byte over", 32769, ReplyForm::text, false},
        {"three fragments", 0, ReplyForm::fragmented, true},
        {"large fragments", 32768, ReplyForm::fragmented, true},
        {"binary", 0, ReplyForm::binary, false},
        {"close frame", 0, ReplyForm::close, false},
    };
    for (const Case& c : cases) {
        WebSocket socket;
        ASSERT_EQ(goOnline(socket).substr(0, 3), "ID ") << c.name;
        ServerFaults reply;
        reply.replySize = c.size;
        reply.replyForm = c.form;
        // Set after goOnline, so the welcome arrives intact and the fault meets just the exchange
        // under test. It is cleared again below, before the next case connects.
        faults(reply);
        std::string text;
        const std::string error = errorOf([&] { text = socket.exchange(defaultPresenceLine); });
        faults(ServerFaults{});
        if (c.accepted) {
            EXPECT_EQ(error, "") << c.name;
            EXPECT_EQ(text.substr(0, 8), "OK 0 -1\n") << c.name;
            if (c.size) {
                EXPECT_EQ(text.size(), c.size) << c.name;
            }
            // This line lies beyond the first one, so finding it shows that the body was kept and,
            // for fragments, joined.
            EXPECT_NE(text.find("\nW 100 100 0 0 0 0 8 0 -1 0 0 2049 0 0 0 0 0"), std::string::npos) << c.name;
        } else {
            EXPECT_EQ(error, "Invalid TALQ session data") << c.name;
        }
    }
}

TEST_F(Transport, ServersThatCannotProveTheHostNameAreRefused)
{
    const ServerCertificates otherName = makeTestCertificates("elsewhere.test");
    // Must come from another authority than localhostCertificates(), or the second case would
    // connect.
    const ServerCertificates otherAuthority = makeTestCertificates("localhost");
    struct Case {
        const char* name;
        std::string certificate, key, anchor;
    };
    const Case cases[] = {
        // The trusted authority signed a certificate for another name.
        {"other host name", otherName.certificatePem, otherName.privateKeyPem, otherName.authorityPem},
        // The right name, signed by an authority the client does not trust.
        {"untrusted authority", otherAuthority.certificatePem, otherAuthority.privateKeyPem,
         localhostCertificates().authorityPem},
        // No trust anchor given: the system store knows no test authority.
        {"system trust store", localhostCertificates().certificatePem, localhostCertificates().privateKeyPem, ""},
    };
    for (const Case& c : cases) {
        ServerSettings settings;
        // Port 0 lets the system choose a free port, which is read back through impostor.port().
        settings.port = 0;
        settings.certificatePem = c.certificate;
        settings.privateKeyPem = c.key;
        GameServer impostor(settings);
        WebSocket socket;
        std::atomic<int> progress{0};
        const Endpoint target{"localhost", impostor.port(), c.anchor};
        EXPECT_EQ(errorOf([&] { socket.connect(progress, target); }), "Invalid TALQ session data") << c.name;
        // 25 is below the 55 seen once a request has been sent: the refusal comes before that, and
        // the server records no connection.
        EXPECT_EQ(progress.load(), 25) << c.name;
        EXPECT_TRUE(impostor.record().connectedAt.empty()) << c.name;
    }
}

TEST_F(Transport, NoServerOnThePortFails)
{
    // Read before the reset, because the server object is gone afterwards and its port then has no
    // listener.
    const std::uint16_t port = server->port();
    server.reset();
    WebSocket socket;
    EXPECT_EQ(errorOf([&] {
                  socket.connect(status, Endpoint{"localhost", port, localhostCertificates().authorityPem});
              }),
              "Invalid TALQ session data");
    EXPECT_NE(lastSystemError(), 0);
}

TEST(TransportSettings, ShippedEndpointIsTheBuiltInHostOnPort443)
{
    const Endpoint shipped;
    EXPECT_EQ(shipped.host, serverHost());
    EXPECT_FALSE(shipped.host.empty());
    EXPECT_EQ(shipped.port, 443);
    EXPECT_TRUE(shipped.trustAnchor.empty());
}

} // namespace
} // namespace talq
