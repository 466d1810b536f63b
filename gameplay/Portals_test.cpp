/*
 * Exercises portals through the public functions and through whole simulation steps, against small
 * test Worlds. Each test puts the GameState into a chosen situation, often by writing a Portal
 * directly to skip the search, then checks state, notices and logged sounds. Timed tests go
 * through run, which steps the Traveller at a fixed rate, so their limits are placed a step or so
 * either side of the expected moment.
 */
#include "gameplay/Portals.h"

#include "gameplay/Items.h"
#include "gameplay/Step.h"
#include "gameplay/TestWorlds.h"

#include <gtest/gtest.h>

#include <cmath>

namespace talq {
namespace {

// The expected times below depend on this step, since a timer can only pass its limit on a
// multiple of 1/120 s.
constexpr float substep = 1.0f / 120.0f;

class PortalTest : public ::testing::Test {
protected:
    // Also called inside tests to start the next case from scratch. It reinstalls the Worlds,
    // which drops changed fares and obstacles, and it attaches the log again because the
    // assignment replaces the whole GameState.
    void SetUp() override
    {
        testing::installPlainWorlds();
        game = GameState{};
        log.sounds.clear();
        log.attach(game);
        game.world = World::Timberfall;
    }
    // Rounds to whole steps, so the simulated time can differ slightly from the request: 0.64 s
    // becomes 77 steps, or 0.6417 s.
    void run(float seconds, StepInput input = {})
    {
        for (int i = 0; i < static_cast<int>(std::lround(seconds / substep)); ++i) {
            stepTraveller(game, substep, input);
        }
    }
    GameState game;
    testing::SoundLog log;
};

TEST_F(PortalTest, RefusalsWithTheirNotices)
{
    struct Case {
        const char* text;
        float seconds;
    };
    EXPECT_FALSE(placePortal(game, World::Timberfall, false));
    EXPECT_EQ(game.notice, "Already here");
    EXPECT_FLOAT_EQ(game.noticeTimer, 1.0f);

    // BigMarket is used because the current World would be refused before the cooldown is looked
    // at.
    game.portalCooldown = 0.5f;
    EXPECT_FALSE(placePortal(game, World::BigMarket, false));
    EXPECT_EQ(game.notice, "Portal recharging");
    EXPECT_FLOAT_EQ(game.noticeTimer, 0.58f);

    SetUp();
    // The fresh wallet can't cover a fare of 5, and this refusal comes before the ones tried
    // above.
    testing::definitionFor(World::BigMarket).fare = 5;
    EXPECT_FALSE(placePortal(game, World::BigMarket, false));
    EXPECT_EQ(game.notice, "Earn VOX in Timberfall");
    EXPECT_FLOAT_EQ(game.noticeTimer, 2.0f);

    SetUp();
    game.position = {49.5f, 0.0f, 49.5f};
    game.yaw = 0.785398f; // facing the corner: nothing fits
    // The Traveller ends up at (44, 44), 2.83 m from the obstacle's centre and so within its size
    // of 3. The first probe of each walk line is the Traveller's own spot, so no heading can
    // succeed.
    obstacleTable()[worldIndex(World::Timberfall)] = {{46.0f, 0.0f, 46.0f, 3.0f}};
    buildObstacleGrid(World::Timberfall);
    game.position = {44.0f, 0.0f, 44.0f};
    EXPECT_FALSE(placePortal(game, World::BigMarket, false));
    EXPECT_EQ(game.notice, "Find clear ground to place a Portal.");

    // These refusals are silent, which the empty notice at the end confirms for the three
    // together.
    SetUp();
    EXPECT_FALSE(placePortal(game, static_cast<World>(7), false));
    EXPECT_FALSE(placePortal(game, World::BigMarket, true)); // home portals lead to The Schematic only
    game.shatterTimer = 1.0f;
    EXPECT_FALSE(placePortal(game, World::Schematic, true));
    EXPECT_TRUE(game.notice.empty());
}

// Covers both ways a choice can close the panel, with and without a summon, and both places a
// refusal can come from. A fare of 5 against balances of 5 and 4 pins the limit: an exact balance
// is enough.
TEST_F(PortalTest, ADestinationChoiceChecksTheFareBeforeThePortal)
{
    struct Case {
        const char* what;
        World destination;
        bool home;
        std::int64_t vox;
        float cooldown;
        bool closes, summons, denied;
    } cases[] = {
        {"the current World only closes", World::Timberfall, false, 0, 0.0f, true, false, false},
        {"affordable", World::BigMarket, false, 5, 0.0f, true, true, false},
        // Refused before placePortal: no "Earn VOX" notice, only the refusal feedback.
        {"below the fare", World::BigMarket, false, 4, 0.0f, false, false, true},
        {"the ID card button", World::Schematic, true, 0, 0.0f, true, true, false},
        {"portal refused", World::BigMarket, false, 5, 0.5f, false, false, true},
    };
    for (const Case& c : cases) {
        SetUp();
        testing::definitionFor(World::BigMarket).fare = 5;
        game.wallet.vox = c.vox;
        game.portalCooldown = c.cooldown;
        EXPECT_EQ(chooseDestination(game, c.destination, c.home), c.closes) << c.what;
        EXPECT_EQ(game.summoning, c.summons) << c.what;
        // deny leaves its mark in denyFlash, so this stands for whether it was called.
        EXPECT_EQ(game.denyFlash > 0.0f, c.denied) << c.what;
        if (c.summons) {
            EXPECT_EQ(game.portal.destination, c.destination) << c.what;
            EXPECT_EQ(game.portal.leadsHome, c.home) << c.what;
        }
        // The cooldown case is left out because it does reach placePortal, which shows its own
        // notice.
        if (c.cooldown == 0.0f) {
            EXPECT_TRUE(game.notice.empty()) << c.what;
        }
    }
}

// On open ground the first heading and the farthest distance fit, so the spot is 5.48 m along the
// view and the yaw stays as it was.
TEST_F(PortalTest, FirstCandidateIsStraightAheadAndTheSummonOpensAfterItsTime)
{
    game.yaw = 0.3f;
    ASSERT_TRUE(placePortal(game, World::BigMarket, false));
    EXPECT_NEAR(game.portal.position.x, 5.48f * std::sin(0.3f), 1e-4f);
    EXPECT_NEAR(game.portal.position.z, 5.48f * std::cos(0.3f), 1e-4f);
    EXPECT_FLOAT_EQ(game.yaw, 0.3f);
    EXPECT_TRUE(game.summoning);
    EXPECT_EQ(log.count(Sound::Prime), 1);
    // 77 steps make 0.6417 s, short of the 0.65 s hold; two more make 0.6583 s and pass it.
    run(0.64f);
    EXPECT_FALSE(game.portal.open);
    run(0.02f);
    EXPECT_TRUE(game.portal.open);
    EXPECT_EQ(log.count(Sound::Open), 1);
    // The cooldown starts at 1 s on opening, and only a step or so may have run since.
    EXPECT_GT(game.portalCooldown, 0.98f);

    SetUp();
    game.wallet.ownedModules = game.wallet.fittedModules = 1u << portalRelay;
    ASSERT_TRUE(placePortal(game, World::BigMarket, false));
    // With the upgrade the hold is 0.455 s. This runs 53 steps, or 0.4417 s, and the next two
    // reach 0.4583 s.
    run(0.445f);
    EXPECT_FALSE(game.portal.open);
    run(0.02f);
    EXPECT_TRUE(game.portal.open);
}

// The lower two decks lie beneath the -20 m mark that means no floor in other Worlds, so this
// guards the separate floor test used for decks.
TEST_F(PortalTest, PortalsStandOnEveryDeckHeight)
{
    for (const float y : {0.0f, -12.0f, -27.0f, -42.0f}) {
        DeckLayout& layout = testing::installSchematicDecks();
        if (y != 0.0f) {
            layout.deckTriangles.clear();
            testing::addDeckSquare(layout, -20.0f, 20.0f, -20.0f, 20.0f, y);
            // The grid is built from the triangles, so it has to be rebuilt after they are
            // replaced.
            buildDeckGrid(layout);
        }
        game = GameState{};
        enterWorld(game, World::Schematic);
        game.position = {0.0f, y, -10.0f};
        game.yaw = 0.0f;
        // One step settles the Traveller on the moved deck; placePortal refuses an airborne one
        // there.
        run(substep);
        ASSERT_TRUE(game.grounded) << y;
        EXPECT_TRUE(placePortal(game, World::Timberfall, false)) << y;
        run(1.6f);
        EXPECT_TRUE(game.portal.open) << y;
        EXPECT_NEAR(game.portal.position.y, y, 0.1f) << y;
    }
}

// The obstacle begins 1 m ahead. Even the nearest candidate, probed to 0.84 m with 0.32 m of
// clearance, reaches 1.16 m, so the search has to turn.
TEST_F(PortalTest, SideHeadingTurnsTheTraveller)
{
    obstacleTable()[worldIndex(World::Timberfall)] = {{0.0f, 0.0f, 3.5f, 2.5f}};
    buildObstacleGrid(World::Timberfall);
    ASSERT_TRUE(placePortal(game, World::BigMarket, false));
    EXPECT_NE(game.yaw, 0.0f);
    // The new yaw must be a whole number of 15 degree steps, whichever side was chosen.
    EXPECT_NEAR(std::fabs(game.yaw), 0.2617994f * std::round(std::fabs(game.yaw) / 0.2617994f), 1e-5f);
}

TEST_F(PortalTest, WorldThatIsNeverReadyCollapses)
{
    // 0 means still loading, which is tolerated until 15 s have passed: the first run stops just
    // before that and the second goes beyond it.
    game.worldReady = [](World) { return 0; };
    ASSERT_TRUE(placePortal(game, World::BigMarket, false));
    run(14.9f);
    EXPECT_TRUE(game.summoning);
    run(0.2f);
    EXPECT_FALSE(game.summoning);
    EXPECT_EQ(game.notice, "Construct unavailable. No VOX spent.");

    SetUp();
    game.worldReady = [](World) { return -1; };
    // Failure is already known on the first tick, inside placePortal, so the call reports success
    // although no summon is left. No step has run, so both timers still hold their starting
    // values.
    EXPECT_TRUE(placePortal(game, World::BigMarket, false));
    EXPECT_FALSE(game.summoning);
    EXPECT_FLOAT_EQ(game.collapseTimer, 0.31f);
    EXPECT_EQ(game.notice, "Construct unavailable. No VOX spent.");
    EXPECT_FLOAT_EQ(game.noticeTimer, 3.0f);
}

// The portal stands 5.48 m ahead of the origin. At z = -3.4 the Traveller is 8.88 m away and the
// summon holds; slightly farther back it is given up.
TEST_F(PortalTest, WalkingAwayCollapsesTheSummon)
{
    ASSERT_TRUE(placePortal(game, World::BigMarket, false));
    game.position = {0.0f, 0.0f, -3.4f};
    run(0.02f);
    EXPECT_TRUE(game.summoning);
    game.position = {0.0f, 0.0f, -3.7f}; // 9.18 m from the spot
    run(substep);
    EXPECT_FALSE(game.summoning);
    EXPECT_EQ(game.notice, "Portal closed.");
    // One step has already been taken off the 2.5 s, because the notice appears and counts down
    // within the same step.
    EXPECT_NEAR(game.noticeTimer, 2.5f - substep, 1e-5f);
}

// The portal is at the origin with yaw 0, so x is across, y is up and z is along. The pairs
// straddle the limits of 1.105 m across and 1.655 m up, and the last case walks through from
// behind.
TEST_F(PortalTest, CrossingNeedsTheFrame)
{
    struct Case {
        Vec3 from, to;
        bool crosses;
    };
    const Case cases[] = {
        {{1.0f, 0.0f, -0.1f}, {1.0f, 0.0f, 0.1f}, true},  {{1.2f, 0.0f, -0.1f}, {1.2f, 0.0f, 0.1f}, false},
        {{0.0f, 1.7f, -0.1f}, {0.0f, 1.7f, 0.1f}, false}, {{0.0f, 1.6f, -0.1f}, {0.0f, 1.6f, 0.1f}, true},
        {{0.0f, 0.0f, 0.1f}, {0.0f, 0.0f, -0.1f}, false},
    };
    for (const Case& c : cases) {
        SetUp();
        game.portal = Portal{World::OrbitPier, {}, 0.0f, 1.0f, true, false, {}};
        game.position = c.to;
        EXPECT_EQ(crossPortal(game, c.from), c.crosses) << c.from.x << " " << c.from.y << " " << c.from.z;
    }
}

TEST_F(PortalTest, CarryKeepsTheOffsetAndTurnsIntoOrbitPier)
{
    testing::definitionFor(World::BigMarket).spawn = {10.0f, 0.0f, 20.0f};
    game.portal = Portal{World::BigMarket, {5.0f, 0.0f, 5.0f}, 1.5707964f, 1.0f, true, false, {}};
    game.position = {5.05f, 0.0f, 5.3f}; // across -0.3, along 0.05
    // Movement along x is straight through a portal turned 90 degrees, so it has to come out as
    // movement along z.
    game.velocity = {2.0f, 0.0f, 0.0f};
    game.yaw = 1.5707964f;
    carryThroughPortal(game);
    EXPECT_EQ(game.world, World::BigMarket);
    EXPECT_NEAR(game.position.x, 10.0f - 0.3f, 1e-5f);
    EXPECT_NEAR(game.position.z, 20.0f + 0.05f, 1e-5f);
    EXPECT_NEAR(game.velocity.z, 2.0f, 1e-5f);
    EXPECT_NEAR(game.yaw, 0.0f, 1e-6f);
    EXPECT_FLOAT_EQ(game.entryTimer, 4.5f);
    EXPECT_FLOAT_EQ(game.transitionFlash, 0.32f);
    EXPECT_EQ(game.crossings, 1);
    EXPECT_EQ(log.count(Sound::Cross), 1);
    EXPECT_FALSE(game.portal.open);
    EXPECT_FLOAT_EQ(game.arrivalFade, 0.92f);

    // The second half checks the extra 45 degree turn with a pure sideways offset, which must
    // split evenly between x and z.
    SetUp();
    game.portal = Portal{World::OrbitPier, {}, 0.0f, 1.0f, true, false, {}};
    game.position = {1.0f, 0.0f, 0.0f}; // across 1, along 0
    carryThroughPortal(game);
    EXPECT_NEAR(game.position.x, 0.70710678f, 1e-5f);
    EXPECT_NEAR(game.position.z, -0.70710678f, 1e-5f);
    EXPECT_NEAR(game.yaw, 0.7853982f, 1e-6f);
}

// Only a Traveller carried into the hospital from the Crown Foundry goes back to the Foundry's
// spawn with its progress kept; any other way in starts the Foundry afresh.
TEST_F(PortalTest, HospitalRemembersAPortalArrivalFromTheFoundry)
{
    const Vec3 foundrySpawn = testing::definitionFor(World::CrownFoundry).spawn;
    const struct {
        const char* name;
        World from;
        bool throughPortal;
        World returnWorld;
        std::uint32_t relaysAfter;
    } cases[] = {
        {"portal from the Foundry", World::CrownFoundry, true, World::CrownFoundry, 3u},
        {"portal from The Schematic", World::Schematic, true, World::Schematic, 0u},
        {"entered directly", World::CrownFoundry, false, World::Schematic, 0u},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        game.world = c.from;
        // The relay count serves as the marker: 3 afterwards means the run was kept, 0 means it
        // was reset.
        game.foundry.relays = 3;
        game.foundry.savedSpot = {3.0f, 0.0f, 3.0f};
        if (c.throughPortal) {
            game.portal = Portal{World::Bounceback, {}, 0.0f, 1.0f, true, false, {}};
            carryThroughPortal(game);
        } else {
            enterWorld(game, World::Bounceback);
        }
        ASSERT_EQ(game.world, World::Bounceback);
        EXPECT_EQ(game.care.arrivedByPortal, c.throughPortal);
        EXPECT_EQ(game.care.careReturnWorld, c.returnWorld);

        // The second leg is the same for each case, so a difference in the outcome can only come
        // from how the hospital was entered.
        game.portal = Portal{World::CrownFoundry, {}, 0.0f, 1.0f, true, false, {}};
        carryThroughPortal(game);
        EXPECT_FALSE(game.care.arrivedByPortal);
        EXPECT_EQ(game.foundry.relays, c.relaysAfter);
        // The saved spot moves to the spawn even when the progress is kept.
        EXPECT_EQ(game.foundry.savedSpot, foundrySpawn);
    }
}

// Crossing a home portal saves once and raises the request but doesn't change the World itself.
TEST_F(PortalTest, HomePortalSavesAndRequestsTheReturn)
{
    game.portal = Portal{World::Schematic, {}, 0.0f, 1.0f, true, true, {}};
    game.position = {0.0f, 0.0f, 0.1f};
    EXPECT_TRUE(crossPortal(game, {0.0f, 0.0f, -0.1f}));
    EXPECT_TRUE(game.goHomeRequested);
    EXPECT_EQ(game.wallet.saveCount, 1);
    EXPECT_FALSE(game.portal.open);
    EXPECT_EQ(game.world, World::Timberfall);
}

TEST_F(PortalTest, OpenPortalClosesAfterThirtySeconds)
{
    // Placed 20 m away so that the idle Traveller doesn't cross it. The runs end at 3599 and 3601
    // steps, 29.992 s and 30.008 s, on either side of the limit.
    game.portal = Portal{World::BigMarket, {0.0f, 0.0f, 20.0f}, 0.0f, 0.0f, true, false, {}};
    run(29.99f);
    EXPECT_TRUE(game.portal.open);
    run(0.02f);
    EXPECT_FALSE(game.portal.open);
}

// The fade eases over 0.82 s. At 0.615 s the fraction is 0.75, and 3 * 0.5625 - 2 * 0.421875 =
// 0.84375. A closed portal gives 0 whatever its time.
TEST_F(PortalTest, OpeningFadeRunsOverItsFirstSeconds)
{
    struct Case {
        bool open;
        float openTime, fade;
    } cases[] = {
        {true, 0.0f, 0.0f},     {true, 0.205f, 0.15625f}, {true, 0.41f, 0.5f}, {true, 0.615f, 0.84375f},
        {true, 0.8f, 0.99824f}, {true, 0.82f, 1.0f},      {true, 3.0f, 1.0f},  {false, 0.41f, 0.0f},
    };
    for (const Case& c : cases) {
        game.portal.open = c.open;
        game.portalOpenTime = c.openTime;
        EXPECT_NEAR(portalOpenFade(game), c.fade, 1e-5f) << c.open << " " << c.openTime;
    }
}

TEST_F(PortalTest, EnterWorldSetsVitalsFromTheModules)
{
    enterWorld(game, World::BigMarket);
    EXPECT_EQ(game.health, 100);
    EXPECT_FLOAT_EQ(game.shield, 100.0f);
    EXPECT_FLOAT_EQ(game.energy, 100.0f);
    EXPECT_FLOAT_EQ(game.entryTimer, 5.0f);
    // The modules are set as owned and fitted together, one bit for each, and take effect at the
    // next entry.
    game.wallet.ownedModules = game.wallet.fittedModules =
        (1u << shellArmour) | (1u << shieldCoil) | (1u << energyPack);
    enterWorld(game, World::Schematic);
    EXPECT_EQ(game.health, 125);
    EXPECT_FLOAT_EQ(game.shield, 125.0f);
    EXPECT_FLOAT_EQ(game.energy, 140.0f);
    EXPECT_FLOAT_EQ(game.entryTimer, 0.0f);
    enterWorld(game, World::OrbitPier);
    EXPECT_FLOAT_EQ(game.yaw, 0.785398f);
    EXPECT_FLOAT_EQ(game.pitch, 0.365f);
}

// The axe comes from resetVitals, which enterWorld calls for this World. shownItem is checked
// without a step in between, since it has to be right at once.
TEST_F(PortalTest, FoundryEntryHandsOutTheTemporaryAxe)
{
    enterWorld(game, World::CrownFoundry);
    EXPECT_TRUE(game.foundry.temporaryAxe);
    EXPECT_EQ(currentItem(game), axeItem);
    EXPECT_EQ(game.shownItem, axeItem);
}

TEST_F(PortalTest, StartWorldArrival)
{
    enterStartWorld(game, {5868, true, World::Timberfall, false});
    EXPECT_EQ(game.world, World::Timberfall);
    EXPECT_EQ(game.wallet.appearanceCode, 5868);
    EXPECT_FLOAT_EQ(game.materialiseTimer, 3.1f);
    EXPECT_EQ(log.count(Sound::Materialise), 1);
    // The same pending World is given again, so only the second client flag can explain the
    // different result.
    enterStartWorld(game, {5868, true, World::Timberfall, true});
    EXPECT_EQ(game.world, World::Schematic);
}

TEST_F(PortalTest, GatePortalOpensInTheLane)
{
    game.world = World::Schematic;
    game.ballot.featuredWorld = 3;
    // 1.65 m before the gate's plane, inside the lane. Featured World 3 is Orbit Pier.
    game.position = {-2.35f, 0.0f, -21.0f};
    openGatePortal(game);
    EXPECT_TRUE(game.portal.open);
    EXPECT_EQ(game.portal.destination, World::OrbitPier);
    SetUp();
    game.world = World::Schematic;
    game.ballot.featuredWorld = 3;
    // Here the position along the lane is -19.3 + 19.35 = 0.05, already behind the plane, so the
    // gate stays shut.
    game.position = {-2.35f, 0.0f, -19.3f}; // past the lane's end
    openGatePortal(game);
    EXPECT_FALSE(game.portal.open);
}

} // namespace
} // namespace talq
