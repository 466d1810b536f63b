// "--verify-starberry": a shift in Starberry Works played through the real client on a
// disposable profile: room categories, a Tab portal there, three orders (the first glazed and
// captured at every stage), saved earnings, the goods lift, the gate home and a clean new shift.

#include "verification/Verification.h"

#include "constructs/Install.h"
#include "constructs/Tables.h"
#include "gameplay/Interaction.h"
#include "gameplay/Portals.h"
#include "gameplay/WalletFile.h"
#include "geometry/Format.h"
#include "shell/Player.h"
#include "verification/RunFrame.h"

#include <array>
#include <cmath>

namespace talq {
namespace {

// Plays a whole shift by sending the window messages a user would cause and stepping the client in
// fixed frames, checking the game state after each step. verifyStarberry sets up the profile and
// scripts the visit; StarberryRun supplies the moves, where order builds on walkTo and pad, and
// those on aim and frames. Everything acts on one Player and its GameState, so each step begins
// wherever the last one left the Traveller. Reordering steps, or shortening a walk that also
// serves as waiting time, changes what later checks see.
constexpr float frameSeconds = 1.0f / 60.0f;

struct StarberryRun {
    Player& player;
    std::ofstream& report;
    // Initialised from player, so player has to stay declared above it; the braces in
    // verifyStarberry supply only the two references.
    GameState& game = player.gameState;

    // Time passes only here and in the shared helpers: 60 frames make one second of play, whatever
    // the real speed of the machine.
    void frames(int count)
    {
        for (int i = 0; i < count; ++i)
            player.update(frameSeconds);
    }

    void check(bool result, const std::string& text) { requireCheck(report, player, result, text); }

    Vec3 site(std::int32_t n) const
    {
        // at() throws for an index outside the site list, and a negative n becomes a huge size_t
        // and throws as well.
        return definitionOf(World::StarberryWorks).sites.at(static_cast<std::size_t>(n)).position;
    }
    std::string siteName(std::int32_t n) const
    {
        return definitionOf(World::StarberryWorks).sites.at(static_cast<std::size_t>(n)).name;
    }

    // Turns the view directly, without mouse messages. Yaw 0 faces +z and grows towards +x. The
    // eye is taken as 1.57 above game.position, so a point 3 ahead and 4.57 above the feet gives
    // atan2(3, 3), a pitch of about 0.785.
    void aim(Vec3 point)
    {
        const Vec3 d = point - game.position;
        game.yaw = std::atan2(d.x, d.z);
        game.pitch = std::atan2(d.y - 1.57f, std::sqrt(d.x * d.x + d.z * d.z));
    }

    // Walks one straight leg with W held, turning towards the goal again before each frame. There
    // is no path finding, so a route must be split into legs that clear walls and stairs. Distance
    // ignores height, which is why order checks position.y separately after a climb.
    void walkTo(float x, float z)
    {
        sendWindowMessage(player, WM_KEYDOWN, 'W', 0);
        game.pitch = 0.0f;
        int count = 0;
        // Stops within 0.26 of the goal, after 1200 frames (20 seconds), or as soon as the world
        // changes, since the last leg of the visit leads through the gate and its goal is never
        // reached in this room.
        while (std::hypot(x - game.position.x, z - game.position.z) > 0.26f && game.world == World::StarberryWorks &&
               count < 1200) {
            game.yaw = std::atan2(x - game.position.x, z - game.position.z);
            frames(1);
            ++count;
        }
        sendWindowMessage(player, WM_KEYUP, 'W', 0);
        frames(9);
        if (count >= 1200)
            check(false, formatFloatPair("Blocked en route to %.1f %.1f", x, z));
    }

    // Stations below 7 stay at the height of their site, while the lift's pad moves with the
    // platform, so its target has to be asked for again before each use.
    InteractionTarget stationTarget(std::int32_t n) const
    {
        return starberryStationTarget(n, n < 7 ? site(n).y : game.starberry.liftHeight);
    }

