/*
 * Runs a visit to the hospital world as a state machine held in game.care. A completed hold on a
 * station enters useCareStation, which starts a step; updateCare then times it on each tick,
 * measures health, picks a treatment, moves the doors and finally opens the way back through a
 * portal. Online treatments of real health end in careResult instead, with carePending holding
 * updateCare still until then. Targets, doors, camera and input all derive from the same stage,
 * and bouncebackRules at the end hands these functions to the rest of the game.
 */
#include "gameplay/Bounceback.h"

#include "constructs/Tables.h"
#include "gameplay/CameraPose.h"
#include "gameplay/Glove.h"
#include "gameplay/Interaction.h"
#include "gameplay/Items.h"
#include "gameplay/Portals.h"
#include "gameplay/GameplayInternal.h"
#include "gameplay/Step.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace talq {

namespace {

// The order is a contract with hospitalDoorOpen and care.doorOpen, which use the same indexes: 0
// and 1 enter the two rooms, 2 and 3 leave them, 4 to 6 lead to the treatments and 7 to 9 lead
// out.
constexpr std::array<Vec3, 10> doorSpots = {
    Vec3{-8.0f, 0.0f, -14.0f}, Vec3{8.0f, 0.0f, -14.0f}, Vec3{-8.0f, 0.0f, 2.0f},  Vec3{8.0f, 0.0f, 2.0f},
    Vec3{-22.0f, 0.0f, 10.0f}, Vec3{0.0f, 0.0f, 10.0f},  Vec3{22.0f, 0.0f, 10.0f}, Vec3{-22.0f, 0.0f, 30.0f},
    Vec3{0.0f, 0.0f, 30.0f},   Vec3{22.0f, 0.0f, 30.0f},
};
constexpr std::array<std::uint32_t, 3> treatmentColours = {0x21986A, 0x547AD7, 0xE75C47};
constexpr std::array<std::int32_t, 3> pretendPercents = {82, 52, 22};

const ConstructDefinition& hospital() { return definitionOf(World::Bounceback); }
const CareRules& care() { return hospital().care; }

Vec3 siteOf(std::size_t index)
{
    const auto& sites = hospital().sites;
    // An index beyond the site table gives the origin instead of reading past its end.
    return index < sites.size() ? sites[index].position : Vec3{};
}

// Guards the tables indexed by treatment, so it must hold before such a lookup.
bool treatmentChosen(const GameState& game) { return game.care.treatment >= 0 && game.care.treatment < noTreatment; }

// Several rules compare this number with 2, 4 or 6, so the order of the CareStage values must not
// change without them.
std::int32_t stage(const GameState& game) { return static_cast<std::int32_t>(game.care.careStage); }

void setStage(GameState& game, CareStage next)
{
    game.care.careStage = next;
    // Every duration is measured from the start of its stage, so the clock restarts with each
    // change.
    game.care.careClock = 0.0f;
}

// The station of the chosen treatment: 3 the tonic bar, 5 + bed a ward bed, 4 surgery.
std::int32_t treatmentStation(const GameState& game)
{
    switch (game.care.treatment) {
    case 0: return 3;
    case 1: return 5 + game.care.bedChoice;
    case 2: return 4;
    default: return -1;
    }
}

std::int32_t reading(const GameState& game)
{
    // Zero means that there is no pretended reading and real health counts.
    return game.care.pretendReading != 0 ? game.care.pretendReading : game.health;
}

void heal(GameState& game)
{
    // A pretended reading is filled up in place of real health and stays nonzero, so the visit
    // goes on using it until the next registration.
    if (game.care.pretendReading != 0) {
        game.care.pretendReading = maximumHealth(game);
    } else {
        game.health = maximumHealth(game);
    }
    game.care.treatmentsDone += 1;
    setStage(game, CareStage::Treated);
    game.care.careFlash = 1.0f;
    emitSound(game, Sound::Chime);
    emitParticles(game, game.position + Vec3{0.0f, 1.28f, 0.0f}, 0xFFD757u, 43);
    game.yaw = 0.0f;
    game.pitch = 0.0f;
}

void stepOutOfPod(GameState& game)
{
    // This lies past the inner doors at z = 30 and before the return doors at z = 34. Callers do
    // this before heal so that its particles appear at the new place.
    game.position = {0.0f, 0.0f, 31.8f};
    haltTraveller(game);
    game.grounded = true;
    emitSound(game, Sound::Deposit);
}

void backToTreatmentChoice(GameState& game)
{
    // The chosen treatment is kept, so the visitor can try again without another examination.
    game.care.rapidCare = false;
    setStage(game, CareStage::TreatmentOffered);
    deny(game);
}

// Asks the World-ready callback; a missing callback means ready.
int worldReadiness(const GameState& game, World world) { return game.worldReady ? game.worldReady(world) : 1; }

} // namespace

