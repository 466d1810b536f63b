/*
 * Tests aiming, holding, purchases, the camera lean and the shuttle. The aim and lean cases call
 * the functions directly on a hand-made plate; the others install World definitions and run
 * stepTraveller in substeps of 1/120 s, so results depend on how many substeps a hold takes. A
 * press is made with beginInteraction, after which the steps alone carry the hold to its end.
 * Definitions must be installed before a game state looks for a target, because the plates are
 * computed from them.
 */
#include "gameplay/Interaction.h"

#include "gameplay/CameraPose.h"
#include "gameplay/Items.h"
#include "gameplay/Step.h"
#include "gameplay/TestWorlds.h"

#include <gtest/gtest.h>

#include <cmath>

namespace talq {
namespace {

constexpr float substep = 1.0f / 120.0f;

// The kind plays no part in aiming or leaning; the index 0 matters, as a negative one would mean
// no target.
InteractionTarget plate(Vec3 position, Vec3 facing, float tilt = 0.0f)
{
    InteractionTarget t;
    t.kind = TargetKind::RideGate;
    t.index = 0;
    t.position = position;
    t.facing = facing;
    t.tilt = tilt;
    return t;
}

TEST(AimTest, Table)
{
    Camera eye; // at the origin looking along +z
    struct Case {
        InteractionTarget target;
        float reach;
        bool hit;
    };
    // Each miss breaks one limit while the plate stays plausible otherwise. The edge-on normal
    // gives about 0.20 against the 0.22 needed; the offsets 0.37 and 0.38 straddle the half width
    // 0.377, and 0.33 and 0.34 the half height 0.334.
    const Case cases[] = {
        {plate({0, 0, 2}, {0, 0, -1}), 3.0f, true},
        {plate({0, 0, 2}, {0, 0, -1}), 1.9f, false},                    // beyond reach
        {plate({0, 0, 2}, {0, 0, 1}), 3.0f, false},                     // from behind
        {plate({0, 0, 2}, normalise({-0.98f, 0, -0.2f})), 3.0f, false}, // edge-on: -f.n below 0.22
        {plate({0.37f, 0, 2}, {0, 0, -1}), 3.0f, true},                 // inside the half width
        {plate({0.38f, 0, 2}, {0, 0, -1}), 3.0f, false},
        {plate({0, 0.33f, 2}, {0, 0, -1}), 3.0f, true}, // inside the half height
        {plate({0, 0.34f, 2}, {0, 0, -1}), 3.0f, false},
        {plate({0, 0, 0.05f}, {0, 0, -1}), 3.0f, false}, // closer than 0.1 along the ray
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(isAimedAt(cases[i].target, eye, cases[i].reach), cases[i].hit) << i;
    }
}

// Sets up a market with two lifts and a single shop that sells offer 29 for 50 VOX. The Traveller
// stands in front of that shelf and already aims at it, so a test can press at once.
class MarketInteraction : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Comes first, as the market definition is then filled in on top of the plain one.
        testing::installPlainWorlds();
        ConstructDefinition& m = testing::definitionFor(World::BigMarket);
        MarketHall& hall = m.hall;
        hall.present = true;
        hall.halfWidth = hall.halfDepth = 40.0f;
        hall.stairs = {30.0f, 2.0f, 1.0f};
        hall.levels[0] = {"B1", "Vehicles", -9.0f, 0, true};
        hall.levels[1] = {"G", "Items", 0.0f, 0, true};
        hall.levels[2] = {"01", "High Market", 7.0f, 0, true};
        hall.levels[3] = {"02", "Under construction", 14.0f, 0, false};
        hall.lifts[0] = {{-20.0f, 0.0f, 0.0f}, 2.45f, 1.56f};
        hall.lifts[1] = {{20.0f, 0.0f, 0.0f}, 2.45f, 1.56f};
        hall.shops[0].level = 1;
        hall.shops[0].offerCount = 1;
        hall.shops[0].position = {0.0f, 0.0f, 10.0f};
        hall.shops[0].offerIds[0] = 29;
        m.offers[29].displayPosition = {0.0f, 1.0f, 10.3f};
        m.offers[29].price = 50;
        m.offers[29].shop = 0;
        game = GameState{};
        game.world = World::BigMarket;
        game.position = {0.0f, 0.0f, 8.2f}; // in front of the shelf, facing +z
        // The plate's centre is 1.37 m ahead at a height of 1.08 m; this pitch lowers the view by
        // about 0.48 m over that distance.
        game.pitch = -0.34f;
        // Attached after the reset above, which replaces whatever was set on the game before.
        log.attach(game);
    }
    // Rounds to whole substeps: 1.20 s is 144 and 0.05 s is 6. The default input has no movement,
    // because movement would drop the hold. It only steps; the press has to come first.
    void hold(float seconds, StepInput input = {0, 0, 0, 0, 1})
    {
        for (int i = 0; i < static_cast<int>(std::lround(seconds / substep)); ++i) {
            stepTraveller(game, substep, input);
        }
    }
    GameState game;
    testing::SoundLog log;
};

