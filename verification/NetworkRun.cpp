// "--verify-network": two whole clients in one process against the live game server.
#include "verification/NetworkRun.h"

#include "constructs/Tables.h"
#include "gameplay/CameraPose.h"
#include "gameplay/Foundry.h"
#include "gameplay/Items.h"
#include "gameplay/Market.h"
#include "gameplay/OrbitPier.h"
#include "gameplay/Portals.h"
#include "gameplay/Step.h"
#include "gameplay/WalletFile.h"
#include "online/Session.h"
#include "online/Sync.h"
#include "online/TravellerKey.h"
#include "online/WebSocket.h"
#include "overlay/IdCard.h"
#include "platform/System.h"
#include "shell/Player.h"
#include "verification/RunFrame.h"
#include "verification/Verification.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

namespace talq {

namespace {

// Drives clients A and B through a scripted visit and records the outcomes in a report, mostly by
// checking on one client what the other has done. Both are stepped in turn by the same loop, but
// what one learns about the other travels through their sessions and the server, so many checks
// poll until a condition holds instead of expecting it at once. A failed check throws and ends the
// run there. The steps build on the worlds, cards and balances that earlier ones left, and B is
// destroyed towards the end to test leaving and returning.
constexpr std::uint64_t waitLimit = 12000; // ms of the tick clock
constexpr std::uint64_t harvestLimit = 20000;
constexpr std::uint64_t disconnectLimit = 5000;
constexpr std::uint64_t headStart = 2000; // ms A may take for its welcome before B connects
constexpr int modelMale = 1;
constexpr int modelFemale = 2;

const std::string& titleOf(World world) { return definitionOf(world).title; }

// The two clients and the report of one run.
struct NetworkRun {
    std::ofstream& report;
    Player& a;
    // B is owned by a unique_ptr in verifyNetwork() and is destroyed there before the run ends.
    // From then on only directCheck() may be used, because the stepping and waiting members touch
    // both clients.
    Player& b;

    // Steps both clients (A first) with 16 ms pauses until the condition holds or the limit
    // passes; on time-out the stage line goes into the report first.
    bool wait(const std::function<bool()>& condition, std::uint64_t limit = waitLimit)
    {
        const std::uint64_t start = tickCount();
        // The condition is tested before the clock, so one that already holds costs no step, and
        // with a limit of 0 it is still tested once.
        while (!condition()) {
            if (tickCount() - start >= limit) {
                stageLine();
                return false;
            }
            step();
        }
        return true;
    }

    // Steps both clients for a fixed time; nothing is checked.
    void pause(std::uint64_t milliseconds)
    {
        const std::uint64_t start = tickCount();
        while (tickCount() - start < milliseconds)
            step();
    }

    void step()
    {
        // Game time advances 16 ms per step whatever the step really took, while the limits count
        // real milliseconds. Game time can therefore fall behind: pause(4500) gives about 281
        // steps at best.
        a.update(0.016f);
        b.update(0.016f);
        sleepMilliseconds(16);
    }

    void stageLine()
    {
        char line[160];
        std::snprintf(line, sizeof line, "- Network stages %d and %d with WinHTTP errors %u and %u\n",
                      a.session.status.load(), b.session.status.load(),
                      static_cast<unsigned>(a.session.lastError.load()),
                      static_cast<unsigned>(b.session.lastError.load()));
        writeReportText(report, line);
    }

    void awaitCheck(const std::function<bool()>& condition, const std::string& text, std::uint64_t limit = waitLimit)
    {
        writeCheck(report, wait(condition, limit), text);
    }