    // Presses a hand pad by holding the left button. A short press lasts 11 frames (about 0.18 s),
    // which order expects to be too brief to select; a long one lasts 31 + 23 = 54 frames (0.9 s).
    void pad(std::int32_t n, bool shortPress)
    {
        const InteractionTarget target = stationTarget(n);
        aim(target.position);
        frames(7);
        // Aims again because the Traveller may have shifted during the 7 frames. The check that
        // follows then proves the game itself picks this pad, so a failed press is not mistaken
        // for a bad aim.
        aim(target.position);
        const InteractionTarget aimed = findTarget(game);
        check(aimed.kind == target.kind && aimed.index == target.index &&
                  vectorLength(aimed.position - target.position) <= 0.01f,
              "Aimed at the " + siteName(n) + " hand pad.");
        const LPARAM point = makeLParam(320, 260);
        sendWindowMessage(player, WM_LBUTTONDOWN, MK_LBUTTON, point);
        frames(shortPress ? 11 : 31);
        if (!shortPress) {
            // Taken 31 frames into the hold, while the glove is still at work, and only before the
            // first order is finished.
            if (n == 3 && game.starberry.ordersDone == 0 && game.holding)
                captureStarberry(player, "06-Glove");
            frames(23);
        }
        sendWindowMessage(player, WM_LBUTTONUP, 0, point);
        frames(shortPress ? 22 : 4);
    }

    // Goes to a world as a player does: Tab, a click on its card, then a walk through the portal.
    // It never steers, so the portal has to open straight ahead of the Traveller.
    void travel(World w)
    {
        const std::string title = definitionOf(w).title;
        sendWindowMessage(player, WM_KEYDOWN, VK_TAB, 0);
        sendWindowMessage(player, WM_KEYUP, VK_TAB, 0);
        frames(37);
        player.render();
        check(player.overlay.uiMode == UiMode::Destinations && listsEveryDestination(player),
              "Regular Tab panel contains every room and Log out.");
        if (w == World::StarberryWorks)
            captureStarberry(player, "00-Modes");
        clickControl(player, worldCardControl(w));
        const int prepared = prepareWorld(player, w);
        // The 117 frames (1.95 s) let the portal finish opening; the check wants its fade at
        // exactly 1.
        frames(117);
        check(prepared == 1 && game.portal.open && game.portal.destination == w && portalOpenFade(game) == 1.0f,
              "Opened a live portal to " + title + ".");
        if (w == World::StarberryWorks)
            captureStarberry(player, "01-Doorway");
        sendWindowMessage(player, WM_KEYDOWN, 'W', 0);
        // At most 200 frames of walking. If the crossing fails the loop simply ends and the check
        // below reports it.
        for (int i = 0; i < 200 && game.world != w; ++i)
            frames(1);
        sendWindowMessage(player, WM_KEYUP, 'W', 0);
        frames(36);
        check(game.world == w && !game.portal.open, "Crossed into " + title + ".");
    }

