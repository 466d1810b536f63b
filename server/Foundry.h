#pragma once
// The Crown Foundry as the server runs it for everyone in it: the gameplay library's own shared
// simulation on the server's clock in fixed steps, the Travellers' strikes, the bots' and shots'
// damage to the Travellers' vitals, and the lines every reply in the Foundry carries.
#include "constructs/ConstructDef.h"
#include "gameplay/GameState.h"

#include <cstdint>
#include <map>
#include <span>
#include <string>

namespace talq {

struct ServerTraveller;
struct SharedWorld;

// A Traveller as its last presence line shows it.
struct Visitor {
    ServerTraveller* traveller = nullptr;
    std::int64_t constructId = -1; // -1: in no World
    Vec3 position;
    float yaw = 0.0f;
    bool shattered = false; // the presence's effect time is negative
};

class ServerFoundry {
public:
    static constexpr double step = 1.0 / 120.0; // seconds per substep, as the client steps
    static constexpr double longestGap = 0.25;  // seconds; a longer gap is not made up

    explicit ServerFoundry(const ConstructDefinition& foundry);

    // Runs the simulation up to server time `now` (seconds) for the visitors standing in the
    // Foundry. Defeated bots leave their VOX in `world`'s drops, numbered from `nextDropId`.
    void advance(double now, std::span<const Visitor> visitors, SharedWorld& world, std::int64_t& nextDropId);
    // A landed strike or shot of `item` by the Traveller of `card`, from where it last stood.
    // The bot struck, or -1.
    std::int32_t strike(const std::string& card, std::int32_t item, SharedWorld& world, std::int64_t& nextDropId);
    // Relay lever 0 (coolant), 1 or 2, as the client allows it: once, and a relay's only when
    // its guard has fallen.
    bool pullLever(std::int64_t lever, SharedWorld& world) const;

    // The "F", "Q" and "B" lines, each after a line feed.
    std::string lines(std::uint32_t switchBits) const;
    // Every bot back at its post, no shots, nobody inside.
    void reset();
    const FoundryState& state() const { return foundryState; }

private:
    struct Fighter {
        Vec3 position;
        float yaw = 0.0f;
        float hurtCooldown = 0.0f; // seconds
        bool down = false;         // shattered here; fought again only after leaving
        bool onTop = false;        // has stood on the top floor
        bool pulseHit = false;
    };

    const ConstructDefinition& foundry;
    std::int64_t constructId;
    FoundryState foundryState;
    std::map<std::string, Fighter> fighters; // by card, the Travellers inside
    double clock = -1.0;                     // server time simulated up to; -1 before anyone
};

} // namespace talq
