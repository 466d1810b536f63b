/*
 * Turns one text reply from the server into changes to the game and the session. applyStateMessage
 * lets parseReply build typed records from all the lines first, so a refused line drops the reply
 * before anything has changed. The records are then applied in the order they came, sharing a
 * ReplyState for the ride role and the new drop list. Order matters within a reply: a matching Z
 * line opens the gate for the D, F, Q, B and N lines after it. Ballot lines are checked later, by
 * readBallotLine, as they are applied.
 */
#include "online/Replies.h"

#include "constructs/SpatialQueries.h"
#include "constructs/Tables.h"
#include "gameplay/Bounceback.h"
#include "gameplay/Damage.h"
#include "gameplay/Drops.h"
#include "gameplay/Items.h"
#include "gameplay/Market.h"
#include "gameplay/Starberry.h"
#include "gameplay/Step.h"
#include "gameplay/Vehicles.h"
#include "gameplay/WalletFile.h"
#include "online/Session.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <variant>
#include <vector>

namespace talq {
namespace {

// Thrown while parsing and caught in applyStateMessage, where it becomes a false result.
struct Refused {};

void require(bool condition)
{
    if (!condition)
        throw Refused{};
}

// Reads the fields in order; a field that does not read refuses the line.
template <class... Fields>
void readFields(std::istream& in, Fields&... fields)
{
    (in >> ... >> fields);
    // One test after the whole chain is enough, because a failed stream stays failed through the
    // later reads. A bool field must be 0 or 1; any other number fails as well.
    require(static_cast<bool>(in));
}

float distanceFromOrigin(Vec3 p) { return std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z); }

// -1 is the empty hand.
bool validHeldItem(std::int32_t code) { return code == -1 || code == axeItem || code == pickaxeItem || isWeapon(code); }

// -1 stands for no role on a shared ride.
struct OkLine {
    std::int32_t rideRole = -1;
};

struct OtherLine {
    RemoteTraveller remote;
};

// Totals as the server has them, not changes. applyWallet finds the changes by comparing them with
// the game's values.
struct WalletLine {
    std::int32_t health = 0;
    float shield = 0.0f;
    std::int32_t deaths = 0;
    Wallet wallet;
};

// `word` names the action that the result answers; applyResult chooses the reaction by it.
struct ResultLine {
    std::string word;
    bool success = false;
};

// The text after the tag is kept unread, so a malformed ballot line cannot refuse the reply.
struct BallotLine {
    std::string tag;
    std::string rest;
};

struct DropLine {
    std::int64_t id = 0;
    Vec3 position;
    std::int32_t kind = -1;
    std::int64_t amount = 0;
    bool locked = false;
};

// `bits` packs three switches: bit 0 is the coolant, bits 1 and 2 are the relays.
struct SwitchLine {
    std::int32_t bits = 0;
    float radius = -1.0f;
    float x = 0.0f;
    float z = 0.0f;
};

struct ShotLine {
    Vec3 position;
    float vx = 0.0f;
    float vz = 0.0f;
};

// There is no height in the line; applyBot keeps the one the bot already has.
struct BotLine {
    std::int32_t bot = 0;
    std::int32_t health = 0;
    bool engaged = false;
    float x = 0.0f;
    float z = 0.0f;
    float facingX = 0.0f;
    float facingZ = 0.0f;
    std::int32_t attack = 0;
    float windup = 0.0f;
    float followUp = 0.0f;
    float recovery = 0.0f;
    bool charging = false;
    bool followUpUsed = false;
};

struct TimberResetLine {};

// `index` runs through the trees first and then on through the ores.
struct NodeLine {
    std::uint64_t index = 0;
    std::int32_t hits = 0;
    float regrow = 0.0f;
};

using ReplyLine = std::variant<OkLine, OtherLine, WalletLine, ResultLine, BallotLine, DropLine, SwitchLine, ShotLine,
                               BotLine, TimberResetLine, NodeLine>;

// gateOpen tells whether the last Z line named the player's own construct. At the end it decides
// whether the drop list is replaced.
struct ParsedReply {
    std::vector<ReplyLine> lines;
    bool gateOpen = false;
};

std::optional<World> worldOfConstruct(std::uint32_t id)
{
    // The position in constructIds is the world's own number, so the index found converts directly
    // to a World.
    for (std::size_t i = 0; i < worldCount; ++i)
        if (constructIds[i] == id)
            return static_cast<World>(i);
    return std::nullopt;
}

std::uint32_t currentConstruct(const GameState& game)
{
    // The value for other worlds is 4294967295, which no 32-bit signed id in a Z line can equal,
    // so the gate stays shut there.
    return isBuiltInWorld(game.world) ? constructIds[worldIndex(game.world)] : ~0u;
}

// The rest of a stream after one blank, as text.
std::string restOf(std::istream& in)
{
    std::string rest;
    std::getline(in, rest);
    return rest;
}

OtherLine readOther(std::istream& in, World world)
{
    OtherLine line;
    RemoteTraveller& r = line.remote;
    r.world = static_cast<std::int32_t>(world);
    readFields(in, r.position.x, r.position.y, r.position.z, r.yaw, r.movement, r.heldItem, r.useTime, r.rideIndex,
               r.rideProgress, r.transport, r.rideRole, r.appearanceCode, r.hairStyle, r.hairColour, r.effectTime);
    // The checks from here on refuse the whole reply, not just this line. Use time, ride progress,
    // transport, ride role and effect time are taken without a range check.
    require(distanceFromOrigin(r.position) < 230.0f);
    require(r.movement >= 0 && r.movement <= 3);
    require(validHeldItem(r.heldItem));
    // applyOther uses this number as an index into the idle ride clocks once it has excluded -1.
    require(r.rideIndex >= -1 && r.rideIndex <= 3);
    require(r.appearanceCode >= 4356 && r.appearanceCode <= 7235);
    require(r.hairStyle >= 0 && r.hairStyle <= 5);
    require(r.hairColour >= 0 && r.hairColour <= 7);
    return line;
}

WalletLine readWalletLine(std::istream& in)
{
    WalletLine line;
    readFields(in, line.health, line.shield, line.deaths);
    try {
        // readWallet reports bad data as a runtime_error. It is turned into Refused because
        // applyStateMessage catches nothing else.
        readWallet(line.wallet, in);
    } catch (const std::runtime_error&) {
        throw Refused{};
    }
    return line;
}

DropLine readDrop(std::istream& in)
{
    DropLine line;
    readFields(in, line.id, line.position.x, line.position.y, line.position.z, line.kind, line.amount, line.locked);
    require(line.kind >= -1 && line.kind <= 31);
    // An amount of zero or less is refused, as is one above maxVox.
    require(line.amount >= 1 && line.amount <= maxVox);
    require(distanceFromOrigin(line.position) < 200.0f);
    return line;
}

BotLine readBot(std::istream& in)
{
    BotLine b;
    readFields(in, b.bot, b.health, b.engaged, b.x, b.z, b.facingX, b.facingZ, b.attack, b.windup, b.followUp,
               b.recovery, b.charging, b.followUpUsed);
    // applyBot uses the number as an array index and as a bit position in the reward mask.
    require(b.bot >= 0 && b.bot < static_cast<std::int32_t>(foundryBotCount));
    require(b.health >= 0 && b.health <= 600);
    require(b.attack >= 0 && b.attack <= 7);
    return b;
}

NodeLine readNode(std::istream& in, const GameState& game)
{
    NodeLine n;
    readFields(in, n.index, n.hits, n.regrow);
    // The limit covers both lists, since the index counts trees and ores as one row.
    require(n.index < game.treeNodes.size() + game.oreNodes.size());
    require(n.hits >= 0 && n.hits <= 2);
    require(n.regrow >= 0.0f && n.regrow <= 14.1f);
    return n;
}

// Checks every line of the reply against the game state as it is; throws Refused.
ParsedReply parseReply(const std::string& reply, const GameState& game)
{
    ParsedReply parsed;
    const std::uint32_t here = currentConstruct(game);
    std::istringstream lines(reply);
    for (std::string text; std::getline(lines, text);) {
        std::istringstream in(text);
        // The classic locale keeps the decimal point a point, whatever the program's global locale
        // says.
        in.imbue(std::locale::classic());
        std::string tag;
        in >> tag;
        // The gate as the earlier lines left it. Lines that need it and come too soon are skipped
        // unread, so their content cannot refuse the reply.
        const bool gated = parsed.gateOpen;
        if (tag == "OK") {
            // The number must be readable, but it is not kept in the record.
            std::uint64_t acknowledged = 0;
            OkLine line;
            readFields(in, acknowledged, line.rideRole);
            require(line.rideRole >= -1 && line.rideRole <= 1);
            parsed.lines.emplace_back(line);
        } else if (tag == "V") {
            std::uint32_t construct = 0;
            readFields(in, construct);
            const std::optional<World> world = worldOfConstruct(construct);
            // For an unknown construct the other Traveller is left out and the remaining fields
            // stay unread.
            if (world)
                parsed.lines.emplace_back(readOther(in, *world));
        } else if (tag == "W") {
            parsed.lines.emplace_back(readWalletLine(in));
        } else if (tag == "R") {
            std::uint64_t sequence = 0;
            ResultLine line;
            readFields(in, sequence, line.word, line.success);
            parsed.lines.emplace_back(std::move(line));
        } else if (tag == "C" || tag == "K" || tag == "J") {
            parsed.lines.emplace_back(BallotLine{tag, restOf(in)});
        } else if (tag == "Z") {
            std::int32_t construct = 0;
            readFields(in, construct);
            // Both sides are widened to 64 bits. In a plain comparison -1 would convert to
            // 4294967295 and match the value that stands for no construct.
            parsed.gateOpen = static_cast<std::int64_t>(construct) == static_cast<std::int64_t>(here);
        } else if (tag == "D") {
            if (gated)
                parsed.lines.emplace_back(readDrop(in));
        } else if (tag == "F" || tag == "Q" || tag == "B") {
            // These lines matter to the Foundry alone; anywhere else they are skipped, not
            // refused.
            if (!gated || game.world != World::CrownFoundry)
                continue;
            if (tag == "F") {
                SwitchLine line;
                readFields(in, line.bits, line.radius, line.x, line.z);
                require(line.bits >= 0 && line.bits <= 7);
                parsed.lines.emplace_back(line);
            } else if (tag == "Q") {
                ShotLine line;
                readFields(in, line.position.x, line.position.y, line.position.z, line.vx, line.vz);
                parsed.lines.emplace_back(line);
            } else {
                parsed.lines.emplace_back(readBot(in));
            }
        } else if (tag == "T") {
            // The reset does not need the gate, unlike the N lines.
            if (game.world == World::Timberfall)
                parsed.lines.emplace_back(TimberResetLine{});
        } else if (tag == "N") {
            if (gated && game.world == World::Timberfall)
                parsed.lines.emplace_back(readNode(in, game));
        }
    }
    return parsed;
}

// Lives for one reply. The drops are collected here while the old list stays in the wallet, so
// applyDrop can still look up what was known.
struct ReplyState {
    std::int32_t rideRole = -1;
    std::vector<Drop> drops;
};

void applyOk(const OkLine& line, ReplyState& state, GameState& game)
{
    state.rideRole = line.rideRole;
    // The seat changes only for a seated player and a real role, so -1 does not unseat anyone.
    if (seatedOnRide(game) && line.rideRole >= 0)
        game.rides.rideSeat = line.rideRole;
}

void applyOther(Session& session, const OtherLine& line, const ReplyState& state, GameState& game)
{
    const RemoteTraveller& r = line.remote;
    session.remote = r;
    session.remotePresent = true;
    // Ride clocks are shared only when both Travellers are at Orbit Pier and the other one is in a
    // car.
    if (game.world != World::OrbitPier || r.world != static_cast<std::int32_t>(World::OrbitPier) || r.rideIndex < 0)
        return;
    // For a ride the player is not on, the clock is simply taken over. On the same ride only role
    // 1 follows, and only past 0.24: a clock of 10.0 stays against 10.2 but jumps to 10.3. The
    // role comes from an OK line earlier in the same reply.
    if (r.rideIndex != game.rides.ride)
        game.rides.idleRideClocks[static_cast<std::size_t>(r.rideIndex)] = r.rideProgress;
    else if (state.rideRole == 1 && std::fabs(game.rides.rideClock - r.rideProgress) > 0.24f)
        game.rides.rideClock = r.rideProgress;
}

void applyWallet(WalletLine& line, GameState& game)
{
    // The server's count is compared with the game's, so a reply that repeats the same count does
    // not shatter the player again.
    if (line.deaths > game.deathCount) {
        game.deathCount = line.deaths;
        shatter(game, true);
    }
    // Any loss of health counts as a hit, but the shield may differ by up to 1.25 without one.
    // From 50.0, a server value of 49.0 is taken over quietly and 48.5 flashes. While the player
    // is shattered neither is shown.
    if (game.shatterTimer <= 0.0f && (line.health < game.health || line.shield < game.shield - 1.25f)) {
        game.hurtFlash = 0.39f;
        game.shieldRegenDelay = 3.0f;
        emitSound(game, Sound::Hurt);
    }
    // The gain has to be worked out before the wallet is replaced below.
    if (line.wallet.vox > game.wallet.vox)
        awardVox(game, line.wallet.vox - game.wallet.vox, game.position + Vec3{0.0f, 1.0f, 0.0f});
    // Fields the body does not carry keep the values of a new Wallet; the body's drops are
    // discarded, drops travel in "D" lines.
    line.wallet.appearanceCode = game.wallet.appearanceCode;
    // The old list is carried across, so that the D lines that follow can still find the drops
    // already known.
    line.wallet.drops = std::move(game.wallet.drops);
    moveWallet(game.wallet, std::move(line.wallet));
    game.health = line.health;
    game.shield = line.shield;
    // The cap is looked up after the move, so it follows the upgrades in the new wallet: 140 with
    // the energy pack, 100 without.
    game.energy = std::min(game.energy, isUpgradeInstalled(game.wallet, energyPack) ? 140.0f : 100.0f);
}

void applyResult(const ResultLine& line, GameState& game)
{
    if (line.word == "BUY") {
        // Buying and voting report success as well as failure; most other words react to failure
        // alone.
        purchaseResult(game, line.success);
    } else if (line.word == "CARE" && game.carePending) {
        // The pending mark is cleared in any world, but the result is shown only in Bounceback. A
        // CARE result with nothing pending falls through to the last branch, where a failure is
        // denied like any other.
        game.carePending = false;
        if (game.world == World::Bounceback)
            careResult(game, line.success);
    } else if (line.word == "VOTE") {
        voteResult(game, line.success);
    } else if (line.word == "WORK") {
        if (!line.success)
            starberryWorkFailed(game);
    } else if (!line.success && line.word != "CLAIM" && line.word != "H" && line.word != "FIRE") {
        deny(game);
    }
}

void applyDrop(const DropLine& line, ReplyState& state, GameState& game)
{
    // The list never holds more than the wallet accepts; further drops of the reply are left out.
    if (state.drops.size() >= maxDrops)
        return;
    Drop drop;
    drop.constructId = currentConstruct(game);
    drop.position = line.position;
    drop.amount = line.amount;
    drop.serverId = static_cast<std::uint64_t>(line.id);
    drop.kind = line.kind;
    drop.locked = line.locked;
    // Matched by the server's id against the list from before this reply.
    const auto known = std::find_if(game.wallet.drops.begin(), game.wallet.drops.end(),
                                    [&](const Drop& d) { return d.serverId == drop.serverId; });
    if (known != game.wallet.drops.end()) {
        // A known drop keeps its coins and its claim cooldown. Without this each reply would start
        // the burst again.
        drop.coins = known->coins;
        drop.claimCooldown = known->claimCooldown;
    } else {
        // A new drop is set on the floor, and its coins burst from 0.75 above it. The low 32 bits
        // of its id go into the burst, and the sound plays within 20 units of the player.
        drop.position.y = floorHeight(game.world, drop.position);
        const Vec3 origin{drop.position.x, drop.position.y + 0.75f, drop.position.z};
        spawnCoinBurst(drop, origin, Vec3{}, static_cast<std::uint32_t>(static_cast<std::uint64_t>(line.id)), false);
        if (vectorLength(drop.position - game.position) <= 20.0f)
            emitSound(game, Sound::Clink);
    }
    state.drops.push_back(std::move(drop));
}

void applySwitches(const SwitchLine& line, GameState& game)
{
    FoundryState& f = game.foundry;
    // The Q lines that follow fill the list again, so shots missing from the reply disappear. A Q
    // line ahead of the F line would lose its shot here.
    f.shots.clear();
    f.pulseCentre = {line.x, 56.0f, line.z};
    f.pulseRadius = line.radius;
    f.coolantOn = (line.bits & 1) != 0;
    // With bits 5, binary 101, the coolant is on and the relays become 2: the first off, the
    // second on.
    f.relays = static_cast<std::uint32_t>(line.bits >> 1) & 3u;
}

void applyShot(const ShotLine& line, GameState& game)
{
    FoundryShot shot;
    shot.position = line.position;
    shot.velocity = {line.vx, 0.0f, line.vz};
    // The line gives position and velocity; range and damage are the same for each shot.
    shot.range = 18.0f;
    shot.damage = 8;
    game.foundry.shots.push_back(shot);
}

void applyBot(const BotLine& line, GameState& game)
{
    FoundryBot& bot = game.foundry.bots[static_cast<std::size_t>(line.bot)];
    bot.active = line.engaged;
    bot.facing = {line.facingX, 0.0f, line.facingZ};
    bot.attackDir = bot.facing;
    bot.attack = line.attack;
    bot.windup = line.windup;
    bot.cooldown = line.followUp;
    bot.recovery = line.recovery;
    bot.lunging = line.charging;
    bot.secondStrike = line.followUpUsed;
    const Vec3 moved{line.x, bot.position.y, line.z};
    // Uses the old position, so it must come before the assignment below. A step of 0.5 adds 1.0
    // to the walk phase.
    bot.walkPhase += 2.0f * vectorLength(moved - bot.position);
    bot.position = moved;
    // Compares with the health from the last reply, which is overwritten further down. A bot that
    // stays at 0 therefore shatters and earns its reward bit once.
    if (line.health < bot.health) {
        if (line.health > 0) {
            bot.hitFlash = 0.15f;
            game.hitFlash = 0.12f;
            emitSound(game, Sound::Hit);
        } else {
            bot.deathTimer = 2.42f;
            bot.hitFlash = 0.0f;
            // One bit for each bot: bot 3 sets the value 8.
            game.foundry.rewardMask |= 1u << line.bot;
            emitSound(game, Sound::Shatter);
        }
    }
    bot.health = line.health;
    // The last bot is the warden. Its phase follows from its health: 401 and up is phase 1, 350 is
    // phase 2, 200 and below is phase 3. The defeated mark follows too, so it is taken back if the
    // health rises again.
    if (line.bot == static_cast<std::int32_t>(foundryBotCount) - 1) {
        bot.phase = line.health <= 200 ? 3 : line.health <= 400 ? 2 : 1;
        game.foundry.wardenDefeated = line.health == 0;
    }
}

void applyNode(const NodeLine& line, GameState& game)
{
    const std::size_t trees = game.treeNodes.size();
    // With 10 trees, index 9 is the last tree and index 12 is ore 2.
    HarvestNode& node = line.index < trees ? game.treeNodes[line.index] : game.oreNodes[line.index - trees];
    node.hits = line.hits;
    node.regrowTimer = line.regrow;
}

} // namespace

