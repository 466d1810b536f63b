/*
 * Finds a place for a portal, opens it after a delay, detects a Traveller stepping through it and
 * moves that Traveller to another World. placePortal vets the request, searches the surroundings
 * and starts a summon; updatePortalOpening then waits, charges the fare and opens the portal;
 * crossPortal compares two positions and hands over to carryThroughPortal. openGatePortal reaches
 * the open state without a summon or a fare. The phase lives in the portal, summoning and timer
 * fields of one GameState, so a new portal replaces the previous one. enterWorld is the fuller
 * reset for entering a World directly.
 */
#include "gameplay/Portals.h"

#include "constructs/Tables.h"
#include "gameplay/CameraPose.h"
#include "gameplay/Interaction.h"
#include "gameplay/Items.h"
#include "constructs/SpatialQueries.h"
#include "gameplay/WalletFile.h"
#include "gameplay/GameplayInternal.h"
#include "gameplay/Vehicles.h"

#include <algorithm>
#include <cmath>

namespace talq {

namespace {

// 15 degrees in radians, the angle between neighbouring headings of the search in placePortal.
constexpr float headingStep = 0.2617994f;
// Metres from the Traveller, farthest first, because placePortal takes the first distance that
// fits.
constexpr float candidateDistances[7] = {5.48f, 4.35f, 3.5f, 2.6f, 1.85f, 1.18f, 0.78f};
// Points across the frame that need footing. The outer two, at 1.21 m, lie beyond the 1.105 m
// half-width that crossPortal accepts, so the ground reaches past the usable opening.
constexpr float frameOffsets[5] = {-1.21f, -0.7f, 0.0f, 0.7f, 1.21f};

const DeckLayout& schematicLayout() { return definitionOf(World::Schematic).deckLayout; }

// Scales the 0.65 s hold of a summon: with the upgrade it takes 0.65 * 0.7 = 0.455 s.
// updatePortalOpening and cancelPortalSummon must share this factor, or the collapse strength
// would not match the hold.
float summonFactor(const GameState& game) { return isUpgradeInstalled(game.wallet, portalRelay) ? 0.7f : 1.0f; }

void resetRides(GameState& game)
{
    game.rides.ride = -1;
    game.rides.rideSeat = 0;
    game.rides.idleRideClocks = {19.0f, 6.0f, 4.0f, 8.0f};
}

// Runs on every World change, by portal or direct. It wipes careReturnWorld and arrivedByPortal,
// so a caller that needs the old values has to read them first, and a caller that sets new ones
// has to do so afterwards.
void resetCareBlock(GameState& game)
{
    game.care.careStage = CareStage::None;
    game.care.calledRoom = 0;
    game.care.ticketNumber = 0;
    game.care.pretendReading = 0;
    game.care.measuredHealth = 0;
    game.care.measuredMax = 0;
    game.care.treatmentsDone = 0;
    game.care.bench = -1;
    game.care.treatment = 3;
    game.care.rapidCare = false;
    game.care.careReturnWorld = World::Schematic;
    game.care.arrivedByPortal = false;
    game.care.careClock = 0.0f;
    game.care.careFlash = 0.0f;
    game.care.doorOpen.fill(0.0f);
}

// Each visit to Starberry Works is a new shift: no order, nothing packed yet, off the lift.
void startStarberryShift(GameState& game)
{
    game.starberry.ingredient = -1;
    game.starberry.orderStage = 0;
    game.starberry.glazed = false;
    game.starberry.stageTimer = 0.0f;
    game.starberry.ordersDone = 0;
    game.starberry.ridingLift = false;
    game.starberry.liftRideElapsed = 0.0f;
}

// Fills the node lists from the Timberfall definition once. Later entries return at the first
// test, so whatever has happened to the nodes is kept between visits.
void fillHarvestNodes(GameState& game)
{
    if (!game.treeNodes.empty()) {
        return;
    }
    // With no trees defined the test above never stops a refill, so the deposits are cleared here
    // to avoid adding them twice.
    game.oreNodes.clear();
    const ConstructDefinition& timberfall = definitionOf(World::Timberfall);
    for (const TreeSpot& t : timberfall.trees) {
        HarvestNode node;
        node.position = {t.x, t.y, t.z};
        node.size = t.variation;
        game.treeNodes.push_back(node);
    }
    for (const TreeSpot& t : timberfall.deposits) {
        HarvestNode node;
        node.position = {t.x, t.y, t.z};
        node.size = t.variation;
        game.oreNodes.push_back(node);
    }
}

// Fills the chosen vitals to their maximum, which depends on the installed upgrades. Health and
// shield have their own switch because resetVitals leaves them alone in an online game.
void setVitals(GameState& game, bool healthAndShield, bool energy)
{
    const Wallet& w = game.wallet;
    if (healthAndShield) {
        game.health = isUpgradeInstalled(w, shellArmour) ? 125 : 100;
        game.shield = isUpgradeInstalled(w, shieldCoil) ? 125.0f : 100.0f;
    }
    if (energy) {
        game.energy = isUpgradeInstalled(w, energyPack) ? 140.0f : 100.0f;
    }
}

// The floor below a point, from whichever source the World uses: the deck geometry when The
// Schematic has decks, the general floor lookup otherwise. A missing floor therefore reads
// differently in the two cases, and placePortal tests for each.
float candidateFloor(World world, Vec3 p)
{
    return schematicDecks(world) ? schematicFloorHeight(p, 0.32f) : floorHeight(world, p);
}

} // namespace

// Turns a point into the portal's own axes by undoing its yaw. The heading (sin yaw, cos yaw)
// becomes along +1, so a Traveller facing a newly placed portal stands at negative along. For yaw
// 90 degrees, an offset of x 0.05 and z 0.3 gives across -0.3 and along 0.05.
PortalLocal portalLocal(const Portal& portal, Vec3 p)
{
    const Vec3 d = p - portal.position;
    const float c = std::cos(portal.yaw);
    const float s = std::sin(portal.yaw);
    return {d.x * c - d.z * s, d.y, d.x * s + d.z * c};
}

namespace {

// What a portal search needs of the Traveller's place.
struct PortalSearch {
    World here = World::Schematic;
    Vec3 p;                  // the Traveller's position
    bool decks = false;      // on The Schematic's decks
    float f0 = 0.0f;         // the floor under the Traveller
    float baseHeight = 0.0f; // height of the candidates before their floor is found
    float r = 0.0f;          // clearance of the walk line, metres
    float roomLimit = 0.0f;  // farthest a candidate may stand from the room's centre
    bool (*pathClear)(const GameState&, Vec3) = nullptr;
};

// The refusals before any search; false when the portal may not be placed now.
bool portalAllowed(GameState& game, World w, bool home)
{
    // A shattered Traveller is refused without a notice, as are the other conditions of the first
    // test.
    const bool shattered = game.shatterTimer > 0.0f;
    const bool decks = schematicDecks(game.world);
    // A travelling Big Market lift car is the Big Market's own refusal below, with its notice.
    if ((home && (shattered || w != World::Schematic)) || seatedOnRide(game) ||
        (heldByVehicle(game) && game.market.liftCar < 0) || shattered || game.summoning ||
        static_cast<std::uint32_t>(w) > 6u) {
        return false;
    }
    // A World's own rule answers in three ways: null lets the request go on, an empty string
    // refuses silently, and other text refuses with that text as the notice.
    if (const auto refusal = worldRules(game.world).portalRefusal) {
        if (const char* notice = refusal(game)) {
            if (*notice != '\0') {
                showNotice(game, notice, 2.5f);
            }
            return false;
        }
    }
    // The fare is only compared here, not taken; updatePortalOpening spends it when the portal
    // opens. The range test on w has to come earlier, since worldFare is asked about that World.
    if (game.wallet.vox < worldFare(w)) {
        showNotice(game, "Earn VOX in Timberfall", 2.0f);
        return false;
    }
    if (w == game.world && !home) {
        showNotice(game, "Already here", 1.0f);
        return false;
    }
    if (game.portalCooldown > 0.0001f) {
        showNotice(game, "Portal recharging", 0.58f);
        return false;
    }
    // On decks the Traveller must be standing, because the search measures its height limits from
    // the floor underfoot, and must be off the shuttle's circle.
    if (decks && (!game.grounded || insideShuttleCircle(schematicLayout(), game.position))) {
        return false;
    }
    return true;
}

// Gathers what stays constant during one search, so the many candidates and probes don't look it
// up again.
PortalSearch portalSearch(const GameState& game)
{
    PortalSearch search;
    const World here = game.world;
    const Vec3 p = game.position;
    const bool decks = schematicDecks(here);
    float f0 = 0.0f;
    if (decks) {
        f0 = schematicFloorHeight(p, 0.32f);
    } else {
        f0 = floorHeight(here, p);
        // A floor below -20 counts as no floor here. The Traveller's own height then stands in for
        // it, which keeps the later height comparisons meaningful.
        if (f0 < -20.0f) {
            f0 = p.y;
        }
    }
    const bool hall = inHall(game);
    // In these places the floor lookup starts from the Traveller's height; elsewhere candidates
    // start at height 0.
    const bool baseAtTraveller = decks || hall || here == World::CrownFoundry || here == World::StarberryWorks;
    search.here = here;
    search.p = p;
    search.decks = decks;
    search.f0 = f0;
    search.baseHeight = baseAtTraveller ? p.y : 0.0f;
    search.r = isBuiltInWorld(here) ? 0.32f : 0.21f;
    // Half the room's width less a 0.55 m margin: bounds of 100 would give 49.45. The 0 for other
    // Worlds is never compared, since placePortal applies the limit to built-in Worlds only.
    search.roomLimit = isBuiltInWorld(here) ? static_cast<float>(definitionOf(here).bounds) / 2.0f - 0.55f : 0.0f;
    search.pathClear = worldRules(here).portalPathClear;
    return search;
}

// Walk line from the Traveller to the candidate d metres along the heading.
bool walkLineClear(const GameState& game, const PortalSearch& search, Vec3 heading, float d)
{
    // Splits the line, extended 6 cm past the candidate, into steps of at most 12 cm. For d = 5.48
    // that is 5.54 / 0.12, rounded up to 47 steps of about 11.8 cm. The loop also tests i = 0, the
    // Traveller's own spot, so a start that is itself blocked fails for every heading.
    const int n = static_cast<int>(std::ceil((d + 0.06f) / 0.12f));
    float previousFloor = search.f0;
    bool clear = true;
    for (int i = 0; i <= n && clear; ++i) {
        Vec3 probe = search.p + heading * (static_cast<float>(i) * (d + 0.06f) / static_cast<float>(n));
        // On decks each probe starts from the floor found by the previous one, so the line can
        // follow a slope or stairs up or down. Elsewhere the height stays fixed.
        probe.y = search.decks ? previousFloor : search.baseHeight;
        if (search.decks && insideShuttleCircle(schematicLayout(), probe)) {
            clear = false;
        } else if (search.pathClear != nullptr && !search.pathClear(game, probe)) {
            clear = false;
        }
        if (clear && !doorsClear(game, probe, search.r)) {
            clear = false;
        }
        if (clear && (!isSpotFree(search.here, probe, search.r) || !propsClear(game, probe, 0.32f))) {
            clear = false;
        }
        if (clear) {
            const float floor = candidateFloor(search.here, probe);
            // Limits the change between neighbouring probes, not the total. A ramp passes while a
            // ledge of more than 0.85 m stops the line; the total is limited to 1.75 m in
            // placePortal.
            if (std::fabs(floor - previousFloor) > 0.85f) {
                clear = false;
            }
            previousFloor = floor;
        }
    }
    return clear;
}

// The frame's footing at the candidate q on the floor fq.
bool frameFooting(const GameState& game, const PortalSearch& search, Vec3 q, Vec3 side, float fq, float d)
{
    bool clear = true;
    for (float o : frameOffsets) {
        Vec3 point = q + side * o;
        point.y = fq;
        if (search.here == World::CrownFoundry || search.here == World::StarberryWorks) {
            if (std::fabs(floorHeight(search.here, point) - fq) > 0.4f) {
                clear = false;
            }
        }
        if (clear && search.decks) {
            if (std::fabs(groundHeightAt(schematicLayout(), point, 0.32f) - fq) > 0.32f ||
                insideShuttleCircle(schematicLayout(), point) ||
                !schematicSpotFree(schematicLayout(), point, 0.17f, 3.64f)) {
                clear = false;
            }
        }
        // The two nearest distances, 1.18 and 0.78, skip this clearance test, which gives cramped
        // places a last chance. The walk line to them has still been checked.
        if (clear && d > 1.25f) {
            if (!isSpotFree(search.here, point, 0.08f) || !propsClear(game, point, 0.21f) ||
                candidateFloor(search.here, point) > fq + 0.55f) {
                clear = false;
            }
        }
        if (!clear) {
            break;
        }
    }
    return clear;
}

// The portal opens at the candidate; a turned heading k turns the Traveller to face it.
void openPortalAt(GameState& game, World w, bool home, Vec3 q, float fq, float h, int k)
{
    game.portal = Portal{w, {q.x, fq, q.z}, h, 0.0f, false, home, arrivalOffset(game, w)};
    game.portalOpenTime = 0.0f;
    game.summoning = true;
    game.summonTime = 0.0f;
    game.collapseTimer = 0.0f;
    game.summonHand = true;
    if (k != 0) {
        game.yaw = h;
        game.pitch = 0.0f;
        game.velocity = {};
    }
    // Clears an older notice before the call below, which may show one of its own.
    game.noticeTimer = 0.0f;
    game.entryTimer = 0.0f;
    emitSound(game, Sound::Prime);
    // The first tick runs at once, so a destination that reports failure collapses within this
    // call. placePortal still returns true then, and callers that need to know whether a summon is
    // running must read summoning.
    updatePortalOpening(game);
}

} // namespace

// Tries headings outward from the view and, on each, distances from far to near; the first
// candidate that passes wins. The tests run from cheap to costly: floor height, walk line, then
// footing and room limit. Nothing but a notice changes in the game until a candidate is accepted.
bool placePortal(GameState& game, World w, bool home)
{
    if (!portalAllowed(game, w, home)) {
        return false;
    }
    const PortalSearch search = portalSearch(game);
    for (int k = 0; k <= 24; ++k) {
        // Alternates sides while widening: k = 0, 1, 2, 3, 4 gives s = 0, 1, -1, 2, -2, which is
        // 0, +15, -15, +30 and -30 degrees. At k = 23 it reaches 12 steps, straight behind.
        const int s = (2 * (k % 2) - 1) * ((k + 1) / 2);
        const float h = game.yaw + static_cast<float>(s) * headingStep;
        const Vec3 heading = {std::sin(h), 0.0f, std::cos(h)};
        const Vec3 side = {std::cos(h), 0.0f, -std::sin(h)};
        for (float d : candidateDistances) {
            Vec3 q = search.p + heading * d;
            q.y = search.baseHeight;
            const float fq = candidateFloor(search.here, q);
            // Decks stand as low as -42 m: there only a point with no deck under it is skipped.
            const bool noFloor = search.decks ? fq <= noGround : fq < -20.0f;
            if (noFloor || std::fabs(fq - search.f0) > 1.75f) {
                continue;
            }
            if (!walkLineClear(game, search, heading, d)) {
                continue;
            }
            // The larger of the two coordinates is compared, so the limit is a square around the
            // room's centre rather than a circle.
            if (!frameFooting(game, search, q, side, fq, d) ||
                (isBuiltInWorld(search.here) && std::max(std::fabs(q.x), std::fabs(q.z)) > search.roomLimit)) {
                continue;
            }
            openPortalAt(game, w, home, q, fq, h, k);
            return true;
        }
    }
    showNotice(game, "Find clear ground to place a Portal.", 2.5f);
    return false;
}

// Advances a summon but doesn't move its clock; summonTime is read here. Readiness comes first,
// then the hold time, then payment, so a World that fails to load or a wallet that can't pay
// leaves the balance untouched.
bool updatePortalOpening(GameState& game)
{
    if (!game.summoning) {
        return false;
    }
    if (game.worldReady) {
        // A negative answer means failure and collapses at once, 0 means still pending and is
        // tolerated for 15 s, and a positive one goes on. Without a worldReady callback the
        // destination counts as ready.
        const int ready = game.worldReady(game.portal.destination);
        if (ready == 0 && game.summonTime < 15.0f) {
            return false;
        }
        if (ready <= 0) {
            cancelPortalSummon(game);
            showNotice(game, "Construct unavailable. No VOX spent.", 3.0f);
            return false;
        }
    }
    if (game.summonHand && game.summonTime < 0.65f * summonFactor(game)) {
        return false;
    }
    const World destination = game.portal.destination;
    const std::int32_t fare = isBuiltInWorld(destination) ? worldFare(destination) : 0;
    // The last step that can fail. It comes before the portal is marked open, so an open portal
    // has had its fare taken.
    if (fare != 0 && !spendVox(game, fare)) {
        cancelPortalSummon(game);
        showNotice(game, "Could not open Portal. No VOX spent.", 3.0f);
        return false;
    }
    game.portal.age = 0.0f;
    game.portalOpenTime = 0.0f;
    game.entryTimer = 0.0f;
    game.summoning = false;
    game.portal.open = true;
    game.portalCooldown = 1.0f;
    emitSound(game, fare != 0 ? Sound::Deposit : Sound::Open);
    return true;
}

// The fare is checked ahead of placePortal so that a card beyond the balance gives only the deny
// feedback and not the notice as well. A home portal skips both tests.
bool chooseDestination(GameState& game, World destination, bool home)
{
    if (!home) {
        if (destination == game.world) {
            return true;
        }
        if (game.wallet.vox < worldFare(destination)) {
            deny(game);
            return false;
        }
    }
    if (!placePortal(game, destination, home)) {
        deny(game);
        return false;
    }
    return true;
}

void cancelPortalSummon(GameState& game)
{
    if (!game.summoning) {
        return;
    }
    // The portal is copied before it is cleared, so the collapse can still be drawn where the
    // summon stood. Outside a summon the function does nothing, which leaves an open portal alone.
    game.collapsePortal = game.portal;
    game.collapseTimer = 0.31f;
    const float m = summonFactor(game);
    // Strength stays 0 for the first 58% of the hold and eases to 1 at its end. With a 0.65 s
    // hold, a cancel at 0.5135 s is 79% through: (0.79 - 0.58) / 0.42 = 0.5, and the eased
    // strength is 0.5.
    game.collapseStrength = smoothstep01((game.summonTime / (0.65f * m) - 0.58f) / 0.42f);
    game.summonHand = false;
    game.summoning = false;
    game.portal = Portal{};
    emitSound(game, Sound::Tap);
}

void openGatePortal(GameState& game)
{
    const std::int32_t featured = game.ballot.featuredWorld;
    // An open or pending portal blocks the gate, so standing in the lane neither reopens it nor
    // replaces a summon.
    if (game.world != World::Schematic || game.summoning || game.portal.open || featured < 1 ||
        game.shatterTimer > 0.0f || game.materialiseTimer > 0.0f || game.openPanel != OpenPanel::None) {
        return;
    }
    const Vec3 p = game.position;
    // Distance along the gate portal, which has yaw 0, so this equals along in portalLocal. The
    // lane covers z from -27.85 up to -19.5 and ends 0.15 m short of the plane: the Traveller is
    // still in front when the portal opens, as crossPortal requires.
    const float lane = p.z + 19.35f;
    if (!(std::fabs(p.x + 2.35f) <= 1.46f && std::fabs(p.y) <= 1.15f && lane >= -8.5f && lane < -0.15f)) {
        return;
    }
    const auto destination = static_cast<World>(featured);
    // The gate needs a definite 1. A pending or failed World is passed over quietly, and a later
    // call can try again.
    if (game.worldReady && game.worldReady(destination) != 1) {
        return;
    }
    game.portal =
        Portal{destination, {-2.35f, 0.0f, -19.35f}, 0.0f, 0.0f, true, false, arrivalOffset(game, destination)};
    game.portalOpenTime = 0.0f;
    emitSound(game, Sound::Open);
}

float portalOpenFade(const GameState& game)
{
    return game.portal.open ? smoothstep01(game.portalOpenTime / 0.82f) : 0.0f;
}

bool portalGroundClear(Vec3 p) { return portalGroundClear(schematicLayout(), p); }

// Works on the segment between two positions, so a fast step can't jump over the plane. Only the
// front-to-back direction counts; walking back through does nothing.
bool crossPortal(GameState& game, Vec3 before)
{
    if (!game.portal.open) {
        return false;
    }
    const PortalLocal a = portalLocal(game.portal, before);
    const PortalLocal b = portalLocal(game.portal, game.position);
    if (!(a.along < 0.0f && b.along >= 0.0f)) {
        return false;
    }
    // The fraction of the step at which the plane is met. From along -0.1 to 0.1 it is 0.5, so
    // across and up are taken halfway. The test above guarantees a divisor greater than 0.
    const float f = -a.along / (b.along - a.along);
    const float across = a.across + f * (b.across - a.across);
    const float up = a.up + f * (b.up - a.up);
    if (!(std::fabs(across) < 1.105f && up > -0.85f && up < 1.655f)) {
        return false;
    }
    if (game.portal.leadsHome) {
        // Going home only raises a request, and only once the wallet has been saved. If the save
        // fails, or the Traveller is shattered, the portal closes without the trip; the result is
        // still true because the plane was crossed.
        if (!(game.shatterTimer > 0.0f)) {
            saveWallet(game);
            if (!game.wallet.saveFailed) {
                game.goHomeRequested = true;
                emitSound(game, Sound::Cross);
            }
        }
        game.portal = Portal{};
        return true;
    }
    carryThroughPortal(game);
    return true;
}

// Keeps the Traveller's offset, speed and view relative to the frame, so the walk continues on the
// far side. Unlike enterWorld it leaves vitals alone, except through resetVitals on a fresh
// Foundry entry.
void carryThroughPortal(GameState& game)
{
    game.zoom = false;
    game.zoomBlend = 0.0f;
    game.voxPopups.clear();
    game.glove.gloveArmed = false;
    game.glove.gloveHolding = false;
    game.glove.gloveObject = -1;
    game.palmRaise = 0.0f;
    game.summonHand = false;

    // The portal and the old World are copied first, because both are still needed after
    // game.world and game.portal have been overwritten.
    const Portal portal = game.portal;
    const World from = game.world;
    const World to = portal.destination;
    const PortalLocal local = portalLocal(portal, game.position);
    const float u = portal.yaw;
    const float cu = std::cos(u);
    const float su = std::sin(u);
    Vec3 offset{local.across, local.up, local.along};
    Vec3 v = game.velocity;
    v = {v.x * cu - v.z * su, v.y, v.x * su + v.z * cu};
    game.yaw -= u;
    // Orbit Pier's arrival faces 45 degrees, so offset, velocity and yaw turn together. An offset
    // of 1 m across becomes x 0.707 and z -0.707. Turning only some of them would make the
    // Traveller drift sideways.
    if (to == World::OrbitPier) {
        constexpr float r2 = 0.70710678f;
        offset = {(offset.x + offset.z) * r2, offset.y, (offset.z - offset.x) * r2};
        v = {(v.x + v.z) * r2, v.y, (v.z - v.x) * r2};
        game.yaw += 0.7853982f;
    }
    const Vec3 arrival = spawnPoint(to) + portal.exitOffset;
    game.position = arrival + offset;
    game.velocity = v;

    resetRides(game);
    game.world = to;
    game.barrierBits = 0;

    if (schematicDecks(to)) {
        game.shuttle.stopTarget = -1;
        game.safeSpot = spawnPoint(World::Schematic);
        game.safeSpotKnown = false;
    } else if (to == World::StarberryWorks) {
        startStarberryShift(game);
        game.pitch = 0.19f;
    } else if (to == World::CrownFoundry) {
        // Coming back from a hospital visit that began at the Foundry keeps the run and restores
        // only the start spot and the dangers. This reads the care fields, so it must stay ahead
        // of resetCareBlock below.
        if (from == World::Bounceback && game.care.arrivedByPortal &&
            game.care.careReturnWorld == World::CrownFoundry) {
            game.foundry.savedSpot = spawnPoint(World::CrownFoundry);
            game.foundry.leftStart = false;
            game.foundry.hurtCooldown = 0.0f;
            game.foundry.shots.clear();
        } else {
            resetVitals(game);
        }
    }

    resetCareBlock(game);
    if (to == World::Bounceback) {
        // Only a built-in World without a fare is remembered as the way back; otherwise the return
        // leads to The Schematic.
        const bool returnable = isBuiltInWorld(from) && from != World::Bounceback && worldFare(from) == 0;
        game.care.careReturnWorld = returnable ? from : World::Schematic;
        game.care.arrivedByPortal = true;
        game.shownItem = -1;
        game.useRecover = 0.0f;
        game.swingDelay = 0.0f;
        game.itemRaise = 0.0f;
    }

    game.arrivalPortal = portal;
    game.arrivalPortal.position = arrival;
    game.arrivalPortal.yaw = to == World::OrbitPier ? 0.785398f : 0.0f;
    game.arrivalFade = 0.92f;
    game.portal = Portal{};
    game.particles.clear();

    // The carried offset can put the Traveller below the new floor, so it is lifted to it. One who
    // was walking and now stands within 5 mm of the floor stays grounded; otherwise a fall begins.
    const float floor = candidateFloor(to, game.position);
    game.position.y = std::max(game.position.y, floor);
    if (game.grounded && game.position.y <= floor + 0.005f) {
        game.velocity.y = 0.0f;
    } else {
        game.grounded = false;
    }

    game.push = {};
    game.useRecover = 0.0f;
    game.swingDelay = 0.0f;
    game.jumpBuffer = 0.0f;
    game.muzzleTimer = 0.0f;
    game.noticeTimer = 0.0f;
    game.hurtFlash = 0.0f;
    game.hitFlash = 0.0f;
    game.denyFlash = 0.0f;
    game.transitionFlash = 0.32f;
    game.entryTimer = to == World::Schematic ? 0.0f : 4.5f;

    clearInteraction(game);
    ++game.crossings;
    emitSound(game, Sound::Cross);
}

// Starts the Traveller at the World's spawn with full vitals and no portal, motion or pending
// action. The later World-specific block must follow the general resets, since it overrides yaw,
// pitch and the equipment set for a run.
void enterWorld(GameState& game, World w)
{
    resetCareBlock(game);
    fillHarvestNodes(game);

    game.zoom = false;
    game.zoomBlend = 0.0f;
    game.voxPopups.clear();
    game.voxPulseTimer = 0.0f;
    game.voxPulseCount = 0;
    game.push = {};
    game.glove.gloveArmed = false;
    game.glove.gloveHolding = false;
    game.shatterTimer = 0.0f;
    game.carePending = false;
    game.summonHand = false;
    game.panelShown = OpenPanel::None;
    game.arrivalFade = 0.0f;
    game.useRecover = 0.0f;
    game.swingDelay = 0.0f;
    game.hurtFlash = 0.0f;
    game.hitFlash = 0.0f;
    game.itemCooldown = 0.0f;
    game.materialiseTimer = 0.0f;
    game.palmRaise = 0.0f;
    game.portalOpenTime = 0.0f;
    game.collapseTimer = 0.0f;
    game.summoning = false;
    game.barrierBits = 0;
    game.energyRegenDelay = 0.0f;
    game.shieldRegenDelay = 0.0f;
    game.denyFlash = 0.0f;
    game.holdProgress = 0.0f;
    game.pickUpTimer = 0.0f;
    game.market.selectedOffer = -1;
    game.market.lastBoughtOffer = -1;
    game.outOfEnergy = false;

    setVitals(game, true, true);

    clearInteraction(game);
    game.world = w;
    game.position = spawnPoint(w);
    if (schematicDecks(w)) {
        game.shuttle.stopTarget = -1;
        game.safeSpot = game.position;
        game.safeSpotKnown = false;
    }

    game.velocity = {};
    game.muzzleTimer = 0.0f;
    game.portalCooldown = 0.0f;
    game.walkBlend = 0.0f;
    game.sprintBlend = 0.0f;
    game.yaw = 0.0f;
    game.pitch = 0.0f;
    resetRides(game);

    if (w == World::OrbitPier) {
        game.yaw = 0.785398f;
        game.pitch = 0.365f;
    } else if (w == World::StarberryWorks) {
        startStarberryShift(game);
        game.pitch = 0.19f;
    } else if (w == World::CrownFoundry) {
        resetVitals(game);
    }

    game.landTime = 1.0f;
    game.landStrength = 0.0f;
    game.airBlend = 0.0f;
    game.airTime = 0.0f;
    game.lean = {};
    game.stepSign = 1.0f;
    game.stepPhase = 0.0f;
    game.coyoteTime = 0.0f;
    game.jumpBuffer = 0.0f;
    game.grounded = true;
    game.portal = Portal{};
    game.collapsePortal = Portal{};
    game.arrivalPortal = Portal{};
    game.boostTimer = 0.0f;
    game.particles.clear();
    game.noticeTimer = 0.0f;
    game.entryTimer = w == World::Schematic ? 0.0f : 5.0f;
}

// enterWorld has to run first, because entering the Foundry may hand out an axe and currentItem is
// then read from the new state. The hospital overrides this with empty hands.
void arriveInWorld(GameState& game, World w)
{
    game.goHomeRequested = false;
    enterWorld(game, w);
    game.shownItem = currentItem(game);
    game.itemRaise = 1.0f;
    if (w == World::Bounceback) {
        game.care.careReturnWorld = World::Schematic;
        game.care.arrivedByPortal = false;
        game.shownItem = -1;
        game.swingDelay = 0.0f;
        game.itemRaise = 0.0f;
    }
}

// Runs the reset hook of each World that has one, not just the Foundry's. The temporary axe is
// granted afterwards, so a hook can't undo it, and shownItem is chosen last because it depends on
// the axe.
void resetVitals(GameState& game)
{
    for (std::size_t w = 0; w < worldCount; ++w) {
        if (const auto reset = worldRules(static_cast<World>(w)).resetVitals) {
            reset(game);
        }
    }
    if (game.wallet.equipped == -1 && (game.wallet.starterTools & starterAxeBit) != 0) {
        game.foundry.temporaryAxe = true;
    }
    game.useRecover = 0.0f;
    game.swingDelay = 0.0f;
    game.itemCooldown = 0.0f;
    game.shownItem = game.foundry.temporaryAxe ? axeItem : game.wallet.equipped;
    setVitals(game, !game.online, true);
}

void enterStartWorld(GameState& game, const StartArrival& arrival)
{
    game.wallet.appearanceCode = arrival.appearanceCode;
    if (arrival.enterOnArrival) {
        World w = arrival.pendingWorld;
        // A second client always starts in The Schematic, whatever World was pending, and so does
        // a pending value that is not a built-in World.
        if (arrival.secondClient || !isBuiltInWorld(w)) {
            w = World::Schematic;
        }
        arriveInWorld(game, w);
        if (arrival.secondClient) {
            game.position += arrivalOffset(game, World::Schematic);
            for (const RemoteTraveller& r : game.remoteTravellers) {
                // Each Traveller found within 1.2 m pushes the start 1.65 m along z. Later ones
                // are compared with the already shifted position.
                if (r.world == 0 && vectorLength(r.position - game.position) <= 1.2f) {
                    game.position.z += 1.65f;
                }
            }
        }
    }
    // These follow arriveInWorld on purpose: it raises the item to 1 and clears materialiseTimer,
    // and both would otherwise undo the start animation.
    game.itemRaise = 0.0f;
    game.materialiseTimer = 3.1f;
    emitSound(game, Sound::Materialise);
}

} // namespace talq