TEST_F(MarketInteraction, ShopTargetGeometry)
{
    const InteractionTarget t = shopTarget(29);
    EXPECT_EQ(t.kind, TargetKind::ShopOffer);
    EXPECT_FLOAT_EQ(t.position.x, 0.0f);
    EXPECT_FLOAT_EQ(t.position.y, 1.08f);
    EXPECT_FLOAT_EQ(t.position.z, 10.0f - 0.432f);
    EXPECT_FLOAT_EQ(t.facing.z, -1.0f);
    EXPECT_FLOAT_EQ(t.tilt, 0.85f);
    // Button 2 is one spacing of 0.82 from the middle, toward +z on car 0. Its plate lies at x =
    // -20 - 2.02 = -22.02.
    const InteractionTarget b = liftButtonTarget(TargetKind::LiftButton, 0, 0.0f, 2);
    EXPECT_NEAR(b.position.x, -20.0f - (2.45f - 0.43f), 1e-5f);
    EXPECT_NEAR(b.position.y, 1.17f, 1e-6f);
    EXPECT_NEAR(b.position.z, 0.82f, 1e-6f);
    EXPECT_FLOAT_EQ(b.facing.x, 1.0f);
}

TEST_F(MarketInteraction, OnlinePurchaseHoldTakesReachAndFill)
{
    game.online = true;
    game.wallet.vox = 100;
    ASSERT_EQ(findTarget(game).index, 29);
    ASSERT_TRUE(beginInteraction(game));
    EXPECT_EQ(game.market.selectedOffer, 29);
    EXPECT_EQ(log.count(Sound::Prime), 1);
    // The reach takes 46 of these 144 substeps and the remaining 98 must not finish the fill. The
    // six substeps after that must, so the two calls pin the total between 1.20 and 1.25 s.
    hold(1.20f);
    EXPECT_TRUE(game.outbox.empty());
    EXPECT_EQ(log.count(Sound::Clink), 1);
    hold(0.05f);
    ASSERT_EQ(game.outbox.size(), 1u);
    EXPECT_EQ(game.outbox[0], "BUY 29");
    EXPECT_TRUE(game.purchasePending);
}

TEST_F(MarketInteraction, RefusedOfferIsDeniedAtThePress)
{
    // 10 VOX do not cover the price of 50. The press still returns true, as a refusal consumes it.
    game.wallet.vox = 10;
    EXPECT_TRUE(beginInteraction(game));
    EXPECT_FALSE(game.holding);
    EXPECT_FLOAT_EQ(game.denyFlash, 0.48f);
}