std::int32_t maximumHealth(const GameState& game) { return isUpgradeInstalled(game.wallet, shellArmour) ? 125 : 100; }

InteractionTarget careStationTarget(std::int32_t n)
{
    InteractionTarget target;
    // An unknown number, including the -1 from treatmentStation, gives a default target.
    if (n < 0 || n >= careStationCount) {
        return target;
    }
    target.kind = TargetKind::CareStation;
    target.index = n;
    target.tilt = 0.52f;
    switch (n) {
    case 0:
        target.position = {0.0f, 1.236f, -24.672f};
        target.facing = {0.0f, 0.0f, -1.0f};
        target.tilt = 0.402f;
        break;
    case 1:
        target.position = {-8.0f, 1.041f, -6.876f};
        target.facing = {0.0f, 0.0f, -1.0f};
        break;
    case 2:
        target.position = {8.0f, 1.139f, -5.396f};
        target.facing = {0.0f, 0.0f, -1.0f};
        break;
    case 3:
        target.position = {-23.081f, 1.136f, 19.0f};
        target.facing = {1.0f, 0.0f, 0.0f};
        break;
    case 4:
        target.position = {22.0f, 1.134f, 19.222f};
        target.facing = {0.0f, 0.0f, -1.0f};
        break;
    case 11:
    case 12: {
        const float side = n == 11 ? -1.0f : 1.0f;
        target.position = {side * 1.613f, 1.183f, 5.364f};
        target.facing = {side, 0.0f, 0.0f};
        target.tilt = 0.387f;
        break;
    }
    // Stations 5 to 10 are beds, three on each side. Station 9 is on the east side in row (9 - 5)
    // % 3 = 1, so z is 20 and it faces west.
    default: {
        const bool east = n >= 8;
        target.position = {east ? 5.036f : -5.036f, 1.137f, 15.0f + 5.0f * static_cast<float>((n - 5) % 3)};
        target.facing = {east ? -1.0f : 1.0f, 0.0f, 0.0f};
        break;
    }
    }
    return target;
}

std::vector<InteractionTarget> careTargets(const GameState& game)
{
    std::vector<InteractionTarget> targets;
    switch (game.care.careStage) {
    case CareStage::None: targets.push_back(careStationTarget(0)); break;
    case CareStage::Called: targets.push_back(careStationTarget(1 + game.care.calledRoom)); break;
    case CareStage::TreatmentOffered:
        if (treatmentChosen(game)) {
            targets.push_back(careStationTarget(treatmentStation(game)));
        }
        // The pods are offered whenever they have a price; whether the wallet covers it is decided
        // later, in atCareStation.
        if (rapidCarePrice(game) > 0) {
            targets.push_back(careStationTarget(11));
            targets.push_back(careStationTarget(12));
        }
        break;
    default: break;
    }
    return targets;
}

std::int32_t rapidCarePrice(const GameState& game)
{
    // No price exists before a treatment is offered or for a pretended reading. The checks also
    // keep the table index below in range.
    if (stage(game) < 4 || !treatmentChosen(game) || game.care.pretendReading != 0) {
        return 0;
    }
    return care().podPrices[static_cast<std::size_t>(game.care.treatment)];
}

Vec3 treatmentSpot(const GameState& game)
{
    // Beds are numbered as in careStationTarget, with 0 to 2 on the west side: bed 4 gives x =
    // 3.72 and z = 20.
    if (game.care.treatment == 1) {
        const float x = game.care.bedChoice >= 3 ? 3.72f : -3.72f;
        return {x, 0.0f, 15.0f + 5.0f * static_cast<float>(game.care.bedChoice % 3)};
    }
    return siteOf(game.care.treatment == 2 ? 5 : 3);
}

