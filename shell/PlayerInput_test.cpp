/*
 * Sends Win32 key, mouse and focus messages straight into Player::handleMessage and checks the UI
 * mode, game state and key table they leave behind. The fixture gives each test its own Player,
 * and tests that loop over a case table share it between cases, so they set the fields a case
 * depends on before it runs. Time passes only where a test calls player.update, which lets taps,
 * holds and timers be checked against exact durations.
 */
#include "shell/Player.h"

#include "constructs/Tables.h"
#include "gameplay/Bounceback.h"

#include <gtest/gtest.h>

#include <string>

using namespace talq;

namespace {

struct PlayerInput : ::testing::Test {
    Player player;
    void SetUp() override
    {
        player.create(true);
        player.active = 1;
    }
    void key(std::uint32_t vk, bool down, bool repeat = false)
    {
        player.handleMessage(down ? WM_KEYDOWN : WM_KEYUP, vk, repeat ? keyRepeatFlag : 0);
    }
    void rawMotion(int dx, int dy, std::uint32_t size = 48)
    {
        RawMousePacket packet{RIM_TYPEMOUSE, size, dx, dy};
        // The packet lives on this stack frame and its address travels as the lParam, so the
        // handler has to finish with it before returning.
        player.handleMessage(WM_INPUT, 0, reinterpret_cast<LPARAM>(&packet));
    }
};

} // namespace

TEST_F(PlayerInput, RepeatedKeyDownReachesOnKeyDownOnce)
{
    key(VK_SPACE, true);
    EXPECT_EQ(player.jump, 1);
    // Cleared by hand, so that a second jump from the repeated key down would show.
    player.jump = 0;
    key(VK_SPACE, true, true);
    EXPECT_EQ(player.jump, 0);
    EXPECT_EQ(player.keyDown[VK_SPACE], 1);
    key(VK_SPACE, false);
    EXPECT_EQ(player.keyDown[VK_SPACE], 0);
}

TEST_F(PlayerInput, TabTapOpensDestinationsAndHoldOpensPalm)
{
    key(VK_TAB, true);
    // 0.2 s still counts as a tap, while the 0.4 s further down counts as a hold, so the threshold
    // lies between them.
    player.update(0.2f);
    key(VK_TAB, false);
    EXPECT_EQ(player.overlay.uiMode, UiMode::Destinations);
    EXPECT_EQ(player.gameState.openPanel, OpenPanel::Destinations);
    key(VK_TAB, true);
    key(VK_TAB, false);
    EXPECT_EQ(player.overlay.uiMode, UiMode::Play);

    key(VK_TAB, true);
    for (int i = 0; i < 4; ++i)
        player.update(0.1f);
    EXPECT_EQ(player.overlay.uiMode, UiMode::Palm);
    EXPECT_EQ(player.gameState.openPanel, OpenPanel::Palm);
    // The hold has already opened Palm during update, so this release must not be taken for a tap
    // that closes it or opens Destinations.
    key(VK_TAB, false);
    EXPECT_EQ(player.overlay.uiMode, UiMode::Palm);
    key(VK_ESCAPE, true);
    EXPECT_EQ(player.overlay.uiMode, UiMode::Play);
}

TEST_F(PlayerInput, RightButtonTapTogglesHandsPanel)
{
    player.handleMessage(WM_RBUTTONDOWN, MK_RBUTTON, makeLParam(10, 10));
    player.handleMessage(WM_RBUTTONUP, 0, makeLParam(10, 10));
    EXPECT_EQ(player.overlay.uiMode, UiMode::Hands);
    EXPECT_TRUE(player.gameState.handsPanel);
    player.handleMessage(WM_RBUTTONDOWN, MK_RBUTTON, makeLParam(10, 10));
    player.handleMessage(WM_RBUTTONUP, 0, makeLParam(10, 10));
    EXPECT_EQ(player.overlay.uiMode, UiMode::Play);
}

