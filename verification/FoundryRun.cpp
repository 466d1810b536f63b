// "--verify-foundry": the whole Crown Foundry played on a disposable profile as a player would
// (the route, all eight bots with the temporary axe, both relays, the cage, the Warden's three
// phases, the gold gate and the saved reward), then checkpoints and other routes in isolated
// scenarios set up by writing the game state.

#include "verification/Verification.h"

#include "constructs/Install.h"
#include "constructs/Tables.h"
#include "gameplay/Damage.h"
#include "gameplay/Foundry.h"
#include "gameplay/Interaction.h"
#include "gameplay/Items.h"
#include "gameplay/Portals.h"
#include "gameplay/Step.h"
#include "gameplay/WalletFile.h"
#include "shell/Player.h"
#include "verification/RunFrame.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdarg>
#include <cstdio>

namespace talq {
namespace {

// Fixed step handed to player.update, so the run doesn't depend on how fast frames are produced;
// 60 updates make one second of play.
constexpr float frameSeconds = 1.0f / 60.0f;
// Indexed like the bots and posts, not grouped by name: fight(4) is R3 and fight(6) is S4.
constexpr std::array<const char*, foundryBotCount> postNames = {"S1", "R1", "S2", "R2", "R3", "S3", "S4", "W1"};

// printf-style text in the 1024-byte buffer of the other run texts.
std::string textf(const char* format, ...)
{
    // vsnprintf stops after 1023 characters and a terminator, so longer text is cut. status()
    // formats its bots one by one, so the limit applies to a single bot and not to the joined
    // list.
    char buffer[1024] = {};
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    return buffer;
}

const FoundryRules& rules() { return definitionOf(World::CrownFoundry).foundry; }

Vec3 siteOf(std::size_t n) { return definitionOf(World::CrownFoundry).sites.at(n).position; }

std::string titleOf(World world) { return definitionOf(world).title; }

// The client point the left button messages of a frame carry.
const LPARAM framePoint = makeLParam(320, 260);

// Drives the client as a player would: input goes in as window messages, player.update runs a
// frame, and results go to the report. game refers to the player's own state, so steps and direct
// writes act on the same data. player has to stay declared before game, which is initialised from
// it.
struct FoundryRun {
    Player& player;
    std::ofstream& report;
    GameState& game = player.gameState;
    // fight latches these during the Warden duel, because an attack lasts only some frames and
    // can't be looked up afterwards. Several also limit a picture to a single capture.
    bool retreated = false;
    bool lanceSeen = false;
    bool pulseCaptured = false;
    bool secondSweepCaptured = false;
    bool coreCheckDone = false;
    bool ringCaptured = false;

    void check(bool result, const std::string& text) { writeFoundryCheck(report, result, text); }

    void fail(const std::string& text)
    {
        tryFailureCapture([&] { captureTo(player, "captures/foundry/Failure.png", Repeat::Expected); });
        check(false, text);
    }

    FoundryBot& bot(std::size_t n) { return game.foundry.bots[n]; }

    std::string status()
    {
        int kills = 0;
        for (const FoundryBot& b : game.foundry.bots)
            kills += b.health <= 0 ? 1 : 0;
        std::string text = textf(" Position (%.2f, %.2f, %.2f) health %d shield %.0f energy %.0f kills %d. ",
                                 static_cast<double>(game.position.x), static_cast<double>(game.position.y),
                                 static_cast<double>(game.position.z), game.health, static_cast<double>(game.shield),
                                 static_cast<double>(game.energy), kills);
        for (std::size_t i = 0; i < foundryBotCount; ++i) {
            const FoundryBot& b = game.foundry.bots[i];
            // The decks visited here lie 12 m or more apart in height, so a limit of 3 m keeps the
            // list to standing bots on the Traveller's own deck.
            if (b.health != 0 && std::fabs(b.position.y - game.position.y) <= 3.0f)
                text += textf("%s %.2f,%.2f HP %d; ", postNames[i], static_cast<double>(b.position.x),
                              static_cast<double>(b.position.z), b.health);
        }
        return text;
    }

    // Called after the updates in step, inputFrame and walkTo, so a defeat isn't reported later as
    // a blocked walk. Scenarios that kill the Traveller on purpose advance with steps(), which
    // skips this test.
    void shatterTest()
    {
        if (game.shatterTimer > 0.0f)
            fail(status() + "Unexpected defeat.");
    }

    bool buttonHeld() const { return player.primaryHeld != 0 || player.mouseCaptured; }

