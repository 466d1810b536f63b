/*
 * Checks what the first-person view leaves behind after a frame: palm points, changed pixels and
 * the overlay's hit regions. The Player tests feed key messages or set game state directly, run
 * update and render, and then read the results, so a frame has to be drawn before palm points or
 * regions are looked at. The last two tests need no Player: they build a GameState by hand and ask
 * firstPersonVisible and addFigures about it.
 */
#include "shell/Player.h"
#include "shell/WorldView.h"

#include "overlay/Controls.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

using namespace talq;

namespace {

struct PlayerFirstPerson : ::testing::Test {
    Player player;
    void SetUp() override
    {
        player.create(true);
        player.active = 1;
        // Ends the arrival at once, because the hands are not drawn while this timer runs.
        player.gameState.materialiseTimer = 0.0f;
    }
    // Each frame advances the game by 50 ms before drawing it, so nine frames are 0.45 s of held
    // input.
    void frames(int n)
    {
        for (int i = 0; i < n; ++i) {
            player.update(0.05f);
            player.render();
        }
    }
    void capture(const std::string& name)
    {
        // Images are written only when the variable names a folder; otherwise the call does
        // nothing and the tests run the same.
        if (const char* dir = std::getenv("TALQ_PANEL_CAPTURES"))
            player.graphics.captureFrame(std::string(dir) + "/player-" + name + ".png");
    }
};

} // namespace

TEST_F(PlayerFirstPerson, ARenderPlacesThePalmPointsOnTheHands)
{
    frames(1);
    capture("first-person");
    // A reference, so it follows later renders. The second half needs the separate copy in kept,
    // since comparing this reference with the live points would always succeed.
    const auto& points = player.overlay.target.palmPoints;
    const float W = player.graphics.uiWidth;
    const float H = player.graphics.uiHeight;
    EXPECT_LT(points[0].x, W / 2); // the left palm
    EXPECT_GT(points[1].x, W / 2); // the right palm
    for (int h = 0; h < 2; ++h) {
        EXPECT_GT(points[h].y, H / 2) << h;
        EXPECT_GT(points[h].x, 0.0f) << h;
    }

    // While the arrival materialise runs the hands are not drawn and the points stay.
    const auto kept = points;
    player.gameState.yaw += 0.4f;
    player.gameState.materialiseTimer = 2.0f;
    player.render();
    EXPECT_EQ(player.overlay.target.palmPoints, kept);
}

TEST_F(PlayerFirstPerson, TheRaisedItemAndTheSummonDrawInFrontOfTheWorld)
{
    GameState& game = player.gameState;
    game.shownItem = -1;
    game.itemRaise = 0.0f;
    player.render();
    // The baseline has no raised item and no summon. Both later frames are compared with this one,
    // not with each other.
    const std::vector<std::uint8_t> empty = player.graphics.readBackBuffer();
    const std::uint32_t w = player.graphics.clientWidth;
    const std::uint32_t h = player.graphics.clientHeight;
    // Pixels that differ in the lower right quarter (the item hand) and the lower left (the palm).
    auto changed = [&](const std::vector<std::uint8_t>& a, bool right) {
        int n = 0;
        for (std::uint32_t y = h / 2; y < h; ++y)
            for (std::uint32_t x = right ? w / 2 : 0; x < (right ? w : w / 2); ++x) {
                // Four bytes per pixel, rows top to bottom. A pixel counts once if any of its
                // first three bytes differs, and the fourth is ignored.
                const std::size_t i = (static_cast<std::size_t>(y) * w + x) * 4;
                n += a[i] != empty[i] || a[i + 1] != empty[i + 1] || a[i + 2] != empty[i + 2] ? 1 : 0;
            }
        return n;
    };

    game.wallet.equipped = game.shownItem = 0; // the axe
    game.itemRaise = 1.0f;
    player.render();
    capture("axe");
    EXPECT_GT(changed(player.graphics.readBackBuffer(), true), 20000);

    // The axe is put away again so that this frame differs from the baseline by the summon and not
    // by the item.
    game.shownItem = -1;
    game.itemRaise = 0.0f;
    // No update runs between these assignments and the render, so the summon is drawn at exactly
    // this moment.
    game.summoning = true;
    game.summonTime = 0.5f;
    game.hands.summonBlend = 1.0f;
    game.portal.destination = World::Timberfall;
    game.portal.position = game.position + Vec3{0.0f, 0.0f, 4.0f};
    player.render();
    capture("summon");
    EXPECT_GT(changed(player.graphics.readBackBuffer(), false), 5000);
}