TEST_F(PlayerInput, EnterEscapeAndSpaceDismissTheTitleCard)
{
    struct Case {
        std::uint32_t key;
        bool dismisses;
    };
    const Case cases[] = {{VK_RETURN, true}, {VK_ESCAPE, true}, {VK_SPACE, true}, {VK_TAB, false}, {'W', false}};
    for (const Case& c : cases) {
        // An earlier case may have dismissed the card, so all three fields are set again. The
        // non-zero timer makes the reset to 0 visible, and an ignored key must leave it unchanged.
        player.loading = true;
        player.titleCard = true;
        player.dissolveTimer = 1.56f;
        key(c.key, true);
        key(c.key, false);
        EXPECT_EQ(player.titleCard, !c.dismisses) << c.key;
        EXPECT_EQ(player.loading, !c.dismisses) << c.key;
        EXPECT_EQ(player.dissolveTimer, c.dismisses ? 0.0f : 1.56f) << c.key; // the dissolve starts
        EXPECT_EQ(player.keyDown[c.key], 0) << c.key;
        // Escape and Tab also act on panels during play, so this shows that the press does not
        // reach them through the card.
        EXPECT_EQ(player.overlay.uiMode, UiMode::Play) << c.key;
    }
}

TEST_F(PlayerInput, KeysWithoutMeaningMoveAndOpenNothing)
{
    const Vec3 start = player.gameState.position;
    for (char c : std::string("12QEBGM")) {
        key(static_cast<std::uint32_t>(c), true);
        player.update(0.05f);
        key(static_cast<std::uint32_t>(c), false);
    }
    EXPECT_EQ(player.overlay.uiMode, UiMode::Play);
    EXPECT_FLOAT_EQ(player.gameState.position.x, start.x);
    EXPECT_FLOAT_EQ(player.gameState.position.z, start.z);
}

TEST_F(PlayerInput, LosingFocusClosesPanelAndReleasesKeys)
{
    key(VK_TAB, true);
    key(VK_TAB, false);
    // Without an open panel, the later check for Play would pass without proving anything.
    ASSERT_EQ(player.overlay.uiMode, UiMode::Destinations);
    key('W', true);
    // A zero wParam means the application is being deactivated. The release of W would then go to
    // another window, so the key table has to be cleared here or W would stay down.
    player.handleMessage(WM_ACTIVATEAPP, 0, 0);
    EXPECT_EQ(player.overlay.uiMode, UiMode::Play);
    EXPECT_EQ(player.keyDown['W'], 0);
    EXPECT_EQ(player.active, 0);
}

TEST_F(PlayerInput, OnlyWellFormedRawMotionTurnsTheView)
{
    const float yaw = player.gameState.yaw;
    rawMotion(100, 0, 40);
    EXPECT_FLOAT_EQ(player.gameState.yaw, yaw);
    player.handleMessage(WM_MOUSEMOVE, 0, makeLParam(600, 300));
    EXPECT_FLOAT_EQ(player.gameState.yaw, yaw);
    rawMotion(100, 0);
    // 100 counts at 0.0021 rad each give 0.21 rad.
    EXPECT_NEAR(player.gameState.yaw, yaw + 0.21f, 1e-5f);
    // Negative dy is upward and raises the pitch. The huge movement runs far past the limit, so
    // the pitch stops at 1.48, and the opposite one takes it to -1.48.
    rawMotion(0, -100000);
    EXPECT_FLOAT_EQ(player.gameState.pitch, 1.48f);
    rawMotion(0, 100000);
    EXPECT_FLOAT_EQ(player.gameState.pitch, -1.48f);
}

TEST_F(PlayerInput, WheelAndMiddleButtonDoNothing)
{
    const GameState before = player.gameState;
    player.handleMessage(WM_MOUSEWHEEL, 120u << 16, makeLParam(640, 360));
    player.handleMessage(WM_MBUTTONDOWN, MK_MBUTTON, makeLParam(640, 360));
    EXPECT_EQ(player.overlay.uiMode, UiMode::Play);
    EXPECT_FLOAT_EQ(player.gameState.yaw, before.yaw);
    EXPECT_EQ(player.click, 0);
}

TEST_F(PlayerInput, EmblemClickStartsItsReaction)
{
    // (UI width / 2 + 40, 70) in overlay units; 1280 pixels show 1440 units.
    const float toPixels = 1280.0f / 1440.0f;
    // The cast drops the fraction: 760 becomes pixel 675 and 70 becomes 62, which map back to
    // about 759.4 and 69.75 units, so the click still lands within one unit of the point.
    player.handleMessage(WM_LBUTTONDOWN, MK_LBUTTON,
                         makeLParam(static_cast<int>(760 * toPixels), static_cast<int>(70 * toPixels)));
    EXPECT_FLOAT_EQ(player.overlay.emblemTimer, 0.76f);
    player.update(0.26f);
    EXPECT_NEAR(player.overlay.emblemTimer, 0.5f, 1e-6f);
}