    // A message goes out only when the state changes; otherwise a held key would send a new
    // WM_KEYDOWN in every frame.
    void setKey(std::uint32_t key, bool down)
    {
        if ((player.keyDown[key] != 0) != down)
            sendWindowMessage(player, down ? WM_KEYDOWN : WM_KEYUP, key, 0);
    }

    // Lets time pass with the button either up or held throughout. W, Shift and Space are released
    // but S isn't, so a caller that used S has to release it. The aim is left alone, which lets
    // hold() work on whatever aim() last pointed at.
    void step(float seconds, bool press)
    {
        if (press)
            sendWindowMessage(player, WM_LBUTTONDOWN, MK_LBUTTON, 0);
        // Fractions of a frame are dropped: 0.18 s is 10.8 and runs 10 frames, 0.86 s is 51.6 and
        // runs 51.
        const int frames = static_cast<int>(seconds * 60.0f);
        for (int i = 0; i < frames; ++i) {
            setKey('W', false);
            setKey(VK_SHIFT, false);
            setKey(VK_SPACE, false);
            if (!press && buttonHeld())
                sendWindowMessage(player, WM_LBUTTONUP, 0, framePoint);
            player.jump = 0;
            player.update(frameSeconds);
            shatterTest();
        }
        if (press)
            sendWindowMessage(player, WM_LBUTTONUP, 0, 0);
    }
    void hold(float seconds) { step(seconds, true); }

    // Keys and button are sent before the update so that they count in this frame. leaveMouse
    // keeps the button as it is. S isn't covered; fight sets it separately.
    void inputFrame(bool forward, bool primary, bool leaveMouse, bool shift, bool space)
    {
        setKey('W', forward);
        setKey(VK_SHIFT, shift);
        setKey(VK_SPACE, space);
        if (!leaveMouse && buttonHeld() != primary)
            sendWindowMessage(player, primary ? WM_LBUTTONDOWN : WM_LBUTTONUP, primary ? WPARAM{MK_LBUTTON} : WPARAM{0},
                              framePoint);
        player.jump = space ? 1 : 0;
        player.update(frameSeconds);
        shatterTest();
    }

    // Writes yaw and pitch straight into the game, measured from an eye 1.57 m above the feet. Yaw
    // 0 looks along +z and a positive pitch looks up: a point 3 m ahead and 4 m above the eye is 5
    // m away and gives asin(0.8). The minimum length avoids dividing by zero when the point is the
    // eye itself.
    void aim(Vec3 point)
    {
        const Vec3 d = point - (game.position + Vec3{0.0f, 1.57f, 0.0f});
        const float length = std::max(vectorLength(d), 0.00001f);
        game.yaw = std::atan2(d.x / length, d.z / length);
        game.pitch = std::asin(d.y / length);
    }

    // Turns without touching the pitch, so after aim() the pitch has to be levelled separately.
    void face(float x, float z) { game.yaw = std::atan2(x - game.position.x, z - game.position.z); }

    // Height is ignored, so a waypoint counts as reached from its x and z alone; the routes over
    // stairs check the height afterwards.
    float distanceTo(float x, float z) const { return std::hypot(x - game.position.x, z - game.position.z); }

    // Walks with W held and turns toward the target again in each frame, which corrects a slide or
    // a push. It doesn't look for a way round obstacles, so callers list the corners of a route.
    // The limit of 1600 frames is about 27 s for one leg.
    void walkTo(float x, float z)
    {
        int frames = 0;
        while (distanceTo(x, z) > 0.35f) {
            if (frames >= 1600)
                fail(textf("Blocked trying to reach %.2f,%.2f.", static_cast<double>(x), static_cast<double>(z)) +
                     status());
            face(x, z);
            setKey('W', true);
            setKey(VK_SHIFT, false);
            setKey(VK_SPACE, false);
            if (buttonHeld())
                sendWindowMessage(player, WM_LBUTTONUP, 0, framePoint);
            player.jump = 0;
            player.update(frameSeconds);
            shatterTest();
            ++frames;
            // The gold gate moves the Traveller to The Schematic in mid-walk. The target belongs
            // to the Foundry, so the walk ends at once.
            if (game.world == World::Schematic)
                return;
        }
        step(0.15f, false);
    }

