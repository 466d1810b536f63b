#include "gameplay/Starberry.h"

#include "constructs/Tables.h"
#include "gameplay/Drops.h"
#include "gameplay/Interaction.h"
#include "gameplay/Items.h"
#include "gameplay/Portals.h"
#include "gameplay/Step.h"
#include "gameplay/WalletFile.h"

#include <algorithm>
#include <cmath>

namespace talq {

namespace {

constexpr std::uint32_t ingredientColours[3] = {0x29E7DB, 0xEF245D, 0xFFAC1B};

const ConstructDefinition& works() { return definitionOf(World::StarberryWorks); }

Vec3 sitePosition(std::size_t i)
{
    const auto& sites = works().sites;
    return i < sites.size() ? sites[i].position : Vec3{};
}

std::uint32_t ingredientColour(const GameState& game)
{
    return game.ingredient >= 0 && game.ingredient < 3 ? ingredientColours[game.ingredient] : 0xFFDD68;
}

} // namespace

bool starberryStationUsable(const GameState& game, std::int32_t station)
{
    const std::int32_t stage = game.orderStage;
    switch (station) {
    case 0:
    case 1:
    case 2: return stage < 2;
    case 3: return stage == 1;
    case 4: return (stage == 2 || stage == 3) && !game.glazed;
    case 5: return stage == 3;
    case 6: return stage == 5;
    case 7: return true;
    default: return false;
    }
}

void useStation(GameState& game, std::int32_t n)
{
    if (game.world != World::StarberryWorks || game.ridingLift || n < 0 || n > 7 ||
        !starberryStationUsable(game, n)) {
        return;
    }
    const auto& cycles = works().batch.cycles;
    if (n == 7) {
        const Vec3 lift = sitePosition(7);
        game.ridingLift = true;
        game.liftRideElapsed = 0.0f;
        game.liftStartY = game.position.y;
        game.liftHeight = game.position.y;
        game.position = {lift.x, game.position.y + lift.y, lift.z};
        haltTraveller(game);
        game.useRecover = 0.0f;
        game.swingDelay = 0.0f;
        clearHoldState(game);
        game.yaw = 3.14159265f;
        game.pitch = -0.07f;
        emitSound(game, Sound::Boost);
        return;
    }
    sendAction(game, "WORK", n);
    switch (n) {
    case 3:
        game.orderStage = 2;
        game.stageTimer = cycles[0];
        emitSound(game, Sound::Prime);
        break;
    case 4:
        game.glazed = true;
        emitSound(game, Sound::Chime);
        break;
    case 5:
        game.orderStage = 4;
        game.stageTimer = cycles[1];
        emitSound(game, Sound::Kick);
        break;
    case 6:
        game.orderStage = 6;
        game.stageTimer = cycles[2];
        emitSound(game, Sound::Snap);
        break;
    default:
        game.ingredient = n;
        game.orderStage = 1;
        emitSound(game, Sound::Clink);
        break;
    }
    emitParticles(game, sitePosition(static_cast<std::size_t>(n)) + Vec3{0.0f, 1.32f, 0.0f}, ingredientColour(game),
                  20);
}

bool tickStarberryShift(GameState& game, float dt, Vec3 previous)
{
    const Vec3 exit = sitePosition(8);
    const float line = exit.z + 0.35f;
    const Vec3 p = game.position;
    if (p.y < 2.0f && std::fabs(p.x - exit.x) <= 1.78f && previous.z > line && p.z <= line) {
        enterWorld(game, World::Schematic);
        emitSound(game, Sound::Cross);
        return true;
    }
    const Vec3 lift = sitePosition(7);
    const float dx = p.x - lift.x;
    const float dz = p.z - lift.z;
    if (game.grounded && dx * dx + dz * dz <= 4.7f * 4.7f && (p.y == 0.0f || p.y == 12.0f)) {
        game.liftHeight = p.y;
    }
    game.payoutFlash = std::max(0.0f, game.payoutFlash - dt);
    if (game.stageTimer > 0.0f) {
        game.stageTimer = std::max(0.0f, game.stageTimer - dt);
        if (game.stageTimer <= 0.0f) {
            if (game.orderStage == 2) {
                game.orderStage = 3;
                emitSound(game, Sound::Chime);
            } else if (game.orderStage == 4) {
                game.orderStage = 5;
                emitSound(game, Sound::Chime);
            } else if (game.orderStage == 6) {
                game.orderStage = 0;
                ++game.ordersDone;
                game.payoutFlash = 3.0f;
                const Vec3 at = sitePosition(6) + Vec3{0.0f, 1.35f, 0.0f};
                if (!game.online) {
                    const std::int64_t pay = works().batch.recipe + (game.glazed ? works().batch.extra : 0);
                    const std::int64_t award = std::min<std::int64_t>(pay, maxVox - game.wallet.vox);
                    if (award >= 1) {
                        awardVox(game, award, at);
                        saveWallet(game);
                        if (game.wallet.saveFailed) {
                            game.wallet.vox -= award;
                        }
                    }
                } else {
                    sendAction(game, "WORK", 7);
                }
                emitParticles(game, at, 0xFFDD68, 48);
                emitSound(game, Sound::Deposit);
                game.glazed = false;
                game.ingredient = -1;
            }
        }
    }
    return false;
}

} // namespace talq
