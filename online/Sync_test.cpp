// The main thread's side of the session: the welcome, the texts sent to the server, the frame sync,
// and one run against the local game server.
#include "online/Sync.h"

#include "gameplay/TestWorlds.h"
#include "online/Loopback_test.h"
#include "online/Session.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <stdexcept>
#include <string>

namespace talq {
namespace {

using namespace std::chrono_literals;

// A wallet body of 14 values. A test puts code, hair style and hair colour before it and the bar
// and alias after it, so each bad line can differ from a good one in one place.
constexpr const char* freshBody = "0 0 0 8 0 -1 0 0 2049 0 0 0 0 0";

// Gives the text of the std::exception that the action throws, or "" when nothing is thrown, so
// one comparison covers both success and a given refusal. Anything not derived from std::exception
// passes through and fails the test.
std::string errorOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const std::exception& error) {
        return error.what();
    }
    return "";
}

TEST(ReadWelcome, EmptyLineKeepsTheDefaults)
{
    TravellerProfile profile;
    // The appearance code and vox start away from their defaults, so the test shows that an empty
    // line resets both (4428 to 5868, 99 to 0) and does not merely leave them alone.
    profile.traveller.appearanceCode = 4428;
    Wallet wallet;
    wallet.vox = 99;
    readWelcome("", profile, wallet);
    EXPECT_EQ(profile.traveller.appearanceCode, 5868);
    EXPECT_EQ(profile.adopted, 0);
    EXPECT_EQ(wallet.vox, 0);
    EXPECT_EQ(wallet.palmCapacity, 8);
}

TEST(ReadWelcome, ProfileLinesAdoptedOrRefused)
{
    // Most refused lines break one rule at a time: an alias with a leading blank, a trailing
    // carriage return or no characters, a missing bar, a blank before the bar. Limits are tested
    // on both sides: code 7235, hair style 5 and hair colour 7 pass, while 7236, 6 and 8 do not.
    // The last two lines have a valid start and alias and fail in the wallet body, so they carry
    // the wallet reader's own text.
    const struct {
        std::string line;
        const char* error; // empty: adopted
    } cases[] = {
        {std::string("4428 2 3 ") + "120 1 1 8 0 -1 0 0 2049 0 0 0 0 0|Ada Lee", ""},
        {std::string("7235 5 7 ") + freshBody + "|x", ""},
        {std::string("4428 2 3 ") + freshBody + "| South", "Invalid TALQ session data"},
        {std::string("4428 2 3 ") + freshBody + "|South\r", "Invalid TALQ session data"},
        {std::string("4428 2 3 ") + freshBody + "|", "Invalid TALQ session data"},
        {std::string("36 2 3 ") + freshBody + "|South", "Invalid TALQ session data"},
        {std::string("4355 2 3 ") + freshBody + "|South", "Invalid TALQ session data"},
        {std::string("7236 2 3 ") + freshBody + "|South", "Invalid TALQ session data"},
        {std::string("4428 6 3 ") + freshBody + "|South", "Invalid TALQ session data"},
        {std::string("4428 2 8 ") + freshBody + "|South", "Invalid TALQ session data"},
        {std::string("4428 2 3 ") + freshBody + "South", "Invalid TALQ session data"},
        {std::string("4428 2 3 ") + freshBody + " |South", "Invalid TALQ session data"},
        {std::string("4428 2 3 ") + freshBody, "Invalid TALQ session data"},
        {"4428 2 |South", "Invalid TALQ session data"},
        {"x 2 3", "Invalid TALQ session data"},
        {"4428 2 3 0 0 0 7 0 -1 0 0 2049 0 0 0 0 0|South", "Invalid Traveller wallet. Save preserved."},
        {"4428 2 3 -1 0 0 8 0 -1 0 0 2049 0 0 0 0 0|South", "Invalid Traveller wallet. Save preserved."},
    };
    for (const auto& c : cases) {
        // New for each case; otherwise the adoption from an accepted line would still show in the
        // refused ones after it.
        TravellerProfile profile;
        Wallet wallet;
        const std::string error = errorOf([&] { readWelcome(c.line, profile, wallet); });
        EXPECT_EQ(error, c.error) << c.line;
        if (*c.error == '\0') {
            EXPECT_EQ(profile.adopted, 1) << c.line;
            EXPECT_EQ(wallet.appearanceCode, profile.traveller.appearanceCode) << c.line;
        } else {
            // After a refusal only the adoption flag is pinned down. The wallet is passed by
            // reference, and this test makes no promise about what it holds after a throw.
            EXPECT_EQ(profile.adopted, 0) << c.line;
        }
    }
    // The first accepted line is read once more to check that each value lands in its own field,
    // since the loop compares only the flag and the two appearance codes.
    TravellerProfile profile;
    Wallet wallet;
    readWelcome("4428 2 3 120 1 1 8 0 -1 0 0 2049 0 0 0 0 0|Ada Lee", profile, wallet);
    EXPECT_EQ(profile.traveller.alias, "Ada Lee");
    EXPECT_EQ(profile.traveller.hairStyle, 2);
    EXPECT_EQ(profile.traveller.hairColour, 3);
    EXPECT_EQ(wallet.vox, 120);
    EXPECT_EQ(wallet.fittedModules, 1u);
    EXPECT_EQ(wallet.appearanceCode, 4428);
}