TEST_F(PlayerFirstPerson, DestinationCardsFlyFromTheLeftPalm)
{
    // Down, one 50 ms update, then up makes a short tap, which opens the destinations; the palm
    // inventory test holds the same key for 0.45 s instead.
    player.handleMessage(WM_KEYDOWN, VK_TAB, 0);
    player.update(0.05f);
    player.handleMessage(WM_KEYUP, VK_TAB, 0);
    ASSERT_EQ(player.overlay.uiMode, UiMode::Destinations);
    frames(2);
    capture("destinations-from-palm");
    const Vec3 palm = player.overlay.target.palmPoints[0];
    EXPECT_GT(palm.x, 40.0f);
    EXPECT_GT(palm.y, player.graphics.uiHeight / 2);
}

TEST_F(PlayerFirstPerson, PalmInventorySpotsSitOnTheStandingFigure)
{
    player.handleMessage(WM_KEYDOWN, VK_TAB, 0);
    frames(9); // a long hold opens the palm inventory
    player.handleMessage(WM_KEYUP, VK_TAB, 0);
    ASSERT_EQ(player.overlay.uiMode, UiMode::Palm);
    frames(1);
    capture("palm-figure");
    const float W = player.graphics.uiWidth;
    const float H = player.graphics.uiHeight;
    // Each module has its slot region, then its spot region on the figure.
    std::array<Vec3, 7> spots{};
    // Counts the regions met so far for each module; the check below requires exactly two.
    std::array<int, 7> seen{};
    for (const HitRegion& r : player.overlay.hitRegions) {
        // The slot test comes first so that moduleOfSlot is only asked about module slots. The
        // count is raised after it is compared, so a module's first region sees 0 and is skipped,
        // while its second sees 1 and is stored as the spot.
        if (!isModuleSlot(r.id) || seen[static_cast<std::size_t>(moduleOfSlot(r.id))]++ == 0)
            continue;
        // Keeps the centre of the region: x 100 with width 20 gives 110.
        spots[static_cast<std::size_t>(moduleOfSlot(r.id))] = {r.x + r.width / 2, r.y + r.height / 2, 0.0f};
    }
    for (int i = 0; i < 7; ++i) {
        ASSERT_EQ(seen[static_cast<std::size_t>(i)], 2) << i;
        const Vec3 c = spots[static_cast<std::size_t>(i)];
        // With a UI width of 1280 the spot must lie less than 192 from the centre at 640.
        EXPECT_LT(std::fabs(c.x - W / 2), 0.15f * W) << i; // on the figure in the middle
        EXPECT_GT(c.y, 0.1f * H) << i;
        EXPECT_LT(c.y, 0.95f * H) << i;
        // Palm points 0 and 1 belong to the hands, so module i uses entry 2 + i and module 6 uses
        // entry 8.
        EXPECT_EQ(player.overlay.target.palmPoints[static_cast<std::size_t>(2 + i)].x, c.x) << i;
        // Comparing only with earlier modules covers each pair once and never measures a spot
        // against itself.
        for (int j = 0; j < i; ++j)
            EXPECT_GT(
                std::hypot(c.x - spots[static_cast<std::size_t>(j)].x, c.y - spots[static_cast<std::size_t>(j)].y),
                4.0f)
                << i << " and " << j;
    }
    EXPECT_LT(spots[0].y, spots[1].y); // head above chest
    EXPECT_LT(spots[1].y, spots[6].y); // chest above belt
    EXPECT_LT(spots[6].y, spots[4].y); // belt above knee
    EXPECT_GT(spots[2].x, spots[3].x); // the +x forearm on the right
}