    void openPortal(World w)
    {
        const bool foundry = w == World::CrownFoundry;
        sendWindowMessage(player, WM_KEYDOWN, VK_TAB, 0);
        sendWindowMessage(player, WM_KEYUP, VK_TAB, 0);
        step(0.5f, false);
        captureFoundry(player, foundry ? "00-Portals" : "10-Portals");
        check(player.overlay.uiMode == UiMode::Destinations && listsEveryDestination(player),
              "Standard Tab menu lists every destination plus Log out.");
        const auto& regions = player.overlay.hitRegions;
        const auto region = std::find_if(regions.begin(), regions.end(),
                                         [&](const HitRegion& r) { return r.id == worldCardControl(w); });
        const bool clicked = region != regions.end();
        // A missing card leaves clicked false and fails the check below, without dereferencing
        // end(). regions refers to the live list, so region isn't used again once the click has
        // been sent.
        if (clicked) {
            const LPARAM point = controlPoint(player, *region);
            sendWindowMessage(player, WM_MOUSEMOVE, 0, point);
            sendWindowMessage(player, WM_LBUTTONDOWN, MK_LBUTTON, point);
            sendWindowMessage(player, WM_LBUTTONUP, 0, point);
        }
        check(clicked && player.overlay.uiMode == UiMode::Play && game.summoning && game.portal.destination == w,
              "Selected " + titleOf(w) + " with a mouse click.");
        const int prepared = prepareWorld(player, w);
        step(1.8f, false);
        check(prepared == 1 && portalOpenFade(game) >= 1.0f && game.portal.open && game.portal.destination == w &&
                  player.graphics.batches[worldIndex(w)].count > 0,
              "Live doorway to " + titleOf(w) + " is fully built.");
        captureFoundry(player, foundry ? "00-Portal" : "10-Portal");
    }

    // Calls player.update itself, because step would release W. The walk ends as soon as the world
    // changes, or after 160 frames, about 2.7 s.
    void crossPortal(World w)
    {
        const std::int32_t crossings = game.crossings;
        sendWindowMessage(player, WM_KEYDOWN, 'W', 0);
        for (int i = 0; i < 160 && game.world != w; ++i)
            player.update(frameSeconds);
        sendWindowMessage(player, WM_KEYUP, 'W', 0);
        step(0.3f, false);
        check(game.crossings == crossings + 1 && game.world == w && !game.portal.open,
              "Walked through the portal into " + titleOf(w) + ".");
    }

    // Attack progress of a bot's current attack.
    static float remainingFraction(const FoundryBot& b)
    {
        if (!(b.windupShown > 0.0f))
            return 0.0f;
        // windup falls from windupShown to 0, so the result grows: 0.75 s left of 1 s gives 0.25,
        // the part already over.
        return std::clamp(1.0f - b.windup / b.windupShown, 0.0f, 1.0f);
    }