TEST(Texts, AppearanceLineAndCardText)
{
    TravellerProfile profile;
    // Must run before adoptProfile: the line stays empty until a profile is adopted, which keeps
    // the default look from being taken for a choice.
    EXPECT_EQ(appearanceLine(profile), "");
    Traveller t;
    t.alias = "Ada Lee";
    t.appearanceCode = 4428;
    t.hairStyle = 2;
    t.hairColour = 7;
    ASSERT_TRUE(adoptProfile(profile, t));
    EXPECT_EQ(appearanceLine(profile), "4428 2 7|Ada Lee");
    EXPECT_EQ(cardDisplayText("123456789012"), "TALQ 1234  5678  9012");
    // Seven characters is the longest ID that still throws.
    EXPECT_THROW(cardDisplayText("1234567"), std::out_of_range);
}

TEST(Texts, PresenceLine)
{
    testing::installPlainWorlds();
    GameState game;
    // World -1 marks a Traveller who is not in play. The size check guards the exact text: "P", 14
    // values and 14 blanks make 33 characters.
    EXPECT_EQ(presenceLine(game, false), "P -1 0 0 0 0 0 -1 0 -1 0 -1 0 0 0");
    EXPECT_EQ(presenceLine(game, false).size(), 33u);
    game.world = World::BigMarket;
    game.position = {1.5f, 2.0f, -3.25f};
    game.yaw = 3.5f;
    game.walkBlend = 0.6f;
    game.sprintBlend = 0.7f;
    game.shownItem = 16;
    game.itemRaise = 0.8f;
    game.useRecover = 0.25f;
    game.market.liftCar = 1;
    game.pitch = 2.0f;
    game.glove.gloveHolding = true;
    game.materialiseTimer = 1.5f;
    // Several values are changed on the way out. Yaw 3.5 is brought into the range around zero,
    // 3.5 - 6.28319 = -2.78319; pitch 2.0 is cut to 1.56; and item 16 is shown because its raise
    // is 0.8.
    EXPECT_EQ(presenceLine(game, true), "P 4 1.5 2 -3.25 -2.78319 2 16 0.25 -1 0 1 1.56 1 1.5");
    game.grounded = false;
    game.itemRaise = 0.7f;
    game.market.liftCar = -1;
    game.shatterTimer = 0.42f;
    // Off the ground the movement is 3 whatever the blends say, and at a raise of 0.7 the item
    // becomes -1. The running shatter timer turns the last value into -2 although the materialise
    // timer still holds 1.5, so shattering takes precedence.
    EXPECT_EQ(presenceLine(game, true), "P 4 1.5 2 -3.25 -2.78319 3 -1 0.25 -1 0 -1 1.56 1 -2");
    game.grounded = true;
    game.walkBlend = 0.1f;
    game.itemRaise = 1.0f;
    game.shownItem = 18; // a cell pack is never shown
    // The raise is full here, so the -1 can only come from the item itself. The 31 characters end
    // at the first digit of the 0.25 that follows the item.
    EXPECT_EQ(presenceLine(game, true).substr(0, 31), "P 4 1.5 2 -3.25 -2.78319 0 -1 0");
}