bool atCareStation(const GameState& game, std::int32_t n)
{
    if (game.world != World::Bounceback || game.summoning || game.portal.open || !game.grounded || game.health <= 0 ||
        game.care.bench >= 0 || n < 0 || n >= careStationCount) {
        return false;
    }
    const Vec3 p = game.position;
    if (n == 0) {
        return game.care.careStage == CareStage::None && std::fabs(p.x) < 2.65f && p.z > -28.4f && p.z < -24.15f;
    }
    // Only the room that was called answers, and the z range keeps the visitor between its two
    // doors at -14 and 2.
    if (n == 1 || n == 2) {
        return game.care.careStage == CareStage::Called && n == game.care.calledRoom + 1 && p.z > -13.5f &&
               p.z < 1.5f && horizontalDistance(p, siteOf(static_cast<std::size_t>(n))) <= 2.05f;
    }
    if (game.care.careStage != CareStage::TreatmentOffered || !treatmentChosen(game)) {
        return false;
    }
    // Both pods serve the whole hall between the doors at z = 2 and z = 10; no distance to the pod
    // itself is tested.
    if (n == 11 || n == 12) {
        const std::int32_t price = rapidCarePrice(game);
        return p.z > 2.4f && p.z < 9.6f && game.care.pretendReading == 0 && price > 0 && game.wallet.vox >= price;
    }
    return n == treatmentStation(game) && p.z > 10.45f && p.z < 29.6f &&
           horizontalDistance(p, treatmentSpot(game)) <= 2.25f;
}

void useCareStation(GameState& game, std::int32_t n)
{
    // Checked again here because the visitor may have moved or the state may have changed since
    // the hold began.
    if (!atCareStation(game, n)) {
        return;
    }
    const std::int32_t maximum = maximumHealth(game);
    // At full health the visit is only pretended, so no action is sent for it.
    if (game.health < maximum) {
        sendAction(game, "CARE", n);
    }
    haltTraveller(game);
    game.care.careClock = 0.0f;
    if (n == 0) {
        // Everything about the visit follows from the counter. For t = 7 the room is 1, the ticket
        // number 8, the bed (7 + 3) % 6 = 4 and the percentage 52.
        const std::int32_t t = game.care.ticketCounter;
        game.care.ticketCounter += 1;
        game.care.calledRoom = t % 2;
        game.care.ticketNumber = t % 99 + 1;
        game.care.bedChoice = (t % 99 + 3) % 6;
        // A visitor at full health gets a reading to be treated for, rounded half up.
        game.care.pretendReading =
            game.health >= maximum ? (maximum * pretendPercents[static_cast<std::size_t>(t % 3)] + 50) / 100 : 0;
        game.care.careStage = CareStage::Registered;
        game.care.careFlash = 1.0f;
        emitParticles(game, {0.0f, 1.22f, -24.81f}, 0xFFD256u, 13);
        emitSound(game, Sound::Deposit);
    } else if (n == 1 || n == 2) {
        game.care.careStage = CareStage::Examination;
        emitSound(game, n == 1 ? Sound::Kick : Sound::Shot);
    } else {
        // No price is taken at this point; offline, updateCare charges it when the pod's time is
        // over.
        game.care.rapidCare = n >= 11;
        game.care.careStage = CareStage::TreatmentRunning;
        emitSound(game, game.care.rapidCare ? Sound::Boost : Sound::Tap);
    }
}