    // A line written directly; a failure throws its text.
    void directCheck(bool result, const std::string& text) { writeCheck(report, result, text); }
};

// Sets the pose directly, within the current World. Push and velocity are cleared as well, since
// leftovers from the previous scene would carry the Traveller off the spot on the next update.
void stand(Player& player, Vec3 point, float yaw, float pitch)
{
    GameState& game = player.gameState;
    game.position = point;
    game.yaw = yaw;
    game.pitch = pitch;
    game.push = {};
    game.velocity = {};
    game.grounded = true;
}

void assignCard(NetworkRun& run, Player& player, int model, const std::string& alias)
{
    // Each client's folder is used again by later runs, so the card may be adopted already and is
    // then not filled in a second time. On a first run this confirm adopts it; the confirm at the
    // end comes in both cases.
    if (!player.profile.adopted) {
        player.handleIdCardInput(cardModelBase + model);
        player.editedAvatar.traveller.alias = alias;
        player.handleIdCardInput(cardConfirm);
    }
    run.directCheck(player.profile.adopted != 0 && player.editedAvatar.profileSet != 0,
                    "Display " + alias + " on the assigned card.");
    player.handleIdCardInput(cardConfirm);
}

// Compares the copy that reached the viewer with the other client's own state. Only the first
// remote Traveller is looked at, which is enough with two places, and the positions may differ by
// up to 0.12.
bool seesOther(const Player& viewer, const Player& other)
{
    const auto& present = viewer.gameState.remoteTravellers;
    if (present.empty())
        return false;
    const RemoteTraveller& seen = present.front();
    return seen.world == static_cast<std::int32_t>(other.gameState.world) &&
           vectorLength(seen.position - other.gameState.position) <= 0.12f &&
           seen.appearanceCode == other.profile.traveller.appearanceCode;
}

void summonPortalAndWait(NetworkRun& run, Player& player, World world)
{
    GameState& game = player.gameState;
    game.portalCooldown = 0.0f;
    run.directCheck(placePortal(game, world, false), "Summon a personal portal to " + titleOf(world) + ".");
    run.awaitCheck([&] { return game.portal.open && portalOpenFade(game) >= 1.0f; }, "Portal finishes building.");
}

void crossInto(NetworkRun& run, Player& player, World world)
{
    GameState& game = player.gameState;
    game.yaw = game.portal.yaw;
    // 87 is the virtual key code of W. The key is released before writeCheck(), because a failure
    // throws there and would leave it held down.
    player.keyDown[87] = 1;
    const bool crossed = run.wait([&] { return game.world == world; });
    player.keyDown[87] = 0;
    writeCheck(run.report, crossed, "Cross into " + titleOf(world) + ".");
}

// The equipped item in hand with the hands raised; the empty hand where the World asks for it.
void showItem(Player& player, bool lowered)
{
    GameState& game = player.gameState;
    const bool temporaryAxe = game.world == World::CrownFoundry && game.foundry.temporaryAxe;
    game.shownItem = lowered || temporaryAxe ? emptyHand : game.wallet.equipped;
    game.itemRaise = lowered ? 0.0f : 1.0f;
}

bool busy(const GameState& game)
{
    return game.market.liftCar >= 0 || game.summoning || game.materialiseTimer > 0.0f || game.cameraOverride ||
           game.shatterTimer > 0.0f;
}

} // namespace

void verifyNetwork(Player& player) { verifyNetwork(player, NetworkRunSettings{}); }

void verifyNetwork(Player& player, const NetworkRunSettings& settings)
{
    // 1. Report, storage, the two clients.
    std::ofstream report = openReport("build/network-verified.md", "# TALQ live two-player verification\n\n");
    std::filesystem::path storage;
    try {
        // A and B each get a folder below this one. The names must stay the same throughout,
        // because B's folder is opened again at the end to return with the same key.
        storage = (settings.dataFolder.empty() ? localDataFolder() : settings.dataFolder) / "TALQ" / "Verification";
    } catch (const std::exception&) {
        throw std::runtime_error("Test folder unavailable");
    }
    auto second = std::make_unique<Player>();
    player.create(true);
    Player& b = *second;
    b.testMode = 1;
    // B enters as the second client does, so that its arrival follows its place.
    b.secondClient = true;
    // B does not go through create() as A does, so it takes over A's worldReady value.
    b.gameState.worldReady = player.gameState.worldReady;
    for (Player* p : {&player, &b}) {
        p->loading = true;
        p->active = 1;
        p->session.endpoint = settings.endpoint;
    }
    NetworkRun run{report, player, b};
    Player& a = player;

    // 2-4. Connect; distinct cards.
    // A's welcome comes first, so that A holds place 0 and B, the second client, place 1.
    startSession(a.session, storage / "A");
    const std::uint64_t first = tickCount();
    // Neither client is updated here; the session connects in the background and only its status
    // is polled. If A needs longer than the 2 s, B starts anyway.
    while (a.session.status.load() != SessionStatus::online && tickCount() - first < headStart)
        sleepMilliseconds(16);
    startSession(b.session, storage / "B");
    // One 12 s budget for the whole connection, A's head start included.
    const std::uint64_t spent = std::min<std::uint64_t>(tickCount() - first, waitLimit);
    run.awaitCheck([&] { return !a.loading && !b.loading; },
                   "Both clients complete asset loading and connect over TLS.", waitLimit - spent);
    run.directCheck(a.sessionApplied() && b.sessionApplied() && a.profile.cardText != b.profile.cardText,
                    "Two distinct permanent card IDs.");

    // 5-9. Cards, arrival, presence.
    assignCard(run, a, modelFemale, "North");
    assignCard(run, b, modelMale, "South");
    // The timers must be seen running before the next check waits for them to end, because a timer
    // that has not started yet would look the same as one that has finished.
    run.awaitCheck([&] { return a.gameState.materialiseTimer > 0.0f && b.gameState.materialiseTimer > 0.0f; },
                   "Both materialise in The Schematic.");
    run.awaitCheck(
        [&] {
            return a.gameState.materialiseTimer <= 0.0f && b.gameState.materialiseTimer <= 0.0f &&
                   constructOccupancy(a.gameState, World::Schematic) == 2 &&
                   constructOccupancy(b.gameState, World::Schematic) == 2;
        },
        "First-person arrival and two-player presence.");
    run.directCheck(a.gameState.world == World::Schematic && b.gameState.world == World::Schematic &&
                        materialiseFade(a.gameState) == 0.0f && materialiseFade(b.gameState) == 0.0f,
                    "Both cameras are at the eyes.");
    run.directCheck(vectorLength(a.gameState.position - b.gameState.position) > 1.2f,
                    "Simultaneous entries have distinct arrival points.");

    // 10. Separate landings by place.
    for (std::size_t w = 0; w < worldCount; ++w) {
        const World world = static_cast<World>(w);
        run.directCheck(vectorLength(arrivalOffset(a.gameState, world) - arrivalOffset(b.gameState, world)) > 1.2f,
                        "Separate portal landings in " + titleOf(world) + ".");
    }

    // 11-12. Facing each other.
    const Vec3 spawn = definitionOf(World::Schematic).spawn;
    stand(a, spawn, 0.0f, 0.0f);
    stand(b, spawn + Vec3{0.7f, 0.0f, 3.7f}, pi, 0.0f);
    run.awaitCheck([&] { return seesOther(a, b) && seesOther(b, a); },
                   "Both clients receive the other position, world and appearance.");
    createFolder("captures");
    captureNamed(a, "two-players");

    // 13. A third device while both places are taken.
    auto third = std::make_unique<WebSocket>();
    auto thirdKey = std::make_unique<TravellerKey>();
    std::string thirdReply;
    try {
        std::atomic<int> status{0};
        third->connect(status, settings.endpoint);
        thirdKey->generateKey();
        // The first text received is the challenge, answered here with a newly made key that
        // belongs to neither client, and the next one is the server's verdict. An exception leaves
        // the reply empty, so the check fails with its own text.
        third->send(thirdKey->signChallenge(third->receiveText()));
        thirdReply = third->receiveText();
    } catch (const std::exception&) {
        thirdReply.clear();
    }
    run.directCheck(thirdReply == "FULL", "A third device is refused while both places are occupied.");

    // 14-16. Portals and populations.
    summonPortalAndWait(run, a, World::Timberfall);
    run.directCheck(!b.gameState.portal.open && !b.gameState.summoning, "The other player receives no portal.");
    crossInto(run, a, World::Timberfall);
    run.awaitCheck(
        [&] {
            // constructOccupancy() counts the client's own Traveller too: B sees A alone in
            // Timberfall and itself alone in The Schematic.
            return constructOccupancy(b.gameState, World::Timberfall) == 1 &&
                   constructOccupancy(b.gameState, World::Schematic) == 1;
        },
        "Separate worlds maintain separate populations.");
    summonPortalAndWait(run, b, World::Timberfall);
    crossInto(run, b, World::Timberfall);
    run.awaitCheck(
        [&] {
            return constructOccupancy(a.gameState, World::Timberfall) == 2 &&
                   constructOccupancy(b.gameState, World::Timberfall) == 2;
        },
        "Independent portals reach the same Timberfall.");

    // 17. One tree for both.
    const TreeSpot& tree = definitionOf(World::Timberfall).trees.at(0);
    // Both stand 2 units away on the -z side and face +z, but only A swings. trees and treeNodes
    // are both read at index 0, and a regrow timer running on B shows that A's harvest reached it.
    stand(a, {tree.x, tree.y, tree.z - 2.0f}, 0.0f, 0.0f);
    stand(b, {tree.x + 1.2f, tree.y, tree.z - 2.0f}, 0.0f, 0.0f);
    equip(a.gameState, axeItem);
    showItem(a, false);
    a.primaryHeld = 1;
    run.awaitCheck(
        [&] {
            return !a.gameState.treeNodes.empty() && !b.gameState.treeNodes.empty() &&
                   a.gameState.treeNodes[0].regrowTimer > 0.0f && b.gameState.treeNodes[0].regrowTimer > 0.0f;
        },
        "One harvest changes the same tree for both clients.", harvestLimit);
    a.primaryHeld = 0;

    // 18. Every World together.
    for (std::size_t w = 0; w < worldCount; ++w) {
        const World world = static_cast<World>(w);
        for (Player* p : {&a, &b}) {
            // The Worlds are entered directly, without portals. A pending request to go home is
            // dropped first, as it could take the client out again while the shared presence is
            // being awaited.
            p->gameState.goHomeRequested = false;
            enterWorld(p->gameState, world);
            showItem(*p, world == World::Bounceback);
        }
        run.awaitCheck(
            [&] { return constructOccupancy(a.gameState, world) == 2 && constructOccupancy(b.gameState, world) == 2; },
            "Shared presence in " + titleOf(world) + ".");
        if (world == World::BigMarket) {
            const MarketLift& car = definitionOf(World::BigMarket).hall.lifts[0];
            stand(a, {car.position.x, 0.0f, car.position.z}, 0.0f, 0.0f);
            stand(b, definitionOf(World::BigMarket).spawn, 0.0f, 0.0f);
            run.directCheck(callMarketLift(a.gameState, 2), "Start the west lift.");
            // A transport of 0 stands for lift 0, which A is riding. The height is compared
            // exactly: B's platform has to follow the rider's reported height, as a separate
            // estimate would leave a gap under the feet.
            run.awaitCheck(
                [&] {
                    const auto& seen = b.gameState.remoteTravellers;
                    return !seen.empty() && seen[0].world == static_cast<std::int32_t>(World::BigMarket) &&
                           seen[0].transport == 0 && seen[0].position.y > 1.0f &&
                           sharedLiftHeight(b.gameState, 1, 0, -1000.0f) == seen[0].position.y;
                },
                "The other player sees a moving platform under the rider.");
            run.awaitCheck(
                [&] {
                    const auto& seen = b.gameState.remoteTravellers;
                    return !marketLiftMoving(a.gameState) && (seen.empty() || seen[0].transport != 0);
                },
                "Both clients see the lift stop.");
        } else if (world == World::CrownFoundry) {
            const Vec3 station = definitionOf(World::CrownFoundry).foundry.sitePositions[0] + Vec3{1.5f, 0.0f, 0.0f};
            stand(a, station, 0.0f, 0.0f);
            // Leaves 4.5 s of real time for a slide, a fall or a loss of health to show. The drift
            // is horizontal and must stay under 1: 0.6 along x and 0.6 along z gives about 0.85
            // and passes.
            run.pause(4500);
            const Vec3 p = a.gameState.position;
            const float drift = std::hypot(p.x - station.x, p.z - station.z);
            run.directCheck(a.gameState.world == World::CrownFoundry && a.gameState.shatterTimer <= 0.0f &&
                                a.gameState.health > 0 && drift < 1.0f,
                            "Arrival at the coolant station is stable.");
            completeLeverPull(a.gameState, 0);
            run.awaitCheck([&] { return b.gameState.foundry.coolantOn; },
                           "Coolant power synchronizes across the Foundry.");
        } else if (world == World::OrbitPier) {
            const Vec3 site = definitionOf(World::OrbitPier).sites.at(1).position;
            for (Player* p : {&a, &b}) {
                stand(*p, site, 0.0f, 0.0f);
                // The && keeps boardRide() from being called when the Traveller is away from a
                // station or busy. A boards first, and the pause gives its seat time to reach B,
                // which must then end up in another.
                run.directCheck(pierStationAt(p->gameState) >= 0 && !busy(p->gameState) && boardRide(p->gameState),
                                "Take a seat on the wheel.");
                run.pause(200); // the next presence carries the seat
            }
            run.awaitCheck(
                [&] {
                    const auto& seenByA = a.gameState.remoteTravellers;
                    const auto& seenByB = b.gameState.remoteTravellers;
                    return a.gameState.rides.rideSeat != b.gameState.rides.rideSeat && !seenByA.empty() &&
                           !seenByB.empty() && seenByA[0].rideIndex == 1 && seenByB[0].rideIndex == 1;
                },
                "Two riders are assigned separate seats.");
        }
    }

    // 19. Client-made VOX does not last.
    const std::int64_t voxA = a.gameState.wallet.vox;
    const std::int64_t voxB = b.gameState.wallet.vox;
    // The 3 extra VOX exist only on this client. The wallet is saved and handed to the session so
    // that the edit gets its chance to stick, and the old balance then has to come back without
    // further help.
    b.gameState.wallet.vox += 3;
    saveWallet(b.gameState);
    if (b.sessionApplied())
        syncSession(b.session, b.profile, b.gameState, true, 0.0f);
    run.awaitCheck([&] { return a.session.isSettled() && b.session.isSettled() && b.gameState.wallet.vox == voxB; },
                   "Client-edited VOX is discarded and the server balance returns.");

    // 20-21. B leaves.
    const std::string cardB = b.profile.cardText;
    // Copied now, as these values are compared with the returning client after B itself is gone.
    const std::int32_t appearanceB = b.profile.traveller.appearanceCode;
    const std::int64_t keptVoxB = b.gameState.wallet.vox;
    b.session.shutdown();
    second.reset();
    const std::uint64_t left = tickCount();
    // The loop steps A alone, since run.wait() would update the destroyed B. A time-out writes no
    // stage line here; it shows in the check below, which finds the list still filled.
    while (!a.gameState.remoteTravellers.empty() && tickCount() - left < disconnectLimit) {
        a.update(0.02f);
        sleepMilliseconds(20);
    }
    run.directCheck(a.gameState.remoteTravellers.empty() && a.gameState.wallet.vox == voxA,
                    "Disconnect clears the other avatar and keeps balances independent.");

    // 22-23. B's key again.
    auto again = std::make_unique<Session>();
    again->endpoint = settings.endpoint;
    // The folder holds the key from B's first connection, so this connects as the same device. A
    // bare Session is enough, since nothing has to be played.
    startSession(*again, storage / "B");
    const std::uint64_t reconnect = tickCount();
    while (again->status.load() != SessionStatus::online && tickCount() - reconnect < waitLimit)
        sleepMilliseconds(20);
    run.directCheck(again->status.load() == SessionStatus::online, "Reconnect with the saved device key.");
    // Fresh objects hold nothing from the earlier B, so a matching card, alias, appearance and
    // balance must have come in through the new session.
    auto game = std::make_unique<GameState>();
    auto profile = std::make_unique<TravellerProfile>();
    const bool applied = applySession(*again, *profile, *game);
    run.directCheck(applied && game->world == World::Schematic && profile->cardText == cardB &&
                        profile->traveller.alias == "South" && profile->traveller.appearanceCode == appearanceB &&
                        game->wallet.vox == keptVoxB,
                    "Server returns the same card, appearance and VOX balance on restart in The Schematic.");

    // 24. Teardown.
    again->shutdown();
    a.session.shutdown();
    game.reset();
    profile.reset();
    thirdKey.reset();
    third.reset();
    report.close();
}

} // namespace talq