    // Fights with input alone; the bot's health is only read. A frame faces the bot, chooses
    // swing, step and jump from the distance, applies the Warden's special rules and then runs as
    // one inputFrame. After 3000 frames, or 50 s, a bot still standing is reported as a failure.
    void fight(std::size_t n)
    {
        FoundryBot& b = bot(n);
        const EnemyType& type = rules().types[static_cast<std::size_t>(rules().posts[n].type)];
        // Swings start inside radius + 2.2 m, while the approach goes on to radius + 1.62 m, so
        // the Traveller stops well inside reach.
        const float reach = type.radius + 2.2f;
        bool wardenCaptured = false;
        for (int k = 0; k < 3000 && b.health != 0; ++k) {
            face(b.position.x, b.position.z);
            const float d = distanceTo(b.position.x, b.position.z);
            bool primary = b.active && d < reach && (game.energy > 12.0f || b.health < 13);
            if (n == 4 && k == 14)
                captureFoundry(player, "04-Turbines");
            if (n == 0 && k == 94)
                captureFoundry(player, "01-Sentry");
            bool holdPlace = false;
            bool retreat = false;
            if (n == wardenBot) {
                if (b.attack == attackLance)
                    lanceSeen = true;
                if (b.recovery > 0.75f && b.recovery < 1.33f && !coreCheckDone) {
                    check(d > 2.82f, "Warden lowers its core outside the first-person camera.");
                    captureFoundry(player, "05-Exposed");
                    coreCheckDone = true;
                }
                if (game.foundry.pulseRadius > 2.4f && !ringCaptured) {
                    captureFoundry(player, "06-Ring");
                    ringCaptured = true;
                }
                if (b.phase == 1 && d < 12.0f && !wardenCaptured) {
                    captureFoundry(player, "05-Warden");
                    wardenCaptured = true;
                }
                if (b.phase >= 2 && b.attack == attackPulse && remainingFraction(b) > 0.2f && !pulseCaptured) {
                    // The crown's spinning arcs stand above the Warden: seen from a step back.
                    const Vec3 eye = game.position + Vec3{0.0f, 1.57f, 0.0f};
                    const Vec3 crown = b.position + Vec3{0.0f, 4.2f, 0.0f};
                    const Vec3 away = normalise(Vec3{eye.x - crown.x, 0.0f, eye.z - crown.z});
                    // The eye goes 3.5 m back on the level and 1.2 m up. The view lives until the
                    // end of this block, so it serves this picture alone.
                    const FixedView view(game, eye + away * 3.5f + Vec3{0.0f, 1.2f, 0.0f}, crown, 1.25f);
                    captureFoundry(player, "06-Pulse");
                    pulseCaptured = true;
                }
                // False only in phase 3 outside a sweep, where the general swing rule from above
                // is kept. Otherwise the Warden's own rule below replaces it.
                const bool listGoesOn = b.phase != 3 || b.attack == attackSweep;
                if (b.phase == 3 && b.attack == attackSweep && b.secondStrike && !secondSweepCaptured) {
                    captureFoundry(player, "07-Return");
                    secondSweepCaptured = true;
                }
                if (listGoesOn) {
                    if (b.attack == attackSweep) {
                        // Counts as a retreat only in the last 0.06 s of the warning, when the
                        // blade is about to strike; being far away earlier proves nothing. Backing
                        // off goes on to 6.82 m, which leaves a margin over the 6.25 m tested
                        // here.
                        if (b.windup < 0.06f && d > 6.25f)
                            retreated = true;
                        holdPlace = true;
                        retreat = d < 6.82f;
                    }
                    // Strikes only during the Warden's recovery. At 150 health or less this branch
                    // holds back until the return sweep has been pictured, as the duel could
                    // otherwise end without it.
                    primary = d < reach && b.recovery > 0.2f && game.energy > 12.0f &&
                              (b.health > 150 || secondSweepCaptured);
                }
            }
            setKey('S', retreat);
            const float ring = game.foundry.pulseRadius;
            // Jumps when the ring's edge is less than 1.56 m away and hasn't passed: at 5 m, a
            // ring of 3.6 m leaves 1.4 m and triggers it, while one of 3 m leaves 2 m and doesn't.
            const bool jump = ring > 0.0f && d - ring < 1.56f && d > ring && !game.foundry.pulseHit && game.grounded;
            const bool forward = !holdPlace && d > type.radius + 1.62f;
            inputFrame(forward, primary, false, false, jump);
        }
        // Neither inputFrame nor step releases S, so it would stay down into the next walk.
        setKey('S', false);
        if (b.health != 0)
            fail(std::string("Couldn't reach ") + postNames[n] + status());
        step(0.18f, false);
        check(b.health == 0, textf("Downed %s by axe. Health %d, shield %.0f, wallet %lld.", postNames[n], game.health,
                                   static_cast<double>(game.shield), static_cast<long long>(game.wallet.vox)));
    }

    // Coins from defeated bots may still lie on the floor, and kind -1 marks those drops. Adding
    // them makes the total independent of which coins were picked up.
    std::int64_t voxWithDrops(const Wallet& wallet) const
    {
        std::int64_t total = wallet.vox;
        for (const Drop& drop : wallet.drops)
            if (drop.kind == -1)
                total += drop.amount;
        return total;
    }

    void showEquipped()
    {
        game.shownItem = game.foundry.temporaryAxe ? axeItem : game.wallet.equipped;
        game.itemRaise = 1.0f;
    }