bool updateCare(GameState& game, float dt)
{
    // Kept so that the running treatment can tell which sound marks this step passed.
    const float clockBefore = game.care.careClock;
    game.care.careClock += dt;
    game.care.careFlash = std::max(0.0f, game.care.careFlash - dt);
    // While an answer is awaited the clocks run on, but stages and doors stand still.
    if (game.carePending) {
        return false;
    }
    const std::int32_t maximum = maximumHealth(game);

    // A changed health sends the visitor back to be examined again.
    if ((game.care.careStage == CareStage::TreatmentOffered || game.care.careStage == CareStage::TreatmentRunning) &&
        treatmentChosen(game) && (maximum != game.care.measuredMax || reading(game) != game.care.measuredHealth)) {
        setStage(game, CareStage::Called);
        game.care.treatment = noTreatment;
        game.care.rapidCare = false;
        // With the treatment cleared, every door past the examination rooms counts as shut, so the
        // visitor is put back in the called room instead of being left behind them.
        game.position = siteOf(static_cast<std::size_t>(1 + game.care.calledRoom));
        haltTraveller(game);
        game.grounded = true;
        deny(game);
    }

    for (std::size_t k = 0; k < doorSpots.size(); ++k) {
        const float target = hospitalDoorOpen(game, static_cast<std::int32_t>(k)) ? 1.0f : 0.0f;
        float& open = game.care.doorOpen[k];
        // Moves towards the target by at most 1.8 * dt, so a full opening takes about 0.56 seconds
        // and never overshoots. dt must not be negative, or the clamp bounds would cross.
        open = std::clamp(target, open - 1.8f * dt, open + 1.8f * dt);
    }

    // Index 0 is the reception hold, 1 the wait after registering, 2 the examination, and 3 to 5
    // the three treatments.
    const auto& seconds = care().durations;
    switch (game.care.careStage) {
    case CareStage::Registered:
        if (game.care.careClock >= seconds[1]) {
            setStage(game, CareStage::Called);
            game.care.careFlash = 1.0f;
            emitSound(game, Sound::Hit);
        }
        break;
    case CareStage::Examination:
        if (game.care.careClock >= seconds[2]) {
            const std::int32_t g = reading(game);
            // Both values are stored because a later difference from either cancels the treatment.
            game.care.measuredHealth = g;
            game.care.measuredMax = maximum;
            const std::int32_t band = careBand(care(), g, maximum);
            // Nothing to treat, so the visitor goes back to being called and may be examined
            // again.
            if (g < 1 || g >= maximum || band == noTreatment) {
                game.care.treatment = noTreatment;
                setStage(game, CareStage::Called);
                game.denyFlash = 0.48f;
                emitSound(game, Sound::Tap);
                break;
            }
            game.care.treatment = band;
            setStage(game, CareStage::TreatmentOffered);
            game.care.careFlash = 1.0f;
            emitSound(game, Sound::Hit);
            emitParticles(game, game.position + Vec3{0.0f, 1.1f, 0.0f},
                          treatmentColours[static_cast<std::size_t>(band)], 12);
            game.yaw = 0.0f;
            game.pitch = 0.0f;
        }
        break;
    case CareStage::TreatmentRunning: {
        // The clamp keeps the index at 3 to 5 even when no treatment is set.
        const float duration = game.care.rapidCare
                                   ? care().podTime
                                   : seconds[static_cast<std::size_t>(3 + std::clamp(game.care.treatment, 0, 2))];
        if (game.care.treatment == 2 && !game.care.rapidCare && game.care.careClock < duration) {
            const float sixth = duration / 6.0f;
            // Sounds once when a sixth of the duration is passed. For a duration of 12 seconds,
            // going from 3.9 to 4.1 raises the floor from 1 to 2. The end itself makes no clink,
            // as the clock must still be below the duration.
            if (std::floor(game.care.careClock / sixth) > std::floor(clockBefore / sixth)) {
                emitSound(game, Sound::Clink);
            }
        }
        if (game.care.careClock < duration) {
            break;
        }
        if (game.online && game.care.pretendReading == 0) {
            // Pending only once the text is queued: a full outbox tries again next substep
            // instead of leaving the visit waiting for a result that can never come.
            if (sendAction(game, "CARE", careTreatmentStep)) {
                game.carePending = true;
            }
            break;
        }
        if (game.care.rapidCare) {
            const std::int32_t price = rapidCarePrice(game);
            // spendVox stands last so that payment is attempted only after the other conditions
            // hold. If it fails, the visitor returns to the choice unhealed.
            if (!treatmentChosen(game) || game.care.pretendReading != 0 || price < 1 || !spendVox(game, price)) {
                backToTreatmentChoice(game);
                break;
            }
            stepOutOfPod(game);
        }
        heal(game);
        break;
    }
    case CareStage::Treated: {
        if (worldReadiness(game, game.care.careReturnWorld) < 0) {
            game.care.careReturnWorld = World::Schematic;
        }
        const std::int32_t door = returnDoorAt(game);
        // Being near a return door is not enough: the visitor must be within 1.4 of its centre
        // line and past z = 33.3. All three doors lead to the same world.
        if (door < 0 || std::fabs(game.position.x - static_cast<float>(door - 1) * 22.0f) >= 1.4f ||
            game.position.z <= 33.3f || !game.grounded || !treatmentChosen(game) || game.summoning ||
            game.portal.open || game.openPanel != OpenPanel::None) {
            break;
        }
        const int ready = worldReadiness(game, game.care.careReturnWorld);
        if (ready < 0) {
            game.care.careReturnWorld = World::Schematic;
            break;
        }
        // Zero means not ready yet, so nothing changes and the next tick asks again; a negative
        // answer falls back to Schematic.
        if (ready == 0) {
            break;
        }
        // Starting from a fresh Portal drops leftovers of an earlier one. It opens where the
        // visitor stands and is used at once; this is the only path that returns true.
        game.portal = Portal{};
        game.portal.destination = game.care.careReturnWorld;
        game.portal.position = game.position;
        game.portal.yaw = game.yaw;
        game.portal.open = true;
        carryThroughPortal(game);
        return true;
    }
    default: break;
    }
    return false;
}

