/*
 * Runs the fights, levers and lift of the Crown Foundry world and offers them to the game through
 * the foundryRules table at the end. The bot, shot and pulse simulation works on a FoundryArena
 * (definition, state, list of fighters, event sink), so it does not depend on one particular
 * Traveller. Offline, TravellerArena wraps the GameState as the single fighter and tickFoundry
 * steps it; online, tickFoundry only moves shots and runs timers down. Between ticks a bot's stage
 * lives in its timers and flags: wind-up, strike or lunge, then endAttack with a cooldown. Killing
 * bots 3 and 4 frees the relay levers, and both relays together put the cage in service.
 */
#include "gameplay/Foundry.h"

#include "constructs/SpatialQueries.h"
#include "constructs/Tables.h"
#include "gameplay/CameraPose.h"
#include "gameplay/Damage.h"
#include "gameplay/Drops.h"
#include "gameplay/Glove.h"
#include "gameplay/Interaction.h"
#include "gameplay/Items.h"
#include "gameplay/Portals.h"
#include "gameplay/GameplayInternal.h"
#include "gameplay/Step.h"
#include "geometry/ItemKinds.h"

#include <algorithm>
#include <cmath>

namespace talq {

namespace {

// Floor heights of the lift's stops, indexed by level. They must stay whole numbers:
// callFoundryLift stores the chosen height in the integer cageTarget and compares it with a
// rounded position.
constexpr std::array<float, 3> cageLandings = {0.0f, 24.0f, 56.0f};

// The installed definition, for the own Traveller's rules (standing, levers, the cage); the
// shared simulation takes the definition it is given.
const ConstructDefinition& foundryDefinition() { return definitionOf(World::CrownFoundry); }
const FoundryRules& rules() { return foundryDefinition().foundry; }

// Site indices have fixed meanings throughout: 0 to 2 are the levers, 3 the cage, 4 the gate and 5
// the centre of the Warden's ground.
Vec3 cageSite() { return rules().sitePositions[3]; }
Vec3 gateSite() { return rules().sitePositions[4]; }

// The clamp keeps a post's type inside 0 to 2 whatever the definition holds, so it can index the
// types table directly. Type 0 is the scout.
std::int32_t botType(const FoundryRules& r, std::size_t bot) { return std::clamp(r.posts[bot].type, 0, 2); }
const EnemyType& typeOf(const FoundryRules& r, std::size_t bot)
{
    return r.types[static_cast<std::size_t>(botType(r, bot))];
}
const EnemyAttack& attackOf(const FoundryRules& r, std::int32_t kind)
{
    return r.attacks[static_cast<std::size_t>(std::clamp(kind, 0, 7))];
}

Vec3 horizontal(Vec3 v) { return {v.x, 0.0f, v.z}; }

bool alive(const FoundryBot& bot) { return bot.health > 0; }

// The cage shaft as a box: x and z within 3 m of the East lift site, y -1..62.
ArenaBox cageBox(const FoundryRules& r)
{
    const Vec3 c = r.sitePositions[3];
    return {c.x - 3.0f, c.z - 3.0f, c.x + 3.0f, c.z + 3.0f, -1.0f, 62.0f};
}

ArenaBox solidBox(const FoundrySolid& solid)
{
    // A solid may give its corners in either order, but clipRaySlab is handed low before high, so
    // x and z are sorted here: x0 = 5 and x1 = 2 become 2..5.
    return {std::min(solid.x0, solid.x1),
            std::min(solid.z0, solid.z1),
            std::max(solid.x0, solid.x1),
            std::max(solid.z0, solid.z1),
            solid.base,
            solid.base + solid.height};
}

// Range and damage of the item in hand; the tools and the empty hand strike as the temporary
// axe of the definition's "axe" line.
struct Strike {
    float range = 0.0f;
    std::int32_t damage = 0;
};

Strike strikeOf(const FoundryRules& r, std::int32_t item)
{
    if (const WeaponFacts* weapon = weaponFacts(item)) {
        return {weapon->range, weapon->damage};
    }
    return {r.axeReach, r.axeValues[0]};
}

// Ends what the Traveller had under way before a ride, so that no portal, summoning or hold begun
// on one landing carries on while cageTravel drives the position.
void haltInCage(GameState& game)
{
    haltTraveller(game);
    game.portal = Portal{};
    game.summoning = false;
    game.summonHand = false;
    dropHold(game);
    game.noticeTimer = 0.0f;
}

} // namespace

void resetFoundryActors(FoundryState& state, const ConstructDefinition& def, Vec3 spawn)
{
    // Replacing the whole state first also clears relays, coolant, paid rewards, shots and the
    // cage ride; only then do the bots take their posts.
    state = FoundryState{};
    const FoundryRules& foundry = def.foundry;
    for (std::size_t i = 0; i < foundryBotCount; ++i) {
        const FoundryPost& post = foundry.posts[i];
        FoundryBot& bot = state.bots[i];
        bot.position = post.position;
        // Yaw 0 looks along +z and a quarter turn along +x, the same convention strikeFoundryBot
        // uses for the Traveller.
        bot.facing = {std::sin(post.yaw), 0.0f, std::cos(post.yaw)};
        bot.health = foundry.types[static_cast<std::size_t>(std::clamp(post.type, 0, 2))].health;
        // First cooldowns run 0.48, 0.74, 1.00 and repeat by index, so bots that wake together do
        // not all attack at once.
        bot.cooldown = 0.48f + 0.26f * static_cast<float>(i % 3);
        // Has to be 1 or -1, because moveBot multiplies its steering angles by it.
        bot.strafeSign = (i % 2 == 1) ? 1.0f : -1.0f;
    }
    // Until the Traveller has stood on a level floor, a fall leads back to the spawn.
    state.savedSpot = spawn;
}

// Narrows t0..t1, the part of the ray start + t * delta still in question, to what lies between lo
// and hi on one axis; false when nothing is left. Calling it for three axes with the same t0 and
// t1 intersects the three ranges. Start 0, delta 10 and a slab of 4..6 leave 0.4..0.6.
bool clipRaySlab(float start, float delta, float lo, float hi, float& t0, float& t1)
{
    // A ray almost parallel to the slab would divide by nearly zero. It is inside for its whole
    // length or not at all, so t0 and t1 stay as they are.
    if (std::fabs(delta) < 1e-6f) {
        return lo <= start && start <= hi;
    }
    float a = (lo - start) / delta;
    float b = (hi - start) / delta;
    // With a negative delta the ray meets hi first: start 10, delta -10 and a slab of 4..6 give a
    // = 0.6 and b = 0.4, which must change places.
    if (a > b) {
        std::swap(a, b);
    }
    t0 = std::max(t0, a);
    t1 = std::min(t1, b);
    return t1 > t0;
}

bool segmentHitsBox(Vec3 a, Vec3 b, const ArenaBox& box)
{
    // The ends are left out by a thousandth, so a segment that merely starts or finishes on a face
    // does not count as crossing the box. A segment of no length hits when its point lies within
    // the box.
    float t0 = 0.001f;
    float t1 = 0.999f;
    const Vec3 d = b - a;
    return clipRaySlab(a.x, d.x, box.x0, box.x1, t0, t1) && clipRaySlab(a.z, d.z, box.z0, box.z1, t0, t1) &&
           clipRaySlab(a.y, d.y, box.y0, box.y1, t0, t1);
}

bool foundryLineOfSight(const FoundryRules& foundry, Vec3 a, Vec3 b)
{
    for (const FoundrySolid& solid : foundry.solids) {
        if (segmentHitsBox(a, b, solidBox(solid))) {
            return false;
        }
    }
    // The cage shaft blocks sight just as the solids do. These bounds repeat those of cageBox and
    // have to change with them.
    const Vec3 c = foundry.sitePositions[3];
    return !segmentHitsBox(a, b, {c.x - 3.0f, c.z - 3.0f, c.x + 3.0f, c.z + 3.0f, -1.0f, 62.0f});
}

// Whether the Traveller may move to p. game.position must still hold the old spot, since the gap
// and bot tests below compare the two.
bool foundryPlayerSpotValid(const GameState& game, Vec3 p)
{
    const FoundryState& state = game.foundry;
    // While one of the first three bots lives, two strips on the lowest deck are closed, around x
    // = 37 and x = -37. The double absolute value covers both: x = -36 is 1 away and refused, x =
    // -40 is 3 away and free.
    const bool deckGuarded = alive(state.bots[0]) || alive(state.bots[1]) || alive(state.bots[2]);
    if (deckGuarded && p.z > -12.4f && p.y < 3.0f && std::fabs(std::fabs(p.x) - 37.0f) < 2.4f) {
        return false;
    }
    const Vec3 gate = gateSite();
    // Until the Warden falls the gate acts as a block 9.7 wide and 2.28 deep around its site, on
    // the top floor only.
    if (!state.wardenDefeated && p.y > 55.0f && std::fabs(p.x - gate.x) < 4.85f && std::fabs(p.z - gate.z) < 1.14f) {
        return false;
    }
    const float f = foundryFloorHeight(rules(), p, 0.0f);
    // No floor within 2.3 below p. A grounded Traveller may not walk off such an edge; one in the
    // air may go on only from beyond z = -35, at a height above savedSpot.y - 0.8 and below 2.
    // Elsewhere the drop behaves like a wall.
    if (f < p.y - 2.3f) {
        if (game.grounded) {
            return false;
        }
        const Vec3 t = game.position;
        if (!(t.y > state.savedSpot.y - 0.8f && t.y < 2.0f && t.z < -35.0f)) {
            return false;
        }
    } else if (game.grounded) {
        // On foot a single move may change height by 0.46 at most, up or down.
        if (std::fabs(f - p.y) > 0.46f) {
            return false;
        }
        // Four points around the feet need floor too, none as much as 0.53 lower than the centre:
        // with the centre at 24.0, a probe at 23.4 refuses the spot. This keeps the Traveller from
        // standing half over an edge.
        const std::array<Vec3, 4> probes = {Vec3{0.285f, 0.0f, 0.0f}, Vec3{0.0f, 0.0f, -0.285f},
                                            Vec3{0.0f, 0.0f, 0.285f}, Vec3{-0.285f, 0.0f, 0.0f}};
        for (const Vec3& offset : probes) {
            if (!(foundryFloorHeight(rules(), p + offset, 0.0f) > f - 0.53f)) {
                return false;
            }
        }
    }
    for (std::size_t i = 0; i < foundryBotCount; ++i) {
        const FoundryBot& bot = state.bots[i];
        if (!alive(bot) || std::fabs(bot.position.y - p.y) > 2.0f) {
            continue;
        }
        const float d = horizontalDistance(p, bot.position);
        // Being inside a bot's radius is refused only when the move also brings the Traveller
        // nearer, so one who already overlaps a bot can still walk out.
        if (d < foundryBotRadius(i) && d < horizontalDistance(game.position, bot.position)) {
            return false;
        }
    }
    return true;
}

namespace {

// The shared simulation's helpers: each takes the arena and, where a bot fights, the index of
// the Traveller it fights.

const FoundryRules& rulesOf(const FoundryArena& a) { return a.foundry.foundry; }

void emit(FoundryArena& a, Sound sound) { a.events.sound(sound); }

void clearShots(FoundryArena& a) { a.state.shots.clear(); }

// Clears the attack and starts the pause after it. A kept recovery lasts as long as the cooldown;
// during it updateBot holds the bot back and strikeFoundryBot doubles the damage. The stagger
// holds the bot too, until it has run down to 0.1.
void endAttack(FoundryArena& a, std::size_t i, float cooldown, bool keepRecovery)
{
    FoundryBot& bot = a.state.bots[i];
    bot.cooldown = cooldown;
    bot.attack = 0;
    bot.lunging = false;
    bot.secondStrike = false;
    bot.recovery = keepRecovery ? cooldown : 0.0f;
    bot.staggerTimer = 0.28f;
}

// The end of a lunge: kick and sparks at the bot.
void endLunge(FoundryArena& a, std::size_t i, bool blocked)
{
    FoundryBot& bot = a.state.bots[i];
    // Both this test and the cooldown below read bot.attack, so they must come before endAttack
    // sets it to 0. A rush that is blocked leaves the bot open for 2.4; one that hits or runs its
    // full reach gives no recovery, except to the Warden.
    const bool blockedRush = blocked && bot.attack == attackRush;
    const float cooldown = blockedRush ? 2.4f : attackOf(rulesOf(a), bot.attack).t2;
    endAttack(a, i, cooldown, i == wardenBot || blockedRush);
    emit(a, Sound::Kick);
    a.events.particles(bot.position + Vec3{0.0f, 1.2f, 0.0f}, 0xFF8A34u, 18);
}

// Whether bot i may stand at p: first the territory tied to its index, then walkable ground, the
// cage shaft and level floor around its rim.
bool botSpotValid(const FoundryArena& a, std::size_t i, Vec3 p)
{
    const FoundryRules& r = rulesOf(a);
    const float radius = typeOf(r, i).radius;
    // Territory limits are drawn in by the radius so that the body stays inside, not just the
    // centre: with radius 1, bot 3 must keep x at -21 or less and bot 4 at 21 or more. Indices
    // above 6 are held within a circle around site 5 as well.
    if (i <= 2) {
        if (p.z > -12.0f - radius) {
            return false;
        }
    } else if (i == 3) {
        if (p.x > -20.0f - radius) {
            return false;
        }
    } else if (i == 4) {
        if (p.x < 20.0f + radius) {
            return false;
        }
    } else if (i <= 6) {
        if (p.z < radius - 7.0f) {
            return false;
        }
    } else if (horizontalDistance(p, r.sitePositions[5]) > r.combatRange - radius || p.z < radius - 7.0f) {
        return false;
    }
    if (!foundryWalkable(r, p, radius)) {
        return false;
    }
    const Vec3 c = r.sitePositions[3];
    // The shaft is a square of half-width 3 grown by the bot's radius, so its edge cannot enter.
    if (std::fabs(p.x - c.x) < radius + 3.0f && std::fabs(p.z - c.z) < radius + 3.0f) {
        return false;
    }
    // Height comes from the bot, not from p, because moveBot shifts a bot only sideways. Each rim
    // point must have floor within 0.1 of it, which keeps the bot on its level and away from
    // edges.
    const float y = a.state.bots[i].position.y;
    const std::array<Vec3, 4> probes = {Vec3{radius, 0.0f, 0.0f}, Vec3{-radius, 0.0f, 0.0f}, Vec3{0.0f, 0.0f, radius},
                                        Vec3{0.0f, 0.0f, -radius}};
    for (const Vec3& offset : probes) {
        const Vec3 probe{p.x + offset.x, y, p.z + offset.z};
        if (std::fabs(foundryFloorHeight(r, probe, 0.0f) - y) > 0.1f) {
            return false;
        }
    }
    return true;
}

// Steers the bot by step along direction, keeping clear of the Traveller at `target` and of the
// other engaged bots; a lunge keeps straight. True when it moved.
bool moveBot(FoundryArena& a, std::size_t i, Vec3 target, Vec3 direction, float step, bool lunge)
{
    // Turns in radians, straight ahead first and then ever wider to alternate sides, up to about
    // 88 degrees. strafeSign decides which side is tried first.
    static constexpr std::array<float, 7> steering = {0.0f, 0.53f, -0.53f, 1.06f, -1.06f, 1.54f, -1.54f};
    const FoundryRules& r = rulesOf(a);
    FoundryBot& bot = a.state.bots[i];
    const float reach = foundryBotRadius(r, i);
    const float radius = typeOf(r, i).radius;
    const float fromTraveller = horizontalDistance(bot.position, target);
    // A lunge tries only the first entry, the straight one, so an obstacle makes it fail instead
    // of bending its path.
    const std::size_t tries = lunge ? 1 : steering.size();
    for (std::size_t k = 0; k < tries; ++k) {
        const float turn = steering[k] * bot.strafeSign;
        const Vec3 turned{direction.x * std::cos(turn) + direction.z * std::sin(turn), 0.0f,
                          direction.z * std::cos(turn) - direction.x * std::sin(turn)};
        const Vec3 candidate = bot.position + turned * step;
        if (!botSpotValid(a, i, candidate)) {
            continue;
        }
        if (!lunge) {
            const float d = horizontalDistance(candidate, target);
            // A step inside the margin is refused only when it also brings the bot closer, so a
            // bot that the Traveller has walked up to can still back away.
            if (d < reach + 0.1f && d < fromTraveller) {
                continue;
            }
            bool crowded = false;
            for (std::size_t j = 0; j < foundryBotCount && !crowded; ++j) {
                const FoundryBot& other = a.state.bots[j];
                // Dead and resting bots do not count as a crowd.
                if (j == i || !alive(other) || !other.active) {
                    continue;
                }
                crowded = horizontalDistance(candidate, other.position) < radius + typeOf(r, j).radius + 0.1f;
            }
            if (crowded) {
                continue;
            }
        }
        bot.position = candidate;
        bot.walkPhase += step * (i == wardenBot ? 0.97f : 3.5f);
        return true;
    }
    // Nothing fitted, so the next call tries the other side first. lungeStep takes the false as a
    // collision, and scoutStepBack takes it as the end of its retreat.
    bot.strafeSign = -bot.strafeSign;
    return false;
}

// windup above 0 replaces the attack's own wind-up.
void beginBotAttack(FoundryArena& a, std::size_t i, Vec3 target, std::int32_t attack, float windup)
{
    FoundryBot& bot = a.state.bots[i];
    const Vec3 toTraveller = horizontal(target - bot.position);
    const float d = vectorLength(toTraveller);
    // Standing on the same spot gives no direction and would divide by zero; the bot then strikes
    // the way it already faces.
    const Vec3 direction = d < 0.001f ? bot.facing : toTraveller / d;
    bot.attack = attack;
    bot.facing = direction;
    // The direction is fixed here for the whole attack. Volley, lunge and strike all use
    // attackDir, and updateBot does not turn a bot while it attacks, so a Traveller can step aside
    // during the wind-up.
    bot.attackDir = direction;
    float w = windup;
    if (!(w > 0.0f)) {
        w = attackOf(rulesOf(a), attack).t1;
        // With the coolant on, the pulse takes longer to prepare, which gives more time to get
        // ready for the wave.
        if (attack == attackPulse && a.state.coolantOn) {
            w += rulesOf(a).combatSecond;
        }
    }
    bot.windup = w;
    // Keeps the starting length, while windup counts down from it.
    bot.windupShown = w;
    bot.lungeDistance = 0.0f;
    bot.lunging = false;
    bot.secondStrike = false;
    if (attack == attackVolley) {
        emit(a, Sound::Prime);
    } else if (attack != attackPulse) {
        emit(a, Sound::Kick);
    }
}

// Fires one shot level along attackDir, from 1.25 up and 0.65 in front of the bot. Its range is
// the distance it may still fly: stepShots takes off 24 * dt, so the speed of 24 here and there
// must agree.
void fireVolley(FoundryArena& a, std::size_t i)
{
    const FoundryBot& bot = a.state.bots[i];
    const EnemyAttack& volley = attackOf(rulesOf(a), attackVolley);
    FoundryShot shot;
    shot.position = bot.position + Vec3{0.0f, 1.25f, 0.0f} + bot.attackDir * 0.65f;
    shot.velocity = bot.attackDir * 24.0f;
    shot.range = volley.reach;
    shot.damage = volley.damage;
    a.state.shots.push_back(shot);
    emit(a, Sound::Shot);
}

// Where the Traveller a bot fights is, as the bot sees it.
struct BotView {
    std::size_t fighter = 0; // index in the arena's fighters
    Vec3 position;           // the Traveller's
    Vec3 toTraveller;        // horizontal, metres
    float d = 0.0f;          // horizontal distance, metres
    Vec3 toward;             // unit, the facing when the Traveller stands on the bot
    bool sight = false;      // line of sight from the bot's head to the Traveller's chest
    float reach = 0.0f;      // the bot's radius, metres
};

// Measured once per update, before the bot acts, so the choices that follow share one distance and
// one sight test. moveBot measures afresh for each place it considers.
BotView viewOf(const FoundryArena& a, std::size_t i, std::size_t fighter)
{
    const FoundryBot& bot = a.state.bots[i];
    BotView view;
    view.fighter = fighter;
    view.position = a.fighters[fighter].position;
    view.toTraveller = horizontal(view.position - bot.position);
    view.d = vectorLength(view.toTraveller);
    view.toward = view.d < 0.001f ? bot.facing : view.toTraveller / view.d;
    view.sight =
        foundryLineOfSight(rulesOf(a), bot.position + Vec3{0.0f, 1.26f, 0.0f}, view.position + Vec3{0.0f, 1.1f, 0.0f});
    view.reach = foundryBotRadius(rulesOf(a), i);
    return view;
}

// A rush or lance lunge carries on: a hit, a blocked step or the full reach ends it.
void lungeStep(FoundryArena& a, std::size_t i, const BotView& view, float dt)
{
    FoundryBot& bot = a.state.bots[i];
    const std::int32_t kind = bot.attack;
    const EnemyAttack& attack = attackOf(rulesOf(a), kind);
    // Metres covered this tick: the rush runs at 12, the lance at 20.
    const float step = (kind == attackRush ? 12.0f : 20.0f) * dt;
    // Splits the offset to the Traveller into a part along the lunge and a part across it. With
    // attackDir (0, 0, 1) and the Traveller at (1, 0, 3), ahead is 3 and aside is 1, inside the
    // 1.32 a rush allows.
    const float ahead = dot(view.toTraveller, bot.attackDir);
    const float aside = std::fabs(view.toTraveller.x * bot.attackDir.z - view.toTraveller.z * bot.attackDir.x);
    // The test runs before the move and adds this tick's step to the reach, so the bot hits
    // instead of running into or past the Traveller. At dt = 0.05 a rush gains 0.6.
    const bool hit = view.d <= view.reach + step + (i == wardenBot ? 0.29f : 0.06f) && ahead > 0.0f &&
                     aside <= (kind == attackRush ? 1.32f : 1.56f) && view.sight;
    if (hit) {
        a.events.hurt(view.fighter, attack.damage);
        endLunge(a, i, false);
    } else if (!moveBot(a, i, view.position, bot.attackDir, step, true)) {
        endLunge(a, i, true);
    } else {
        bot.lungeDistance += step;
        // For rush and lance, reach is the longest dash; chooseAttack also takes it as the
        // distance from which to start.
        if (bot.lungeDistance >= attack.reach) {
            endLunge(a, i, false);
        }
    }
}

// The wind-up is over: the attack strikes.
void strikeAttack(FoundryArena& a, std::size_t i, const BotView& view)
{
    FoundryBot& bot = a.state.bots[i];
    const std::int32_t kind = bot.attack;
    const EnemyAttack& attack = attackOf(rulesOf(a), kind);
    switch (kind) {
    case attackVolley:
        fireVolley(a, i);
        // A volley is two shots. The first sets secondStrike and a short new wind-up, which makes
        // runAttack come back here; the second, in the same direction, ends the attack.
        if (!bot.secondStrike) {
            bot.secondStrike = true;
            bot.windup = 0.24f;
            return;
        }
        endAttack(a, i, attack.t2, true);
        bot.strafeSign = -bot.strafeSign;
        return;
    case attackRush:
    case attackLance:
        // The attack stays set, so from the next tick on runAttack goes to lungeStep until
        // endLunge clears it.
        bot.lunging = true;
        emit(a, Sound::Boost);
        return;
    case attackPulse:
        // A radius of 0 starts the wave; a negative one means there is none. The hit marks are
        // cleared with it, so every wave can hurt each fighter once.
        a.state.pulseRadius = 0.0f;
        a.state.pulseHit = false;
        for (FoundryFighter& fighter : a.fighters) {
            fighter.pulseHit = false;
        }
        a.state.pulseCentre = bot.position;
        // Both triggers are reset, so the next pulse has to wait for two more lances or sweeps.
        bot.lanceCount = 0;
        bot.pulseReady = false;
        emit(a, Sound::Shatter);
        endAttack(a, i, attack.t2, i == wardenBot);
        return;
    default: {
        // Smallest cosine between attackDir and the Traveller that still counts as a hit: 0.707 is
        // about 45 degrees to either side, 0.342 about 70. The -2 lies below any cosine, so the
        // slam strikes all round.
        float facingNeed = -2.0f;
        if (kind == attackElbow) {
            facingNeed = 0.707f;
        } else if (kind == attackSweep) {
            facingNeed = 0.342f;
        }
        // Distance, sight and angle are judged at the moment of the blow, so a Traveller who got
        // away during the wind-up is not hurt.
        if (view.sight && view.d <= attack.reach + 0.14f && dot(view.toward, bot.attackDir) > facingNeed) {
            a.events.hurt(view.fighter, attack.damage);
        }
        emit(a, Sound::Kick);
        a.events.particles(bot.position + bot.attackDir * (typeOf(rulesOf(a), i).radius + 0.4f) +
                               Vec3{0.0f, 1.1f, 0.0f},
                           0xFF8C30u, 16);
        // From phase 3 on the Warden's sweep comes twice: secondStrike and a new wind-up of 0.9
        // bring it back here once more before the attack ends.
        if (kind == attackSweep && i == wardenBot && bot.phase >= 3 && !bot.secondStrike) {
            bot.secondStrike = true;
            bot.windup = 0.9f;
            return;
        }
        endAttack(a, i, attack.t2, i == wardenBot);
        return;
    }
    }
}

// An attack in progress: the lunge, the wind-up, then the strike.
void runAttack(FoundryArena& a, std::size_t i, const BotView& view, float dt)
{
    FoundryBot& bot = a.state.bots[i];
    // A wind-up that reaches zero strikes in this same tick. The countdown does nothing to a
    // lunging bot, whose wind-up is already spent.
    bot.windup = std::max(0.0f, bot.windup - dt);
    if (bot.lunging) {
        lungeStep(a, i, view, dt);
        return;
    }
    if (bot.windup > 0.0f) {
        return;
    }
    strikeAttack(a, i, view);
}

// Scouts step back into position while they recover, at most 3 m per recovery; scouts never
// lunge, so lungeDistance (cleared by every attack) counts the metres moved.
void scoutStepBack(FoundryArena& a, std::size_t i, const BotView& view, float dt)
{
    FoundryBot& bot = a.state.bots[i];
    if (botType(rulesOf(a), i) == 0 && bot.recovery > 0.0f && bot.staggerTimer < 0.08f && bot.lungeDistance < 3.0f &&
        view.d >= 4.0f) {
        // The last step is cut to what is left of the 3 m: after 2.9 m only 0.1 remains.
        const float step = std::min(typeOf(rulesOf(a), i).speed * dt, 3.0f - bot.lungeDistance);
        // Between 9 and 14 m the scout moves sideways, at right angles to the Traveller; nearer it
        // backs off, farther it closes in.
        Vec3 direction{view.toward.z * bot.strafeSign, 0.0f, -view.toward.x * bot.strafeSign};
        if (view.d < 9.0f) {
            direction = -view.toward;
        } else if (view.d > 14.0f) {
            direction = view.toward;
        }
        // A blocked step counts as the full 3 m, which ends the retreat for this recovery.
        bot.lungeDistance = moveBot(a, i, view.position, direction, step, false) ? bot.lungeDistance + step : 3.0f;
    }
}

// A ready bot in sight picks the attack its type has for the distance; true when one began.
bool chooseAttack(FoundryArena& a, std::size_t i, const BotView& view)
{
    const FoundryRules& r = rulesOf(a);
    FoundryBot& bot = a.state.bots[i];
    const std::int32_t type = botType(r, i);
    if (type == 0) {
        // The volley's reach limits the elbow as well: up to 2.5 the scout strikes with the elbow,
        // beyond that it shoots.
        if (view.d <= attackOf(r, attackVolley).reach) {
            beginBotAttack(a, i, view.position, view.d <= 2.5f ? attackElbow : attackVolley, 0.0f);
            return true;
        }
    } else if (type == 1) {
        if (view.d <= attackOf(r, attackRush).reach) {
            beginBotAttack(a, i, view.position, view.d < 3.0f ? attackSlam : attackRush, 0.0f);
            return true;
        }
    } else {
        // The pulse is tried first and has no distance limit here. It needs phase 2, then either
        // the pulseReady set on entering that phase or two lances or sweeps since the last pulse,
        // and no wave still running.
        if (bot.phase >= 2 && (bot.pulseReady || bot.lanceCount >= 2) && a.state.pulseRadius < 0.0f) {
            beginBotAttack(a, i, view.position, attackPulse, 0.0f);
            return true;
        }
        if (view.d <= attackOf(r, attackLance).reach) {
            // Sweeps count here too, not only lances.
            bot.lanceCount += 1;
            beginBotAttack(a, i, view.position, view.d <= attackOf(r, attackSweep).reach ? attackSweep : attackLance,
                           0.0f);
            return true;
        }
    }
    return false;
}

// One tick of an active bot: carry on an attack, else sit out recovery and stagger, else face the
// Traveller and attack or walk. Each early return keeps the later actions out of this tick.
void updateBot(FoundryArena& a, std::size_t i, std::size_t fighter, float dt)
{
    FoundryBot& bot = a.state.bots[i];
    const BotView view = viewOf(a, i, fighter);

    bot.cooldown = std::max(0.0f, bot.cooldown - dt);

    if (bot.attack > 0) {
        runAttack(a, i, view, dt);
        return;
    }
    scoutStepBack(a, i, view, dt);
    if (bot.recovery > 0.0f || bot.staggerTimer > 0.1f) {
        return;
    }
    bot.facing = view.toward;

    if (bot.cooldown <= 0.0f && view.sight && chooseAttack(a, i, view)) {
        return;
    }
    // A scout that sees the Traveller within 15 m holds its ground and waits for the cooldown
    // instead of walking closer.
    if (botType(rulesOf(a), i) == 0 && view.sight && view.d < 15.0f) {
        return;
    }
    // The bot stops walking 0.27 outside its radius, before the 0.1 margin at which moveBot begins
    // to refuse steps.
    if (view.d > view.reach + 0.27f) {
        moveBot(a, i, view.position, view.toward, typeOf(rulesOf(a), i).speed * dt, false);
    }
}

// The Traveller a bot fights: the nearest on its floor, else the nearest anywhere; -1 when no
// Traveller can be fought.
std::int32_t opponentOf(const FoundryArena& a, std::size_t i)
{
    const Vec3 at = a.state.bots[i].position;
    std::int32_t best = -1;
    float bestScore = 0.0f;
    for (std::size_t f = 0; f < a.fighters.size(); ++f) {
        const FoundryFighter& fighter = a.fighters[f];
        if (!fighter.fought) {
            continue;
        }
        const float rise = std::fabs(fighter.position.y - at.y);
        // More than 1.95 of height difference adds over 1000, which puts that fighter behind those
        // on the bot's floor: 30 m away on the same floor scores 30, while 2 m away and 24 m up
        // scores 1026. Equal scores keep the earlier fighter.
        const float score = horizontalDistance(fighter.position, at) + (rise <= 1.95f ? 0.0f : 1000.0f + rise);
        if (best < 0 || score < bestScore) {
            best = static_cast<std::int32_t>(f);
            bestScore = score;
        }
    }
    return best;
}

// A resting bot wakes when a Traveller it can fight comes onto its floor and meets its rule.
bool wakes(const FoundryArena& a, std::size_t i)
{
    const FoundryState& state = a.state;
    const FoundryBot& bot = state.bots[i];
    for (const FoundryFighter& fighter : a.fighters) {
        const Vec3 p = fighter.position;
        if (!fighter.fought || std::fabs(bot.position.y - p.y) > 1.95f) {
            continue;
        }
        bool woken = false;
        switch (i) {
        case 0:
        case 1: woken = state.leftStart; break;
        // Bot 2 is a reserve that joins once bot 0 or bot 1 has fallen.
        case 2: woken = state.leftStart && (!alive(state.bots[0]) || !alive(state.bots[1])); break;
        case 3: woken = p.x < -19.95f; break;
        case 4: woken = p.x > 19.95f; break;
        case 5:
        case 6: woken = state.topReached; break;
        default: break; // the Warden is released by its timer
        }
        if (woken) {
            return true;
        }
    }
    return false;
}

void stepShots(FoundryArena& a, float dt)
{
    const FoundryRules& r = rulesOf(a);
    const ArenaBox cage = cageBox(r);
    auto& shots = a.state.shots;
    // No increment in the header: erasing moves the next shot into place s, so s advances only
    // when the shot stays.
    for (std::size_t s = 0; s < shots.size();) {
        FoundryShot& shot = shots[s];
        const Vec3 from = shot.position;
        shot.position += shot.velocity * dt;
        // Tests the path flown, not just its end, because at 24 m/s a shot could step across a
        // thin wall within one tick.
        bool ended = segmentHitsBox(from, shot.position, cage) || !foundryLineOfSight(r, from, shot.position);
        if (ended) {
            a.events.particles(shot.position, 0x50DFFFu, 4);
        } else {
            for (std::size_t f = 0; f < a.fighters.size() && !ended; ++f) {
                const Vec3 p = a.fighters[f].position;
                // The body counts as an upright cylinder of radius 0.46 and height 1.86, standing
                // on the fighter's position.
                if (horizontalDistance(shot.position, p) <= 0.46f && shot.position.y >= p.y &&
                    shot.position.y <= p.y + 1.86f) {
                    ended = true;
                    // A Traveller who cannot be fought still stops the shot but takes no harm.
                    if (a.fighters[f].fought) {
                        a.events.hurt(f, shot.damage);
                    }
                }
            }
        }
        shot.range -= 24.0f * dt;
        if (ended || shot.range <= 0.0f) {
            shots.erase(shots.begin() + static_cast<std::ptrdiff_t>(s));
        } else {
            ++s;
        }
    }
}

// The Warden's pulse wave.
void stepPulse(FoundryArena& a, float dt)
{
    FoundryState& state = a.state;
    if (state.pulseRadius < 0.0f) {
        return;
    }
    state.pulseRadius += 5.0f * dt;
    const EnemyAttack& pulse = attackOf(rulesOf(a), attackPulse);
    for (std::size_t f = 0; f < a.fighters.size(); ++f) {
        FoundryFighter& fighter = a.fighters[f];
        const float y = fighter.position.y;
        // The wave is a thin ring along the top floor: at radius 4 it hits from 3.73 to 4.27.
        // Someone more than 0.45 above the floor at 56 is missed, so it can be jumped.
        if (!fighter.pulseHit && y >= 55.95f && y <= 56.45f &&
            std::fabs(horizontalDistance(fighter.position, state.pulseCentre) - state.pulseRadius) <= 0.27f) {
            fighter.pulseHit = true;
            a.events.hurt(f, pulse.damage);
        }
    }
    // Besides ending the wave, the -1 lets chooseAttack begin another pulse.
    if (state.pulseRadius > pulse.reach) {
        state.pulseRadius = -1.0f;
    }
}

} // namespace

// One tick of the shared simulation. Bots act before shots and pulse move, so a shot or wave begun
// in this tick already travels in it.
void stepFoundryArena(FoundryArena& a, float dt)
{
    FoundryState& state = a.state;
    for (const FoundryFighter& fighter : a.fighters) {
        // Once set, leftStart stays set until the state is reset; bots 0 to 2 do not wake without
        // it.
        if (horizontalDistance(fighter.position, a.foundry.spawn) > 4.0f) {
            state.leftStart = true;
        }
    }
    // Negative means off. strikeFoundryBot sets the timer to 2 when bots 5 and 6 are both dead,
    // and its end wakes the Warden, for whom wakes has no rule.
    if (state.wardenReleaseTimer >= 0.0f) {
        state.wardenReleaseTimer -= dt;
        if (state.wardenReleaseTimer <= 0.0f) {
            state.wardenReleaseTimer = -1.0f;
            state.bots[wardenBot].active = true;
            emit(a, Sound::Boost);
            a.events.particles(rulesOf(a).sitePositions[5] + Vec3{0.0f, 3.0f, 0.0f}, 0xFFC141u, 48);
        }
    }

    // Bots.
    for (std::size_t i = 0; i < foundryBotCount; ++i) {
        FoundryBot& bot = state.bots[i];
        bot.hitFlash = std::max(0.0f, bot.hitFlash - dt);
        bot.recovery = std::max(0.0f, bot.recovery - dt);
        bot.staggerTimer = std::max(0.0f, bot.staggerTimer - dt);
        bot.deathTimer = std::max(0.0f, bot.deathTimer - dt);
        // Timers above run for dead bots too, so the death timer goes on; a dead bot, or one with
        // nobody to fight, does nothing further.
        const std::int32_t fighter = alive(bot) ? opponentOf(a, i) : -1;
        if (fighter < 0) {
            continue;
        }
        // Waking is one-way: an active bot is not asked again, and a bot woken here acts in the
        // same tick.
        if (!bot.active) {
            bot.active = wakes(a, i);
        }
        if (bot.active) {
            updateBot(a, i, static_cast<std::size_t>(fighter), dt);
        }
    }

    stepShots(a, dt);
    stepPulse(a, dt);
}

// Takes amount from the shield first and the rest from health; true when health ends at 0. Armour
// reduces only what gets past the shield: 20 against a shield of 5 leaves 15, which costs 12
// health. Rounding up means a rest of 1 still costs 1.
bool foundryHit(std::int32_t& health, float& shield, bool shellArmour, std::int32_t amount)
{
    const float hit = static_cast<float>(amount);
    const float absorbed = std::min(shield, hit);
    shield -= absorbed;
    float rest = hit - absorbed;
    if (shellArmour) {
        rest = std::ceil(rest * 0.8f); // float throughout: 15 costs 12, not 13
    }
    health = static_cast<std::int32_t>(static_cast<float>(health) - rest);
    if (health <= 0) {
        health = 0;
        return true;
    }
    return false;
}

// Strikes the best living, active bot in front of the position and returns its index, or -1 with
// nothing changed when none qualifies.
std::int32_t strikeFoundryBot(FoundryArena& a, Vec3 position, float yaw, std::int32_t item)
{
    const FoundryRules& r = rulesOf(a);
    FoundryState& state = a.state;
    const Strike strike = strikeOf(r, item);
    const Vec3 forward{std::sin(yaw), 0.0f, std::cos(yaw)};
    const Vec3 from = position + Vec3{0.0f, 1.3f, 0.0f};
    std::int32_t chosen = -1;
    float bestScore = 0.0f;
    Vec3 chosenDirection;
    for (std::size_t i = 0; i < foundryBotCount; ++i) {
        const FoundryBot& bot = state.bots[i];
        if (!alive(bot) || !bot.active || std::fabs(bot.position.y - position.y) > 1.9f) {
            continue;
        }
        const float radius = typeOf(r, i).radius;
        const Vec3 offset = horizontal(bot.position - position);
        const float l = vectorLength(offset);
        // Reach is measured to the edge of the bot, so a wide one can be hit from farther off.
        if (l > strike.range + radius) {
            continue;
        }
        // The floor under l avoids dividing by zero. A bot exactly on the position then gets a
        // zero direction, and so a facing of 0, which the next test rejects.
        const Vec3 direction = offset / std::max(l, 0.00001f);
        const float facing = dot(direction, forward);
        // A facing of 0.56 allows about 56 degrees to either side of the view.
        if (facing < 0.56f || !foundryLineOfSight(r, from, bot.position + Vec3{0.0f, 1.16f, 0.0f})) {
            continue;
        }
        // Lower is better: distance to the edge plus a penalty for being off centre. A bot 2.0
        // away straight ahead scores 2.0 and beats one 1.5 away with facing 0.8, which scores 2.1.
        const float score = l - radius + 3.0f * (1.0f - facing);
        if (chosen < 0 || score < bestScore) {
            chosen = static_cast<std::int32_t>(i);
            bestScore = score;
            chosenDirection = direction;
        }
    }
    if (chosen < 0) {
        return -1;
    }
    const auto i = static_cast<std::size_t>(chosen);
    FoundryBot& bot = state.bots[i];
    // A hit during recovery counts double; this is the reward for waiting out an attack.
    const bool doubled = bot.recovery > 0.0f;
    const std::int32_t damage = doubled ? 2 * strike.damage : strike.damage;
    bot.health = std::max(0, bot.health - damage);
    bot.hitFlash = 0.16f;
    const float lift = doubled && botType(r, i) == 0 ? 1.73f : 1.18f;
    const Vec3 spark = bot.position - chosenDirection * typeOf(r, i).radius + Vec3{0.0f, lift, 0.0f};
    a.events.particles(spark, doubled ? 0xFFCB4Eu : 0x72EDFFu, doubled ? 22 : 12);
    emit(a, Sound::Hit);

    const std::int32_t full = typeOf(r, i).health;
    if (alive(bot)) {
        if (i == wardenBot) {
            // Multiplying by 3 compares thirds without integer division. With full health of 300,
            // phase 2 begins below 200 and phase 3 below 100; one heavy blow can pass both.
            if (bot.phase < 2 && 3 * bot.health < 2 * full) {
                bot.phase = 2;
                bot.pulseReady = true;
                emit(a, Sound::Prime);
            }
            if (bot.phase < 3 && 3 * bot.health < full) {
                bot.phase = 3;
                emit(a, Sound::Prime);
            }
        }
        return chosen;
    }

    bot.active = false;
    bot.deathTimer = 2.42f;
    bot.attack = 0;
    bot.lunging = false;
    const std::int32_t count = i == wardenBot ? 150 : 38;
    a.events.particles(bot.position + Vec3{0.0f, 1.2f, 0.0f}, botType(r, i) == 0 ? 0x40CFFFu : 0xFF9D36u, count);
    emit(a, Sound::Shatter);
    // One bit per bot, so each pays its reward once until the state is reset.
    const std::uint32_t bit = 1u << i;
    if ((state.rewardMask & bit) == 0) {
        state.rewardMask |= bit;
        a.events.reward(bot.position, typeOf(r, i).second);
    }
    if (i == wardenBot) {
        // The flag opens the gate in foundryPlayerSpotValid and tickFoundry. Wave and shots end
        // with it, so nothing left over from the fight can still hurt.
        state.wardenDefeated = true;
        state.pulseRadius = -1.0f;
        clearShots(a);
        emit(a, Sound::Open);
    } else if ((i == 5 || i == 6) && !alive(state.bots[5]) && !alive(state.bots[6])) {
        state.wardenReleaseTimer = 2.0f;
        clearShots(a);
        emit(a, Sound::Prime);
    } else if (i <= 2 && !alive(state.bots[0]) && !alive(state.bots[1]) && !alive(state.bots[2])) {
        clearShots(a);
        emit(a, Sound::Chime);
    }
    return chosen;
}

namespace {

// The own Traveller as the only fighter of the shared simulation, offline.
class TravellerEvents final : public FoundryEvents {
public:
    explicit TravellerEvents(GameState& game) : game(game) {}
    void hurt(std::size_t /*fighter*/, std::int32_t amount) override { takeFoundryDamage(game, amount); }
    void reward(Vec3 at, std::int64_t vox) override
    {
        // Cuts the reward to the room left in the wallet: with 10 left below maxVox, a reward of
        // 25 drops 10, and a full wallet drops nothing.
        const std::int64_t reward = std::min<std::int64_t>(vox, maxVox - game.wallet.vox);
        if (reward > 0) {
            addDrop(game, at, reward);
        }
    }
    void sound(Sound sound) override { emitSound(game, sound); }
    void particles(Vec3 at, std::uint32_t colour, std::int32_t count) override
    {
        emitParticles(game, at, colour, count);
    }

private:
    GameState& game;
};

// Members are built in this order because arena refers to fighter and events. For the same reason
// a copy would still point into the original object, so it is made where it is used and dropped
// after. A shattered Traveller is listed but not fought.
struct TravellerArena {
    explicit TravellerArena(GameState& game)
        : fighter{game.position, !(game.shatterTimer > 0.0f), game.foundry.pulseHit},
          events(game), arena{foundryDefinition(), game.foundry, std::span<FoundryFighter>(&fighter, 1), events}
    {}
    FoundryFighter fighter;
    TravellerEvents events;
    FoundryArena arena;
};

} // namespace

// Updates one bot against the own Traveller, without the waking and opponent choice of
// stepFoundryArena. The hit mark is carried back because a pulse starting here clears it.
void updateFoundryEnemy(GameState& game, std::size_t bot, float dt)
{
    TravellerArena own(game);
    updateBot(own.arena, bot, 0, dt);
    game.foundry.pulseHit = own.fighter.pulseHit;
}

void takeFoundryDamage(GameState& game, std::int32_t amount)
{
    // The short cooldown set below makes several hits in the same tick count as one; a shattered
    // Traveller takes none.
    if (game.shatterTimer > 0.0f || game.foundry.hurtCooldown > 0.0f) {
        return;
    }
    // Online, health and shield stay untouched here, and only the flash, the cooldown and the
    // sound follow.
    if (!game.online && foundryDefinition().danger) {
        game.shieldRegenDelay = 3.0f;
        if (foundryHit(game.health, game.shield, isUpgradeInstalled(game.wallet, shellArmour), amount)) {
            shatter(game, false);
        }
    }
    game.hurtFlash = 0.39f;
    game.foundry.hurtCooldown = 0.13f;
    emitSound(game, Sound::Hurt);
}

// Swings at the best bot in front; the hit mark and the strike cooldown are set only when one was
// struck.
bool foundryAutoTarget(GameState& game)
{
    TravellerArena own(game);
    if (strikeFoundryBot(own.arena, game.position, game.yaw, currentItem(game)) < 0) {
        return false;
    }
    game.swingHit = true;
    game.strikeCooldown = 0.17f;
    return true;
}

// One tick of the world for the own Traveller; true when the Traveller is no longer in it.
bool tickFoundry(GameState& game, float dt, Vec3 previousPosition)
{
    FoundryState& state = game.foundry;
    for (FoundryBot& bot : state.bots) {
        bot.introTimer = std::max(0.0f, bot.introTimer - dt);
    }
    const Vec3 p = game.position;
    // A spot is remembered only on real floor at a nearly whole height, so 24.005 counts and 24.4
    // does not. A fall then leads back to a level floor.
    if (game.grounded && foundryFloorHeight(rules(), p, 0.0f) > -20.0f && std::fabs(p.y - std::round(p.y)) <= 0.01f) {
        state.savedSpot = p;
    }

    // Falls.
    if (p.y < state.savedSpot.y - 3.6f || p.y < -14.0f) {
        game.position = state.savedSpot;
        haltTraveller(game);
        game.grounded = true;
        takeFoundryDamage(game, 15);
        emitSound(game, Sound::Land);
    }

    // The gold gate, once the Warden has fallen.
    const Vec3 gate = gateSite();
    // Reads game.position again instead of p, since a fall may just have moved the Traveller. The
    // gate is crossed only when coming from its lower z side.
    if (state.wardenDefeated && game.position.y > 55.0f && std::fabs(game.position.x - gate.x) < 3.84f &&
        previousPosition.z <= gate.z + 0.1f && game.position.z >= gate.z - 0.24f) {
        enterWorld(game, World::Schematic);
        emitSound(game, Sound::Cross);
        return true;
    }

    // The hurt cooldown is the Traveller's own timer: it runs online too, or the first online
    // hurt would silence every later one and the top-floor grace would never end.
    state.hurtCooldown = std::max(0.0f, state.hurtCooldown - dt);

    // Online, the arena is not stepped: shots glide on and timers run down between updates, with
    // no hits, choices or wakings decided here.
    if (game.online) {
        for (FoundryShot& shot : state.shots) {
            shot.position += shot.velocity * dt;
        }
        for (FoundryBot& bot : state.bots) {
            bot.cooldown = std::max(0.0f, bot.cooldown - dt);
            bot.hitFlash = std::max(0.0f, bot.hitFlash - dt);
            bot.recovery = std::max(0.0f, bot.recovery - dt);
            bot.staggerTimer = std::max(0.0f, bot.staggerTimer - dt);
            bot.deathTimer = std::max(0.0f, bot.deathTimer - dt);
        }
        return false;
    }

    TravellerArena own(game);
    stepFoundryArena(own.arena, dt);
    state.pulseHit = own.fighter.pulseHit;
    // Damage in the step can call shatter, so the world is checked again before the tick goes on.
    return game.world != World::CrownFoundry;
}

// Lever 0 works until the coolant is on; levers 1 and 2 need bots 3 and 4 dead and their own relay
// bit still clear. A pulled lever stays unusable until the state is reset.
bool isLeverUsable(const GameState& game, std::int32_t lever)
{
    const FoundryState& state = game.foundry;
    switch (lever) {
    case 0: return !state.coolantOn;
    case 1: return !alive(state.bots[3]) && (state.relays & 1u) == 0;
    case 2: return !alive(state.bots[4]) && (state.relays & 2u) == 0;
    default: return false;
    }
}

// A grab shows its lever without a plate hold; a hold on a lever plate shows it while holding.
// So every hold reset that clears the lever display also ends a grab's pull.
bool leverBeingPulled(const GameState& game) { return game.foundry.leverShown >= 0 && !game.holding; }

// Where the handle is now, including a pull in progress, so the aim in pullLever has to follow it
// down. An index outside 0 to 2 gives the zero vector.
Vec3 leverHandlePosition(const GameState& game, std::int32_t lever)
{
    if (lever < 0 || lever > 2) {
        return {};
    }
    const FoundryState& state = game.foundry;
    const bool done = lever == 0 ? state.coolantOn : (state.relays & (1u << (lever - 1))) != 0;
    float a = 0.0f;
    if (done) {
        a = 2.3f;
    } else if (state.leverShown == lever) {
        a = 2.3f * smoothstep01(state.leverShownProgress);
    }
    const Vec3 axis = lever == 0 ? Vec3{1.0f, 0.0f, 0.0f} : Vec3{0.0f, 0.0f, 1.0f};
    const Vec3 base = rules().sitePositions[static_cast<std::size_t>(lever)];
    // The handle swings on an arm of 0.75 about a pivot 2.24 up. At angle 0 it stands at 2.99; at
    // 2.3 radians it has come down to about 1.74 and moved 0.56 along the axis.
    return base + Vec3{0.0f, 2.24f + 0.75f * std::cos(a), 0.0f} - axis * (0.75f * std::sin(a));
}

// True when the grab was used up by a lever, even one that refused; false leaves the input free
// for something else.
bool grabRelayLever(GameState& game)
{
    if (game.world != World::CrownFoundry || !game.grounded || game.openPanel != OpenPanel::None ||
        game.target.index >= 0 || game.energy <= 0.0f || !canInteract(game)) {
        return false;
    }
    const Camera camera = cameraPose(game);
    const Vec3 forward = cameraForward(camera);
    for (std::int32_t lever = 0; lever < 3; ++lever) {
        const Vec3 v = leverHandlePosition(game, lever) - camera.eye;
        const float t = dot(v, forward);
        // t is how far along the view the handle lies, and the rest of v is its distance from the
        // line of sight. The first lever within 0.52 of that line wins.
        if (t < 0.2f || t > 5.0f || vectorLength(v - forward * t) > 0.52f) {
            continue;
        }
        if (!isLeverUsable(game, lever)) {
            deny(game);
            return true;
        }
        // Must come before leverShown is set: dropHold clears the lever display and would end the
        // new pull at once.
        dropHold(game);
        game.foundry.leverShown = lever;
        game.foundry.leverShownProgress = 0.0f;
        emitSound(game, Sound::Prime);
        return true;
    }
    return false;
}

void pullLever(GameState& game, float dt)
{
    if (!leverBeingPulled(game)) {
        return;
    }
    const std::int32_t lever = game.foundry.leverShown;
    const Camera camera = cameraPose(game);
    const Vec3 toHandle = leverHandlePosition(game, lever) - camera.eye;
    const float distance = vectorLength(toHandle);
    // Letting go is a little looser than grabbing: 5.2 m instead of 5.0, and the handle may drift
    // about 52 degrees from the view.
    const bool pulling = canInteract(game) && game.energy > 0.0f && isLeverUsable(game, lever) && distance <= 5.2f &&
                         dot(toHandle / std::max(distance, 0.00001f), cameraForward(camera)) >= 0.61f;
    if (pulling) {
        game.energyRegenDelay = 0.68f;
        // A full pull takes 1 second and 12 energy. Pushing back the energy regeneration each tick
        // keeps it from refilling meanwhile.
        game.foundry.leverShownProgress += dt;
        game.energy = std::max(0.0f, game.energy - 12.0f * dt);
        if (game.foundry.leverShownProgress < 1.0f) {
            return;
        }
        completeLeverPull(game, lever);
    }
    // Reached when the pull is complete and when it was broken off; a new grab then starts from
    // zero progress.
    dropHold(game);
}

void completeLeverPull(GameState& game, std::int32_t lever)
{
    if (!isLeverUsable(game, lever)) {
        return;
    }
    // Online, only the action is sent and the local lever state stays as it was; the chime sounds
    // in both cases.
    if (game.online) {
        sendAction(game, "LEVER", lever);
    } else {
        // Read before the flag changes, because a finished lever is placed in its lowered
        // position.
        const Vec3 handle = leverHandlePosition(game, lever);
        if (lever == 0) {
            game.foundry.coolantOn = true;
        } else {
            // Lever 1 sets bit 0 and lever 2 sets bit 1; together they make the 3 that
            // foundryCageInService asks for.
            game.foundry.relays |= 1u << (lever - 1);
        }
        emitParticles(game, handle, 0x50EAFFu, 36);
    }
    emitSound(game, Sound::Chime);
}

// True only while standing at a landing. During a ride it is false, so aboardCage has to test
// cageTarget as well.
bool inFoundryCage(const GameState& game)
{
    if (game.world != World::CrownFoundry || !game.grounded || game.foundry.cageTarget >= 0) {
        return false;
    }
    const Vec3 p = game.position;
    if (!(std::fabs(p.z + 17.0f) < 3.2f && p.x > 21.7f && p.x < 26.4f)) {
        return false;
    }
    return std::any_of(cageLandings.begin(), cageLandings.end(),
                       [&](float landing) { return std::fabs(p.y - landing) <= 0.2f; });
}

bool foundryCageInService(const GameState& game) { return game.foundry.relays == 3u; }

bool callFoundryLift(GameState& game, std::int32_t level)
{
    if (level < 0 || level > 2 || !inFoundryCage(game) || game.openPanel != OpenPanel::None ||
        game.shatterTimer > 0.0f || game.summoning || game.portal.open || !foundryCageInService(game) ||
        (game.position.y > 55.0f && !game.foundry.wardenDefeated)) {
        return false;
    }
    const float height = cageLandings[static_cast<std::size_t>(level)];
    // Rounding removes the 0.2 tolerance of inFoundryCage, so standing at 24.1 compares equal to
    // the landing at 24 and no ride to it begins.
    const float from = std::round(game.position.y);
    if (height == from) {
        return false;
    }
    FoundryState& state = game.foundry;
    // Height 0 is a valid target, which is why only a negative value means no ride.
    state.cageTarget = static_cast<std::int32_t>(height);
    state.cageFrom = from;
    state.cageElapsed = 0.0f;
    // A fixed 1.15 is added to the time for the distance, so short rides do not feel abrupt: 24 to
    // 56 takes 32 / cageTravelSpeed + 1.15.
    state.cageDuration = std::fabs(height - from) / cageTravelSpeed + 1.15f;
    state.cageStartY = game.position.y;
    haltInCage(game);
    const Vec3 cage = cageSite();
    game.position.x = cage.x;
    game.position.z = cage.z;
    game.yaw = -pi / 2.0f;
    game.pitch = 0.0f;
    game.foundry.shots.clear();
    emitSound(game, Sound::Boost);
    return true;
}

namespace {

// The same heights as cageLandings, in the same order; the two must be changed together.
constexpr float cageHeights[3] = {0.0f, 24.0f, 56.0f};

bool aboardCage(const GameState& game, std::int32_t /*car*/)
{
    return game.foundry.cageTarget >= 0 || inFoundryCage(game);
}

InteractionTarget findFoundryTarget(const GameState& game, const Camera& camera)
{
    // Inside the cage only its buttons can be aimed at; the levers are looked for everywhere else.
    if (inFoundryCage(game)) {
        return buttonPanelTarget(camera, TargetKind::CageButton, 0, std::round(game.position.y));
    }
    for (std::int32_t i = 0; i < 3; ++i) {
        const InteractionTarget t = leverTarget(i);
        if (isAimedAt(t, camera, 3.2f)) {
            return t;
        }
    }
    return {};
}

bool foundryTargetUsable(const GameState& game, const InteractionTarget& t)
{
    switch (t.kind) {
    case TargetKind::RelayLever: return isLeverUsable(game, t.index);
    case TargetKind::CageButton:
        return t.index >= 0 && t.index <= 2 && foundryCageInService(game) && !game.portal.open &&
               (game.position.y < 55.0f || game.foundry.topReached) &&
               std::fabs(cageHeights[t.index] - game.position.y) > 0.2f;
    default: return false;
    }
}

void completeFoundryHold(GameState& game)
{
    // Both actions check their own conditions again, so a hold whose lever or lift became unusable
    // in the meantime has no effect.
    const InteractionTarget done = releaseTarget(game);
    switch (done.kind) {
    case TargetKind::RelayLever: completeLeverPull(game, done.index); break;
    case TargetKind::CageButton: callFoundryLift(game, done.index); break;
    default: break;
    }
}

// The cage carries the Traveller between the landings.
bool cageTravel(GameState& game, float dt)
{
    FoundryState& cage = game.foundry;
    if (game.world == World::CrownFoundry && cage.cageTarget >= 0) {
        // Capping the elapsed time makes the last tick land exactly on the target, however long dt
        // is.
        cage.cageElapsed = std::min(cage.cageElapsed + dt, cage.cageDuration);
        const auto target = static_cast<float>(cage.cageTarget);
        // Eases the ride in and out: from 24 to 56, half the time gives 40. A duration of zero
        // goes straight to the end instead of dividing by it.
        const float k = cage.cageDuration > 0.0f ? smoothstep01(cage.cageElapsed / cage.cageDuration) : 1.0f;
        game.position.y = cage.cageFrom + (target - cage.cageFrom) * k;
        cage.cageStartY = game.position.y;
        game.walkBlend = 0.0f;
        game.sprintBlend = 0.0f;
        if (cage.cageElapsed >= cage.cageDuration) {
            cage.cageTarget = -1;
            cage.cageStartY = target;
            game.position = {24.0f, target, -17.0f};
            // Without this, the fall test would still measure from the landing the ride left.
            cage.savedSpot = game.position;
            game.yaw = 0.0f;
            game.pitch = 0.0f;
            game.grounded = true;
            game.velocity = {};
            emitSound(game, Sound::Chime);
            // Only the first arrival at the top sets this. It lets bots 5 and 6 wake, and the long
            // hurt cooldown gives 1.5 seconds in which nothing can harm the Traveller.
            if (target == 56.0f && !cage.topReached) {
                cage.topReached = true;
                cage.hurtCooldown = 1.5f;
            }
        }
        return true;
    }
    return false;
}

void foundryUseLands(GameState& game) { foundryAutoTarget(game); }

bool foundryTick(GameState& game, float dt, Vec3 previousPosition)
{
    return tickFoundry(game, dt, previousPosition) || game.world != World::CrownFoundry;
}

void resetFoundryVitals(GameState& game)
{
    const ConstructDefinition& foundry = definitionOf(World::CrownFoundry);
    resetFoundryActors(game.foundry, foundry, foundry.spawn);
}

} // namespace

// The world's functions, named by role. A const at namespace scope is private to its source file
// unless declared extern, so the keyword lets other code link to this table.
extern const WorldRules foundryRules{
    .standingRule = foundryPlayerSpotValid,
    .aboardLift = aboardCage,
    .findTarget = findFoundryTarget,
    .targetUsable = foundryTargetUsable,
    .completeHold = completeFoundryHold,
    .pulling = leverBeingPulled,
    .pull = pullLever,
    .travel = cageTravel,
    .useLands = foundryUseLands,
    .tick = foundryTick,
    .resetVitals = resetFoundryVitals,
};

} // namespace talq