TEST(Texts, PresenceMovementByGroundAndBlends)
{
    testing::installPlainWorlds();
    // The values sit at the thresholds: a walk blend of 0.149 still stands, even with sprint at
    // 0.9, and 0.15 walks. Sprint 0.5 still walks and 0.51 sprints. Without ground under the feet
    // the blends do not matter.
    struct Case {
        bool grounded;
        float walk, sprint;
        const char* movement;
    } cases[] = {
        {true, 0.0f, 0.0f, "0"},  {true, 0.149f, 0.9f, "0"}, {true, 0.15f, 0.0f, "1"}, {true, 0.15f, 0.5f, "1"},
        {true, 0.6f, 0.51f, "2"}, {true, 1.0f, 1.0f, "2"},   {false, 0.0f, 0.0f, "3"}, {false, 1.0f, 1.0f, "3"},
    };
    for (const Case& c : cases) {
        GameState game;
        game.grounded = c.grounded;
        game.walkBlend = c.walk;
        game.sprintBlend = c.sprint;
        std::istringstream fields(presenceLine(game, true));
        std::string field;
        // Seven reads: "P", the world, three coordinates, the yaw and then the movement, which is
        // what stays in the variable.
        for (int i = 0; i <= 6; ++i)
            fields >> field;
        EXPECT_EQ(field, c.movement) << c.grounded << " " << c.walk << " " << c.sprint;
    }
}

// Sets up a session as it stands after a welcome has arrived but before applySession has run.
// Tests then play the network side themselves: they put replies in the inbox and look at the
// outbox, status and presence line that syncSession leaves behind.
class SyncFrame : public ::testing::Test {
protected:
    Session session;
    TravellerProfile profile;
    GameState game;
    testing::SoundLog sounds;

    void SetUp() override
    {
        testing::installPlainWorlds();
        sounds.attach(game);
        session.status = SessionStatus::online;
        session.cardId = "123456789012";
        session.welcomeReceived = true;
        session.welcomeDeaths = 4;
        session.place.store(1);
        // Numbering goes on from here, so the first action queued gets 21.
        session.lastSequence = 20;
        session.profileLine = std::string("4428 2 3 ") + "75 0 0 8 0 -1 0 0 2049 0 0 0 0 0|Ada Lee";
    }

    // Adds one whole reply, its lines parted by newlines, for the next syncSession. The inbox is
    // shared with the network thread in real use, hence the lock.
    void reply(const std::string& text)
    {
        std::lock_guard lock(session.mutex);
        session.inbox.push_back(text);
    }
};

TEST_F(SyncFrame, ApplySessionFillsProfileWalletAndGameOnce)
{
    // Leftovers that applying the welcome must clear: the world goes to Schematic, the request to
    // go home is dropped and the raise returns to 1.
    game.world = World::Timberfall;
    game.goHomeRequested = true;
    game.itemRaise = 0.0f;
    ASSERT_TRUE(applySession(session, profile, game));
    EXPECT_EQ(profile.traveller.alias, "Ada Lee");
    EXPECT_EQ(profile.adopted, 1);
    EXPECT_EQ(profile.travellerNumber, "123456789012");
    EXPECT_EQ(profile.cardText, "TALQ 1234  5678  9012");
    EXPECT_EQ(session.lastAppearanceLine, "4428 2 3|Ada Lee");
    EXPECT_EQ(game.wallet.vox, 75);
    EXPECT_EQ(game.wallet.appearanceCode, 4428);
    EXPECT_EQ(game.deathCount, 4);
    EXPECT_EQ(game.welcomeNumber, 4);
    EXPECT_EQ(game.place, 1);
    EXPECT_TRUE(game.online);
    EXPECT_TRUE(session.profileApplied);
    EXPECT_FALSE(game.goHomeRequested);
    EXPECT_EQ(game.world, World::Schematic);
    EXPECT_EQ(game.shownItem, -1);
    EXPECT_FLOAT_EQ(game.itemRaise, 1.0f);
    // A second call throws because the profile is already applied; the fresh session below throws
    // because it never received a welcome.
    EXPECT_EQ(errorOf([&] { applySession(session, profile, game); }), "Invalid TALQ session data");

    Session fresh;
    EXPECT_EQ(errorOf([&] { applySession(fresh, profile, game); }), "Invalid TALQ session data");
}

TEST_F(SyncFrame, RefusedWelcomeChangesNothingAndDropsTheConnection)
{
    session.profileLine = std::string("36 2 3 ") + freshBody + "|South";
    // readWelcome resets the wallet it is given before filling it. The 12 survives only if
    // applySession keeps the game's wallet out of reach until the line has been accepted.
    game.wallet.vox = 12;
    EXPECT_FALSE(applySession(session, profile, game));
    EXPECT_EQ(session.status.load(), SessionStatus::connectionLost);
    EXPECT_TRUE(session.dropConnection.load());
    EXPECT_FALSE(session.welcomeReceived);
    EXPECT_FALSE(session.profileApplied);
    EXPECT_EQ(profile.adopted, 0);
    EXPECT_EQ(profile.cardText, "");
    EXPECT_EQ(game.wallet.vox, 12);
    EXPECT_FALSE(game.online);
}