void careResult(GameState& game, bool success)
{
    if (game.care.careStage != CareStage::TreatmentRunning) {
        return;
    }
    game.care.careClock = 0.0f;
    game.carePending = false;
    if (!success) {
        backToTreatmentChoice(game);
        return;
    }
    // Ends like the local path in updateCare, but without spendVox: no price is taken here.
    if (game.care.rapidCare) {
        stepOutOfPod(game);
    }
    heal(game);
}

std::int32_t returnDoorAt(const GameState& game)
{
    for (std::int32_t i = 0; i < 3; ++i) {
        // The doors are 22 apart and the radius is 2.12, so at most one can match.
        if (horizontalDistance(game.position, {static_cast<float>(i - 1) * 22.0f, 0.0f, 34.0f}) <= 2.12f) {
            return i;
        }
    }
    return -1;
}

bool hospitalDoorOpen(const GameState& game, std::int32_t k)
{
    // Room 1 with treatment 2 opens doors 1, 3 and 6 in turn, so only the visitor's own route is
    // open. Doors 7 to 9 open together once the treatment is done.
    const std::int32_t s = stage(game);
    const bool chosen = treatmentChosen(game);
    if (k == 0 || k == 1) {
        return s >= 2 && k == game.care.calledRoom;
    }
    if (k == 2 || k == 3) {
        return s >= 4 && chosen && k == game.care.calledRoom + 2;
    }
    if (k >= 4 && k <= 6) {
        return s >= 4 && chosen && k == game.care.treatment + 4;
    }
    if (k >= 7 && k <= 9) {
        return s == 6 && chosen;
    }
    return false;
}

bool hospitalDoorClear(const GameState& game, Vec3 p, float r)
{
    for (std::size_t k = 0; k < doorSpots.size(); ++k) {
        const Vec3 door = doorSpots[k];
        const float dx = std::fabs(p.x - door.x);
        // Skips doors that a body of radius r does not touch, in depth or sideways.
        if (std::fabs(p.z - door.z) >= r + 0.19f || dx >= r + 2.05f) {
            continue;
        }
        // The whole body must fit in the gap: at half opening and r = 0.32 the centre may be at
        // most 1.02 - 0.32 = 0.70 from the middle. A door told to shut blocks at once, even while
        // it is still sliding.
        if (!hospitalDoorOpen(game, static_cast<std::int32_t>(k)) || dx + r > 2.04f * game.care.doorOpen[k]) {
            return false;
        }
    }
    return true;
}

std::int32_t careBand(const CareRules& rules, std::int32_t health, std::int32_t maximum)
{
    if (health <= 0 || health >= maximum) {
        return 3;
    }
    // Multiplying out avoids the rounding of an integer division. If high were 70 and low 40 with
    // a maximum of 125, 88 would give 0 (8800 >= 8750), 50 would give 1, and 49 would give 2 (4900
    // < 5000).
    if (100 * health >= rules.high * maximum) {
        return 0;
    }
    if (100 * health < rules.low * maximum) {
        return 2;
    }
    return 1;
}