// The lift fields go back along with the order, so no ride time or start height carries over into
// the next shift.
void resetStarberryShift(GameState& game)
{
    game.starberry.ingredient = -1;
    game.starberry.orderStage = 0;
    game.starberry.glazed = false;
    game.starberry.stageTimer = 0.0f;
    game.starberry.ridingLift = false;
    game.starberry.liftRideElapsed = 0.0f;
    game.starberry.liftStartY = 0.0f;
}

// 86400 gives "02 Jan  00:00 UTC". The year is not shown. A time of 0, or one that gmtime_r cannot
// convert, gives an empty text.
std::string ballotCloseText(std::int64_t closeTime)
{
    static constexpr const char* months[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                               "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    if (closeTime == 0)
        return {};
    const std::time_t t = static_cast<std::time_t>(closeTime);
    std::tm utc{};
    if (gmtime_r(&t, &utc) == nullptr || utc.tm_mon < 0 || utc.tm_mon > 11)
        return {};
    char text[48];
    std::snprintf(text, sizeof text, "%02d %s  %02d:%02d UTC", utc.tm_mday, months[utc.tm_mon], utc.tm_hour,
                  utc.tm_min);
    return text;
}

// J empties the leaderboard, K adds one row to it and C replaces the ballot itself. K lines
// without a J before them add to the rows already there. Unreadable numbers leave the ballot as it
// was.
void readBallotLine(GameState& game, std::string_view tag, std::istream& rest)
{
    rest.imbue(std::locale::classic());
    Ballot& ballot = game.ballot;
    if (tag == "J") {
        ballot.leaderboard.clear();
    } else if (tag == "K") {
        std::int64_t value = 0;
        rest >> value;
        if (!rest || value < 0)
            return;
        // The name runs to the end of the line and may contain blanks: "500 Ann Lee" gives 500 and
        // "Ann Lee". A missing name gives a row with an empty one.
        rest >> std::ws;
        std::string name;
        std::getline(rest, name);
        // A name that is too long drops its row instead of being cut; the length is counted in
        // bytes.
        if (name.size() > maxLeaderboardName || ballot.leaderboard.size() >= maxLeaderboardRows)
            return;
        ballot.leaderboard.push_back({std::move(name), value});
    } else if (tag == "C") {
        std::int64_t id = 0;
        std::int64_t closeTime = 0;
        std::int32_t ownVote = -1;
        std::int32_t featured = -1;
        std::array<std::int32_t, 3> doors{};
        std::array<std::int32_t, 3> seconds{};
        std::array<std::int32_t, 3> numbers{};
        // All thirteen numbers must read before any is stored, so a short line cannot leave a
        // half-changed ballot.
        rest >> id >> closeTime >> ownVote >> featured >> doors[0] >> doors[1] >> doors[2] >> seconds[0] >>
            seconds[1] >> seconds[2] >> numbers[0] >> numbers[1] >> numbers[2];
        if (!rest)
            return;
        const auto worldValue = [](std::int32_t w) { return w >= -1 && w <= 6; };
        if (!worldValue(featured) || !std::all_of(doors.begin(), doors.end(), worldValue) ||
            !std::all_of(seconds.begin(), seconds.end(), worldValue))
            return;
        // A pending vote survives only while the ballot is the same one, so this must run before
        // the id is overwritten.
        ballot.votePending = ballot.votePending && id == ballot.ballotId;
        ballot.ballotId = id;
        ballot.closeTime = closeTime;
        ballot.ownVote = ownVote;
        ballot.featuredWorld = featured;
        ballot.boardWorlds = doors;
        ballot.secondWorlds = seconds;
        ballot.boardNumbers = numbers;
        ballot.text = ballotCloseText(closeTime);
    }
}

// Returns false for a refused reply, with game and session untouched. An empty reply is accepted,
// and it still marks the other Traveller as gone.
bool applyStateMessage(Session& session, const std::string& reply, GameState& game)
{
    ParsedReply parsed;
    try {
        parsed = parseReply(reply, game);
    } catch (const Refused&) {
        return false;
    }
    // Presence has to be renewed by a V line in each reply; without one the other Traveller is no
    // longer there.
    session.remotePresent = false;
    ReplyState state;
    for (ReplyLine& line : parsed.lines) {
        if (auto* ok = std::get_if<OkLine>(&line))
            applyOk(*ok, state, game);
        else if (auto* other = std::get_if<OtherLine>(&line))
            applyOther(session, *other, state, game);
        else if (auto* wallet = std::get_if<WalletLine>(&line))
            applyWallet(*wallet, game);
        else if (auto* result = std::get_if<ResultLine>(&line))
            applyResult(*result, game);
        else if (auto* ballot = std::get_if<BallotLine>(&line)) {
            std::istringstream rest(ballot->rest);
            readBallotLine(game, ballot->tag, rest);
        } else if (auto* drop = std::get_if<DropLine>(&line))
            applyDrop(*drop, state, game);
        else if (auto* switches = std::get_if<SwitchLine>(&line))
            applySwitches(*switches, game);
        else if (auto* shot = std::get_if<ShotLine>(&line))
            applyShot(*shot, game);
        else if (auto* bot = std::get_if<BotLine>(&line))
            applyBot(*bot, game);
        else if (std::holds_alternative<TimberResetLine>(line)) {
            // The reset covers all nodes, so N lines must come after the T line for their values
            // to last.
            for (HarvestNode& node : game.treeNodes)
                node.hits = 0, node.regrowTimer = 0.0f;
            for (HarvestNode& node : game.oreNodes)
                node.hits = 0, node.regrowTimer = 0.0f;
        } else if (auto* node = std::get_if<NodeLine>(&line))
            applyNode(*node, game);
    }
    // With the gate open the list is replaced even when it is empty, which is how claimed drops
    // vanish. With it shut the old drops stay.
    if (parsed.gateOpen)
        game.wallet.drops = std::move(state.drops);
    return true;
}

} // namespace talq