TEST_F(SyncFrame, OutboxTakesAtMost64AndAppearanceChangesAreSentOnce)
{
    ASSERT_TRUE(applySession(session, profile, game));
    {
        std::lock_guard lock(session.mutex);
        // 63 entries leave one free place under the limit of 64. Of the three purchases only "BUY
        // 1" gets in, with sequence 20 + 63 + 1 = 84. The other two are dropped, not kept for a
        // later frame, as the empty game outbox shows.
        for (int i = 0; i < 63; ++i)
            queueAction(session, "EQUIP -1");
    }
    game.outbox = {"BUY 1", "BUY 2", "BUY 3"};
    syncSession(session, profile, game, true, 0.016f);
    {
        std::lock_guard lock(session.mutex);
        ASSERT_EQ(session.outbox.size(), 64u);
        EXPECT_EQ(session.outbox.back().text, "BUY 1");
        EXPECT_EQ(session.outbox.back().sequence, 20u + 64u);
        EXPECT_EQ(session.presenceLine.substr(0, 4), "P 0 ");
        session.outbox.clear();
    }
    EXPECT_TRUE(game.outbox.empty());

    // The welcome's own appearance is not sent back; each change is sent once.
    profile.traveller.hairColour = 5;
    // Two frames after one change: the second must find the line equal to the last one sent and
    // queue nothing. Not being in play also puts the default presence line back.
    syncSession(session, profile, game, false, 0.016f);
    syncSession(session, profile, game, false, 0.016f);
    std::lock_guard lock(session.mutex);
    ASSERT_EQ(session.outbox.size(), 1u);
    EXPECT_EQ(session.outbox[0].text, "STYLE 4428 2 5|Ada Lee");
    EXPECT_EQ(session.presenceLine, defaultPresenceLine);
}

TEST_F(SyncFrame, OtherTravellerIsEasedSnapsOnJumpsAndLeavesWithoutV)
{
    ASSERT_TRUE(applySession(session, profile, game));
    const float dt = 1.0f / 60.0f;
    // The share of the remaining distance covered in one frame. It depends on dt, so easing runs
    // at the same speed at any frame rate; at 1/60 s it is 1 - exp(-0.2833), about 0.2467.
    const float d = 1.0f - std::exp(-17.0f * dt);
    // Nothing is known of the other Traveller yet, so this first position is taken as it is. After
    // "V" come the world, x, y, z and the yaw.
    reply("OK 20 -1\nV 0 0 0 0 3.1 0 -1 0 -1 0 -1 -1 5868 0 0 0");
    syncSession(session, profile, game, true, dt);
    ASSERT_EQ(game.remoteTravellers.size(), 1u);
    EXPECT_FLOAT_EQ(game.remoteTravellers[0].position.x, 0.0f);

    reply("OK 20 -1\nV 0 1 0 0 -3.1 0 -1 0 -1 0 -1 -1 5868 0 0 0");
    syncSession(session, profile, game, true, dt);
    EXPECT_NEAR(game.remoteTravellers[0].position.x, d, 1e-6);
    EXPECT_NEAR(d, 0.24673f, 1e-4);
    // The short way round: +0.0832 rad scaled by the blend, not reduced.
    EXPECT_NEAR(game.remoteTravellers[0].yaw, 3.1f + (6.2831853f - 6.2f) * d, 1e-5);

    // From about x 0.25 to 6 is some 5.75 m, over the jump limit, so the new position is taken at
    // once.
    reply("OK 20 -1\nV 0 6 0 0 0 0 -1 0 -1 0 -1 -1 5868 0 0 0");
    syncSession(session, profile, game, true, dt);
    EXPECT_FLOAT_EQ(game.remoteTravellers[0].position.x, 6.0f);
    // Only half a metre away, but in another world, where easing between the two positions would
    // mean nothing.
    reply("OK 20 -1\nV 4 6.5 0 0 0 0 -1 0 -1 0 -1 -1 5868 0 0 0");
    syncSession(session, profile, game, true, dt);
    EXPECT_FLOAT_EQ(game.remoteTravellers[0].position.x, 6.5f);
    EXPECT_EQ(game.remoteTravellers[0].world, static_cast<std::int32_t>(World::BigMarket));

    // Without replies the last one stands; a reply without a V line removes the Traveller.
    syncSession(session, profile, game, true, dt);
    EXPECT_EQ(game.remoteTravellers.size(), 1u);
    reply("OK 20 -1");
    syncSession(session, profile, game, true, dt);
    EXPECT_TRUE(game.remoteTravellers.empty());
}