TEST_F(MarketInteraction, MovingDropsTheHoldAtNoCost)
{
    game.online = true;
    game.wallet.vox = 100;
    ASSERT_TRUE(beginInteraction(game));
    // 60 substeps: the reach is complete and the fill has begun, so the drop happens in the middle
    // of a fill.
    hold(0.5f);
    // Exactly one substep with forward pressed is enough to end the hold.
    hold(substep, {1, 0, 0, 0, 1});
    EXPECT_FALSE(game.holding);
    EXPECT_EQ(game.market.selectedOffer, -1);
    // Standing still again must not resume the purchase. Retraction from full reach takes only
    // 0.34 s of this time.
    hold(1.5f);
    EXPECT_TRUE(game.outbox.empty());
    EXPECT_EQ(game.target.index, -1); // retracted
}

TEST_F(MarketInteraction, OfflinePurchaseWithAFailingSaveChangesNothing)
{
    game.wallet.vox = 100;
    // A file cannot be created under /proc, so the save fails. The price and the item must both
    // stay as they were, not just one of them.
    game.wallet.path = "/proc/talq-cannot-write/w.sav";
    ASSERT_TRUE(beginInteraction(game));
    hold(1.3f);
    EXPECT_EQ(game.wallet.vox, 100);
    EXPECT_EQ(game.wallet.weapons, 0u);
    EXPECT_TRUE(game.wallet.saveFailed);
    EXPECT_EQ(game.notice, "Save failed. No VOX spent.");
}

TEST_F(MarketInteraction, OfflinePurchaseAppliesThePriceAndTheItem)
{
    game.wallet.vox = 100;
    // Slightly longer than the 1.25 s within which the online test sees the same hold complete.
    ASSERT_TRUE(beginInteraction(game));
    hold(1.3f);
    EXPECT_EQ(game.wallet.vox, 50);
    EXPECT_TRUE(owns(game.wallet, 29));
    EXPECT_EQ(log.count(Sound::Deposit), 1);
    EXPECT_GT(game.pickUpTimer, 0.0f);
}

TEST_F(MarketInteraction, InsideALiftCarShopsAreNotFound)
{
    game.position = {-20.0f, 0.0f, 0.0f};
    game.yaw = 0.0f;
    game.pitch = 0.0f;
    EXPECT_NE(findTarget(game).kind, TargetKind::ShopOffer);
    // The middle button is 2.02 m away at a height of 1.17 m, and its index 1 matches the level at
    // height 0, where the Traveller stands.
    game.yaw = -1.5707964f; // facing the panel at -x
    game.pitch = -0.2f;
    const InteractionTarget t = findTarget(game);
    ASSERT_EQ(t.kind, TargetKind::LiftButton);
    EXPECT_EQ(t.index, 1);
    EXPECT_FALSE(canUseTarget(game, t)); // the current level
}

TEST(OtherWorlds, TimberfallOffersNoTargetAndStarberryStationsHoldForPointEight)
{
    testing::installPlainWorlds();
    GameState game;
    game.world = World::Timberfall;
    EXPECT_EQ(findTarget(game).index, -1);

    ConstructDefinition& works = testing::definitionFor(World::StarberryWorks);
    // Puts station 0 at z = -20. It faces +x with its plate at x = -20 + 0.774, so the Traveller
    // at x = -17.5 looks toward -x to aim at it.
    for (int i = 0; i < 9; ++i) {
        works.sites.push_back({"site", {-20.0f, 0.0f, static_cast<float>(i) * 5.0f - 20.0f}});
    }
    works.batch.cycles = {3.5f, 2.25f, 1.6f, 3.4f};
    game = GameState{};
    game.world = World::StarberryWorks;
    game.online = true;
    game.position = {-17.5f, 0.0f, -20.0f};
    game.yaw = -1.5707964f;
    game.pitch = -0.3f;
    ASSERT_EQ(findTarget(game).kind, TargetKind::StarberryStation);
    ASSERT_TRUE(beginInteraction(game));
    // The reach of 0.38 s takes 46 substeps and a fill of 0.42 s takes 51, 97 together. After 94
    // nothing may have happened; the four more below pass the end.
    for (int i = 0; i < 94; ++i) {
        stepTraveller(game, substep, {0, 0, 0, 0, 1});
    }
    EXPECT_EQ(game.starberry.ingredient, -1);
    for (int i = 0; i < 4; ++i) {
        stepTraveller(game, substep, {0, 0, 0, 0, 1});
    }
    EXPECT_EQ(game.starberry.ingredient, 0);
    ASSERT_FALSE(game.outbox.empty());
    EXPECT_EQ(game.outbox[0], "WORK 0");
}

