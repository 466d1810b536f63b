// Reply lines against a small game state: each tag's effect, its refusals, and the order of the
// wallet line's effects.
#include "online/Replies.h"

#include "gameplay/Items.h"
#include "gameplay/TestWorlds.h"
#include "online/Session.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace talq {
namespace {

// The other Traveller in The Schematic: 16 fields after the tag.
constexpr const char* otherLine = "V 0 1 0 2 0.5 1 -1 0 -1 0 -1 -1 5868 1 2 0";

// GoogleTest builds a new fixture object for each test, so state set in one test does not reach
// the next. Within one test nothing is reset between replies. Tests that loop over cases therefore
// rebuild the game state and clear the sound log themselves, while tests of successive replies
// rely on what the earlier ones left behind.
class ReplyLines : public ::testing::Test {
protected:
    Session session;
    GameState game;
    // Records the sounds the game asks for, so a test can count them. It is tied to one GameState
    // by attach and keeps its entries until they are cleared.
    testing::SoundLog sounds;

    void SetUp() override
    {
        testing::installPlainWorlds();
        sounds.attach(game);
        game.online = true;
    }

    // Passes the verdict through: true also covers replies whose lines were skipped as unknown or
    // not meant for this World, so tests of ignored lines must look at the state as well.
    bool apply(const std::string& reply) { return applyStateMessage(session, reply, game); }

    void enterFoundry() { game.world = World::CrownFoundry; }