TEST_F(PlayerInput, EscapeCancelsAHoldOrLeverPullBeforeThePortal)
{
    // One press of Escape undoes one thing. A hold or a shown lever goes first and leaves the
    // summoning or portal as it was; only with neither does the same key end the summoning or
    // close the portal.
    struct Case {
        const char* what;
        bool holding;
        std::int32_t lever;
        bool summoning, portalOpen;
        // after Escape
        bool stillSummoning, stillOpen;
    } cases[] = {
        {"lever pulled, portal open", false, 1, false, true, false, true},
        {"lever pulled, summoning", false, 2, true, false, true, false},
        {"target held, portal open", true, -1, false, true, false, true},
        {"portal open", false, -1, false, true, false, false},
        {"summoning", false, -1, true, false, false, false},
    };
    for (const Case& c : cases) {
        GameState& game = player.gameState;
        game.world = World::CrownFoundry;
        game.holding = c.holding;
        game.foundry.leverShown = c.lever;
        game.foundry.leverShownProgress = c.lever >= 0 ? 0.4f : 0.0f;
        game.summoning = c.summoning;
        game.portal = Portal{};
        game.portal.open = c.portalOpen;
        key(VK_ESCAPE, true);
        key(VK_ESCAPE, false);
        EXPECT_FALSE(game.holding) << c.what;
        EXPECT_EQ(game.foundry.leverShown, -1) << c.what;
        EXPECT_FLOAT_EQ(game.foundry.leverShownProgress, 0.0f) << c.what;
        EXPECT_EQ(game.summoning, c.stillSummoning) << c.what;
        EXPECT_EQ(game.portal.open, c.stillOpen) << c.what;
    }
}

TEST_F(PlayerInput, SeatedOnARideTheLookTurnsWithinTheSeatLimits)
{
    // Each count turns the look by 0.0021 rad: 900 gives 1.89, while 1000 asks for 2.1 and stops
    // at 1.94. The pitch limits differ by direction: -700 asks for 1.47 and stops at 1.26, while
    // 600 asks for -1.26 and stops at -1.09.
    struct Case {
        int dx, dy;
        float yaw, pitch;
    } cases[] = {
        {900, 0, 1.89f, 0.0f},                            // within reach
        {1000, 0, 1.94f, 0.0f},                           // 2.1 rad asked
        {-1000, 0, -1.94f, 0.0f}, {0, -500, 0.0f, 1.05f}, // moving up raises the pitch
        {0, -700, 0.0f, 1.26f},   {0, 500, 0.0f, -1.05f}, {0, 600, 0.0f, -1.09f},
    };
    GameState& game = player.gameState;
    game.world = World::OrbitPier;
    game.rides.ride = 1;
    const float yaw = game.yaw;
    const float pitch = game.pitch;
    for (const Case& c : cases) {
        game.rides.seatLookYaw = 0.0f;
        game.rides.seatLookPitch = 0.0f;
        rawMotion(c.dx, c.dy);
        EXPECT_NEAR(game.rides.seatLookYaw, c.yaw, 1e-5f) << c.dx << " " << c.dy;
        EXPECT_NEAR(game.rides.seatLookPitch, c.pitch, 1e-5f) << c.dx << " " << c.dy;
    }
    EXPECT_EQ(game.yaw, yaw); // the Traveller's own view stays put
    EXPECT_EQ(game.pitch, pitch);
}