TEST_F(SyncFrame, OtherTravellerIsEasedOnlyBelowTheJumpLimitOnTheSameRide)
{
    ASSERT_TRUE(applySession(session, profile, game));
    const float dt = 1.0f / 60.0f;
    const float d = 1.0f - std::exp(-17.0f * dt);
    // The limit itself counts as a jump: 4.49 m is eased to about 1.108, while 4.5 m is taken
    // whole. In the last case 1 m would be eased, but the ninth value, the ride, goes from -1 to
    // 1.
    struct Case {
        const char* line;
        float x;
    } cases[] = {
        {"V 0 4.49 0 0 0 0 -1 0 -1 0 -1 -1 5868 0 0 0", 4.49f * d},
        {"V 0 4.5 0 0 0 0 -1 0 -1 0 -1 -1 5868 0 0 0", 4.5f},
        {"V 0 1 0 0 0 0 -1 0 1 0 -1 -1 5868 0 0 0", 1.0f}, // another ride
    };
    for (const Case& c : cases) {
        // Without this the Traveller would be eased from where the previous case left it, and
        // would not start at the origin.
        game.remoteTravellers.clear();
        reply("OK 20 -1\nV 0 0 0 0 0 0 -1 0 -1 0 -1 -1 5868 0 0 0");
        syncSession(session, profile, game, true, dt);
        reply(std::string("OK 20 -1\n") + c.line);
        syncSession(session, profile, game, true, dt);
        ASSERT_EQ(game.remoteTravellers.size(), 1u);
        EXPECT_NEAR(game.remoteTravellers[0].position.x, c.x, 1e-6f) << c.line;
    }
    // Eased on z as well: 4.4 m is below the limit.
    reply("OK 20 -1\nV 0 0 0 0 0 0 -1 0 -1 0 -1 -1 5868 0 0 0");
    // The list is not cleared here, but z was 0 in the cases before, so the next step starts at z
    // 0 and covers 4.4 * 0.2467, about 1.086 m.
    syncSession(session, profile, game, true, dt);
    reply("OK 20 -1\nV 0 0 0 -4.4 0 0 -1 0 -1 0 -1 -1 5868 0 0 0");
    syncSession(session, profile, game, true, dt);
    EXPECT_NEAR(game.remoteTravellers[0].position.z, -4.4f * d, 1e-6f);
}

TEST_F(SyncFrame, RefusedReplyIsDroppedAndTheConnectionTreatedAsLost)
{
    ASSERT_TRUE(applySession(session, profile, game));
    // The last line is the bad one: its appearance code is 0 where the accepted lines have 5868.
    // The wallet line before it would set vox to 500, so the 75 below shows that a reply is
    // refused as a whole and not applied up to the fault.
    reply("OK 20 -1\nW 100 0 4 500 0 0 8 0 -1 0 0 2049 0 0 0 0 0\nV 0 1 0 0 0 0 -1 0 -1 0 -1 -1 0 0 0 0");
    reply("OK 20 -1\nK 3 Later");
    syncSession(session, profile, game, true, 0.016f);
    EXPECT_EQ(game.wallet.vox, 75);
    EXPECT_EQ(session.status.load(), SessionStatus::connectionLost);
    EXPECT_TRUE(session.dropConnection.load());
    EXPECT_TRUE(game.remoteTravellers.empty());
    ASSERT_EQ(game.ballot.leaderboard.size(), 1u);
}

