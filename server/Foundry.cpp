/*
 * Runs the Crown Foundry's fight on the server and writes its state as text for clients. advance
 * records who is inside, turns elapsed time into fixed steps and hands the fighters to
 * stepFoundryArena, whose effects come back through VisitorEvents as damage and drops. strike uses
 * the positions that advance last stored, so it needs an earlier advance with that Traveller
 * inside. Levers live as bits in the SharedWorld, not here, and advance reads the first one to
 * switch the coolant.
 */
#include "server/Foundry.h"

#include "constructs/World.h"
#include "gameplay/Foundry.h"
#include "gameplay/Items.h"
#include "server/Rules.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace talq {

namespace {

bool alive(const FoundryBot& bot) { return bot.health > 0; }

// A full list loses its first entry, the oldest, to make room. Ids come from the caller's counter,
// which moves on just when a drop is really added.
void addDrop(SharedWorld& world, std::int64_t& nextDropId, Vec3 at, std::int64_t vox)
{
    if (vox <= 0)
        return;
    if (world.drops.size() >= maxDrops)
        world.drops.erase(world.drops.begin());
    world.drops.push_back({nextDropId++, at, vox});
}

// The server's side of the simulation's effects: damage to the visitors' vitals (a Traveller
// whose health reaches 0 shatters: one more death, vitals back to full, and no further harm
// until it has left), rewards as the World's drops. Sounds and sparks are the clients' own.
class VisitorEvents final : public FoundryEvents {
public:
    // Keeps references to the caller's lists, so it must not outlive them. The three lists run in
    // parallel, and a fighter number from the simulation indexes each of them.
    VisitorEvents(bool danger, std::vector<ServerTraveller*>& travellers, std::vector<float*>& cooldowns,
                  std::vector<bool*>& downs, SharedWorld& world, std::int64_t& nextDropId)
        : danger(danger), travellers(travellers), cooldowns(cooldowns), downs(downs), world(world),
          nextDropId(nextDropId)
    {}

    void hurt(std::size_t fighter, std::int32_t amount) override
    {
        float& cooldown = *cooldowns[fighter];
        bool& down = *downs[fighter];
        // One hit starts a cooldown of 0.13 seconds, and further hits in that time do nothing.
        // They are dropped, not saved up.
        if (!danger || down || cooldown > 0.0f)
            return;
        cooldown = 0.13f;
        ServerTraveller& t = *travellers[fighter];
        t.unsaved = true;
        if (foundryHit(t.health, t.shield, isUpgradeInstalled(t.wallet, shellArmour), amount)) {
            t.deaths += 1;
            t.health = GameRules::maximumHealth(t.wallet);
            t.shield = GameRules::maximumShield(t.wallet);
            down = true;
        }
    }

    void reward(Vec3 at, std::int64_t vox) override { addDrop(world, nextDropId, at, vox); }

private:
    bool danger;
    std::vector<ServerTraveller*>& travellers;
    std::vector<float*>& cooldowns;
    std::vector<bool*>& downs;
    SharedWorld& world;
    std::int64_t& nextDropId;
};

// Six significant digits keep the lines short: 12.5 stays 12.5 and 0.12345678 becomes 0.123457.
std::string number(float value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.6g", static_cast<double>(value));
    return text;
}

} // namespace

ServerFoundry::ServerFoundry(const ConstructDefinition& foundryIn)
    : foundry(foundryIn), constructId(constructIds[worldIndex(World::CrownFoundry)])
{
    reset();
}

void ServerFoundry::reset()
{
    resetFoundryActors(foundryState, foundry, foundry.spawn);
    fighters.clear();
    // A negative clock means that no time has been counted yet. The next advance then starts at
    // its own now and runs no steps.
    clock = -1.0;
}

