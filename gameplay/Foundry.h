#pragma once
// Crown Foundry: the bots and their attacks, shots and the Warden's pulse, damage, kills and
// rewards, falls, the Traveller's standing rule in the arena, the relay levers and the cage
// lift. Offline the client runs all of it; online the server's lines fill the FoundryState
// and the client only moves shots and counts timers down.

#include "constructs/ConstructDef.h"
#include "gameplay/GameState.h"

#include <cstdint>
#include <span>

namespace talq {

// Attack kinds, as numbered in the definition's attack list.
enum FoundryAttack : std::int32_t {
    attackVolley = 1,
    attackElbow = 2,
    attackRush = 3,
    attackSlam = 4,
    attackSweep = 5,
    attackLance = 6,
    attackPulse = 7,
};

inline constexpr std::size_t wardenBot = 7;
inline constexpr float cageTravelSpeed = 9.0f; // metres per second, plus 1.15 s

// An axis-aligned box of the arena: x0..x1, z0..z1, y0..y1.
struct ArenaBox {
    float x0 = 0.0f;
    float z0 = 0.0f;
    float x1 = 0.0f;
    float z1 = 0.0f;
    float y0 = 0.0f;
    float y1 = 0.0f;
};

// Every bot from its post, shots cleared, the saved spot at the spawn.
void resetFoundryActors(FoundryState& state, const ConstructDefinition& foundry, Vec3 spawn);

// A Traveller as the Foundry's shared simulation sees it.
struct FoundryFighter {
    Vec3 position;
    bool fought = true;    // false while shattered: bots neither wake for nor chase it
    bool pulseHit = false; // the Warden's current pulse wave has already hit it
};

// What the shared simulation does to the world around it. The offline client turns these into
// its own Traveller's hurt, sounds, sparks and drops; the server into its Travellers' vitals and
// the World's drops.
class FoundryEvents {
public:
    virtual void hurt(std::size_t fighter, std::int32_t amount) = 0;
    // A bot fell for the first time and leaves this much VOX where it stood.
    virtual void reward(Vec3 at, std::int64_t vox) = 0;
    virtual void sound(Sound /*sound*/) {}
    virtual void particles(Vec3 /*at*/, std::uint32_t /*colour*/, std::int32_t /*count*/) {}

protected:
    ~FoundryEvents() = default;
};

// The Crown Foundry's shared simulation: the bots, their shots and the Warden's pulse, for the
// Travellers in the World. The offline client steps it with its own Traveller; the server with
// everyone in the Foundry.
struct FoundryArena {
    const ConstructDefinition& foundry;
    FoundryState& state;
    std::span<FoundryFighter> fighters;
    FoundryEvents& events;
};

// One substep: the Warden's release, the bots wake and act, the shots fly, the pulse spreads.
void stepFoundryArena(FoundryArena& arena, float dt);
// A strike or shot of `item` by a Traveller at `position` facing `yaw`, at the best bot ahead:
// damage, the Warden's phases, a defeat and its reward. The bot struck, or -1 for none.
std::int32_t strikeFoundryBot(FoundryArena& arena, Vec3 position, float yaw, std::int32_t item);
// A hit on health and shield: the shield takes it first, the rest is x0.8 (rounded up) with the
// Shell armour. True when the health reached 0 (it is then 0).
bool foundryHit(std::int32_t& health, float& shield, bool shellArmour, std::int32_t amount);

// Once per substep in the Crown Foundry; true when the Traveller left the World.
bool tickFoundry(GameState& game, float dt, Vec3 previousPosition);
// One bot's substep against the own Traveller.
void updateFoundryEnemy(GameState& game, std::size_t bot, float dt);

// An offline strike or shot of the item in hand at the best bot ahead; false when none.
bool foundryAutoTarget(GameState& game);
void takeFoundryDamage(GameState& game, std::int32_t amount);
// The Traveller's standing rule in the Foundry.
bool foundryPlayerSpotValid(const GameState& game, Vec3 point);

// Interval clip of the segment start + t delta against lo..hi; false when it becomes empty.
bool clipRaySlab(float start, float delta, float lo, float hi, float& t0, float& t1);
bool segmentHitsBox(Vec3 a, Vec3 b, const ArenaBox& box);
// False when the segment crosses a solid box or the cage shaft.
bool foundryLineOfSight(const FoundryRules& rules, Vec3 a, Vec3 b);

// Relay levers 0 (coolant), 1 and 2.
bool isLeverUsable(const GameState& game, std::int32_t lever);
// A relay lever grabbed by a press is being pulled (not a hold on its plate).
bool leverBeingPulled(const GameState& game);
Vec3 leverHandlePosition(const GameState& game, std::int32_t lever);
// A primary press that the interaction did not take: grabs the lever handle in the aim.
bool grabRelayLever(GameState& game);
// Each substep while a lever is being pulled (from the interaction update).
void pullLever(GameState& game, float dt);
void completeLeverPull(GameState& game, std::int32_t lever);

// The cage lift between the landings at 0, 24 and 56 m.
bool inFoundryCage(const GameState& game);
// Both relays are restored.
bool foundryCageInService(const GameState& game);
bool callFoundryLift(GameState& game, std::int32_t level);

} // namespace talq
