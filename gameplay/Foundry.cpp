#include "gameplay/Foundry.h"

#include "constructs/Tables.h"
#include "gameplay/Damage.h"
#include "gameplay/Items.h"
#include "gameplay/Portals.h"
#include "constructs/SpatialQueries.h"
#include "gameplay/Step.h"

#include <algorithm>
#include <cmath>

namespace talq {

namespace {

const FoundryRules& rules() { return definitionOf(World::CrownFoundry).foundry; }

bool botLives(const FoundryState& state, std::size_t i) { return state.bots[i].health > 0; }

float roundedHeight(float y) { return std::round(y); }

} // namespace

void resetFoundryActors(FoundryState& state, const ConstructDefinition& definition, Vec3 spawn)
{
    state = FoundryState{};
    const FoundryRules& f = definition.foundry;
    for (std::size_t i = 0; i < foundryBotCount; ++i) {
        const FoundryPost& post = f.posts[i];
        FoundryBot& bot = state.bots[i];
        bot.position = post.position;
        bot.facing = {std::sin(post.yaw), 0.0f, std::cos(post.yaw)};
        bot.attackDir = bot.facing;
        bot.health = f.types[static_cast<std::size_t>(std::clamp(post.type, 0, 2))].health;
        bot.cooldown = 0.48f + 0.26f * static_cast<float>(i % 3);
        bot.strafeSign = (i % 2) != 0 ? 1.0f : -1.0f;
    }
    state.shots.clear();
    state.savedSpot = spawn;
}

bool foundryPlayerSpotValid(const GameState& game, Vec3 p)
{
    const FoundryState& s = game.foundry;
    const FoundryRules& f = rules();
    if ((botLives(s, 0) || botLives(s, 1) || botLives(s, 2)) && p.z > -12.4f && p.y < 3.0f &&
        std::fabs(std::fabs(p.x) - 37.0f) < 2.4f) {
        return false;
    }
    const Vec3 gate = f.sitePositions[4];
    if (!s.wardenDefeated && p.y > 55.0f && std::fabs(p.x - gate.x) < 4.85f && std::fabs(p.z - gate.z) < 1.14f) {
        return false;
    }
    const float floor = foundryFloorHeight(f, p, 0.0f);
    if (floor < p.y - 2.3f) {
        if (game.grounded) {
            return false;
        }
        return game.position.y > s.savedSpot.y - 0.8f && game.position.y < 2.0f && p.z < -35.0f;
    }
    if (game.grounded) {
        if (std::fabs(floor - p.y) > 0.46f) {
            return false;
        }
        const Vec3 around[4] = {{0.285f, 0, 0}, {0, 0, -0.285f}, {0, 0, 0.285f}, {-0.285f, 0, 0}};
        for (const Vec3& o : around) {
            if (!(foundryFloorHeight(f, p + o, 0.0f) > floor - 0.53f)) {
                return false;
            }
        }
    }
    for (std::size_t i = 0; i < foundryBotCount; ++i) {
        const FoundryBot& bot = s.bots[i];
        if (!botLives(s, i) || std::fabs(bot.position.y - p.y) > 2.0f) {
            continue;
        }
        const float reach = foundryBotRadius(i);
        const float dx = p.x - bot.position.x;
        const float dz = p.z - bot.position.z;
        const float d2 = dx * dx + dz * dz;
        const float nx = game.position.x - bot.position.x;
        const float nz = game.position.z - bot.position.z;
        if (d2 < reach * reach && d2 < nx * nx + nz * nz) {
            return false;
        }
    }
    return true;
}

bool inFoundryCage(const GameState& game)
{
    if (game.world != World::CrownFoundry || !game.grounded || game.foundry.cageTarget >= 0) {
        return false;
    }
    const Vec3 p = game.position;
    if (!(std::fabs(p.z + 17.0f) < 3.2f && p.x > 21.7f && p.x < 26.4f)) {
        return false;
    }
    return std::fabs(p.y) <= 0.2f || std::fabs(p.y - 24.0f) <= 0.2f || std::fabs(p.y - 56.0f) <= 0.2f;
}

bool foundryCageInService(const GameState& game) { return (game.foundry.relays & 3u) == 3u; }

bool isLeverUsable(const GameState& game, std::int32_t lever)
{
    const FoundryState& s = game.foundry;
    switch (lever) {
    case 0: return !s.coolantOn;
    case 1: return !botLives(s, 3) && (s.relays & 1u) == 0;
    case 2: return !botLives(s, 4) && (s.relays & 2u) == 0;
    default: return false;
    }
}

// Only a lever grab pulls a lever outside a plate hold, and grabs land with the bot rules.
bool leverBeingPulled(const GameState&) { return false; }

Vec3 leverHandlePosition(const GameState& game, std::int32_t lever)
{
    const FoundryState& s = game.foundry;
    const bool done = lever == 0 ? s.coolantOn : (s.relays >> (lever - 1) & 1u) != 0;
    float a = 0.0f;
    if (done) {
        a = 2.3f;
    } else if (s.leverShown == lever) {
        a = 2.3f * smoothstep01(s.leverShownProgress);
    }
    const Vec3 base = rules().sitePositions[static_cast<std::size_t>(std::clamp(lever, 0, 2))];
    const Vec3 axis = lever == 0 ? Vec3{1.0f, 0.0f, 0.0f} : Vec3{0.0f, 0.0f, 1.0f};
    return base + Vec3{0.0f, 2.24f + 0.75f * std::cos(a), 0.0f} - axis * (0.75f * std::sin(a));
}

bool callFoundryLift(GameState& game, std::int32_t level)
{
    static constexpr float heights[3] = {0.0f, 24.0f, 56.0f};
    if (level < 0 || level > 2 || !inFoundryCage(game) || !canInteract(game) || game.summoning ||
        game.portal.open || !foundryCageInService(game)) {
        return false;
    }
    if (game.position.y > 55.0f && !game.foundry.wardenDefeated) {
        return false;
    }
    const float from = roundedHeight(game.position.y);
    const float to = heights[level];
    if (to == from) {
        return false;
    }
    FoundryState& s = game.foundry;
    s.cageTarget = static_cast<std::int32_t>(to);
    s.cageFrom = from;
    s.cageElapsed = 0.0f;
    s.cageDuration = std::fabs(to - from) / 9.0f + 1.15f;
    s.cageStartY = game.position.y;
    haltTraveller(game);
    game.portal = Portal{};
    game.summoning = false;
    game.summonHand = false;
    game.holding = false;
    game.holdProgress = 0.0f;
    game.selectedOffer = -1;
    game.noticeTimer = 0.0f;
    const Vec3 shaft = rules().sitePositions[3];
    game.position.x = shaft.x;
    game.position.z = shaft.z;
    game.yaw = -1.5707964f;
    game.pitch = 0.0f;
    s.shots.clear();
    emitSound(game, Sound::Boost);
    return true;
}

void completeLeverPull(GameState& game, std::int32_t lever)
{
    if (!isLeverUsable(game, lever)) {
        return;
    }
    if (game.online) {
        sendAction(game, "LEVER", lever);
    } else {
        if (lever == 0) {
            game.foundry.coolantOn = true;
        } else {
            game.foundry.relays |= 1u << (lever - 1);
        }
        emitParticles(game, leverHandlePosition(game, lever), 0x50EAFF, 36);
    }
    emitSound(game, Sound::Chime);
}

// The grab-and-pull of a lever lands with the bot rules; until then only plate holds pull levers.
void pullLever(GameState& game, float)
{
    game.foundry.leverShown = -1;
    game.foundry.leverShownProgress = 0.0f;
}

bool grabRelayLever(GameState&) { return false; }

// Bot combat lands with the bot rules; until then a strike hits nothing.
void foundryAutoTarget(GameState& game) { game.swingHit = false; }

void takeFoundryDamage(GameState& game, std::int32_t amount)
{
    if (game.shatterTimer > 0.0f || game.foundry.hurtCooldown > 0.0f) {
        return;
    }
    if (!game.online && !inSafeWorld(game)) {
        game.shieldRegenDelay = 3.0f;
        const float taken = std::min(game.shield, static_cast<float>(amount));
        game.shield -= taken;
        float rest = static_cast<float>(amount) - taken;
        if (isUpgradeInstalled(game.wallet, shellArmour)) {
            rest = std::ceil(rest * 0.8f);
        }
        game.health -= static_cast<std::int32_t>(rest);
        if (game.health <= 0) {
            game.health = 0;
            shatter(game, false);
        }
    }
    game.hurtFlash = 0.39f;
    game.foundry.hurtCooldown = 0.13f;
    emitSound(game, Sound::Hurt);
}

bool tickFoundry(GameState& game, float dt, Vec3 previousPosition)
{
    FoundryState& s = game.foundry;
    for (FoundryBot& bot : s.bots) {
        bot.introTimer = std::max(0.0f, bot.introTimer - dt);
    }
    const Vec3 p = game.position;
    if (game.grounded && foundryFloorHeight(rules(), p, 0.0f) > -20.0f && std::fabs(p.y - std::round(p.y)) <= 0.01f) {
        s.savedSpot = p;
    }
    if (p.y < s.savedSpot.y - 3.6f || p.y < -14.0f) {
        game.position = s.savedSpot;
        haltTraveller(game);
        game.grounded = true;
        takeFoundryDamage(game, 15);
        emitSound(game, Sound::Land);
    }
    const Vec3 gate = rules().sitePositions[4];
    if (s.wardenDefeated && game.position.y > 55.0f && std::fabs(game.position.x - gate.x) < 3.84f &&
        previousPosition.z <= gate.z + 0.1f && game.position.z >= gate.z - 0.24f) {
        enterWorld(game, World::Schematic);
        emitSound(game, Sound::Cross);
        return true;
    }
    for (FoundryShot& shot : s.shots) {
        shot.position += shot.velocity * dt;
        shot.range -= 24.0f * dt;
    }
    std::erase_if(s.shots, [](const FoundryShot& shot) { return shot.range <= 0.0f; });
    if (!game.online) {
        const Vec3 spawn = definitionOf(World::CrownFoundry).spawn;
        const float dx = game.position.x - spawn.x;
        const float dz = game.position.z - spawn.z;
        if (dx * dx + dz * dz > 16.0f) {
            s.leftStart = true;
        }
    }
    s.hurtCooldown = std::max(0.0f, s.hurtCooldown - dt);
    return false;
}

} // namespace talq