bool isCareBench(std::int32_t bench)
{
    // Four of the 16 grid places have no bench; the numbering keeps the gaps so that
    // careBenchPosition stays a plain formula.
    return bench >= 0 && bench < 16 && bench != 2 && bench != 7 && bench != 9 && bench != 13;
}

Vec3 careBenchPosition(std::int32_t bench)
{
    // Bench 6 is column 2 of the western group, so x is 0.5 * 1.36 - 20 = -19.32; its bit of value
    // 4 is set, so z is -28.
    const float x = (static_cast<float>(bench % 4) - 1.5f) * 1.36f + (bench < 8 ? -20.0f : 20.0f);
    return {x, 0.0f, (bench & 4) != 0 ? -28.0f : -18.0f};
}

std::int32_t careBenchAt(const GameState& game)
{
    for (std::int32_t i = 0; i < 16; ++i) {
        // Neighbours are 1.36 apart, so several may be in reach; the lowest number wins, not the
        // nearest.
        if (isCareBench(i) && horizontalDistance(game.position, careBenchPosition(i)) <= 1.94f) {
            return i;
        }
    }
    return -1;
}

Camera lookAtCamera(Vec3 eye, Vec3 target, float viewAngle)
{
    const Vec3 d = normalise(target - eye);
    Camera camera;
    camera.eye = eye;
    camera.yaw = std::atan2(d.x, d.z);
    // Rounding can push the y of a unit vector slightly past 1, where asin would give NaN. Yaw 0
    // looks along +z.
    camera.pitch = std::asin(std::clamp(d.y, -1.0f, 1.0f));
    camera.viewAngle = viewAngle;
    return camera;
}

bool careSceneRunning(const GameState& game)
{
    return game.world == World::Bounceback &&
           (game.care.careStage == CareStage::Examination || game.care.careStage == CareStage::TreatmentRunning ||
            game.care.bench >= 0);
}

void leaveCareScene(GameState& game)
{
    // The bench is tested first, so leaving it does not touch the care stage. The other scenes go
    // back to the stage they were started from.
    if (game.care.bench >= 0) {
        game.care.bench = -1;
    } else if (game.care.careStage == CareStage::Examination) {
        game.care.careStage = CareStage::Called;
        game.care.careClock = 0.0f;
    } else if (game.care.careStage == CareStage::TreatmentRunning) {
        // Back to the choice of treatment: a pod left early is no longer chosen.
        game.care.careStage = CareStage::TreatmentOffered;
        game.care.careClock = 0.0f;
        game.care.rapidCare = false;
    }
    emitSound(game, Sound::Tap);
}

bool benchPress(GameState& game)
{
    if (game.care.careStage == CareStage::Examination || game.care.careStage == CareStage::TreatmentRunning) {
        return true;
    }
    if (game.care.bench >= 0) {
        game.care.bench = -1;
        emitSound(game, Sound::Step);
        return true;
    }
    // Sitting is possible only up to the Called stage and with no target aimed at, so a press
    // meant for a station does not seat the visitor.
    if (static_cast<int>(game.care.careStage) <= static_cast<int>(CareStage::Called) && game.grounded &&
        game.openPanel == OpenPanel::None && !game.summoning && !game.portal.open &&
        game.target.kind == TargetKind::None) {
        const std::int32_t bench = careBenchAt(game);
        if (bench >= 0) {
            game.care.bench = bench;
            game.velocity.x = 0.0f;
            game.velocity.z = 0.0f;
            emitSound(game, Sound::Tap);
        }
    }
    return false;
}