TEST(LeanToTarget, BendsTowardTheHeldPlate)
{
    GameState game;
    game.target = plate({0, 1.5f, 1.0f}, {0, 0, -1});
    // Full reach means a full bend, so the eye ends exactly 0.68 m in front of the plate and the
    // view angle at 0.94.
    game.reach = 1.0f;
    Camera c;
    c.eye = {0, 1.57f, 0};
    c.viewAngle = 1.19f;
    const Camera bent = leanToTarget(game, c);
    EXPECT_NEAR(bent.eye.z, 1.0f - 0.68f, 1e-5f);
    EXPECT_NEAR(bent.viewAngle, 0.94f, 1e-5f);
    // The reach is still 1 here, so this shows that an empty target alone leaves the camera
    // unchanged.
    game.target = InteractionTarget{};
    EXPECT_EQ(leanToTarget(game, c).eye, c.eye);
}

TEST(Shuttle, TravelTakesTheThirdShuttleValuePerStop)
{
    testing::InstalledWorld schematic(World::Schematic, definitionOf(World::Schematic));
    DeckLayout& layout = testing::installSchematicDecks();
    // The expected time depends on the stops crossed, not on the metres. From y = 5 no deck is
    // within 0.2 m, so the start counts as stop 0 and stop 1 is one stop away.
    struct Case {
        float fromY;
        std::int32_t stop;
        float seconds;
    } cases[] = {
        {0.0f, 2, 4.1f},                 // one stop up
        {0.0f, 0, 4.1f},                 // one stop down
        {-42.0f, 2, 4.1f * 1.41421356f}, // two stops: sqrt(2) x 4.1
        {5.0f, 1, 4.1f},                 // between stops counts as stop 0
    };
    for (const Case& c : cases) {
        GameState game;
        game.world = World::Schematic;
        game.position = {layout.shuttle.x, c.fromY, layout.shuttle.z};
        // Moving at the start, so that the zero speed checked below shows the halt.
        game.velocity = {1.0f, 0.0f, 2.0f};
        testing::SoundLog log;
        log.attach(game);
        startShuttle(game, c.stop);
        EXPECT_NEAR(game.shuttle.stopDuration, c.seconds, 1e-4f) << c.fromY << " to " << c.stop;
        EXPECT_EQ(game.velocity.x, 0.0f);
        EXPECT_EQ(log.count(Sound::Boost), 1);
        int steps = 0;
        // A negative stop target marks the arrival. The limit of 2000 substeps, 16.7 s, is well
        // past the longest trip of 5.8 s and keeps a shuttle that never arrives from hanging the
        // test.
        while (game.shuttle.stopTarget >= 0 && steps < 2000) {
            stepTraveller(game, substep, StepInput{});
            ++steps;
        }
        // A trip ends on a whole substep, so the measured time may differ slightly from the
        // duration; two substeps are allowed.
        EXPECT_NEAR(static_cast<float>(steps) * substep, c.seconds, 2.0f * substep) << c.fromY << " to " << c.stop;
        EXPECT_FLOAT_EQ(game.position.y, layout.heights[static_cast<std::size_t>(3 * c.stop)]);
        EXPECT_EQ(log.count(Sound::Chime), 1);
    }
}

} // namespace
} // namespace talq