// Each case starts from a fresh GameState, so nothing set by one row leaks into the next. The rows
// come in contrasting pairs: a ride value hides the hands on Orbit Pier but not in the Foundry,
// and a treatment hides them while it runs but not while it is merely offered.
TEST(FirstPersonVisibility, CareCameraAndRideSeatsHideTheHands)
{
    struct Case {
        const char* what;
        std::function<void(GameState&)> set;
        bool visible;
    };
    const Case cases[] = {
        {"The Schematic", [](GameState&) {}, true},
        {"a Foundry ride value",
         [](GameState& g) {
             g.world = World::CrownFoundry;
             g.rides.ride = 1;
         },
         true},
        {"Orbit Pier on foot", [](GameState& g) { g.world = World::OrbitPier; }, true},
        {"Orbit Pier seated",
         [](GameState& g) {
             g.world = World::OrbitPier;
             // Ride 0 is a real seat, so the hands must already be hidden at zero.
             g.rides.ride = 0;
         },
         false},
        {"Orbit Pier override",
         [](GameState& g) {
             g.world = World::OrbitPier;
             g.cameraOverride = true;
         },
         false},
        {"Bounceback walking", [](GameState& g) { g.world = World::Bounceback; }, true},
        {"Bounceback examination",
         [](GameState& g) {
             g.world = World::Bounceback;
             g.care.careStage = CareStage::Examination;
         },
         false},
        {"Bounceback treatment",
         [](GameState& g) {
             g.world = World::Bounceback;
             g.care.careStage = CareStage::TreatmentRunning;
         },
         false},
        {"Bounceback offered",
         [](GameState& g) {
             g.world = World::Bounceback;
             g.care.careStage = CareStage::TreatmentOffered;
         },
         true},
        {"Bounceback bench",
         [](GameState& g) {
             g.world = World::Bounceback;
             g.care.bench = 3;
         },
         false},
        {"Bounceback override",
         [](GameState& g) {
             g.world = World::Bounceback;
             g.cameraOverride = true;
         },
         false},
    };
    for (const Case& c : cases) {
        GameState game;
        c.set(game);
        EXPECT_EQ(firstPersonVisible(game), c.visible) << c.what;
        // The scene carries its first-person drawing hook in every case, including those where the
        // hands are hidden, so its presence does not tell whether they are visible.
        EXPECT_EQ(static_cast<bool>(sceneFromGame(game).drawFirstPersonView), true) << c.what;
    }
}

// Covers both treatments by counting figure vertices within 1.2 units of where the bed should put
// the body.
TEST(WorldFigures, TheOwnFigureLiesOnItsCareBed)
{
    struct Case {
        const char* what;
        bool rapidCare;
        std::int32_t treatment;
        Vec3 bed; // where the figure is moved to
    };
    const Case cases[] = {
        {"rapid-care pod", true, 1, {0.0f, 0.225f, 5.364f}},
        {"surgery", false, 2, {22.91f, 1.348f, 20.0f}},
    };
    for (const Case& c : cases) {
        Graphics graphics;
        TravellerAvatar avatar;
        avatar.traveller.appearanceCode = 5868;
        graphics.avatar = &avatar;
        GameState game;
        game.world = World::Bounceback;
        game.care.careStage = CareStage::TreatmentRunning;
        game.care.rapidCare = c.rapidCare;
        game.care.treatment = c.treatment;
        // The game position and the eye are more than 40 units from either bed, so vertices
        // counted there can only come from a figure that was moved onto it.
        game.position = {-30.0f, 0.0f, -30.0f};
        ViewCamera view;
        view.eye = {-30.0f, 1.6f, -30.0f};
        VertexList list;
        addFigures(graphics, list, game, static_cast<int>(World::Bounceback), view, false, false);
        int onBed = 0;
        for (const Vertex& v : list)
            onBed += vectorLength(v.position - c.bed) < 1.2f ? 1 : 0;
        EXPECT_GT(onBed, 1000) << c.what;
        // A capture leaves the bed figure out.
        VertexList captured;
        // Uses a new list because the first already holds the bed figure; only the last argument
        // differs between the two calls.
        addFigures(graphics, captured, game, static_cast<int>(World::Bounceback), view, false, true);
        int capturedOnBed = 0;
        for (const Vertex& v : captured)
            capturedOnBed += vectorLength(v.position - c.bed) < 1.2f ? 1 : 0;
        EXPECT_EQ(capturedOnBed, 0) << c.what;
    }
}
