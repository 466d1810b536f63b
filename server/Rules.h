#pragma once
// The server's authoritative model of the game: each action a Traveller sends is checked against
// the Traveller's own record and the shared state of the World it stands in, with the client's
// refusal order and numbers. No networking here: the protocol code hands in the action text, the
// Traveller's last reported World and position, and the time, and takes the reply lines out.
#include "constructs/ConstructDef.h"
#include "gameplay/Wallet.h"
#include "server/Foundry.h"
#include "geometry/World.h"

#include <array>
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace talq {

struct ServerTraveller {
    std::string cardId;
    std::uint64_t acknowledged = 0; // highest action sequence number processed
    std::int32_t deaths = 0;
    bool styled = false;      // an appearance was stored
    std::int32_t code = 5868; // appearance code 4356..7235
    std::int32_t style = 0;   // hair style 0..5
    std::int32_t colour = 0;  // hair colour 0..7
    std::string alias;
    Wallet wallet; // possessions; its drop list stays empty (drops lie in Worlds)
    std::int32_t health = 100;
    float shield = 100.0f;

    // Not stored in the database: the Starberry Works order and the care visit in progress.
    std::int32_t orderStage = 0; // the client's order stages, from the "WORK" actions
    bool glazed = false;
    double stageEnds = 0.0;      // server clock, seconds: when the running stage ends by itself
    bool checkedIn = false;      // "CARE 0" seen
    std::int32_t treatment = -1; // 0 tonic bar, 1 ward bed, 2 surgery; -1 none chosen
    bool rapidCare = false;      // a rapid-care pod was chosen
    bool unsaved = false;        // vitals changed by a World's simulation since last stored
};

struct ServerNode {
    std::int32_t hits = 0;    // 0..hits per node - 1
    double regrowUntil = 0.0; // server clock, seconds; standing again from then on
};

struct ServerDrop {
    std::int64_t id = 0;
    Vec3 position;
    std::int64_t amount = 0; // VOX
};

// What every Traveller in a World shares.
struct SharedWorld {
    std::vector<ServerNode> nodes; // Timberfall: trees, then ores
    std::vector<ServerDrop> drops; // at most maxDrops, oldest first
    std::uint32_t switchBits = 0;  // Crown Foundry: bit 0 coolant, bits 1-2 relays
};

// The Big Market ballot of the current week.
struct ServerBallot {
    std::int64_t id = 0;
    std::int64_t closing = 0;                  // seconds since 1970, UTC
    std::int32_t featured = -1;                // World
    std::array<std::int32_t, 3> doors{};       // Worlds on the three boards
    std::map<std::string, std::int32_t> votes; // card -> board
};

// The action word of a text: the characters before the first space.
std::string actionWord(const std::string& text);

// The wallet body of the wallet file and the "W" line, with no drops.
std::string walletBody(const Wallet& wallet);

class GameRules {
public:
    // Definitions of the seven built-in Worlds, by World.
    explicit GameRules(std::array<ConstructDefinition, worldCount> definitions, std::uint32_t seed = 1);
    // The Foundry's simulation reads the definitions in place.
    GameRules(const GameRules&) = delete;
    GameRules& operator=(const GameRules&) = delete;
    // The definitions read from the program's own World packages (read once per process).
    static const std::array<ConstructDefinition, worldCount>& builtInDefinitions();

    // Applies one action of a Traveller who stands at `position` in the World of Construct id
    // `constructId` (-1: none) at server time `now` (seconds). Returns the result flag.
    bool apply(ServerTraveller& traveller, std::int64_t constructId, Vec3 position, const std::string& text,
               double now);

    // Runs the Worlds' shared simulations (the Crown Foundry's bots, shots and pulse) to server
    // time `now` for the Travellers as their presence lines show them; their vitals change.
    void advance(double now, std::span<const Visitor> visitors);

    // The reply lines for a Traveller in the World of `constructId`, each after a line feed:
    // the gate "Z" and that World's shared state (nodes, switches, drops), then the ballot in
    // the Big Market. Empty outside the built-in Worlds.
    std::string worldLines(const ServerTraveller& traveller, std::int64_t constructId, double now) const;
    // "W health shield deaths body".
    static std::string walletLine(const ServerTraveller& traveller);
    // "J", then a "K" line (VOX and alias) for each of the eight Travellers of highest VOX, highest
    // first; Travellers without VOX are not listed.
    static std::string leaderboardLines(const std::map<std::string, ServerTraveller>& travellers);

    // Forgets the shared state of Worlds nobody stands in (levers go back, drops vanish).
    void resetEmptyWorlds(const std::vector<std::int64_t>& occupiedConstructIds);

    // The ballot for the week of `unixTime`; votes of an earlier week are dropped.
    void setBallotWeek(std::int64_t unixTime);
    const ServerBallot& ballot() const { return ballotState; }
    void recordVote(const std::string& cardId, std::int32_t board) { ballotState.votes[cardId] = board; }
    void restoreBallot(const ServerBallot& ballot) { ballotState = ballot; }
    void forgetVote(const std::string& cardId) { ballotState.votes.erase(cardId); }

    const SharedWorld& world(World w) const { return worlds[static_cast<std::size_t>(w)]; }
    SharedWorld& world(World w) { return worlds[static_cast<std::size_t>(w)]; }
    const ConstructDefinition& definition(World w) const { return definitions[static_cast<std::size_t>(w)]; }
    const ServerFoundry& foundry() const { return foundryArena; }

    static std::int32_t maximumHealth(const Wallet& wallet);
    static float maximumShield(const Wallet& wallet);

private:
    bool buy(ServerTraveller& t, std::int64_t offer) const;
    bool equipItem(ServerTraveller& t, std::int64_t code) const;
    bool fit(ServerTraveller& t, std::int64_t module) const;
    bool fire(ServerTraveller& t, World where, std::int64_t item);
    bool hit(ServerTraveller& t, Vec3 position, std::int64_t index, double now);
    bool work(ServerTraveller& t, std::int64_t station, double now) const;
    bool care(ServerTraveller& t, std::int64_t station) const;
    bool vote(ServerTraveller& t, std::int64_t value);
    bool claim(ServerTraveller& t, World where, Vec3 position, std::int64_t id);
    static bool restyle(ServerTraveller& t, const std::string& text);

    std::array<ConstructDefinition, worldCount> definitions;
    std::array<SharedWorld, worldCount> worlds;
    ServerFoundry foundryArena; // after the definitions it reads
    ServerBallot ballotState;
    std::uint32_t randomState = 1;
    std::int64_t nextDropId = 1;
};

// The built-in World whose Construct id this is; false for any other id.
bool worldOfConstructId(std::int64_t constructId, World& world);

} // namespace talq