Camera careCamera(const GameState& game)
{
    const float clock = game.care.careClock;
    const float sway = 0.014f * std::sin(3.7f * clock);
    // The order of these tests matters: a seated visitor sees the bench view whatever the stage.
    // Outside all scenes the normal camera pose is returned.
    if (game.care.bench >= 0) {
        const Vec3 bench = careBenchPosition(game.care.bench);
        return lookAtCamera({bench.x, 1.28f, bench.z}, {0.0f, 2.70f, -22.0f}, 1.16f);
    }
    if (game.care.careStage == CareStage::Examination) {
        if (game.care.calledRoom == 0) {
            return lookAtCamera({-8.0f, 1.39f + sway, -6.24f}, {-9.08f, 1.56f, -7.42f}, 1.15f);
        }
        return lookAtCamera({8.0f, 1.56f + sway, -6.12f}, {9.25f, 1.45f, -7.74f}, 1.12f);
    }
    if (game.care.careStage == CareStage::TreatmentRunning) {
        if (game.care.rapidCare) {
            return lookAtCamera({0.42f * std::sin(2.0f * clock), 1.54f, 8.81f}, {0.0f, 1.251f, 5.364f}, 0.92f);
        }
        if (game.care.treatment == 1) {
            // One view serves all six beds: side mirrors it across the hall and z moves it along
            // the row.
            const float side = game.care.bedChoice >= 3 ? 1.0f : -1.0f;
            const float z = 15.0f + 5.0f * static_cast<float>(game.care.bedChoice % 3);
            return lookAtCamera({side * (6.8f + 0.99f), 1.414f + sway, z + 0.254f},
                                {side * (6.8f + 0.048f), 1.524f, z - 1.07f}, 1.09f);
        }
        if (game.care.treatment == 2) {
            return lookAtCamera({21.1f + 0.18f * std::sin(0.5f * clock), 1.96f, 16.8f}, {22.0f, 1.61f, 20.24f}, 0.974f);
        }
        return lookAtCamera({-22.16f, 1.51f + sway, 19.0f}, {-24.6f, 1.38f, 19.15f}, 0.91f);
    }
    return cameraPose(game);
}

void forEachCareTarget(const GameState& game, bool all, const SignBuilder& builder)
{
    // With all set, only the reception sign is built, whatever the stage.
    if (all || game.care.careStage == CareStage::None) {
        builder(careStationTarget(0), std::string(), std::string());
        return;
    }
    for (const InteractionTarget& t : careTargets(game)) {
        builder(t, std::string(), std::string());
    }
}

namespace {

bool careStandingRule(const GameState& game, Vec3 p) { return hospitalDoorClear(game, p, 0.32f); }

const char* carePortalRefusal(const GameState& game) { return careSceneRunning(game) ? "" : nullptr; }

InteractionTarget findCareTarget(const GameState& game, const Camera& camera)
{
    // The first target aimed at wins, so the treatment station comes before the pods. Whether it
    // can be used is left to careTargetUsable.
    for (const InteractionTarget& t : careTargets(game)) {
        if (isAimedAt(t, camera, 2.78f)) {
            return t;
        }
    }
    return {};
}

bool careTargetUsable(const GameState& game, const InteractionTarget& t)
{
    return t.kind == TargetKind::CareStation && atCareStation(game, t.index);
}

// The reception reader takes its own time.
float careHoldSeconds(const InteractionTarget& t)
{
    return t.index == 0 ? definitionOf(World::Bounceback).care.durations[0] : 0.42f;
}

void completeCareHold(GameState& game)
{
    // The target is released before the station acts, and the copy returned here tells which
    // station was held.
    const InteractionTarget done = releaseTarget(game);
    if (done.kind == TargetKind::CareStation) {
        useCareStation(game, done.index);
    }
}

std::optional<Camera> careSceneCamera(const GameState& game)
{
    if (careSceneRunning(game)) {
        return careCamera(game);
    }
    return std::nullopt;
}

// No item use in the hospital; a running care scene takes all input.
void gateCareInput(GameState& game, StepInput& input)
{
    input.primary = 0;
    if (careSceneRunning(game)) {
        // Replaces the whole input, and the leftover push, velocity and buffered jump are cleared
        // so that none of them takes effect during or after the scene.
        input = StepInput{};
        game.push = {};
        game.velocity = {};
        game.jumpBuffer = 0.0f;
    }
}

bool careTick(GameState& game, float dt, Vec3 /*previousPosition*/) { return updateCare(game, dt); }

} // namespace

// A const object at namespace scope is private to its source file by default; extern makes it
// visible to others. The initialisers must keep the member order of WorldRules.
extern const WorldRules bouncebackRules{
    .standingRule = careStandingRule,
    .doorsClear = hospitalDoorClear,
    .portalRefusal = carePortalRefusal,
    .findTarget = findCareTarget,
    .targetUsable = careTargetUsable,
    .holdSeconds = careHoldSeconds,
    .completeHold = completeCareHold,
    .sceneCamera = careSceneCamera,
    .gateInput = gateCareInput,
    .tick = careTick,
};

} // namespace talq