    // Carries one order from hopper to packing, with a as both the hopper's site and the
    // ingredient expected. The route climbs the west side to height 6 and then 12, crosses the
    // bridge and comes down the east side, while orderStage goes from 1 to 6 and back to 0. With
    // full set it also tries an early release, adds the glaze and takes the captures.
    void order(std::int32_t a, bool full)
    {
        // The balance before the order; later checks compare with it to show that nothing is paid
        // before the final packing press.
        const std::int64_t w = game.wallet.vox;
        walkTo(-7.0f, -19.2f);
        walkTo(-17.5f, -19.2f);
        walkTo(-17.5f, -2.37f);
        check(std::fabs(game.position.y - 6.0f) < 0.01f, "Climbed the west stair to the ingredient gallery.");
        walkTo(-20.23f, -2.33f);
        walkTo(-20.23f, site(a).z);
        if (full) {
            pad(a, true);
            check(game.starberry.orderStage == 0 && game.starberry.ingredient == -1,
                  "Releasing the hopper pad early cancels the selection.");
        }
        pad(a, false);
        check(game.starberry.orderStage == 1 && game.starberry.ingredient == a,
              "Selected " + siteName(a) + " at its hand pad.");
        if (full) {
            aim(site(a) + Vec3{0.0f, 1.53f, 0.0f});
            captureStarberry(player, "04-Hopper");
        }
        walkTo(-20.23f, 2.0f);
        walkTo(-17.5f, 2.0f);
        walkTo(-17.5f, 18.22f);
        check(std::fabs(game.position.y - 12.0f) < 0.01f, "Climbed to the syrup tanks.");
        if (full) {
            aim({0.0f, 6.0f, 0.0f});
            captureStarberry(player, "05-Gallery");
        }
        walkTo(-23.0f, 17.72f);
        pad(3, false);
        check(game.starberry.orderStage == 2 && game.starberry.stageTimer > 0.0f, "Started a mixer cycle.");
        // Presses again while the mixer runs: the stage must stay at 2 and the balance unchanged.
        pad(3, false);
        check(game.starberry.orderStage == 2 && game.wallet.vox == w,
              "Repeated input cannot bypass the mixer or pay early.");
        if (full)
            captureStarberry(player, "06-Mixer");
        // The walk across the bridge is also the wait for the mixer, as no frames are added for
        // it. A shorter route could arrive before stage 3.
        walkTo(0.0f, 18.15f);
        check(game.starberry.orderStage == 3, "Whisk completed while walking across the upper bridge.");
        if (full) {
            aim({0.0f, 10.0f, 0.0f});
            captureStarberry(player, "07-Bridge");
            walkTo(23.0f, 17.73f);
            // The second press must leave the stage at 3, and the pay check at the end shows that
            // the glaze counted once.
            pad(4, false);
            pad(4, false);
            check(game.starberry.glazed && game.starberry.orderStage == 3, "Applied the optional glaze once.");
            captureStarberry(player, "08-Glaze");
        }
        walkTo(17.5f, 18.19f);
        walkTo(17.5f, 3.03f);
        walkTo(20.63f, 3.72f);
        pad(5, false);
        check(game.starberry.orderStage == 4 && game.starberry.stageTimer > 0.0f &&
                  std::fabs(game.position.y - 6.0f) < 0.01f,
              "Descended to the working star press.");
        if (full) {
            simulateFrames(player, 0.51f);
            aim(site(5) + Vec3{0.0f, 1.56f, 0.0f});
            captureStarberry(player, "09-Press");
        }
        walkTo(17.5f, 2.86f);
        // The press finishes during this descent, so stage 5 is expected on arrival at ground
        // level.
        walkTo(17.5f, -18.55f);
        check(game.starberry.orderStage == 5 && std::fabs(game.position.y) < 0.01f && game.wallet.vox == w,
              "The pressed order is ready for packing. No early credit.");
        walkTo(21.0f, -17.04f);
        walkTo(24.0f, -16.28f);
        // The first press starts packing and the second must change nothing. After 104 more frames
        // (about 1.7 s) the third press completes the order.
        pad(6, false);
        pad(6, false);
        check(game.starberry.orderStage == 6 && game.wallet.vox == w, "Packing takes time and cannot be stacked.");
        frames(104);
        pad(6, false);
        if (full)
            captureStarberry(player, "10-Packed");
        // A plain order pays 3 and a glazed one 4, so one full and two plain orders give 4 + 3 + 3
        // = 10, the total verifyStarberry expects.
        const int pay = 3 + (full ? 1 : 0);
        check(game.starberry.orderStage == 0 && game.starberry.ingredient == -1 && !game.starberry.glazed &&
                  game.wallet.vox == w + pay,
              "One order earned " + std::to_string(pay) + " VOX and reset its ingredients.");
        // Returns to the start of the route, so that order can be called again at once.
        walkTo(21.0f, -17.12f);
        walkTo(20.0f, -18.5f);
        walkTo(-7.0f, -18.74f);
    }
};

// The room category each World must carry, by World.
constexpr std::array<const char*, worldCount> expectedCategories = {
    "Schematic", "Shopping", "Work", "Entertainment", "Combat", "Work", "Pleasure",
};

} // namespace

void verifyStarberry(Player& player)
{
    createFolder("build");
    createFolder("captures/starberry");
    std::ofstream report = openReport("build/Starberry-check.md", "# Starberry Works playtest\n\n");
    const std::filesystem::path profile = profileFolder("star-test-%lu-%llu", "build");
    player.create(true);
    player.active = 1;
    player.useProfileDirectory(profile);
    player.enterStartWorld(true);
    // Ends the arrival effect at once, so the script starts with the Traveller already in control.
    player.gameState.materialiseTimer = 0.0f;

    StarberryRun run{player, report};
    GameState& game = player.gameState;

    run.check(game.world == World::Schematic && player.graphics.replacedWorld == noReplacedWorld,
              "Fresh profile begins in The Schematic.");
    for (std::size_t w = 0; w < worldCount; ++w) {
        const ConstructDefinition& definition = definitionOf(static_cast<World>(w));
        run.check(definition.category == expectedCategories[w],
                  definition.title + " uses " + definition.category + ".");
    }
    // Each of the six modes of the client's own category table labels at least one World, and
    // every World's definition agrees with that table.
    bool modes = true;
    for (std::int32_t c = 0; c < 6; ++c) {
        bool used = false;
        for (std::size_t w = 0; w < worldCount; ++w)
            used = used || definitionOf(static_cast<World>(w)).category == categoryName(static_cast<RoomCategory>(c));
        modes = modes && used;
    }
    for (std::size_t w = 0; w < worldCount; ++w)
        modes = modes && categoryMatches(static_cast<World>(w), definitionOf(static_cast<World>(w)).category);
    run.check(modes, "All six modes available with the requested classifications.");

    // Taken before the first trip; each later balance check is measured from this value, up to the
    // final return home.
    const std::int64_t balance = game.wallet.vox;
    const std::int32_t equipped = game.wallet.equipped;
    run.travel(World::StarberryWorks);
    run.check(!definitionOf(World::StarberryWorks).danger && game.wallet.vox == balance &&
                  game.starberry.orderStage == 0,
              "Free, safe entry with no active order.");
    captureStarberry(player, "02-Arrival");
    run.aim({0.0f, 7.0f, 1.0f});
    captureStarberry(player, "03-Kettle");

    // Uses each of the three hoppers once, and only the first order takes the long form with glaze
    // and captures.
    run.order(1, true);
    run.order(0, false);
    run.order(2, false);
    run.check(game.starberry.ordersDone == 3 && game.wallet.vox == balance + 10,
              "All three flavours completed in one continuous visit.");
    {
        // Reads the wallet file into a separate Wallet, so the check rests on what was saved and
        // not on the balance in memory.
        Wallet saved;
        loadWallet(saved, profile / profileWalletName);
        run.check(saved.vox == balance + 10, "All earnings persisted to the disposable wallet.");
    }

    run.walkTo(-10.0f, -18.8f);
    run.walkTo(-10.0f, 14.44f);
    run.walkTo(11.5f, 14.44f);
    run.walkTo(11.5f, 19.43f);
    run.pad(7, false);
    // About 1.2 s after the press the lift must be between floors, so both ends of its travel, 0
    // and 12, are excluded.
    run.frames(73);
    run.check(game.world == World::StarberryWorks && game.starberry.ridingLift && game.position.y > 0.0f &&
                  game.position.y < 12.0f,
              "Boarded the moving goods lift.");
    captureStarberry(player, "11-Lift");
    // The ride has ended by now, and the height must be exactly 12, with no tolerance.
    run.frames(144);
    const auto riding = [&] { return game.world == World::StarberryWorks && game.starberry.ridingLift; };
    run.check(!riding() && game.position.y == 12.0f, "Exiting the lift leaves the Traveller on the upper gallery.");
    // Calls the lift from the upper gallery; the pad is found at the platform's current height.
    // The 222 frames (3.7 s) cover the whole way down.
    run.pad(7, false);
    run.frames(222);
    run.check(!riding() && game.position.y == 0.0f, "The lift returned to ground level.");

    run.walkTo(11.5f, 14.44f);
    run.walkTo(-10.0f, 14.44f);
    run.walkTo(-10.0f, -18.75f);
    run.walkTo(-7.0f, -20.0f);
    run.aim(run.site(8) + Vec3{0.0f, 2.1f, 0.0f});
    captureStarberry(player, "12-Gate");
    // The goal lies beyond the gate, so walkTo ends through the change of world and not by
    // arriving.
    run.walkTo(-7.0f, -24.5f);
    run.check(game.world == World::Schematic && game.wallet.equipped == equipped && game.wallet.vox == balance + 10,
              "Walked home through the turquoise gate with the original equipment and all earnings.");

    // Enters a second time to show that the finished shift left neither an order nor a count
    // behind.
    run.travel(World::StarberryWorks);
    run.check(game.starberry.orderStage == 0 && game.starberry.ordersDone == 0, "A new shift has no stale order.");
    run.travel(World::Schematic);
    run.check(game.wallet.vox == balance + 10, "A regular Tab portal also returns home and preserves the wallet.");
    writeReportText(report, "\nCompleted in the main client with a disposable Traveller.\n");
}

} // namespace talq