    // Advances the game alone, at 120 steps a second and with no input. 310 steps are about 2.6 s,
    // enough for the shatter timer to run out.
    void steps(int count)
    {
        for (int i = 0; i < count; ++i)
            stepTraveller(game, 1.0f / 120.0f, StepInput{});
    }
};

} // namespace

// The profile folder is set before the start world is entered, so rewards are saved to the
// disposable wallet. The first half advances by player input and aiming, and its checks rely on
// the bots, relays and gates that earlier ones left. The second half enters worlds afresh and
// writes the state a scenario needs.
void verifyFoundry(Player& player)
{
    createFolder("build");
    createFolder("captures/foundry");
    std::ofstream report = openReport("build/Foundry-check.md", "# Crown Foundry test\n\n");
    const std::filesystem::path profile = profileFolder("foundry-test-%lu-%llu", "build");
    player.create(true);
    player.useProfileDirectory(profile);
    player.active = 1;
    player.enterStartWorld(true);
    GameState& game = player.gameState;
    game.materialiseTimer = 0.0f;
    // Taken before the first reward; both reward checks compare against this plus 16.
    const std::int64_t startBalance = game.wallet.vox;
    FoundryRun run{player, report};
    const ConstructDefinition& foundry = definitionOf(World::CrownFoundry);
    const Vec3 lift = rules().sitePositions[3];

    /* The continuous play-through */
    run.check(game.world == World::Schematic && player.graphics.replacedWorld == noReplacedWorld &&
                  game.wallet.equipped == -1,
              "Normal Traveller begins in The Schematic with empty hands.");
    run.check(foundry.danger && foundry.bounds == 100 && foundry.fare == 0,
              "Combat room has its own permanent ID, danger icon, 100 m bounds and zero fare.");
    run.openPortal(World::CrownFoundry);
    run.crossPortal(World::CrownFoundry);
    {
        bool allStanding = true;
        for (const FoundryBot& b : game.foundry.bots)
            allStanding = allStanding && b.health >= 1;
        const Vec3 spawn = foundry.spawn;
        run.check(game.world == World::CrownFoundry && game.foundry.temporaryAxe && game.wallet.equipped == -1 &&
                      allStanding && vectorLength(game.position - spawn) <= 1.0f,
                  "Arrived at the blue gate with a temporary axe and the original loadout intact.");
    }
    run.step(1.0f, false);
    captureFoundry(player, "01-Receiving");
    sendWindowMessage(player, WM_KEYDOWN, VK_ESCAPE, 0);
    sendWindowMessage(player, WM_KEYUP, VK_ESCAPE, 0);
    run.step(0.2f, false);
    run.check(player.overlay.uiMode == UiMode::Play && !player.overlay.hudHidden && game.openPanel == OpenPanel::None,
              "Standard play view and Esc behaviour.");

    run.retreated = run.lanceSeen = run.pulseCaptured = run.secondSweepCaptured = run.coreCheckDone = run.ringCaptured =
        false;
    run.walkTo(0.0f, -22.0f);
    run.check(run.bot(0).active && run.bot(1).active && !run.bot(2).active, "Initial wave contains S1 and R1.");
    // R1 goes first to show that one kill is enough to wake S2 while S1 still stands.
    run.fight(1);
    run.check(run.bot(2).active, "S2 wakes on first kill.");
    run.fight(0);
    run.walkTo(game.position.x, -19.0f);
    run.fight(2);
    // The deck's two side gates, at x -37 and +37 from z -12.4 north, now let the Traveller stand in them.
    run.check(run.bot(0).health == 0 && run.bot(1).health == 0 && run.bot(2).health == 0 &&
                  foundryPlayerSpotValid(game, {-37.0f, 0.0f, -12.0f}) &&
                  foundryPlayerSpotValid(game, {37.0f, 0.0f, -12.0f}),
              "Receiving deck gates released.");

    run.walkTo(game.position.x, -19.0f);
    // Corners of the way down to B1. walkTo goes straight from one to the next, so their order is
    // the route.
    for (const auto& [x, z] : {std::pair{0.0f, -19.0f},
                               {0.0f, -31.0f},
                               {-19.0f, -31.0f},
                               {-19.0f, -38.0f},
                               {11.0f, -38.0f},
                               {13.0f, -40.0f}})
        run.walkTo(x, z);
    run.check(std::fabs(game.position.y + 12.0f) < 0.05f, "Descended S0 to B1.");

    captureFoundry(player, "02-Coolant");
    run.walkTo(27.6f, -40.0f);
    // 0.3 s is 18 frames, too short for the pump, and the step after it gives the lever time to
    // fall back to 0. The second hold, of 1.12 s, then has to do the whole job again.
    run.aim(leverHandlePosition(game, 0));
    run.hold(0.3f);
    run.step(0.2f, false);
    run.check(!game.foundry.coolantOn && game.foundry.leverShownProgress == 0.0f,
              "Early release cancels pump activation.");
    run.aim(leverHandlePosition(game, 0));
    run.hold(1.12f);
    run.check(game.foundry.coolantOn, "Primed P with gravity.");

    // aim() left the view tilted at the lever; this levels it for the picture.
    game.pitch = 0.0f;
    captureFoundry(player, "02-Active");
    for (const auto& [x, z] : {std::pair{11.0f, -40.0f},
                               {10.0f, -38.0f},
                               {-19.0f, -38.0f},
                               {-19.0f, -31.0f},
                               {-37.0f, -31.0f},
                               {-37.0f, 16.0f}})
        run.walkTo(x, z);
    run.check(std::fabs(game.position.y - 12.0f) < 0.05f, "West inner stair reaches M.");

    run.face(37.0f, 16.0f);
    captureFoundry(player, "03-Transfer");
    for (const auto& [x, z] : {std::pair{37.0f, 16.0f}, {43.0f, 16.0f}, {43.0f, -16.0f}})
        run.walkTo(x, z);
    run.check(std::fabs(game.position.y - 24.0f) < 0.05f, "Crossed lower bridge and climbed east return to 01.");

    run.walkTo(33.2f, -16.0f);
    run.walkTo(33.1f, -11.0f);
    run.fight(4);
    run.walkTo(27.0f, 19.4f);
    run.aim(siteOf(3) + Vec3{0.0f, 1.24f, -0.91f});
    captureFoundry(player, "04-Reader");
    run.hold(1.14f);
    game.pitch = 0.0f;
    // relays is a bit mask: B sets 2, and A later adds 1 to make 3.
    run.check(game.foundry.relays == 2, "Powered turbine relay B.");

    run.walkTo(27.0f, 0.0f);
    run.walkTo(-20.5f, 0.0f);
    run.face(siteOf(2).x, siteOf(2).z);
    captureFoundry(player, "04-Furnace");
    run.fight(3);
    run.walkTo(-27.0f, 19.5f);
    run.aim(leverTarget(1).position);
    run.hold(1.13f);
    game.pitch = 0.0f;
    run.check(game.foundry.relays == 3, "Powered furnace relay A.");

    run.walkTo(-27.0f, 0.0f);
    run.walkTo(24.0f, 0.0f);
    run.walkTo(24.0f, -17.0f);
    run.check(inFoundryCage(game), "Crossed upper bridge, reached west cage threshold.");
    sendWindowMessage(player, WM_KEYDOWN, 'E', 0);
    sendWindowMessage(player, WM_KEYUP, 'E', 0);
    // A negative cageTarget means that the cage has no stop to go to.
    run.check(!(game.world == World::CrownFoundry && game.foundry.cageTarget >= 0), "E cannot start a lift.");
    run.aim(liftButtonTarget(TargetKind::CageButton, 0, 24.0f, 2).position);
    run.hold(0.86f);
    // The cage is inspected midway, between 24 m and 56 m, and again 3 s later, when it has to
    // stand at exactly 56.
    run.step(2.13f, false);
    run.check(game.world == World::CrownFoundry && game.foundry.cageTarget >= 0 && game.position.y > 24.0f &&
                  game.position.y < 56.0f,
              "Cage moves with player aboard.");
    run.step(3.0f, false);
    run.check(game.foundry.topReached && game.position.y == 56.0f, "Crown checkpoint at Y +56.");

    run.walkTo(24.0f, -3.0f);
    run.fight(6);
    run.fight(5);
    // The warning started at the second guard's end, 0.17 s of steps ago: about 1.83 s are left.
    const float warning = game.foundry.wardenReleaseTimer;
    run.check(!run.bot(wardenBot).active && warning > 1.6f && warning <= 2.0f, "Two second Warden warning.");
    // Longer than the 1.83 s that are left, so the Warden is awake before the duel starts.
    run.step(2.2f, false);
    run.check(run.bot(wardenBot).active, "Gilt Warden wakes.");
    run.fight(wardenBot);
    run.check(run.retreated, "Retreated outside the blade arc using S.");
    run.check(run.lanceSeen && run.pulseCaptured && run.secondSweepCaptured && run.coreCheckDone,
              "Warden used Split lance, Crown pulse and the second Sun cut in the live duel.");
    {
        bool allDown = true;
        for (const FoundryBot& b : game.foundry.bots)
            allDown = allDown && b.health < 1;
        // 255 has one bit set for each of the eight bots.
        run.check(game.foundry.wardenDefeated && allDown && game.foundry.rewardMask == 255 &&
                      run.bot(wardenBot).phase == 3,
                  "All eight defeated through phase three. Gold gate released.");
    }
    // Some drops have to remain, which shows that rewards are physical coins and weren't simply
    // added to the balance.
    run.check(run.voxWithDrops(game.wallet) == startBalance + 16 && !game.wallet.saveFailed &&
                  !game.wallet.drops.empty(),
              "Exactly 16 VOX across the wallet and uncollected physical rewards.");

    captureFoundry(player, "07-Warden-dissolve");
    run.step(0.75f, false);
    // The gate is seen once the Warden's cloud, which stands between, has dissolved.
    for (int i = 0; i < 12 && run.bot(wardenBot).deathTimer > 0.0f; ++i)
        run.step(0.25f, false);
    run.face(siteOf(5).x, siteOf(5).z);
    captureFoundry(player, "08-Victory");
    run.walkTo(26.0f, 44.0f);
    run.check(game.world == World::Schematic, "Stepped through gold gate into The Schematic.");
    run.step(0.6f, false);
    captureFoundry(player, "09-Return-home");
    run.check(!(game.world == World::CrownFoundry && game.foundry.temporaryAxe) && game.wallet.equipped == -1,
              "Empty hand restored on return to The Schematic.");
    {
        // A fresh Wallet is read from the file, so the check covers what was saved and not what is
        // in memory.
        Wallet saved;
        loadWallet(saved, profile / profileWalletName);
        run.check(run.voxWithDrops(saved) == startBalance + 16, "Reward survives loading the isolated profile.");
    }

    /* Checkpoints and other routes */
    writeReportText(report, "\n## Checkpoints and other routes\n\n");
    run.check(equip(game, pickaxeItem), "Equipped the TALQ pickaxe.");
    arriveInWorld(game, World::CrownFoundry);
    run.check(!game.foundry.temporaryAxe && game.wallet.equipped == pickaxeItem && game.shownItem == pickaxeItem,
              "A carried tool stays equipped.");
    run.walkTo(0.0f, -22.0f);
    {
        FoundryBot& ranger = run.bot(1);
        const std::int32_t before = ranger.health;
        // 450 frames are 7.5 s. The approach ends at 2.6 m and swings start at 3.1 m, so the two
        // overlap.
        for (int i = 0; i < 450 && ranger.health == before; ++i) {
            run.face(ranger.position.x, ranger.position.z);
            const float d = run.distanceTo(ranger.position.x, ranger.position.z);
            run.inputFrame(d > 2.6f, d < 3.1f, false, false, false);
        }
        run.check(ranger.health < before, "The normal pickaxe swing damages Foundry machines.");
    }
    arriveInWorld(game, World::CrownFoundry);
    run.openPortal(World::Schematic);
    run.crossPortal(World::Schematic);
    run.check(game.wallet.equipped == pickaxeItem, "Leaving via the standard portal preserved equipment.");
    run.check(equip(game, emptyHand), "Returned the pickaxe to the palm.");

    arriveInWorld(game, World::CrownFoundry);
    const std::int32_t appearance = player.profile.traveller.appearanceCode;
    applyDamage(game, 500, false);
    // The Traveller shatters but stays the same Traveller on the same profile.
    run.check(game.shatterTimer > 0.0f && game.wallet.path == profile / profileWalletName &&
                  player.profile.traveller.appearanceCode == appearance,
              "Defeat retains character.");
    // steps() and not step(), whose shatter test would report this intended defeat as a failure.
    run.steps(310);
    run.check(!(game.shatterTimer > 0.0f) && game.world == World::Schematic && game.materialiseTimer > 0.0f &&
                  game.wallet.starterTools == 0 && game.wallet.vox == 0 && !game.wallet.drops.empty(),
              "Death empties the palm and starts reconstruction in The Schematic.");

    // The relays are still off after arriving, so the first call has to leave cageTarget negative.
    // Then both relays, the coolant and the lower seven reward bits (127) are written in, and the
    // call is repeated for the ride to the upper deck.
    arriveInWorld(game, World::CrownFoundry);
    game.position = {24.0f, 24.0f, -17.0f};
    callFoundryLift(game, 2);
    run.check(!(game.world == World::CrownFoundry && game.foundry.cageTarget >= 0), "Lift cannot bypass relays.");
    game.foundry.relays = 3;
    game.foundry.coolantOn = true;
    game.foundry.rewardMask = 127;
    callFoundryLift(game, 2);
    run.step(5.2f, false);
    applyDamage(game, 500, false);
    run.steps(310);
    run.check(!(game.shatterTimer > 0.0f) && game.world == World::Schematic && game.materialiseTimer > 0.0f,
              "Death at an upper deck also returns to The Schematic.");

    // The first death emptied the palm; the starter tools are put back for the scenarios that
    // follow.
    game.wallet.starterTools = starterAxeBit | starterPickaxeBit;
    run.check(foundryLineOfSight(rules(), {-5.0f, 1.0f, -19.0f}, {4.0f, 1.0f, -19.0f}) &&
                  !foundryLineOfSight(rules(), {-14.0f, 1.0f, -27.0f}, {0.0f, 1.0f, -27.0f}),
              "Steel cover blocks line of sight.");

    // The position is written after entering, so that entry can't overwrite it.
    const auto enterFoundryAt = [&](Vec3 point) {
        game.goHomeRequested = false;
        enterWorld(game, World::CrownFoundry);
        run.showEquipped();
        game.position = point;
    };
    enterFoundryAt({37.0f, 0.0f, -14.0f});
    game.foundry.savedSpot = game.position;
    run.check(!foundryPlayerSpotValid(game, {37.0f, 0.0f, -12.32f}),
              "Closed gate blocks stairs during receiving fight.");
    // Health is written to 0 in place of a fight; the walk below gets past the gate only if that
    // releases it.
    for (std::size_t n = 0; n < 3; ++n)
        run.bot(n).health = 0;
    run.walkTo(37.0f, 16.0f);
    run.walkTo(-43.0f, 16.0f);
    run.walkTo(-43.0f, -16.0f);
    run.check(std::fabs(game.position.y - 24.0f) < 0.05f,
              "Alternate route via the east inner stair and west outer stair.");

    enterFoundryAt({24.0f, 24.0f, -17.0f});
    game.foundry.relays = 3;
    for (std::size_t n = 0; n < 5; ++n)
        run.bot(n).health = 0;
    // Height is taken from the Traveller, so the same press works at different stops. dz picks the
    // button: 0.82 for G, 0 for 01 and -0.82 for the crown.
    const auto pressCageButton = [&](float dz, float seconds) {
        run.aim({lift.x - 3.41f, game.position.y + 1.17f, lift.z + dz});
        run.hold(0.86f);
        run.step(seconds, false);
    };
    pressCageButton(0.82f, 4.2f);
    run.check(game.position.y == 0.0f && inFoundryCage(game), "Lift descends to G.");
    pressCageButton(0.0f, 4.2f);
    run.check(game.position.y == 24.0f && inFoundryCage(game), "Lift returns to 01.");
    pressCageButton(-0.82f, 5.2f);
    // At the top the button for G is pressed, and nothing may move: the height stays 56 m and no
    // target is set.
    run.aim({lift.x - 3.41f, game.position.y + 1.17f, lift.z + 0.82f});
    run.hold(0.86f);
    run.check(game.position.y == 56.0f && inFoundryCage(game) && game.foundry.cageTarget < 0,
              "Lift is locked at the arena until victory.");

    FoundryBot& warden = run.bot(wardenBot);
    // 2.5 m from the Warden and facing it along +z, so distance or aim isn't what keeps its health
    // at 600.
    game.position = {warden.position.x, warden.position.y, warden.position.z - 2.5f};
    game.yaw = 0.0f;
    foundryAutoTarget(game);
    run.check(!warden.active && warden.health == 600, "Sleeping Warden cannot take damage.");
    // Awake in phase 2, with the pulse ready and no cooldown left, the Warden has to pick the
    // pulse in a single update of 0.01 s.
    warden.active = true;
    warden.phase = 2;
    warden.health = 400;
    warden.pulseReady = true;
    warden.cooldown = 0.0f;
    updateFoundryEnemy(game, wardenBot, 0.01f);
    run.check(warden.attack == attackPulse && std::fabs(warden.windupShown - 1.0f) < 0.001f,
              "Default pulse warning lasts one second.");
    game.foundry.coolantOn = true;
    // The running attack is cleared and the pulse made ready again, so that the update starts a
    // new one, whose warning is now 1.6 s rather than 1 s.
    warden.attack = 0;
    warden.pulseReady = true;
    updateFoundryEnemy(game, wardenBot, 0.01f);
    run.check(warden.attack == attackPulse && std::fabs(warden.windupShown - 1.6f) < 0.001f,
              "Pump extends warning to 1.6 seconds.");

    writeReportText(report,
                    "\nCompleted with a disposable profile. The continuous run ends at the gold gate. "
                    "Additional checks use isolated scenarios.\n");
}

} // namespace talq