    // Sizes the node lists as well as choosing the World, because node lines are checked against
    // these lengths. Wire indices run through the trees first and then the ores.
    void enterTimberfall(std::size_t trees, std::size_t ores)
    {
        game.world = World::Timberfall;
        game.treeNodes.assign(trees, HarvestNode{});
        game.oreNodes.assign(ores, HarvestNode{});
    }
};

// The other Traveller has to be named again in each exchange. A reply with an OK line and no V
// line means nobody else is there, so the presence flag falls even though the reply reports no
// departure.
TEST_F(ReplyLines, OkAloneClearsTheOtherTraveller)
{
    ASSERT_TRUE(apply(std::string("OK 5 -1\n") + otherLine));
    EXPECT_TRUE(session.remotePresent);
    EXPECT_EQ(session.remote.appearanceCode, 5868);
    EXPECT_EQ(session.remote.hairStyle, 1);
    EXPECT_EQ(session.remote.hairColour, 2);
    EXPECT_FLOAT_EQ(session.remote.position.z, 2.0f);
    EXPECT_EQ(session.remote.world, 0);
    EXPECT_EQ(session.remote.movement, 1);
    ASSERT_TRUE(apply("OK 5 -1"));
    EXPECT_FALSE(session.remotePresent);
}

// An unknown construct is a reason to skip the line, not to refuse the reply, so the garbage
// behind it does no harm. Compare the refused V lines of construct 0 in the next test.
TEST_F(ReplyLines, OtherTravellerOfAnUnknownConstructIsSkipped)
{
    // Construct 2 belongs to no World; the rest of the line is not read.
    EXPECT_TRUE(apply("OK 5 -1\nV 2 garbage"));
    EXPECT_FALSE(session.remotePresent);
}

TEST_F(ReplyLines, RefusedLinesDropTheWholeReply)
{
    // Valid lines that would each leave a visible mark: V sets the presence flag, W sets health 60
    // and 50 VOX, K adds a leaderboard row. The faulty line is appended after them, so applying
    // lines while still reading would be caught.
    const std::string before =
        std::string("OK 1 -1\n") + otherLine + "\nW 60 0 0 50 0 0 8 0 -1 0 0 2049 0 0 0 0 0\nK 9 Ada\n";
    // Faulty lines paired with the World in which they are read. D, F, Q, B and N rows start with
    // a matching Z gate line, since without it they would be skipped and the reply accepted.
    // Several values sit just past a limit: ride role 2, Foundry switches 8, bot slot 8, bot
    // health 601, node hits 3. With three trees and two ores the node indices are 0 to 4, so 5 is
    // refused.
    const struct {
        const char* line;
        World world;
    } cases[] = {
        {"OK 1", World::Schematic},
        {"OK 1 2", World::Schematic},
        {"V 0 1 0 2 0.5 1 -1 0 -1 0 -1 -1 4355 1 2 0", World::Schematic},
        {"V 0 1 0 7236 0.5 1 -1 0 -1 0 -1 -1 5868 1 2 0", World::Schematic},
        {"V 0 230 0 0 0.5 1 -1 0 -1 0 -1 -1 5868 1 2 0", World::Schematic},
        {"V 0 1 0 2 0.5 4 -1 0 -1 0 -1 -1 5868 1 2 0", World::Schematic},
        {"V 0 1 0 2 0.5 1 28 0 -1 0 -1 -1 5868 1 2 0", World::Schematic},
        {"V 0 1 0 2 0.5 1 18 0 -1 0 -1 -1 5868 1 2 0", World::Schematic},
        {"V 0 1 0 2 0.5 1 -1 0 4 0 -1 -1 5868 1 2 0", World::Schematic},
        {"V 0 1 0 2 0.5 1 -1 0 -1 0 -1 -1 5868 6 2 0", World::Schematic},
        {"V 0 1 0 2 0.5 1 -1 0 -1 0 -1 -1 5868 1 8 0", World::Schematic},
        {"V 0 1 0 2 0.5 1 -1 0 -1 0 -1 -1 5868 1 2", World::Schematic},
        {"W 100 0 0 0 0 0 7 0 -1 0 0 2049 0 0 0 0 0", World::Schematic},
        {"W 100 0 0 -1 0 0 8 0 -1 0 0 2049 0 0 0 0 0", World::Schematic},
        {"W 100 0", World::Schematic},
        {"R 4 BUY", World::Schematic},
        {"R 4 BUY 2", World::Schematic},
        {"Z x", World::Schematic},
        {"Z 0\nD 1 0 0 0 32 5 0", World::Schematic},
        {"Z 0\nD 1 0 0 0 -2 5 0", World::Schematic},
        {"Z 0\nD 1 0 0 0 -1 0 0", World::Schematic},
        {"Z 0\nD 1 0 0 0 -1 10000000000000 0", World::Schematic},
        {"Z 0\nD 1 200 0 0 -1 5 0", World::Schematic},
        {"Z 0\nD 1 0 0 0 -1 5", World::Schematic},
        {"Z 1008\nF 8 -1 0 0", World::CrownFoundry},
        {"Z 1008\nQ 1 2 3 4", World::CrownFoundry},
        {"Z 1008\nB 8 100 1 0 0 0 1 0 0 0 0 0 0", World::CrownFoundry},
        {"Z 1008\nB 7 601 1 0 0 0 1 0 0 0 0 0 0", World::CrownFoundry},
        {"Z 1008\nB 7 -1 1 0 0 0 1 0 0 0 0 0 0", World::CrownFoundry},
        {"Z 1008\nB 7 100 1 0 0 0 1 8 0 0 0 0 0", World::CrownFoundry},
        {"Z 1008\nB 7 100 1 0 0 0 1 1 0 0 0 0", World::CrownFoundry},
        {"Z 5\nN 0 0 14.2", World::Timberfall},
        {"Z 5\nN 0 3 1", World::Timberfall},
        {"Z 5\nN 5 0 1", World::Timberfall},
        {"Z 5\nN -1 0 1", World::Timberfall},
    };
    for (const auto& c : cases) {
        game = GameState{};
        sounds.attach(game);
        game.online = true;
        game.world = c.world;
        game.treeNodes.assign(3, HarvestNode{});
        game.oreNodes.assign(2, HarvestNode{});
        // This drop must survive the refusal. A matching gate line would otherwise clear or
        // replace the list, so a size of one also shows that the gate had no effect.
        game.wallet.drops.push_back(Drop{});
        // The session is shared by the whole loop and is not rebuilt with the game state, so the
        // flag is lowered by hand.
        session.remotePresent = false;
        EXPECT_FALSE(apply(before + c.line)) << c.line;
        EXPECT_EQ(game.wallet.vox, 0) << c.line;
        EXPECT_EQ(game.health, 100) << c.line;
        EXPECT_EQ(game.wallet.drops.size(), 1u) << c.line;
        EXPECT_TRUE(game.ballot.leaderboard.empty()) << c.line;
        EXPECT_FALSE(session.remotePresent) << c.line;
        EXPECT_TRUE(sounds.sounds.empty()) << c.line;
    }
    // The same reply without the faulty line applies.
    game = GameState{};
    ASSERT_TRUE(apply(before));
    EXPECT_EQ(game.wallet.vox, 50);
    EXPECT_EQ(game.health, 60);
    EXPECT_TRUE(session.remotePresent);
    EXPECT_EQ(game.ballot.leaderboard.size(), 1u);
}

// Skipped lines are not parsed, so garbage in them cannot refuse the reply. Here D, F, Q, B and N
// lack an open gate, T is for another World and the last tag is unknown.
TEST_F(ReplyLines, LinesForAClosedGateOrAnotherWorldAreNotRead)
{
    game.wallet.drops.push_back(Drop{});
    EXPECT_TRUE(apply("OK 1 -1\nD garbage\nF x\nQ x\nB x\nN x\nT\nUNKNOWN 1 2"));
    EXPECT_TRUE(apply("OK 1 -1\nZ 4\nD garbage\nN x"));
    // Checked before the next reply, because that one opens the current World's gate without a D
    // line, which empties the drop list.
    EXPECT_EQ(game.wallet.drops.size(), 1u);
    // Gated Foundry lines in The Schematic, even with its gate open.
    EXPECT_TRUE(apply("OK 1 -1\nZ 0\nF x\nQ x\nB x"));
}

// The order matters: deaths and VOX are compared with the old values, so the effects must be
// worked out before the new wallet replaces the old one. The energy cap comes last because it
// depends on the new wallet.
TEST_F(ReplyLines, WalletLineAppliesShatterHurtVoxThenWalletThenCaps)
{
    // Starting values chosen to differ from the reply's, so that kept, replaced and reset fields
    // can be told apart afterwards.
    game.wallet.vox = 10;
    game.wallet.appearanceCode = 4428;
    game.wallet.drops.push_back(Drop{});
    game.wallet.durability[0] = 5;
    game.wallet.path = "Profile.sav";
    game.position = {1.0f, 0.0f, 2.0f};
    game.energy = 150.0f;
    ASSERT_TRUE(apply("OK 1 -1\nW 60 0 1 25 0 0 8 0 -1 0 0 2049 0 0 0 0 0"));
    // Shatter on the higher death count, so no hurt effect.
    EXPECT_EQ(game.deathCount, 1);
    // Health also falls from 100 to 60 here, which alone would count as being hurt. The higher
    // death count takes precedence, so the two effects do not play together.
    EXPECT_GT(game.shatterTimer, 0.0f);
    EXPECT_EQ(sounds.count(Sound::Shatter), 1);
    EXPECT_EQ(sounds.count(Sound::Hurt), 0);
    EXPECT_FLOAT_EQ(game.hurtFlash, 0.0f);
    // The gain goes through awardVox once; the new wallet then holds exactly the server's VOX.
    EXPECT_EQ(game.wallet.vox, 25);
    ASSERT_EQ(game.voxPopups.size(), 1u);
    EXPECT_FLOAT_EQ(game.voxPopups[0].position.y, 1.0f);
    // The gain is 25 - 10 = 15. Had the award been added on top of the server's balance, the
    // wallet would hold 40 instead of 25.
    EXPECT_EQ(game.voxPopupTotal, 15);
    EXPECT_EQ(sounds.count(Sound::Vox), 1);
    // The header number and the drops stay; fields the body does not carry start afresh.
    EXPECT_EQ(game.wallet.appearanceCode, 4428);
    EXPECT_EQ(game.wallet.drops.size(), 1u);
    EXPECT_EQ(game.wallet.durability[0], 36);
    EXPECT_TRUE(game.wallet.path.empty());
    EXPECT_EQ(game.health, 60);
    // The body carries no energy value, so the 150 from before is only cut down to the cap of 100.
    EXPECT_FLOAT_EQ(game.energy, 100.0f);
}

TEST_F(ReplyLines, WalletLineHurtAndEnergyPackCap)
{
    const struct {
        const char* line;
        bool hurt;
        float energy;
    } cases[] = {
        {"W 99 50 0 0 0 0 8 0 -1 0 0 2049 0 0 0 0 0", true, 100.0f},
        {"W 100 48.5 0 0 0 0 8 0 -1 0 0 2049 0 0 0 0 0", true, 100.0f},
        {"W 100 49 0 0 0 0 8 0 -1 0 0 2049 0 0 0 0 0", false, 100.0f},
        {"W 100 50 0 0 32 32 8 0 -1 0 0 2049 0 0 0 0 0", false, 140.0f},
    };
    for (const auto& c : cases) {
        game = GameState{};
        // The log outlives the state it was attached to, so old sounds are cleared and the new
        // state is attached again. Without this the counts would add up over the cases.
        sounds.sounds.clear();
        sounds.attach(game);
        game.shield = 50.0f;
        game.energy = 150.0f;
        ASSERT_TRUE(apply(std::string("OK 1 -1\n") + c.line)) << c.line;
        EXPECT_EQ(sounds.count(Sound::Hurt), c.hurt ? 1 : 0) << c.line;
        EXPECT_FLOAT_EQ(game.hurtFlash, c.hurt ? 0.39f : 0.0f) << c.line;
        EXPECT_FLOAT_EQ(game.shieldRegenDelay, c.hurt ? 3.0f : 0.0f) << c.line;
        EXPECT_FLOAT_EQ(game.energy, c.energy) << c.line;
        EXPECT_EQ(game.shatterTimer, 0.0f) << c.line;
    }
}

// A result line holds a number, a word and 1 for success or 0 for failure. Whether a failure is
// shown to the player depends on the word: EQUIP, LEVER, CARE and STYLE give the deny flash and a
// tap, while FIRE, CLAIM, H and WORK stay silent.
TEST_F(ReplyLines, ResultLinesByWord)
{
    // This covers only the deny effects. WORK 0 is listed under nothing although it resets the
    // shift, which is checked separately below.
    enum Expect { nothing, refusal };
    const struct {
        const char* line;
        Expect expect;
    } cases[] = {
        {"R 3 EQUIP 0", refusal}, {"R 3 EQUIP 1", nothing}, {"R 3 FIRE 0", nothing}, {"R 3 CLAIM 0", nothing},
        {"R 3 H 0", nothing},     {"R 3 LEVER 0", refusal}, {"R 3 CARE 0", refusal}, {"R 3 STYLE 0", refusal},
        {"R 3 WORK 0", nothing},  {"R 3 WORK 1", nothing},
    };
    for (const auto& c : cases) {
        game = GameState{};
        sounds.sounds.clear();
        sounds.attach(game);
        game.world = World::StarberryWorks;
        // A shift in full progress, so that a reset shows in each field. For the other words the
        // same values must come through unchanged.
        game.starberry.ingredient = 2;
        game.starberry.orderStage = 3;
        game.starberry.glazed = true;
        game.starberry.ridingLift = true;
        game.starberry.payoutFlash = 2.5f;
        ASSERT_TRUE(apply(std::string("OK 1 -1\n") + c.line)) << c.line;
        EXPECT_FLOAT_EQ(game.denyFlash, c.expect == refusal ? 0.48f : 0.0f) << c.line;
        EXPECT_EQ(sounds.count(Sound::Tap), c.expect == refusal ? 1 : 0) << c.line;
        // A refused WORK means the order is void, so ingredient, stage, glaze and payout flash go
        // back to their idle values. WORK 1 leaves the running shift alone.
        const bool shiftReset = std::string(c.line) == "R 3 WORK 0";
        EXPECT_EQ(game.starberry.ingredient, shiftReset ? -1 : 2) << c.line;
        EXPECT_EQ(game.starberry.orderStage, shiftReset ? 0 : 3) << c.line;
        EXPECT_EQ(game.starberry.glazed, !shiftReset) << c.line;
        EXPECT_FLOAT_EQ(game.starberry.payoutFlash, shiftReset ? 0.0f : 2.5f) << c.line;
        EXPECT_TRUE(game.starberry.ridingLift) << c.line; // a goods-lift ride under way still ends at a floor
    }
}

// One reply may carry several results, and both pending marks must go, or the player could not buy
// or vote again. The offer returns to -1, which stands for none.
TEST_F(ReplyLines, PurchaseAndVoteResultsReachTheMarketRules)
{
    game.purchasePending = true;
    game.pendingOffer = 3;
    game.ballot.votePending = true;
    ASSERT_TRUE(apply("OK 1 -1\nR 4 BUY 0\nR 5 VOTE 0"));
    EXPECT_FALSE(game.purchasePending);
    EXPECT_EQ(game.pendingOffer, -1);
    EXPECT_FALSE(game.ballot.votePending);
    EXPECT_EQ(sounds.count(Sound::Tap), 1); // the vote's refusal; a purchase outside the market has none
}

// Three replies in a row on the same state: success completes the treatment, refusal returns to
// the offer, and a result that arrives in another stage changes no stage.
TEST_F(ReplyLines, CareResultFinishesOrReturnsTheTreatment)
{
    game.world = World::Bounceback;
    game.care.careStage = CareStage::TreatmentRunning;
    game.carePending = true;
    game.care.rapidCare = true;
    game.care.careClock = 4.0f;
    // Yaw and position are set away from the expected end values, so the checks below prove that
    // finishing the treatment moves and turns the Traveller.
    game.yaw = 1.0f;
    game.position = {3.0f, 0.0f, 3.0f};
    ASSERT_TRUE(apply("OK 1 -1\nR 9 CARE 1"));
    EXPECT_FALSE(game.carePending);
    EXPECT_EQ(game.care.careStage, CareStage::Treated);
    EXPECT_EQ(game.care.treatmentsDone, 1);
    EXPECT_FLOAT_EQ(game.position.z, 31.8f);
    EXPECT_FLOAT_EQ(game.position.x, 0.0f);
    EXPECT_FLOAT_EQ(game.care.careFlash, 1.0f);
    EXPECT_FLOAT_EQ(game.care.careClock, 0.0f);
    EXPECT_FLOAT_EQ(game.yaw, 0.0f);
    EXPECT_EQ(game.particles.size(), 43u);
    EXPECT_EQ(sounds.count(Sound::Deposit), 1);
    EXPECT_EQ(sounds.count(Sound::Chime), 1);

    game.care.careStage = CareStage::TreatmentRunning;
    game.carePending = true;
    ASSERT_TRUE(apply("OK 1 -1\nR 10 CARE 0"));
    EXPECT_EQ(game.care.careStage, CareStage::TreatmentOffered);
    EXPECT_FALSE(game.care.rapidCare);
    EXPECT_FLOAT_EQ(game.denyFlash, 0.48f);
    // Still one from the first reply: a refusal must not count as a treatment.
    EXPECT_EQ(game.care.treatmentsDone, 1);

    // In another stage only the pending mark goes.
    game.care.careStage = CareStage::Examination;
    game.carePending = true;
    // The refusal above left the flash at 0.48, so it is zeroed to show that this late result does
    // not raise it again.
    game.denyFlash = 0.0f;
    ASSERT_TRUE(apply("OK 1 -1\nR 11 CARE 0"));
    EXPECT_FALSE(game.carePending);
    EXPECT_EQ(game.care.careStage, CareStage::Examination);
    EXPECT_FLOAT_EQ(game.denyFlash, 0.0f);
}

// A matching gate line makes the D lines the complete list for this World. Drops are matched by
// server id, so a known one keeps its local coins and cooldown while its amount is updated.
// Without a matching gate the list is left as it is.
TEST_F(ReplyLines, DropsFollowTheGateAndKeepKnownCoins)
{
    Drop known;
    known.serverId = 7;
    known.coins.resize(3);
    known.claimCooldown = 1.5f;
    game.wallet.drops.push_back(known);
    // No gate line: the drops stay.
    ASSERT_TRUE(apply("OK 1 -1"));
    ASSERT_EQ(game.wallet.drops.size(), 1u);
    // The current World's gate and a known drop, a new one nearby and one far away.
    ASSERT_TRUE(apply("OK 1 -1\nZ 0\nD 7 1 0 1 -1 5 0\nD 8 3 0 3 16 2 1\nD 9 40 0 0 -1 1 0"));
    ASSERT_EQ(game.wallet.drops.size(), 3u);
    // The three coins stay although the amount is now 5, which shows the coin pile was carried
    // over and not built anew.
    EXPECT_EQ(game.wallet.drops[0].coins.size(), 3u);
    EXPECT_FLOAT_EQ(game.wallet.drops[0].claimCooldown, 1.5f);
    EXPECT_EQ(game.wallet.drops[0].amount, 5);
    EXPECT_EQ(game.wallet.drops[1].kind, 16);
    EXPECT_TRUE(game.wallet.drops[1].locked);
    EXPECT_FALSE(game.wallet.drops[1].coins.empty());
    EXPECT_EQ(game.wallet.drops[1].constructId, 0u);
    // One clink for three drops: id 7 was already known, id 8 is new and close, and id 9 is new
    // but at x = 40, too far to be heard.
    EXPECT_EQ(sounds.count(Sound::Clink), 1);
    // Another World's gate leaves them; the current gate with no drop line clears them.
    ASSERT_TRUE(apply("OK 1 -1\nZ 4\nD 10 1 0 1 -1 5 0"));
    EXPECT_EQ(game.wallet.drops.size(), 3u);
    ASSERT_TRUE(apply("OK 1 -1\nZ 0"));
    EXPECT_TRUE(game.wallet.drops.empty());
}

// Too many drops do not refuse the reply; the surplus is left out. Ids 1 to 300 arrive in order
// and the last one kept is 256, so the earliest lines win.
TEST_F(ReplyLines, DropListStopsAtTheWalletLimit)
{
    std::string reply = "OK 1 -1\nZ 0";
    for (int i = 1; i <= 300; ++i)
        reply += "\nD " + std::to_string(i) + " 1 0 1 -1 1 0";
    ASSERT_TRUE(apply(reply));
    EXPECT_EQ(game.wallet.drops.size(), maxDrops);
    EXPECT_EQ(game.wallet.drops.back().serverId, 256u);
}

TEST_F(ReplyLines, LeaderboardRows)
{
    // The negative value and the 19-character name are skipped without using up a row. That leaves
    // ten valid rows for eight places: the name with spaces, then Row0 to Row6, while Row7 and
    // Row8 are dropped.
    std::string reply = "OK 1 -1\nK 5 Name with spaces\nK -1 Negative\nK 3 1234567890123456789";
    for (int i = 0; i < 9; ++i)
        reply += "\nK " + std::to_string(i) + " Row" + std::to_string(i);
    ASSERT_TRUE(apply(reply));
    ASSERT_EQ(game.ballot.leaderboard.size(), maxLeaderboardRows);
    EXPECT_EQ(game.ballot.leaderboard[0].name, "Name with spaces");
    EXPECT_EQ(game.ballot.leaderboard[0].value, 5);
    EXPECT_EQ(game.ballot.leaderboard[7].name, "Row6");
    // The J line empties the board first, so the single row after it is the whole board. Its name
    // has exactly 18 characters, the longest that is accepted.
    ASSERT_TRUE(apply("OK 1 -1\nJ\nK 4 123456789012345678"));
    ASSERT_EQ(game.ballot.leaderboard.size(), 1u);
    EXPECT_EQ(game.ballot.leaderboard[0].name.size(), 18u);
}

TEST_F(ReplyLines, BallotLineReplacesTheBallotWhenItsWorldsAreInRange)
{
    game.ballot.leaderboard.push_back({"Kept", 1});
    game.ballot.votePending = true;
    // Fields in order: ballot id, closing time, own vote (-1 for none), featured World, three
    // board Worlds, three second Worlds and three board numbers.
    ASSERT_TRUE(apply("OK 1 -1\nC 1797206400 1797811200 -1 3 4 5 2 2 3 6 7 12 4"));
    EXPECT_EQ(game.ballot.ballotId, 1797206400);
    EXPECT_EQ(game.ballot.text, "21 Dec  00:00 UTC");
    EXPECT_EQ(game.ballot.featuredWorld, 3);
    EXPECT_EQ(game.ballot.boardWorlds, (std::array<std::int32_t, 3>{4, 5, 2}));
    EXPECT_EQ(game.ballot.secondWorlds, (std::array<std::int32_t, 3>{2, 3, 6}));
    EXPECT_EQ(game.ballot.boardNumbers, (std::array<std::int32_t, 3>{7, 12, 4}));
    // A vote still waiting belonged to the old ballot, so its mark goes when the id changes. With
    // the same id, as in the next reply, the answer may still come and the mark stays.
    EXPECT_FALSE(game.ballot.votePending); // another ballot
    EXPECT_EQ(game.ballot.leaderboard.size(), 1u);

    game.ballot.votePending = true;
    ASSERT_TRUE(apply("OK 1 -1\nC 1797206400 0 1 3 4 5 2 2 3 6 7 12 4"));
    EXPECT_TRUE(game.ballot.votePending); // the same ballot
    // A closing time of 0 gives an empty text instead of the start of 1970.
    EXPECT_EQ(game.ballot.text, "");
    EXPECT_EQ(game.ballot.ownVote, 1);

    // Featured World 7, a second World of 7, or a short line: ignored, not refused.
    for (const char* line : {"C 5 1797811200 -1 7 4 5 2 2 3 6 7 12 4", "C 5 1797811200 -1 3 4 5 2 2 3 7 7 12 4",
                             "C 5 1797811200 -1 3 4 5 2 2 3 6 7 12"}) {
        ASSERT_TRUE(apply(std::string("OK 1 -1\n") + line)) << line;
        EXPECT_EQ(game.ballot.ballotId, 1797206400) << line;
    }
}

TEST_F(ReplyLines, FoundrySwitchesShotsAndBots)
{
    enterFoundry();
    game.foundry.shots.push_back(FoundryShot{});
    // The switches value 5 is binary 101: the lowest bit turns the coolant on and the remaining
    // bits, 5 / 2 = 2, are the relays. The pulse line gives x and z but no height, so y is filled
    // in as 56. The one shot line replaces the shot added above, and its last two numbers are the
    // velocity along x and z.
    ASSERT_TRUE(apply("OK 1 -1\nZ 1008\nF 5 12.5 3 -4\nQ 1 2 3 4 5"));
    EXPECT_TRUE(game.foundry.coolantOn);
    EXPECT_EQ(game.foundry.relays, 2u);
    EXPECT_FLOAT_EQ(game.foundry.pulseRadius, 12.5f);
    EXPECT_FLOAT_EQ(game.foundry.pulseCentre.y, 56.0f);
    EXPECT_FLOAT_EQ(game.foundry.pulseCentre.z, -4.0f);
    ASSERT_EQ(game.foundry.shots.size(), 1u);
    EXPECT_FLOAT_EQ(game.foundry.shots[0].velocity.z, 5.0f);
    EXPECT_FLOAT_EQ(game.foundry.shots[0].velocity.y, 0.0f);
    EXPECT_FLOAT_EQ(game.foundry.shots[0].range, 18.0f);
    EXPECT_EQ(game.foundry.shots[0].damage, 8);

    FoundryBot& boss = game.foundry.bots[7];
    boss.health = 600;
    boss.position = {0.0f, 56.0f, 0.0f};
    const struct {
        int health;
        int phase;
    } phases[] = {{401, 1}, {400, 2}, {201, 2}, {200, 3}, {0, 3}};
    // The Warden's phase follows from health in thirds of 600: above 400 is phase 1, above 200 is
    // phase 2, and the rest is phase 3, including zero, which also marks it defeated.
    for (const auto& p : phases) {
        // Cleared for each step, so the single Shatter counted after the loop comes from the last
        // line, the one with health 0.
        sounds.sounds.clear();
        ASSERT_TRUE(apply("OK 1 -1\nZ 1008\nB 7 " + std::to_string(p.health) + " 1 3 4 0 1 2 0.5 0.25 1 1 0"));
        EXPECT_EQ(boss.phase, p.phase) << p.health;
        EXPECT_EQ(boss.health, p.health);
        EXPECT_EQ(game.foundry.wardenDefeated, p.health == 0);
    }
    // The bot line carries x and z only, so the height set before the loop must remain.
    EXPECT_FLOAT_EQ(boss.position.y, 56.0f);
    EXPECT_FLOAT_EQ(boss.position.x, 3.0f);
    // From (0, 0) to (3, 4) is 5 m, and the walk phase advances by 2 per metre. The later lines
    // repeat the same place and add nothing.
    EXPECT_FLOAT_EQ(boss.walkPhase, 10.0f); // moved 5 m once
    EXPECT_FLOAT_EQ(boss.attackDir.z, 1.0f);
    EXPECT_EQ(boss.attack, 2);
    EXPECT_TRUE(boss.active);
    EXPECT_TRUE(boss.lunging);
    EXPECT_FLOAT_EQ(boss.deathTimer, 2.42f);
    // Bit 7 stands for bot slot 7.
    EXPECT_NE(game.foundry.rewardMask & 0x80u, 0u);
    EXPECT_EQ(sounds.count(Sound::Shatter), 1);

    FoundryBot& scout = game.foundry.bots[2];
    scout.health = 100;
    sounds.sounds.clear();
    ASSERT_TRUE(apply("OK 1 -1\nZ 1008\nB 2 60 1 0 0 0 1 0 0 0 0 0 0"));
    // Falling from 100 to 60 leaves the bot alive, so it gets the hit effects: one flash on the
    // bot, one on the game state and a single sound.
    EXPECT_FLOAT_EQ(scout.hitFlash, 0.15f);
    EXPECT_FLOAT_EQ(game.hitFlash, 0.12f);
    EXPECT_EQ(sounds.count(Sound::Hit), 1);
}

TEST_F(ReplyLines, TimberfallNodes)
{
    enterTimberfall(3, 2);
    game.treeNodes[1].hits = 2;
    game.oreNodes[1].regrowTimer = 5.0f;
    // The T line resets all nodes and works without a gate line, while N lines need the Z line of
    // this World.
    ASSERT_TRUE(apply("OK 1 -1\nT"));
    EXPECT_EQ(game.treeNodes[1].hits, 0);
    EXPECT_FLOAT_EQ(game.oreNodes[1].regrowTimer, 0.0f);
    ASSERT_TRUE(apply("OK 1 -1\nZ 5\nN 4 2 14.1\nN 0 1 0"));
    // Index 4 minus the three trees gives ore 1, and index 0 is the first tree.
    EXPECT_EQ(game.oreNodes[1].hits, 2);
    EXPECT_FLOAT_EQ(game.oreNodes[1].regrowTimer, 14.1f);
    EXPECT_EQ(game.treeNodes[0].hits, 1);
}

// The second number of the OK line is the own ride role. In role 1 the ride clock follows the
// other Traveller's when both sit in the same car; in role 0 the own clock is kept.
TEST_F(ReplyLines, OrbitPierRideRoleAndCarProgress)
{
    game.world = World::OrbitPier;
    game.rides.ride = 1;
    game.rides.rideClock = 3.0f;
    // The other Traveller on car 2: that car follows it.
    ASSERT_TRUE(apply("OK 1 1\nV 9 1 0 2 0 0 -1 0 2 7.5 -1 0 5868 0 0 0"));
    EXPECT_EQ(game.rides.rideSeat, 1);
    EXPECT_FLOAT_EQ(game.rides.idleRideClocks[2], 7.5f);
    // On the own car with role 1 the own progress jumps only beyond 0.24.
    ASSERT_TRUE(apply("OK 1 1\nV 9 1 0 2 0 0 -1 0 1 3.2 -1 0 5868 0 0 0"));
    // The gap of 0.2 is within the tolerance of 0.24, so small differences do not make the ride
    // jerk. The next reply is 0.5 away and is taken over.
    EXPECT_FLOAT_EQ(game.rides.rideClock, 3.0f);
    ASSERT_TRUE(apply("OK 1 1\nV 9 1 0 2 0 0 -1 0 1 3.5 -1 0 5868 0 0 0"));
    EXPECT_FLOAT_EQ(game.rides.rideClock, 3.5f);
    ASSERT_TRUE(apply("OK 1 0\nV 9 1 0 2 0 0 -1 0 1 6 -1 0 5868 0 0 0"));
    // Role 0 keeps its clock at 3.5 although the other Traveller reports 6.
    EXPECT_FLOAT_EQ(game.rides.rideClock, 3.5f);
    EXPECT_EQ(game.rides.rideSeat, 0);
}

TEST(BallotText, ClosingTimeInUtcWithFixedMonthNames)
{
    EXPECT_EQ(ballotCloseText(1797811200), "21 Dec  00:00 UTC");
    // One day, 13 hours and 7 minutes after the start of 1970, which also shows that a
    // single-digit day gets a leading zero.
    EXPECT_EQ(ballotCloseText(86400 + 3600 * 13 + 60 * 7), "02 Jan  13:07 UTC");
    EXPECT_EQ(ballotCloseText(0), "");
}

} // namespace
} // namespace talq