// Simulates up to now in whole steps. A call that comes too soon for a full step still updates
// positions, and the time is counted by a later call.
void ServerFoundry::advance(double now, std::span<const Visitor> visitors, SharedWorld& world, std::int64_t& nextDropId)
{
    // Who is inside, where they stand; a Traveller who left is forgotten (a shattered one is
    // whole again once it stands elsewhere).
    std::vector<const Visitor*> inside;
    for (const Visitor& v : visitors) {
        if (v.traveller == nullptr)
            continue;
        if (v.constructId != constructId) {
            // Erasing the entry also clears down, onTop and the cooldown, so a Traveller who
            // returns starts afresh.
            fighters.erase(v.traveller->cardId);
            continue;
        }
        inside.push_back(&v);
        Fighter& f = fighters[v.traveller->cardId];
        f.position = v.position;
        f.yaw = v.yaw;
        // The first arrival on the top floor: the guards there wake, and a short grace.
        if (!f.onTop && v.position.y > 55.0f) {
            f.onTop = true;
            // max keeps a longer cooldown if one is already running. onTop makes this happen once
            // per stay, so going down and up again gives no new grace.
            f.hurtCooldown = std::max(f.hurtCooldown, 1.5f);
            foundryState.topReached = true;
        }
    }
    if (inside.empty()) {
        // Time in an empty foundry is skipped, or the next visitor would set off a burst of
        // catch-up steps.
        clock = now;
        return;
    }
    // After a long pause at most longestGap is caught up, which bounds the work of one call. The
    // part of a step left over stays in the clock: if step were 0.05, a gap of 0.12 would run two
    // steps and leave 0.02 for the next call.
    const double from = clock < 0.0 ? now : std::max(clock, now - longestGap);
    const auto steps = static_cast<long>(std::floor((now - from) / step));
    clock = from + static_cast<double>(steps) * step;
    if (steps <= 0)
        return;

    // These four lists share one order with inside. The pointers lead into the fighters entries,
    // so no entry may be erased while the steps run.
    std::vector<FoundryFighter> arenaFighters;
    std::vector<ServerTraveller*> travellers;
    std::vector<float*> cooldowns;
    std::vector<bool*> downs;
    for (const Visitor* v : inside) {
        Fighter& f = fighters[v->traveller->cardId];
        arenaFighters.push_back({v->position, !f.down && !v->shattered, f.pulseHit});
        travellers.push_back(v->traveller);
        cooldowns.push_back(&f.hurtCooldown);
        downs.push_back(&f.down);
    }
    VisitorEvents events(foundry.danger, travellers, cooldowns, downs, world, nextDropId);
    FoundryArena arena{foundry, foundryState, arenaFighters, events};
    foundryState.coolantOn = (world.switchBits & 1u) != 0;
    const auto dt = static_cast<float>(step);
    for (long k = 0; k < steps; ++k) {
        // Refreshed before each step, since a Traveller can shatter in one step and must not be
        // fought in the next. The cooldown falls first, so a hit in this step sees its current
        // value.
        for (std::size_t i = 0; i < inside.size(); ++i) {
            *cooldowns[i] = std::max(0.0f, *cooldowns[i] - dt);
            arenaFighters[i].fought = !*downs[i] && !inside[i]->shattered;
        }
        stepFoundryArena(arena, dt);
    }
    // arenaFighters is rebuilt on each call, so pulseHit is carried over by hand; otherwise a
    // pulse spanning two calls would forget whom it had already hit.
    for (std::size_t i = 0; i < inside.size(); ++i)
        fighters[inside[i]->traveller->cardId].pulseHit = arenaFighters[i].pulseHit;
}

// Returns -1 for a card with no fighter inside, otherwise the result of strikeFoundryBot.
std::int32_t ServerFoundry::strike(const std::string& card, std::int32_t item, SharedWorld& world,
                                   std::int64_t& nextDropId)
{
    const auto found = fighters.find(card);
    if (found == fighters.end())
        return -1;
    // Left empty because a strike involves no fighters. hurt would index these lists, so the
    // strike code may report rewards but must not call hurt.
    std::vector<ServerTraveller*> travellers;
    std::vector<float*> cooldowns;
    std::vector<bool*> downs;
    VisitorEvents events(foundry.danger, travellers, cooldowns, downs, world, nextDropId);
    FoundryArena arena{foundry, foundryState, {}, events};
    return strikeFoundryBot(arena, found->second.position, found->second.yaw, item);
}

// Each lever works once, and its bit records that. Lever 0 is free from the start, lever 1 waits
// for bot 3 to fall and lever 2 for bot 4. Pulling lever 2 with bits 1 already set gives 1 | 4 =
// 5.
bool ServerFoundry::pullLever(std::int64_t lever, SharedWorld& world) const
{
    const std::array<bool, 3> usable = {(world.switchBits & 1u) == 0,
                                        !alive(foundryState.bots[3]) && (world.switchBits & 2u) == 0,
                                        !alive(foundryState.bots[4]) && (world.switchBits & 4u) == 0};
    // The range is tested first, so usable is never indexed with a bad number.
    if (lever < 0 || lever > 2 || !usable[static_cast<std::size_t>(lever)])
        return false;
    world.switchBits |= 1u << lever;
    return true;
}

// One F line for the foundry, a Q line per shot and a B line per bot, with fields told apart by
// position alone, so a reader must use the same order. Any negative pulse radius is sent as -1.
std::string ServerFoundry::lines(std::uint32_t switchBits) const
{
    const FoundryState& s = foundryState;
    std::string out = "\nF " + std::to_string(switchBits) + " " + number(s.pulseRadius < 0.0f ? -1.0f : s.pulseRadius) +
                      " " + number(s.pulseCentre.x) + " " + number(s.pulseCentre.z);
    for (const FoundryShot& shot : s.shots) {
        out += "\nQ " + number(shot.position.x) + " " + number(shot.position.y) + " " + number(shot.position.z) + " " +
               number(shot.velocity.x) + " " + number(shot.velocity.z);
    }
    for (std::size_t i = 0; i < foundryBotCount; ++i) {
        const FoundryBot& b = s.bots[i];
        // Clamping keeps the numbers within fixed bounds: a bot struck down to -20 is sent with
        // health 0.
        out += "\nB " + std::to_string(i) + " " + std::to_string(std::clamp(b.health, 0, 600)) + " " +
               (b.active ? "1 " : "0 ") + number(b.position.x) + " " + number(b.position.z) + " " + number(b.facing.x) +
               " " + number(b.facing.z) + " " + std::to_string(std::clamp(b.attack, 0, 7)) + " " + number(b.windup) +
               " " + number(b.cooldown) + " " + number(b.recovery) + (b.lunging ? " 1" : " 0") +
               (b.secondStrike ? " 1" : " 0");
    }
    return out;
}

} // namespace talq