// Leaving a care scene steps the visit back one stage; a pod left early is no longer chosen.
TEST_F(PlayerInput, LeavingACareSceneStepsTheVisitBack)
{
    struct Case {
        CareStage stage;
        bool pod;
        std::uint32_t key;
        CareStage after;
    } cases[] = {
        {CareStage::Examination, false, 'S', CareStage::Called},
        {CareStage::TreatmentRunning, false, VK_ESCAPE, CareStage::TreatmentOffered},
        {CareStage::TreatmentRunning, true, VK_ESCAPE, CareStage::TreatmentOffered},
        {CareStage::TreatmentRunning, true, VK_TAB, CareStage::TreatmentOffered},
    };
    for (const Case& c : cases) {
        GameState& game = player.gameState;
        game.world = World::Bounceback;
        game.care.careStage = c.stage;
        game.care.treatment = 1;
        game.care.rapidCare = c.pod;
        // Starts above zero so that the reset on leaving the scene can be seen.
        game.care.careClock = 0.5f;
        key(c.key, true);
        key(c.key, false);
        EXPECT_EQ(game.care.careStage, c.after) << static_cast<int>(c.stage) << " " << c.key;
        EXPECT_FALSE(game.care.rapidCare) << static_cast<int>(c.stage) << " " << c.key;
        EXPECT_EQ(game.care.careClock, 0.0f);
        // Tab would open Destinations in ordinary play; here the press is used up by leaving the
        // scene.
        EXPECT_EQ(game.openPanel, OpenPanel::None);
    }
}

// Keys and holds wait while a vehicle carries the Traveller; a shuttle stop target means the
// shuttle only where The Schematic has its decks.
TEST_F(PlayerInput, AVehicleHoldsTheKeysOnlyWhereItRuns)
{
    // This is a reference into a table shared by the whole process, so a change outlasts the
    // test's own Player. The deck flag is saved here and put back after the loop.
    ConstructDefinition& schematic = definitionTable()[worldIndex(World::Schematic)];
    const bool decks = schematic.deckLayout.present;
    struct Case {
        const char* what;
        World world;
        bool decks;
        void (*set)(GameState&);
        bool held;
    } cases[] = {
        {"shuttle on the decks", World::Schematic, true, [](GameState& g) { g.shuttle.stopTarget = 2; }, true},
        {"stop target without decks", World::Schematic, false, [](GameState& g) { g.shuttle.stopTarget = 2; }, false},
        {"goods lift", World::StarberryWorks, false, [](GameState& g) { g.starberry.ridingLift = true; }, true},
        {"cage", World::CrownFoundry, false, [](GameState& g) { g.foundry.cageTarget = 56; }, true},
        {"market lift", World::BigMarket, false, [](GameState& g) { g.market.liftCar = 1; }, true},
    };
    for (const Case& c : cases) {
        schematic.deckLayout.present = c.decks;
        GameState& game = player.gameState;
        game.world = c.world;
        c.set(game);
        key(VK_TAB, true);
        key(VK_TAB, false);
        // The Tab tap is the probe: Destinations opens when keys get through, and play goes on
        // when a vehicle holds them.
        EXPECT_EQ(player.overlay.uiMode, c.held ? UiMode::Play : UiMode::Destinations) << c.what;
        key(VK_ESCAPE, true);
        key(VK_ESCAPE, false);
        // All four fields are put back, whichever one the case set, so that no later case finds
        // two vehicles at once.
        game.shuttle.stopTarget = -1;
        game.starberry.ridingLift = false;
        game.foundry.cageTarget = -1;
        game.market.liftCar = -1;
    }
    schematic.deckLayout.present = decks;
}

// A click beside a waiting bench in Bounceback sits down on it; the next click stands up.
TEST_F(PlayerInput, AClickSitsOnAWaitingBenchAndTheNextStandsUp)
{
    GameState& game = player.gameState;
    game.world = World::Bounceback;
    game.care.careStage = CareStage::Registered;
    game.grounded = true;
    // One unit from bench 8 along z. No update runs in this test to settle the Traveller on the
    // floor, so grounded is set by hand too.
    game.position = careBenchPosition(8) + Vec3{0.0f, 0.0f, 1.0f};
    const LPARAM middle = makeLParam(640, 360);
    player.handleMessage(WM_LBUTTONDOWN, MK_LBUTTON, middle);
    player.handleMessage(WM_LBUTTONUP, 0, middle);
    EXPECT_EQ(game.care.bench, 8);
    EXPECT_TRUE(careSceneRunning(game));
    // The click is identical to the first, so the different result comes from the state that one
    // left behind: bench 8 is taken, and standing up returns it to -1.
    player.handleMessage(WM_LBUTTONDOWN, MK_LBUTTON, middle);
    player.handleMessage(WM_LBUTTONUP, 0, middle);
    EXPECT_EQ(game.care.bench, -1);
}