TEST_F(SyncFrame, ReconnectionResetsTheShiftAndTheCareVisitOnce)
{
    ASSERT_TRUE(applySession(session, profile, game));
    game.world = World::Bounceback;
    game.care.careStage = CareStage::TreatmentRunning;
    game.carePending = true;
    game.care.ticketCounter = 7;
    game.care.ticketNumber = 3;
    game.position = {9.0f, 0.0f, 9.0f};
    // Set by hand here as the sign of a new connection. syncSession clears it when it has done the
    // reset, so the reset happens once per reconnection.
    session.reconnected = true;
    syncSession(session, profile, game, true, 0.016f);
    EXPECT_FALSE(session.reconnected);
    EXPECT_EQ(game.care.careStage, CareStage::None);
    EXPECT_FALSE(game.carePending);
    EXPECT_EQ(game.care.ticketNumber, 0);
    // The counter outlives the reset that clears the ticket itself.
    EXPECT_EQ(game.care.ticketCounter, 7);
    EXPECT_EQ(game.care.bedChoice, 3);
    EXPECT_FLOAT_EQ(game.position.x, 0.0f);

    game.world = World::StarberryWorks;
    game.starberry.ingredient = 1;
    game.starberry.ridingLift = true;
    // A frame without the flag must leave the work under way alone; only the reconnection after it
    // takes the ingredient away and ends the lift ride.
    syncSession(session, profile, game, true, 0.016f);
    EXPECT_EQ(game.starberry.ingredient, 1);
    session.reconnected = true;
    syncSession(session, profile, game, true, 0.016f);
    EXPECT_EQ(game.starberry.ingredient, -1);
    EXPECT_FALSE(game.starberry.ridingLift);
}

using SyncOnline = Loopback;

// A Traveller styled on a first connection is welcomed with its profile on the next; a queued
// purchase then comes back as a result.
TEST_F(SyncOnline, WelcomeFillsTheProfileAndAQueuedActionsResultReachesGameplay)
{
    testing::installPlainWorlds();
    {
        auto first = start();
        ASSERT_TRUE(reaches(*first, SessionStatus::online));
        queueTestAction(*first, "STYLE 4428 2 3|Ada Lee");
        // The session may be shut down only when the action is settled; otherwise the next welcome
        // might not yet hold this profile.
        ASSERT_TRUE(waitFor([&] { return first->isSettled(); }, 3000ms));
        first->shutdown();
    }
    auto session = start();
    ASSERT_TRUE(reaches(*session, SessionStatus::online, 8000ms));
    TravellerProfile profile;
    GameState game;
    ASSERT_TRUE(applySession(*session, profile, game));
    EXPECT_EQ(profile.adopted, 1);
    EXPECT_EQ(profile.traveller.alias, "Ada Lee");
    EXPECT_EQ(profile.traveller.appearanceCode, 4428);
    EXPECT_EQ(profile.cardText.substr(0, 5), "TALQ ");
    EXPECT_TRUE(game.online);

    // The state gameplay is in while it waits for a purchase. The first syncSession moves the
    // action to the session's outbox; later calls apply the replies until the result clears the
    // pending flag.
    game.purchasePending = true;
    game.pendingOffer = 3;
    game.outbox.push_back("BUY 3");
    ASSERT_TRUE(waitFor(
        [&] {
            syncSession(*session, profile, game, true, 0.016f);
            return !game.purchasePending;
        },
        3000ms));
    EXPECT_EQ(game.pendingOffer, -1);
    bool seen = false;
    for (const AppliedAction& action : server->record().actions)
        seen = seen || action.text == "BUY 3";
    EXPECT_TRUE(seen);
    EXPECT_EQ(session->status.load(), SessionStatus::online);
    EXPECT_FALSE(session->dropConnection.load());
}

// A refused reply makes the network thread drop the connection and connect again.
TEST_F(SyncOnline, RefusedReplyReconnects)
{
    testing::installPlainWorlds();
    auto session = start();
    ASSERT_TRUE(reaches(*session, SessionStatus::online));
    TravellerProfile profile;
    GameState game;
    ASSERT_TRUE(applySession(*session, profile, game));
    {
        std::lock_guard lock(session->mutex);
        // Placed straight in the inbox as if it had been received, so the main thread refuses it
        // while the real connection is still good.
        session->inbox.push_back("OK 0 5");
    }
    syncSession(*session, profile, game, true, 0.016f);
    EXPECT_EQ(session->status.load(), SessionStatus::connectionLost);
    ASSERT_TRUE(reaches(*session, SessionStatus::online, 6000ms));
    EXPECT_GE(server->record().connectedAt.size(), 2u);
    std::lock_guard lock(session->mutex);
    // Still set because syncSession has not run since the new connection; the next frame would use
    // it up.
    EXPECT_TRUE(session->reconnected);
}

} // namespace
} // namespace talq
