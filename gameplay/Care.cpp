/*
 * Runs the visit to the hospital in World::Bounceback as a series of stages held in careStage.
 * careTargets offers the stations that fit the stage, atCareStation decides whether the Traveller
 * may use one from where they stand, and useCareStation moves the visit on and restarts careClock.
 * updateCare advances that clock and slides the doors towards what hospitalDoorOpen asks for,
 * while hospitalDoorClear turns the result into collision. careCamera frames the scene from the
 * same clock. Stations, doors and cameras all derive from calledRoom, treatment and bedChoice, so
 * those fields must agree with each other.
 */
#include "gameplay/Care.h"

#include "constructs/Tables.h"
#include "gameplay/Items.h"
#include "gameplay/Step.h"

#include <algorithm>
#include <cmath>

namespace talq {

namespace {

// These are x and z pairs in the door numbering of hospitalDoorOpen: 0 and 1, 2 and 3, 4 to 6,
// then 7 to 9. Reordering the rows would make the wrong door block.
constexpr float doorSpots[10][2] = {{-8, -14}, {8, -14}, {-8, 2},  {8, 2},  {-22, 10},
                                    {0, 10},   {22, 10}, {-22, 30}, {0, 30}, {22, 30}};

// The stage is compared as a number, also with >=, so the order of the CareStage values is part of
// the logic.
std::int32_t stageOf(const GameState& game) { return static_cast<std::int32_t>(game.careStage); }

bool treatmentChosen(const GameState& game) { return game.treatment >= 0 && game.treatment <= 2; }

std::int32_t maxHealth(const GameState& game) { return isUpgradeInstalled(game.wallet, 1) ? 125 : 100; }

// Benches 0 to 7 lie around x = -20 and the rest around x = 20, in rows of four centred on that
// line; bit 2 picks the row. Bench 5 gives x = -0.5 * 1.36 - 20 = -20.68 and z = -28.
Vec3 benchPosition(std::int32_t i)
{
    const float x = (static_cast<float>(i % 4) - 1.5f) * 1.36f + (i < 8 ? -20.0f : 20.0f);
    return {x, 0.0f, (i & 4) != 0 ? -28.0f : -18.0f};
}

// An index past the end of the World's sites yields the origin instead of reading out of bounds.
Vec3 careSite(std::size_t i)
{
    const auto& sites = definitionOf(World::Bounceback).sites;
    return i < sites.size() ? sites[i].position : Vec3{};
}

float horizontalDistance(Vec3 a, Vec3 b)
{
    const float dx = a.x - b.x;
    const float dz = a.z - b.z;
    return std::sqrt(dx * dx + dz * dz);
}

} // namespace

// Numbers outside 0 to 12 return the default target. Station 0 registers, 1 and 2 belong to the
// examination rooms, 3 and 4 to treatments 0 and 2, 5 to 10 to the beds of treatment 1, and 11 and
// 12 to rapid care.
InteractionTarget careStationTarget(std::int32_t n)
{
    InteractionTarget t;
    if (n < 0 || n > 12) {
        return t;
    }
    t.kind = TargetKind::CareStation;
    t.index = n;
    t.tilt = 0.52f;
    if (n == 0) {
        t.position = {0.0f, 1.236f, -24.672f};
        t.facing = {0.0f, 0.0f, -1.0f};
        t.tilt = 0.402f;
    } else if (n == 1) {
        t.position = {-8.0f, 1.041f, -6.876f};
        t.facing = {0.0f, 0.0f, -1.0f};
    } else if (n == 2) {
        t.position = {8.0f, 1.139f, -5.396f};
        t.facing = {0.0f, 0.0f, -1.0f};
    } else if (n == 3) {
        t.position = {-23.081f, 1.136f, 19.0f};
        t.facing = {1.0f, 0.0f, 0.0f};
    } else if (n == 4) {
        t.position = {22.0f, 1.134f, 19.222f};
        t.facing = {0.0f, 0.0f, -1.0f};
    } else if (n <= 10) {
        const bool west = n <= 7;
        // Beds come in threes per side, 5 apart: station 9 is on the east side with (9 - 5) % 3 =
        // 1, so z = 20. treatmentSpot uses the same spacing for bedChoice, and the two must stay
        // in step.
        t.position = {west ? -5.036f : 5.036f, 1.137f, 15.0f + 5.0f * static_cast<float>((n - 5) % 3)};
        t.facing = {west ? 1.0f : -1.0f, 0.0f, 0.0f};
    } else {
        const float side = n == 11 ? -1.0f : 1.0f;
        t.position = {side * 1.613f, 1.183f, 5.364f};
        t.facing = {side, 0.0f, 0.0f};
        t.tilt = 0.387f;
    }
    return t;
}

std::vector<InteractionTarget> careTargets(const GameState& game)
{
    std::vector<InteractionTarget> targets;
    switch (game.careStage) {
    case CareStage::None: targets.push_back(careStationTarget(0)); break;
    case CareStage::Called: targets.push_back(careStationTarget(1 + game.calledRoom)); break;
    case CareStage::TreatmentOffered:
        if (game.treatment == 0) {
            targets.push_back(careStationTarget(3));
        } else if (game.treatment == 1) {
            targets.push_back(careStationTarget(5 + game.bedChoice));
        } else if (game.treatment == 2) {
            targets.push_back(careStationTarget(4));
        }
        // Only the price is looked at here, so the rapid stations are offered even when the Wallet
        // holds too little; atCareStation refuses the use then.
        if (rapidCarePrice(game) > 0) {
            targets.push_back(careStationTarget(11));
            targets.push_back(careStationTarget(12));
        }
        break;
    default: break;
    }
    return targets;
}

// Zero means that rapid care is not on offer. treatmentChosen has to be tested before the lookup,
// because treatment is the index into podPrices.
std::int32_t rapidCarePrice(const GameState& game)
{
    if (stageOf(game) < 4 || !treatmentChosen(game) || game.pretendReading != 0) {
        return 0;
    }
    return definitionOf(World::Bounceback).care.podPrices[static_cast<std::size_t>(game.treatment)];
}

Vec3 treatmentSpot(const GameState& game)
{
    if (game.treatment == 1) {
        const float side = game.bedChoice >= 3 ? 1.0f : -1.0f;
        return {side * 3.72f, 0.0f, 15.0f + 5.0f * static_cast<float>(game.bedChoice % 3)};
    }
    return careSite(game.treatment == 2 ? 5 : 3);
}

// Tests the general state first, then the stage and the place for the given station. A Traveller
// who is in the air, sitting on a bench, summoning or without health cannot use any of them.
bool atCareStation(const GameState& game, std::int32_t n)
{
    if (game.world != World::Bounceback || game.summoning || game.portal.open || !game.grounded ||
        game.health <= 0 || game.bench >= 0) {
        return false;
    }
    const Vec3 p = game.position;
    const std::int32_t stage = stageOf(game);
    if (n == 0) {
        return stage == 0 && std::fabs(p.x) < 2.65f && p.z > -28.4f && p.z < -24.15f;
    }
    // Only the room that was called accepts the visitor: calledRoom 0 goes with station 1 and
    // calledRoom 1 with station 2.
    if (n == 1 || n == 2) {
        return stage == 2 && n == game.calledRoom + 1 && p.z > -13.5f && p.z < 1.5f &&
               horizontalDistance(p, careSite(static_cast<std::size_t>(n))) <= 2.05f;
    }
    if (stage != 4 || !treatmentChosen(game)) {
        return false;
    }
    if (n == 11 || n == 12) {
        const std::int32_t price = rapidCarePrice(game);
        return p.z > 2.4f && p.z < 9.6f && game.pretendReading == 0 && price > 0 && game.wallet.vox >= price;
    }
    // Treatment 1 leads to the chosen bed, so bedChoice 4 means station 9.
    const std::int32_t station = game.treatment == 0 ? 3 : game.treatment == 2 ? 4 : 5 + game.bedChoice;
    return n == station && p.z > 10.45f && p.z < 29.6f && horizontalDistance(p, treatmentSpot(game)) <= 2.25f;
}

// The conditions are tested again here, so a call for a station that cannot be used changes
// nothing.
void useCareStation(GameState& game, std::int32_t n)
{
    if (!atCareStation(game, n)) {
        return;
    }
    const std::int32_t maximum = maxHealth(game);
    // A visitor with full health sends no action; the visit then plays out locally.
    if (game.health < maximum) {
        sendAction(game, "CARE", n);
    }
    haltTraveller(game);
    // Restarting the clock makes the camera sway of the new stage begin at its zero point.
    game.careClock = 0.0f;
    if (n == 0) {
        // One counter decides room, number and bed: t = 7 gives room 1, ticket 8 and bed (7 + 3) %
        // 6 = 4. Ticket numbers run from 1 to 99 and then start again.
        const std::int32_t t = game.ticketCounter++;
        game.calledRoom = t % 2;
        game.ticketNumber = t % 99 + 1;
        game.bedChoice = (t % 99 + 3) % 6;
        if (game.health >= maximum) {
            static constexpr std::int32_t readings[3] = {82, 52, 22};
            // The reading is a share of the maximum, and the added 50 rounds to the nearest whole:
            // 125 * 82 / 100 = 102.5 becomes 103. A non-zero value also switches rapid care off.
            game.pretendReading = (maximum * readings[t % 3] + 50) / 100;
        }
        game.careStage = CareStage::Registered;
        game.careFlash = 1.0f;
        emitParticles(game, {0.0f, 1.22f, -24.81f}, 0xFFD256, 13);
        emitSound(game, Sound::Deposit);
    } else if (n == 1 || n == 2) {
        game.careStage = CareStage::Examination;
        emitSound(game, n == 1 ? Sound::Kick : Sound::Shot);
    } else {
        // Written on both paths, so a rapid visit does not leave its flag behind for an ordinary
        // one.
        game.rapidCare = n == 11 || n == 12;
        game.careStage = CareStage::TreatmentRunning;
        emitSound(game, game.rapidCare ? Sound::Boost : Sound::Tap);
    }
}

// The stage clock and the doors; the visit's timed stages land with the care rules.
bool updateCare(GameState& game, float dt)
{
    game.careClock += dt;
    game.careFlash = std::max(0.0f, game.careFlash - dt);
    for (std::int32_t k = 0; k < 10; ++k) {
        float& open = game.doorOpen[static_cast<std::size_t>(k)];
        const float target = hospitalDoorOpen(game, k) ? 1.0f : 0.0f;
        // A door moves by at most 1.8 * dt, so opening it fully takes about 0.56 s, and the clamp
        // lands it exactly on the target.
        open += std::clamp(target - open, -1.8f * dt, 1.8f * dt);
    }
    return false;
}

// Tells what a door should do, not how far it has slid; doorOpen holds that. With calledRoom 1 and
// treatment 0, door 1 opens from stage 2 and doors 3 and 4 from stage 4, while 7 to 9 open
// together in stage 6 only.
bool hospitalDoorOpen(const GameState& game, std::int32_t k)
{
    const std::int32_t stage = stageOf(game);
    if (k == 0 || k == 1) {
        return stage >= 2 && k == game.calledRoom;
    }
    if (k == 2 || k == 3) {
        return stage >= 4 && treatmentChosen(game) && k == game.calledRoom + 2;
    }
    if (k >= 4 && k <= 6) {
        return stage >= 4 && treatmentChosen(game) && k == game.treatment + 4;
    }
    if (k >= 7 && k <= 9) {
        return stage == 6 && treatmentChosen(game);
    }
    return false;
}

bool hospitalDoorClear(const GameState& game, Vec3 p, float r)
{
    for (std::int32_t k = 0; k < 10; ++k) {
        const float dx = std::fabs(p.x - doorSpots[k][0]);
        const float dz = std::fabs(p.z - doorSpots[k][1]);
        if (dz < r + 0.19f && dx < r + 2.05f) {
            // A door told to close blocks at once, even while it still stands ajar. An opening one
            // lets the circle through only where it fits the gap: with r = 0.3 at the centre,
            // doorOpen must reach about 0.15.
            if (!hospitalDoorOpen(game, k) || dx + r > 2.04f * game.doorOpen[static_cast<std::size_t>(k)]) {
                return false;
            }
        }
    }
    return true;
}

// Returns 0 for the upper band, 1 for the middle, 2 for the lower and 3 when health is zero or
// full. Multiplying both sides avoids losing fractions in a division; a value exactly on the high
// or low limit falls into the better band.
std::int32_t careBand(const CareRules& rules, std::int32_t health, std::int32_t maximum)
{
    if (health <= 0 || health >= maximum) {
        return 3;
    }
    if (100 * health >= maximum * rules.high) {
        return 0;
    }
    if (100 * health < maximum * rules.low) {
        return 2;
    }
    return 1;
}

bool careSceneRunning(const GameState& game)
{
    return game.world == World::Bounceback &&
           (game.careStage == CareStage::Examination || game.careStage == CareStage::TreatmentRunning ||
            game.bench >= 0);
}

// Inverts cameraForward: yaw comes from x and z, pitch from the height of the unit direction.
// Forward and right stay unset, so the view follows these angles.
Camera lookAtCamera(Vec3 eye, Vec3 target, float viewAngle)
{
    const Vec3 d = normalise(target - eye);
    Camera c;
    c.eye = eye;
    c.yaw = std::atan2(d.x, d.z);
    c.pitch = std::asin(std::clamp(d.y, -1.0f, 1.0f));
    c.viewAngle = viewAngle;
    return c;
}

// The order of the tests decides the view: a bench comes before any stage, and rapid care before
// the treatment, which stays set while rapid care runs.
Camera careCamera(const GameState& game)
{
    const float t = game.careClock;
    const float sway = 0.014f * std::sin(3.7f * t);
    if (game.bench >= 0) {
        const Vec3 b = benchPosition(game.bench);
        return lookAtCamera({b.x, 1.28f, b.z}, {0.0f, 2.70f, -22.0f}, 1.16f);
    }
    if (game.careStage == CareStage::Examination) {
        if (game.calledRoom == 0) {
            return lookAtCamera({-8.0f, 1.39f + sway, -6.24f}, {-9.08f, 1.56f, -7.42f}, 1.15f);
        }
        return lookAtCamera({8.0f, 1.56f + sway, -6.12f}, {9.25f, 1.45f, -7.74f}, 1.12f);
    }
    if (game.rapidCare) {
        return lookAtCamera({0.42f * std::sin(2.0f * t), 1.54f, 8.81f}, {0.0f, 1.251f, 5.364f}, 0.92f);
    }
    if (game.treatment == 1) {
        const float side = game.bedChoice >= 3 ? 1.0f : -1.0f;
        const float z = 15.0f + 5.0f * static_cast<float>(game.bedChoice % 3);
        // The aim and the eye share the side and z of the chosen bed, so one framing serves all
        // six, mirrored for the east side.
        return lookAtCamera({side * 6.8f + side * 0.99f, 1.414f + sway, z + 0.254f},
                            {side * 6.8f + side * 0.048f, 1.524f, z - 1.07f}, 1.09f);
    }
    if (game.treatment == 2) {
        return lookAtCamera({21.1f + 0.18f * std::sin(0.5f * t), 1.96f, 16.8f}, {22.0f, 1.61f, 20.24f}, 0.974f);
    }
    return lookAtCamera({-22.16f, 1.51f + sway, 19.0f}, {-24.6f, 1.38f, 19.15f}, 0.91f);
}

} // namespace talq
