// End-to-end: a real Session and its network thread against the local game server on loopback.
#include "online/Session.h"

#include "online/Loopback_test.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>

namespace talq {
namespace {

using namespace std::chrono_literals;

// Returns the numbers of the action lines in one message, in order. A line "A 12 SORT 1" gives 12,
// because stoull stops at the space; a message that holds just a presence line gives an empty
// list.
std::vector<std::uint64_t> sequencesIn(const std::string& message)
{
    std::vector<std::uint64_t> numbers;
    std::istringstream lines(message);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("A ", 0) == 0)
            numbers.push_back(std::stoull(line.substr(2)));
    return numbers;
}

// Keeps the server's order and any repeats, so a comparison with {1, 2, 3} checks order, gaps and
// double application at once.
std::vector<std::uint64_t> appliedSequences(const GameServer& server)
{
    std::vector<std::uint64_t> numbers;
    for (const AppliedAction& action : server.record().actions)
        numbers.push_back(action.sequence);
    return numbers;
}

using SessionFlow = Loopback;

// Checks the state right after a first welcome, then the pace and content of the messages. Nothing
// calls syncSession here, so the presence line keeps its default and replies pile up in the inbox.
TEST_F(SessionFlow, WelcomeThenPresenceEvery50Milliseconds)
{
    auto session = start();
    ASSERT_TRUE(reaches(*session, SessionStatus::online));
    EXPECT_EQ(std::filesystem::file_size(folder / "A" / "test.talqkey"), 121u);
    // The mask drops special bits such as setgid, which a new folder can inherit from its parent.
    // What remains must be owner access alone, as createPrivateFolders sets it.
    EXPECT_EQ(std::filesystem::status(folder / "A").permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_all);
    {
        // The network thread may write these fields at any moment, so they are read under the
        // mutex. The place below is atomic and needs no lock.
        std::lock_guard lock(session->mutex);
        EXPECT_EQ(session->cardId.size(), 12u);
        EXPECT_TRUE(session->welcomeReceived);
        EXPECT_FALSE(session->reconnected);
        EXPECT_EQ(session->profileLine, "");
        EXPECT_EQ(session->lastSequence, 0u);
    }
    EXPECT_EQ(session->place.load(), 0);
    const ServerRecord handshake = server->record();
    ASSERT_EQ(handshake.answers.size(), 1u);
    EXPECT_EQ(handshake.answers[0].size(), 263u);
    // 6 characters of "TALQ2 ", 128 of the key in hex and one space make the 135 compared here.
    EXPECT_EQ(handshake.answers[0].substr(0, 135), "TALQ2 " + session->identity.publicKeyHex() + " ");

    ASSERT_TRUE(waitFor([&] { return session->inboxCount.load() >= 3; }, 1000ms));
    // Ten more messages take at least nine 50 ms periods; a busy machine can only make them slower.
    const std::size_t before = server->record().messages.size();
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(waitFor([&] { return server->record().messages.size() >= before + 10; }, 5000ms));
    const auto took = std::chrono::steady_clock::now() - start;
    // Nine periods are 450 ms; the limit of 400 leaves room for one message that comes a little
    // early.
    EXPECT_GE(took, 400ms); // never more than one message per 50 ms
    const ServerRecord seen = server->record();
    // Equality with the whole line also shows that no action line was added to a message.
    for (const std::string& message : seen.messages)
        EXPECT_EQ(message, defaultPresenceLine);
    EXPECT_TRUE(session->isSettled());
    std::lock_guard lock(session->mutex);
    ASSERT_FALSE(session->inbox.empty());
    EXPECT_EQ(session->inbox.front().substr(0, 8), "OK 0 -1\n");
}

// Shows how a queue longer than actionsPerMessage is split: with a limit of 8, ten actions need
// two messages, and the server must apply them in order without repeats.
TEST_F(SessionFlow, TenActionsGoOutEightThenTwoAndAreAppliedOnce)
{
    auto session = start();
    ASSERT_TRUE(reaches(*session, SessionStatus::online));
    {
        // One lock around the whole loop hides a half-filled queue from the network thread. With a
        // lock per action, the first message could carry fewer than eight.
        std::lock_guard lock(session->mutex);
        for (int i = 0; i < 10; ++i)
            session->outbox.push_back({++session->lastSequence, "EQUIP " + std::to_string(i)});
    }
    // Settled means that the outbox is empty, so the server's record already holds the ten actions
    // when it is read below.
    ASSERT_TRUE(waitFor([&] { return session->isSettled(); }, 2000ms));
    std::vector<std::vector<std::uint64_t>> carried;
    for (const std::string& message : server->record().messages) {
        const std::vector<std::uint64_t> numbers = sequencesIn(message);
        // Messages without actions go out as well, and how many depends on timing, so they are
        // left out of the comparison.
        if (!numbers.empty())
            carried.push_back(numbers);
    }
    const std::vector<std::vector<std::uint64_t>> expected = {{1, 2, 3, 4, 5, 6, 7, 8}, {9, 10}};
    EXPECT_EQ(carried, expected);
    EXPECT_EQ(appliedSequences(*server), (std::vector<std::uint64_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    // Numbers start at 1 but the record is indexed from 0, so index 3 is action 4, which carries
    // "EQUIP 3".
    EXPECT_EQ(server->record().actions[3].text, "EQUIP 3");
    // Each result reaches the inbox.
    std::lock_guard lock(session->mutex);
    // The replies are joined so that one search covers them. The leading line break in the pattern
    // ties a match to the start of a line, and the space after the number keeps 1 from matching
    // 10.
    std::string replies;
    for (const std::string& reply : session->inbox)
        replies += reply + "\n";
    // Only the axe ("EQUIP 0", the first action) is owned and can be taken in hand.
    for (int i = 1; i <= 10; ++i)
        EXPECT_NE(replies.find("\nR " + std::to_string(i) + " EQUIP " + (i == 1 ? "1" : "0")), std::string::npos) << i;
}

// Runs one session and one server per refusal side by side, so the long wait for a retry is paid
// once instead of four times.
TEST_F(SessionFlow, RefusalsSetTheirStatusAndOnlyInvalidIsFinal)
{
    struct Case {
        const char* refusal;
        int status;
        bool retried;
    };
    const Case cases[] = {
        {"FULL", SessionStatus::placesTaken, true},
        {"BUSY", SessionStatus::placesTaken, true},
        {"IN_USE", SessionStatus::connectedElsewhere, true},
        {"INVALID", SessionStatus::keyInvalid, false},
    };
    std::vector<std::unique_ptr<Session>> sessions;
    std::vector<std::unique_ptr<GameServer>> servers;
    for (const Case& c : cases) {
        servers.push_back(std::make_unique<GameServer>(loopbackSettings(localhostCertificates())));
        ServerFaults refusing;
        refusing.refusal = c.refusal;
        // Set before the session starts, so that its very first attempt meets the refusal.
        servers.back()->setFaults(refusing);
        auto session = std::make_unique<Session>();
        session->endpoint = Endpoint{"localhost", servers.back()->port(), localhostCertificates().authorityPem};
        startSession(*session, folder / c.refusal);
        sessions.push_back(std::move(session));
    }
    for (std::size_t i = 0; i < sessions.size(); ++i)
        EXPECT_TRUE(reaches(*sessions[i], cases[i].status)) << cases[i].refusal;
    // Longer than the 2 second retry wait, so a second attempt has been made, but too short for a
    // third, which would come after about 4 seconds.
    std::this_thread::sleep_for(2600ms);
    for (std::size_t i = 0; i < sessions.size(); ++i) {
        const ServerRecord seen = servers[i]->record();
        EXPECT_EQ(sessions[i]->status.load(), cases[i].status) << cases[i].refusal;
        if (cases[i].retried) {
            ASSERT_GE(seen.connectedAt.size(), 2u) << cases[i].refusal;
            // The gap holds at least forty sleeps of 50 ms, and sleep_for does not return early,
            // so 2000 ms is a firm lower bound.
            EXPECT_GE(seen.connectedAt[1] - seen.connectedAt[0], 2000ms) << cases[i].refusal;
        } else {
            // networkThread returns on keyInvalid, so the server must not see this session again.
            EXPECT_EQ(seen.connectedAt.size(), 1u) << cases[i].refusal;
        }
        std::lock_guard lock(sessions[i]->mutex);
        EXPECT_FALSE(sessions[i]->welcomeReceived) << cases[i].refusal;
    }
}

// Fills both places, checks the two kinds of refusal, passes a presence from one session to the
// other, and then frees a place for the session that kept retrying.
TEST_F(SessionFlow, TwoPlacesThenFullUntilAPlaceIsFreed)
{
    auto first = start("A");
    ASSERT_TRUE(reaches(*first, SessionStatus::online));
    auto second = start("B");
    ASSERT_TRUE(reaches(*second, SessionStatus::online));
    EXPECT_EQ(first->place.load(), 0);
    EXPECT_EQ(second->place.load(), 1);
    EXPECT_NE(first->cardId, second->cardId);
    auto third = start("C");
    ASSERT_TRUE(reaches(*third, SessionStatus::placesTaken));
    // The same key a second time is connected elsewhere.
    auto again = start("A");
    ASSERT_TRUE(reaches(*again, SessionStatus::connectedElsewhere));
    // Stopped here because its retries could otherwise take the place that the first session frees
    // below, and the third would stay refused.
    again->shutdown();

    // Each side sees the other's presence once it is in a World.
    {
        // Written straight into the session, since no syncSession runs in this test to replace it.
        // The network thread reads the line under the same mutex.
        std::lock_guard lock(first->mutex);
        first->presenceLine = "P 2 1.5 0 -3 0.25 1 -1 0 -1 0 -1 0.1 0 0";
    }
    ASSERT_TRUE(waitFor(
        [&] {
            std::lock_guard lock(second->mutex);
            // The newest reply is the last one. The first eleven values of the presence line must
            // come back unchanged in the "V" line.
            return !second->inbox.empty() &&
                   second->inbox.back().find("\nV 2 1.5 0 -3 0.25 1 -1 0 -1 0 -1 -1 5868 0 0 0\n") != std::string::npos;
        },
        1000ms));

    // Frees place 0. The third session may have just begun its 2 second wait, hence the limit of
    // 3000 ms for it to get in.
    first->shutdown();
    ASSERT_TRUE(reaches(*third, SessionStatus::online, 3000ms));
    EXPECT_EQ(third->place.load(), 0);
}

// Covers actions that were sent but not acknowledged when the connection fell. They must keep
// their numbers, go out again and still count once on the server.
TEST_F(SessionFlow, LostConnectionReconnectsAndResendsUnacknowledgedActions)
{
    auto session = start();
    ASSERT_TRUE(reaches(*session, SessionStatus::online));
    ServerFaults drop;
    drop.dropAfterActions = true;
    faults(drop);
    for (const char* text : {"SORT 1", "FIT 2", "LEVER 0"})
        queueTestAction(*session, text);
    // From here the retry wait gives the test about 2 seconds to look at the queue before the next
    // connection.
    ASSERT_TRUE(reaches(*session, SessionStatus::connectionLost, 1000ms));
    {
        std::lock_guard lock(session->mutex);
        EXPECT_EQ(session->outbox.size(), 3u); // still queued, same numbers
    }
    ASSERT_TRUE(reaches(*session, SessionStatus::online, 3000ms));
    ASSERT_TRUE(waitFor([&] { return session->isSettled(); }, 1000ms));
    {
        std::lock_guard lock(session->mutex);
        // Stays set until syncSession consumes it, and that does not run in this test.
        EXPECT_TRUE(session->reconnected);
        // Still 3, because sending again uses the stored numbers instead of drawing new ones.
        EXPECT_EQ(session->lastSequence, 3u);
    }
    int carrying = 0;
    for (const std::string& message : server->record().messages)
        if (sequencesIn(message) == std::vector<std::uint64_t>{1, 2, 3})
            ++carrying;
    EXPECT_EQ(carrying, 2); // sent, lost, sent again
    EXPECT_EQ(appliedSequences(*server), (std::vector<std::uint64_t>{1, 2, 3}));
    EXPECT_EQ(server->record().connectedAt.size(), 2u);
}

// An acknowledgement that is off by one must not remove anything from the queue. The session
// treats it as a lost connection, and the actions are settled by a later attempt.
TEST_F(SessionFlow, AWrongAcknowledgementFailsTheAttemptAndTheActionsStay)
{
    auto session = start();
    ASSERT_TRUE(reaches(*session, SessionStatus::online));
    ServerFaults lagging;
    lagging.acknowledgementOffset = -1;
    faults(lagging);
    queueTestAction(*session, "SORT 0");
    queueTestAction(*session, "SORT 1");
    ASSERT_TRUE(reaches(*session, SessionStatus::connectionLost, 1000ms));
    EXPECT_FALSE(session->isSettled());
    // Default faults restore normal answers. This happens during the retry wait, so the next
    // attempt already meets a well-behaved server.
    faults(ServerFaults{});
    ASSERT_TRUE(reaches(*session, SessionStatus::online, 3000ms));
    ASSERT_TRUE(waitFor([&] { return session->isSettled(); }, 1000ms));
    // Both actions are recorded once, although they had to survive a failed attempt.
    EXPECT_EQ(appliedSequences(*server), (std::vector<std::uint64_t>{1, 2}));
}

// Follows the numbers over two clients with one key: this session uses 1, the other one 2 and 3,
// so the next action here must be 4. Counting on from its own 1 would give 2, a number the server
// has already applied.
TEST_F(SessionFlow, NewActionsNumberAboveTheServersAcknowledgementAfterAReconnect)
{
    auto session = start("A");
    ASSERT_TRUE(reaches(*session, SessionStatus::online));
    queueTestAction(*session, "SORT 1");
    ASSERT_TRUE(waitFor([&] { return session->isSettled(); }, 1000ms));
    ServerFaults drop;
    drop.dropNextMessage = true;
    faults(drop);
    ASSERT_TRUE(reaches(*session, SessionStatus::connectionLost, 1000ms));
    // While this client waits to reconnect, the same key plays elsewhere and moves the server on.
    {
        // The block matters: at its end the destructor stops this session, which releases the key
        // for the one that is waiting.
        auto elsewhere = start("A");
        ASSERT_TRUE(reaches(*elsewhere, SessionStatus::online));
        queueTestAction(*elsewhere, "SORT 0");
        queueTestAction(*elsewhere, "SORT 1");
        ASSERT_TRUE(waitFor([&] { return elsewhere->isSettled(); }, 1000ms));
    }
    // An attempt made while the key was in use is refused and costs another 2 second wait, so the
    // limit allows for two waits.
    ASSERT_TRUE(reaches(*session, SessionStatus::online, 5000ms));
    queueTestAction(*session, "FIT 1");
    ASSERT_TRUE(waitFor([&] { return session->isSettled(); }, 1000ms));
    EXPECT_EQ(appliedSequences(*server), (std::vector<std::uint64_t>{1, 2, 3, 4}));
    EXPECT_EQ(server->record().actions.back().text, "FIT 1");
}

// A key that suddenly leads to a different card must end the session instead of continuing under
// another identity.
TEST_F(SessionFlow, AReconnectionToAnotherCardIsFinal)
{
    auto session = start();
    ASSERT_TRUE(reaches(*session, SessionStatus::online));
    const std::string card = session->cardId;
    // Makes the server welcome the same key with a different card on the next connection.
    server->forgetTravellers();
    ServerFaults drop;
    drop.dropNextMessage = true;
    faults(drop);
    ASSERT_TRUE(reaches(*session, SessionStatus::keyInvalid, 4000ms));
    // Longer than the retry wait, so a thread that was still trying would show up below as a third
    // connection.
    std::this_thread::sleep_for(2300ms);
    EXPECT_EQ(session->status.load(), SessionStatus::keyInvalid);
    EXPECT_EQ(server->record().connectedAt.size(), 2u);
    std::lock_guard lock(session->mutex);
    // The card of the refused welcome must not replace the one the session started with.
    EXPECT_EQ(session->cardId, card);
}

// Unlike a changed card, a welcome that can't be read is not final: the status is connectionLost,
// so networkThread tries again and succeeds once the fault is gone.
TEST_F(SessionFlow, MalformedWelcomeIsAConnectionLossAndRetried)
{
    ServerFaults malformed;
    malformed.malformedWelcome = true;
    faults(malformed);
    auto session = start();
    ASSERT_TRUE(reaches(*session, SessionStatus::connectionLost));
    faults(ServerFaults{});
    ASSERT_TRUE(reaches(*session, SessionStatus::online, 3000ms));
}

// Walks through a key change: refused once, accepted on the next attempt, and then used to prove
// the identity, while the old key stops working.
TEST_F(SessionFlow, AcceptedRotationSwapsKeysAndRevokesTheOldOne)
{
    auto session = std::make_unique<Session>();
    session->endpoint = endpoint();
    // Needed before the key files are written. startSession creates folders just for a session
    // without a key, and this one has its key already.
    std::filesystem::create_directories(folder);
    TravellerKey& identity = session->identity;
    identity.generateKey();
    identity.writeKeyFile(folder / "old.talqkey");
    const std::string oldKey = identity.publicKeyHex();
    // The identity is filled in before the thread starts, so no lock is needed yet.
    identity.replaceRequested = true;
    identity.replacement = std::make_unique<TravellerKey>();
    identity.replacement->generateKey();
    identity.replacement->writeKeyFile(folder / "new.talqkey");
    const std::string newKey = identity.replacement->publicKeyHex();

    // A refused rotation fails the attempt and is asked again after the next welcome.
    ServerFaults refuse;
    refuse.refuseRotation = true;
    faults(refuse);
    startSession(*session, folder);
    ASSERT_TRUE(reaches(*session, SessionStatus::connectionLost));
    EXPECT_FALSE(session->keyRotated.load());
    faults(ServerFaults{});
    ASSERT_TRUE(reaches(*session, SessionStatus::online, 3000ms));
    // Reading with exchange also resets the flag, so the check after the next connection can show
    // that no second rotation took place.
    EXPECT_TRUE(session->keyRotated.exchange(false));
    const ServerRecord seen = server->record();
    // One request belongs to the refused attempt and one to the accepted attempt.
    EXPECT_EQ(std::count(seen.messages.begin(), seen.messages.end(), "ROTATE " + newKey), 2);
    {
        // The network thread made the swap, so the identity is now read under the mutex.
        std::lock_guard lock(session->mutex);
        EXPECT_EQ(identity.publicKeyHex(), newKey);
        EXPECT_EQ(identity.keyPath, folder / "new.talqkey");
        EXPECT_FALSE(identity.replaceRequested);
        EXPECT_FALSE(identity.replacement);
    }
    // The next connection proves the new key; the old one is no longer valid.
    ServerFaults drop;
    drop.dropNextMessage = true;
    faults(drop);
    ASSERT_TRUE(reaches(*session, SessionStatus::connectionLost, 1000ms));
    ASSERT_TRUE(reaches(*session, SessionStatus::online, 3000ms));
    // Skips the 6 characters of "TALQ2 " and takes the 128 of the key.
    EXPECT_EQ(server->record().answers.back().substr(6, 128), newKey);
    EXPECT_FALSE(session->keyRotated.load());
    session->shutdown();

    auto stale = std::make_unique<Session>();
    stale->endpoint = endpoint();
    // The rotation left the old key file in place, so it can still be opened; it is the server
    // that must refuse it.
    stale->identity.openKey(folder / "old.talqkey");
    ASSERT_EQ(stale->identity.publicKeyHex(), oldKey);
    startSession(*stale, folder);
    EXPECT_TRUE(reaches(*stale, SessionStatus::keyInvalid));
}

// An old identity is moved to a new key. The secret goes out with the first answer, must land on
// the expected card and is gone from memory afterwards.
TEST_F(SessionFlow, LegacyMoveLandsOnItsCardAndWritesTheMarker)
{
    const std::string secret(64, '7');
    server->addLegacyIdentity(secret, "000123456789");
    std::filesystem::create_directories(folder / "A");
    auto session = std::make_unique<Session>();
    session->endpoint = endpoint();
    session->identity.legacyPath = folder / "A" / "Traveller.dat";
    session->identity.legacyCardId = "000123456789";
    session->identity.legacySecret = secret;
    startSession(*session, folder / "A");
    ASSERT_TRUE(reaches(*session, SessionStatus::online));
    {
        std::lock_guard lock(session->mutex);
        EXPECT_EQ(session->cardId, "000123456789");
        // Once empty it can't be sent again, which the shorter second answer below confirms.
        EXPECT_TRUE(session->identity.legacySecret.empty());
    }
    // The marker lies in the same folder as legacyPath.
    std::ifstream marker(folder / "A" / "Converted", std::ios::binary);
    std::stringstream markerText;
    markerText << marker.rdbuf();
    EXPECT_EQ(markerText.str(), "TALQ2");

    ServerFaults drop;
    drop.dropNextMessage = true;
    faults(drop);
    ASSERT_TRUE(reaches(*session, SessionStatus::connectionLost, 1000ms));
    ASSERT_TRUE(reaches(*session, SessionStatus::online, 3000ms));
    const ServerRecord seen = server->record();
    ASSERT_EQ(seen.answers.size(), 2u);
    // The usual 263 characters, one separator and the 64 of the secret make 328, so the secret
    // starts at 264.
    EXPECT_EQ(seen.answers[0].size(), 328u);
    EXPECT_EQ(seen.answers[0].substr(264), secret);
    EXPECT_EQ(seen.answers[1].size(), 263u);
}

// The server knows this secret under a card other than the one the session expects. The move must
// end with keyInvalid and leave no marker that would record it as done.
TEST_F(SessionFlow, ALegacyMoveToAnotherCardIsFinal)
{
    server->addLegacyIdentity(std::string(64, '7'), "000123456789");
    auto session = std::make_unique<Session>();
    session->endpoint = endpoint();
    session->identity.legacyPath = folder / "A" / "Traveller.dat";
    session->identity.legacyCardId = "999999999999";
    session->identity.legacySecret = std::string(64, '7');
    startSession(*session, folder / "A");
    ASSERT_TRUE(reaches(*session, SessionStatus::keyInvalid));
    EXPECT_FALSE(std::filesystem::exists(folder / "A" / "Converted"));
}

// Stops right after queueing, so the actions can reach the server only if the thread sends them
// before it closes.
TEST_F(SessionFlow, AStopSendsQueuedActionsThenClosesNormally)
{
    auto session = start();
    ASSERT_TRUE(reaches(*session, SessionStatus::online));
    for (const char* text : {"CLAIM 4", "CLAIM 5", "CLAIM 6"})
        queueTestAction(*session, text);
    session->shutdown();
    // No wait is needed, because shutdown returns after the thread has been joined.
    EXPECT_EQ(appliedSequences(*server), (std::vector<std::uint64_t>{1, 2, 3}));
    // 1000 is the WebSocket code for a normal closure. The server may record it slightly after the
    // client has finished, hence the wait.
    EXPECT_TRUE(waitFor([&] { return server->record().closeCodes == std::vector<int>{1000}; }, 1000ms));
    EXPECT_FALSE(session->networkThread.joinable());
}

TEST_F(SessionFlow, AStopDuringTheRetryWaitEndsAtOnce)
{
    ServerFaults busy;
    busy.refusal = "BUSY";
    faults(busy);
    auto session = start();
    ASSERT_TRUE(reaches(*session, SessionStatus::placesTaken));
    // Lands well inside the 2 second retry wait, with about 1.7 seconds left. An uninterrupted
    // wait would break the limit of 500 ms below.
    std::this_thread::sleep_for(300ms);
    const auto before = std::chrono::steady_clock::now();
    session->shutdown();
    EXPECT_LT(std::chrono::steady_clock::now() - before, 500ms);
}

// The server opens the connection and then says nothing. A stop can't cut a blocked receive short,
// so the time out bounds how long shutdown takes.
TEST_F(SessionFlow, ASilentServerCannotHoldTheThreadPastItsTimeOut)
{
    ServerFaults silent;
    silent.silent = true;
    faults(silent);
    auto session = start();
    ASSERT_TRUE(reaches(*session, SessionStatus::websocketOpen));
    const auto before = std::chrono::steady_clock::now();
    session->shutdown();
    const auto took = std::chrono::steady_clock::now() - before;
    EXPECT_LT(took, receiveTimeout + 1000ms);
    // shutdown leaves the status and error alone, so the result of the last attempt can still be
    // read.
    EXPECT_EQ(session->status.load(), SessionStatus::connectionLost);
    EXPECT_NE(session->lastError.load(), 0);
}

// The certificate's own authority is accepted here, so the name is what fails: it was made for
// "elsewhere.test" and the session connects to "localhost".
TEST_F(SessionFlow, ServersWithoutAValidCertificateNeverGetTheSession)
{
    const ServerCertificates otherName = makeTestCertificates("elsewhere.test");
    ServerSettings settings = loopbackSettings(otherName);
    GameServer impostor(settings);
    auto session = std::make_unique<Session>();
    session->endpoint = Endpoint{"localhost", impostor.port(), otherName.authorityPem};
    startSession(*session, folder / "A");
    ASSERT_TRUE(reaches(*session, SessionStatus::connectionLost));
    // Covers a second attempt after the 2 second wait, which must fail as well.
    std::this_thread::sleep_for(2200ms);
    EXPECT_NE(session->status.load(), SessionStatus::online);
    // No answer arrived, so neither the key nor its proof was given to this server.
    EXPECT_TRUE(impostor.record().answers.empty());
}

TEST_F(SessionFlow, AnExistingTestKeyIsReused)
{
    std::string firstKey;
    {
        // The block ends the first session before the second starts; otherwise the same key would
        // be refused as in use.
        auto session = start();
        firstKey = session->identity.publicKeyHex();
        ASSERT_TRUE(reaches(*session, SessionStatus::online));
    }
    auto session = start();
    EXPECT_EQ(session->identity.publicKeyHex(), firstKey);
    ASSERT_TRUE(reaches(*session, SessionStatus::online));
    EXPECT_EQ(server->record().connectedAt.size(), 2u);
}

// Both failures must come out of startSession as exceptions with a recognisable prefix, and no
// thread may be left running.
TEST(TestKey, FailedFolderAndExistenceTestsReadAsFileSystemErrors)
{
    // The process id keeps test runs at the same time out of each other's folders.
    const std::filesystem::path base =
        std::filesystem::temp_directory_path() / ("talq-testkey-" + std::to_string(::getpid()));
    std::filesystem::remove_all(base);
    std::filesystem::create_directories(base / "loop");
    // The stream is a temporary, so the file is closed at the end of the line. A plain file here
    // makes it impossible to create "file/A" below it.
    std::ofstream(base / "file") << "in the way";
    // A key name that links to itself can be neither found nor ruled out.
    std::filesystem::create_symlink(base / "loop" / "test.talqkey", base / "loop" / "test.talqkey");
    // The first case fails while creating the folder. In the second the folder exists, so the
    // failure comes from looking for the key.
    struct Case {
        std::filesystem::path folder;
        const char* prefix;
    } cases[] = {
        {base / "file" / "A", "create_directories: "},
        {base / "loop", "exists: "},
    };
    for (const Case& c : cases) {
        Session session;
        std::string text;
        try {
            startSession(session, c.folder);
        } catch (const std::exception& e) {
            text = e.what();
        }
        EXPECT_EQ(text.rfind(c.prefix, 0), 0u) << text;
        // The exception leaves startSession before the thread is assigned.
        EXPECT_FALSE(session.networkThread.joinable());
    }
    std::filesystem::remove_all(base);
}

} // namespace
} // namespace talq
