/*
 * Judges each action text by the Traveller's own record and the shared Worlds, changes both when
 * it is accepted, and prints them as reply lines. GameRules::apply parses the text, finds the
 * World from the Construct id and hands the number to one handler. The handlers here make their
 * checks before their changes, so a refusal leaves the record alone, except that a refused WORK
 * clears the order. There are no timers for trees, orders or the ballot: each compares stored
 * times with the time passed in. One drop id counter serves both felled nodes and the Foundry,
 * whose simulation runs from advance.
 */
#include "server/Rules.h"

#include "constructs/Install.h"
#include "constructs/Loading.h"
#include "constructs/Package.h"
#include "gameplay/Items.h"
#include "gameplay/Starberry.h"
#include "geometry/Random.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace talq {

namespace {

// Weeks are counted from 1 January 1970 UTC, a Thursday, so a ballot changes at the start of a
// Thursday.
constexpr std::int64_t weekSeconds = 7 * 86400;
constexpr float claimReach = 4.0f;    // metres from the drop; coins never stray 1.52 m and pickup is 1.35 m
constexpr float harvestMargin = 1.5f; // metres beyond the swing reach, for positions a tick old
constexpr double stageSlack = 0.25;   // seconds a stage may seem short by the send period and the network

// Among codes 16 to 31, bit 1 marks a pack: 27 (binary 11011) is one, 25 (11001) is not.
bool isCellPack(std::int64_t code) { return code >= 16 && code <= 31 && (code & 2) != 0; }

// "WORD n" with a decimal integer that fits 64 bits; false for any other form.
bool readNumber(const std::string& text, std::int64_t& number)
{
    // Splits at the first space only, so a third word stays in the digits and is refused: "EQUIP 1
    // 2" leaves "1 2".
    const std::size_t space = text.find(' ');
    if (space == std::string::npos)
        return false;
    const std::string digits = text.substr(space + 1);
    // A sign alone is refused. Twenty characters are just enough for the lowest 64-bit number, a
    // minus and nineteen digits.
    const std::size_t start = !digits.empty() && digits[0] == '-' ? 1 : 0;
    if (digits.size() == start || digits.size() > 20)
        return false;
    // strtoll would also take leading blanks and a plus sign, so the characters are checked first.
    for (std::size_t i = start; i < digits.size(); ++i)
        if (digits[i] < '0' || digits[i] > '9')
            return false;
    // strtoll sets errno on overflow but does not clear it on success, so an old error would
    // refuse a good number. Twenty nines pass the length check and are caught here.
    errno = 0;
    char* end = nullptr;
    const long long value = std::strtoll(digits.c_str(), &end, 10);
    if (errno != 0 || end != digits.c_str() + digits.size())
        return false;
    // Written only on success; a refused text leaves the caller's number as it was.
    number = value;
    return true;
}

// Length counts bytes and only ASCII letters and digits match, so an accented letter is refused.
// Inner spaces may stay, but "--" fails for want of a letter or digit.
bool aliasAccepted(const std::string& alias)
{
    if (alias.empty() || alias.size() > 18 || alias.front() == ' ' || alias.back() == ' ')
        return false;
    bool letterOrDigit = false;
    for (const char c : alias) {
        const bool alnum = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
        if (!alnum && c != ' ' && c != '_' && c != '-')
            return false;
        letterOrDigit = letterOrDigit || alnum;
    }
    return letterOrDigit;
}

// Eight significant digits instead of the stream's usual six, with no padding zeros: 112.5 gives
// "112.5" and 100 gives "100".
std::string floatText(float value)
{
    std::ostringstream out;
    out.precision(8);
    out << value;
    return out.str();
}

// Stores the new state as well as returning it, so each call is one step of the sequence.
std::uint32_t nextRandom(std::uint32_t& state) { return state = lcgNext(state); }

} // namespace

// Text without a space is returned whole, because substr takes a length of npos as the rest of the
// text.
std::string actionWord(const std::string& text) { return text.substr(0, text.find(' ')); }

std::string walletBody(const Wallet& w)
{
    std::ostringstream out;
    out << w.vox << ' ' << w.ownedModules << ' ' << w.fittedModules << ' ' << w.palmCapacity << ' '
        << (w.sortPalm ? 1 : 0) << ' ' << w.equipped << ' ' << w.vehicles << ' ' << w.weapons << ' ' << w.starterTools;
    for (const std::int32_t c : w.cells)
        out << ' ' << c;
    // The body carries no drops, so its last field is a fixed 0.
    out << " 0";
    return out.str();
}

// The position in constructIds is the World's own number. On false, world keeps the value the
// caller gave it.
bool worldOfConstructId(std::int64_t constructId, World& world)
{
    for (std::size_t i = 0; i < worldCount; ++i) {
        if (static_cast<std::int64_t>(constructIds[i]) == constructId) {
            world = static_cast<World>(i);
            return true;
        }
    }
    return false;
}

// The arena is built from this object's own copy of the definition. That works only because
// definitions is declared before foundryArena in the class, and members are initialised in
// declaration order.
GameRules::GameRules(std::array<ConstructDefinition, worldCount> definitionsIn, std::uint32_t seed)
    : definitions(std::move(definitionsIn)), foundryArena(definition(World::CrownFoundry)), randomState(seed)
{
    const ConstructDefinition& timberfall = definition(World::Timberfall);
    // One node for each tree, then one for each deposit. The "H" index and the "N" lines both
    // count this way.
    world(World::Timberfall).nodes.resize(timberfall.trees.size() + timberfall.deposits.size());
}

// The lambda runs on the first call, and the language makes that safe between threads. Later calls
// return the same array; the constructor takes its argument by value, so each GameRules works on
// its own copy.
const std::array<ConstructDefinition, worldCount>& GameRules::builtInDefinitions()
{
    static const std::array<ConstructDefinition, worldCount> read = [] {
        std::array<ConstructDefinition, worldCount> all;
        for (std::size_t i = 0; i < worldCount; ++i) {
            const World w = static_cast<World>(i);
            PackageReader reader = PackageReader::open(embeddedPackage(w));
            const std::vector<std::uint8_t> text = reader.entry("construct.def", 1 << 20);
            all[i] = parseDefinition(std::string(text.begin(), text.end()), w);
        }
        // The Foundry's bots walk and see by the arena's collision records, read as the client
        // reads them.
        WorldAssets foundry;
        loadConstruct(foundry, embeddedPackage(World::CrownFoundry), World::CrownFoundry);
        // Replaces the definition that the loop parsed from the text entry for this World.
        all[worldIndex(World::CrownFoundry)] = std::move(foundry.definition);
        return all;
    }();
    return read;
}

// Worked out from the wallet on each call, so after a module is toggled the next call gives the
// new limit.
std::int32_t GameRules::maximumHealth(const Wallet& wallet)
{
    return isUpgradeInstalled(wallet, shellArmour) ? 125 : 100;
}

float GameRules::maximumShield(const Wallet& wallet)
{
    return isUpgradeInstalled(wallet, shieldCoil) ? 125.0f : 100.0f;
}

// ---- Actions ---------------------------------------------------------------------------------

bool GameRules::apply(ServerTraveller& t, std::int64_t constructId, Vec3 position, const std::string& text, double now)
{
    // Handled before the number is read, because its argument is several numbers and an alias,
    // which readNumber refuses.
    if (text.rfind("STYLE ", 0) == 0)
        return restyle(t, text);
    std::int64_t n = 0;
    if (!readNumber(text, n))
        return false;
    World where = World::Schematic;
    // An unknown id leaves where at Schematic, so where means something only together with
    // inWorld. EQUIP, FIT and SORT need no World at all.
    const bool inWorld = worldOfConstructId(constructId, where);
    const std::string word = actionWord(text);
    if (word == "BUY")
        return inWorld && where == World::BigMarket && buy(t, n);
    if (word == "EQUIP")
        return equipItem(t, n);
    if (word == "FIT")
        return fit(t, n);
    if (word == "SORT") {
        // Turning sorting off needs the installed sorter just as turning it on does.
        if ((n != 0 && n != 1) || !isUpgradeInstalled(t.wallet, itemSorter))
            return false;
        t.wallet.sortPalm = n == 1;
        return true;
    }
    if (word == "FIRE")
        return inWorld && fire(t, where, n);
    if (word == "H")
        return inWorld && where == World::Timberfall && hit(t, position, n, now);
    if (word == "LEVER") {
        return inWorld && where == World::CrownFoundry && foundryArena.pullLever(n, world(World::CrownFoundry));
    }
    if (word == "WORK") {
        const bool ok = inWorld && where == World::StarberryWorks && work(t, n, now);
        if (!ok) {
            // A WORK sent from another World ends up here too. The reset also overrides any stage
            // that work moved on before it refused.
            t.orderStage = orderNone; // a refused step starts the order again, as on the client
            t.glazed = false;
            t.stageEnds = 0.0;
        }
        return ok;
    }
    if (word == "CARE")
        return inWorld && where == World::Bounceback && care(t, n);
    if (word == "VOTE")
        return inWorld && where == World::BigMarket && vote(t, n);
    if (word == "CLAIM")
        return inWorld && claim(t, where, position, n);
    return false;
}

// The checks of the shop-offer hold, in the client's order.
bool GameRules::buy(ServerTraveller& t, std::int64_t offer) const
{
    Wallet& w = t.wallet;
    const ConstructDefinition& market = definition(World::BigMarket);
    // The range is checked before the offer is used as an index; offers from 8 up also need the
    // market's hall.
    if (offer < 0 || offer >= static_cast<std::int64_t>(offerCount) || (offer >= 8 && !market.hall.present))
        return false;
    const auto code = static_cast<std::int32_t>(offer);
    if (owns(w, code))
        return false; // "Already owned" / "Palm at maximum"
    const ShopOffer& shopOffer = market.offers[static_cast<std::size_t>(offer)];
    if (shopOffer.price > w.vox)
        return false; // "Not enough VOX"
    // Only things kept in the palm need a free cell. The kit counts only when neither starter tool
    // is left; vehicles and cell packs never do.
    const bool takesCell = code < moduleCount || isWeapon(code) || (code == starterToolsKit && w.starterTools == 0);
    if (takesCell && usedSlots(w) >= w.palmCapacity)
        return false; // "Palm full - fit a module"
    // For other offers the 0 is a filler, as cls is read only when the offer is a cell pack.
    const std::size_t cls = isCellPack(code) ? static_cast<std::size_t>(weaponClass(code)) : 0;
    if (isCellPack(code) && w.cells[cls] + shopOffer.quantity > maxCells)
        return false; // "Cell reserve full"

    // All refusals lie above this point, so goods and payment change together. Vehicles use their
    // own bits from 0: offer 10 sets bit 10 - 8 = 2.
    if (code < moduleCount)
        w.ownedModules |= 1u << code;
    else if (code == inventoryPlusOne)
        w.palmCapacity += 1;
    else if (code >= 8 && code <= 15)
        w.vehicles |= 1u << (code - 8);
    else if (code == starterToolsKit)
        w.starterTools = starterAxeBit | starterPickaxeBit;
    else if (isWeapon(code))
        w.weapons |= weaponBit(code);
    else if (isCellPack(code))
        w.cells[cls] += shopOffer.quantity;
    w.vox -= shopOffer.price;
    return true;
}

bool GameRules::equipItem(ServerTraveller& t, std::int64_t code) const
{
    // The range test comes before the narrowing cast, or 4294967296 would turn into 0 and pass for
    // the axe.
    if (code != emptyHand && (code < 0 || code > 31 || !ownsHoldable(t.wallet, static_cast<std::int32_t>(code))))
        return false;
    t.wallet.equipped = static_cast<std::int32_t>(code);
    return true;
}

// Fits a stowed module or stows a fitted one; stowing needs a free palm cell. Health and shield
// follow as on the client.
bool GameRules::fit(ServerTraveller& t, std::int64_t module) const
{
    Wallet& w = t.wallet;
    if (module < 0 || module >= moduleCount || !owns(w, static_cast<std::int32_t>(module)))
        return false;
    const std::uint32_t bit = 1u << module;
    const bool fitted = (w.fittedModules & bit) != 0;
    // A fitted module takes no palm cell, so stowing it needs one free while fitting it frees one.
    if (fitted && usedSlots(w) >= w.palmCapacity)
        return false;
    // Flips the bit before the limits below are asked for, since they read it from the wallet.
    w.fittedModules ^= bit;
    if (module == shellArmour) {
        // Fitting at 90 health gives 115. Stowing at 125 adds nothing and the new limit cuts it to
        // 100, while 90 stays 90.
        if (!fitted)
            t.health += 25;
        t.health = std::min(t.health, maximumHealth(w));
    }
    if (module == shieldCoil) {
        if (!fitted)
            t.shield += 25.0f;
        t.shield = std::min(t.shield, maximumShield(w));
    }
    return true;
}

// A landed use of the held item: a weapon spends one cell of its class; the starter tools
// strike in the Crown Foundry without cells.
bool GameRules::fire(ServerTraveller& t, World where, std::int64_t item)
{
    Wallet& w = t.wallet;
    const bool tool = item == axeItem || item == pickaxeItem;
    if (tool) {
        if (where != World::CrownFoundry || !ownsHoldable(w, static_cast<std::int32_t>(item)))
            return false;
    } else {
        if (item < 16 || item > 31 || !isWeapon(static_cast<std::int32_t>(item)) ||
            !owns(w, static_cast<std::int32_t>(item)) || w.equipped != item)
            return false;
        // A reference into the wallet, so the decrement below is the actual payment.
        std::int32_t& cells = w.cells[static_cast<std::size_t>(weaponClass(static_cast<std::int32_t>(item)))];
        if (cells <= 0)
            return false;
        // Paid in whichever built-in World the shot is fired, whether or not there is anything to
        // strike.
        --cells;
    }
    if (where == World::CrownFoundry)
        foundryArena.strike(t.cardId, static_cast<std::int32_t>(item), world(World::CrownFoundry), nextDropId);
    return true;
}

// One swing on a tree (axe) or ore deposit (pickaxe) in reach; the last hit fells it, drops
// least..most VOX and starts its regrow time.
bool GameRules::hit(ServerTraveller& t, Vec3 position, std::int64_t index, double now)
{
    const ConstructDefinition& def = definition(World::Timberfall);
    SharedWorld& shared = world(World::Timberfall);
    const auto trees = static_cast<std::int64_t>(def.trees.size());
    // The node list is as long as trees and deposits together, so this one check also covers the
    // index into either list below.
    if (index < 0 || index >= static_cast<std::int64_t>(shared.nodes.size()))
        return false;
    // With 40 trees, index 39 is the last tree and index 42 is deposit 2.
    const bool ore = index >= trees;
    if (t.wallet.equipped != (ore ? pickaxeItem : axeItem) || !ownsHoldable(t.wallet, t.wallet.equipped))
        return false;
    const TreeSpot& spot =
        ore ? def.deposits[static_cast<std::size_t>(index - trees)] : def.trees[static_cast<std::size_t>(index)];
    const Vec3 node{spot.x, spot.y, spot.z};
    if (horizontalDistance(position, node) > def.harvestFloats[1] + harvestMargin)
        return false;
    ServerNode& state = shared.nodes[static_cast<std::size_t>(index)];
    if (state.regrowUntil > now)
        return false;
    // The stored count stays below the hits a node needs: with three, it goes 1, 2 and then back
    // to 0 as the regrow time starts.
    state.hits += 1;
    if (state.hits < def.harvestInts[0])
        return true;
    state.hits = 0;
    state.regrowUntil = now + def.harvestFloats[0];
    const std::int32_t least = def.harvestInts[1];
    const std::int32_t most = def.harvestInts[2];
    const float u = lcgUnit(nextRandom(randomState));
    // The + 1 lets most itself come up. For least 2, most 5 and u = 0.6, floor(0.6 * 4) = 2 gives
    // 4 VOX.
    const std::int64_t amount = least + static_cast<std::int64_t>(std::floor(u * static_cast<float>(most - least + 1)));
    Vec3 at = node;
    if (ore) {
        const float dx = position.x - node.x;
        const float dz = position.z - node.z;
        const float length = std::sqrt(dx * dx + dz * dz);
        // Moves an ore drop 0.83 m from the deposit towards the Traveller. Someone standing
        // exactly on its x and z gives length 0, so the division is skipped and the drop stays at
        // the deposit.
        if (length > 0.0f)
            at = node + Vec3{dx / length * 0.83f, 0.0f, dz / length * 0.83f};
    }
    // The oldest drop makes room before the new one is added, which keeps the list within maxDrops
    // and in order of age.
    if (shared.drops.size() >= maxDrops)
        shared.drops.erase(shared.drops.begin());
    shared.drops.push_back({nextDropId++, at, amount});
    return true;
}

// One Starberry Works station: hoppers 0..2, Mixer 3, Glaze 4, Star press 5, Packing 6, payout 7.
// A running stage ends by the batch's time, as the client's timer ends it.
bool GameRules::work(ServerTraveller& t, std::int64_t station, double now) const
{
    if (station < 0 || station > 7)
        return false;
    const StarberryBatch& batch = definition(World::StarberryWorks).batch;
    // A stage that ends at 10.0 counts as over from 9.75.
    const bool timeUp = now + stageSlack >= t.stageEnds;
    if (station == 7) {
        if (t.orderStage != orderPacking || !timeUp)
            return false;
        // Pays no more than the room left under maxVox: 10 below the limit, an order worth 30 pays
        // 10. The max below keeps a wallet already over the limit from losing VOX.
        const std::int64_t earned =
            std::min<std::int64_t>(batch.recipe + (t.glazed ? batch.extra : 0), maxVox - t.wallet.vox);
        t.wallet.vox += std::max<std::int64_t>(earned, 0);
        t.orderStage = orderNone;
        t.glazed = false;
        t.stageEnds = 0.0;
        return true;
    }
    // No timer moves the order on, so a stage that has run out is ended here, when the next
    // station is used. Packing is left out because the payout above tests its time itself.
    if (timeUp && (t.orderStage == orderMixing || t.orderStage == orderStamping))
        t.orderStage = starberryStageEnd(t.orderStage);
    const auto n = static_cast<std::int32_t>(station);
    if (!starberryStationUsable(t.orderStage, t.glazed, n))
        return false;
    const StarberryStep step = starberryStationStep(batch, t.orderStage, n);
    t.orderStage = step.stage;
    t.glazed = t.glazed || n == 4;
    // A step without a duration keeps the earlier end time, so it does not prolong the stage that
    // is running.
    if (step.seconds > 0.0f)
        t.stageEnds = now + static_cast<double>(step.seconds);
    return true;
}

// A care visit: check-in 0, rooms 1-2, treatments 3 (tonic bar), 4 (surgery), 5..10 (ward beds),
// pods 11-12, and 13 the finished treatment, which restores full health (paying the pod's price
// when a pod was chosen).
bool GameRules::care(ServerTraveller& t, std::int64_t station) const
{
    const CareRules& rules = definition(World::Bounceback).care;
    if (station == 0) {
        // Checking in again starts the visit over and drops an earlier choice of treatment and
        // pod.
        t.checkedIn = true;
        t.treatment = -1;
        t.rapidCare = false;
        return true;
    }
    if (!t.checkedIn)
        return false;
    // The rooms are accepted but leave nothing behind; a treatment can be chosen without them.
    if (station == 1 || station == 2)
        return true;
    if (station >= 3 && station <= 10) {
        // These numbers also index podPrices: surgery, station 4, is 2, and the six ward beds
        // share 1.
        t.treatment = station == 3 ? 0 : station == 4 ? 2 : 1;
        return true;
    }
    if (station == 11 || station == 12) {
        // Choosing a pod only checks that it can be paid for; the VOX goes at station 13.
        if (t.treatment < 0 || t.wallet.vox < rules.podPrices[static_cast<std::size_t>(t.treatment)])
            return false;
        t.rapidCare = true;
        return true;
    }
    if (station != 13 || t.treatment < 0)
        return false;
    if (t.rapidCare) {
        // Looked up and compared again, because the treatment may have been changed and VOX spent
        // since the pod was chosen.
        const std::int32_t price = rules.podPrices[static_cast<std::size_t>(t.treatment)];
        if (t.wallet.vox < price)
            return false;
        t.wallet.vox -= price;
    }
    t.health = maximumHealth(t.wallet);
    // Closes the visit, so a second CARE 13 is refused until the next check-in.
    t.checkedIn = false;
    t.treatment = -1;
    t.rapidCare = false;
    return true;
}

// "VOTE ballot x 10 + board": one vote per Traveller on the current ballot, on a board that
// shows a World.
bool GameRules::vote(ServerTraveller& t, std::int64_t value)
{
    // A negative value would give a negative remainder, and that would index the doors. 29711
    // splits into ballot 2971 and board 1.
    if (value < 0)
        return false;
    const std::int64_t id = value / 10;
    const std::int64_t board = value % 10;
    // The board is checked before it is used as an index, so the order of these tests matters.
    if (id != ballotState.id || board > 2 || ballotState.doors[static_cast<std::size_t>(board)] < 0 ||
        ballotState.votes.count(t.cardId))
        return false;
    ballotState.votes[t.cardId] = static_cast<std::int32_t>(board);
    return true;
}

bool GameRules::claim(ServerTraveller& t, World where, Vec3 position, std::int64_t id)
{
    std::vector<ServerDrop>& drops = world(where).drops;
    const auto found = std::find_if(drops.begin(), drops.end(), [&](const ServerDrop& d) { return d.id == id; });
    // The end test must come first, as found cannot be followed when no drop has the id.
    if (found == drops.end() || horizontalDistance(found->position, position) > claimReach)
        return false;
    // VOX above the limit is lost, but the drop is still used up.
    t.wallet.vox = std::min(maxVox, t.wallet.vox + found->amount);
    drops.erase(found);
    return true;
}

// "STYLE code style colour|alias", checked as the client checks a profile.
bool GameRules::restyle(ServerTraveller& t, const std::string& text)
{
    const std::size_t bar = text.find('|');
    if (bar == std::string::npos)
        return false;
    // 6 is the length of "STYLE ". apply has matched that prefix, which holds no bar, so bar - 6
    // cannot go below zero.
    std::istringstream numbers(text.substr(6, bar - 6));
    int code = 0, style = 0, colour = 0;
    std::string extra;
    // Reading one more word must fail; that refuses a fourth value before the bar.
    if (!(numbers >> code >> style >> colour) || (numbers >> extra))
        return false;
    const std::string alias = text.substr(bar + 1);
    // A second bar would be part of the alias and is refused there. Nothing is stored until every
    // check has passed.
    if (code < 4356 || code > 7235 || style < 0 || style > 5 || colour < 0 || colour > 7 || !aliasAccepted(alias))
        return false;
    t.styled = true;
    t.code = code;
    t.style = style;
    t.colour = colour;
    t.alias = alias;
    return true;
}

// ---- Reply lines -----------------------------------------------------------------------------

std::string GameRules::walletLine(const ServerTraveller& t)
{
    return "W " + std::to_string(t.health) + " " + floatText(t.shield) + " " + std::to_string(t.deaths) + " " +
           walletBody(t.wallet);
}

std::string GameRules::worldLines(const ServerTraveller& t, std::int64_t constructId, double now) const
{
    World where = World::Schematic;
    if (!worldOfConstructId(constructId, where))
        return "";
    const SharedWorld& shared = world(where);
    std::string lines = "\nZ " + std::to_string(constructId);
    if (where == World::Timberfall) {
        // Limits the printed time: a node past its regrow time would be negative and shows 0.000
        // instead.
        const float longest = std::min(definition(World::Timberfall).harvestFloats[0], 14.1f);
        char line[64];
        for (std::size_t i = 0; i < shared.nodes.size(); ++i) {
            const ServerNode& node = shared.nodes[i];
            const float left = std::clamp(static_cast<float>(node.regrowUntil - now), 0.0f, longest);
            std::snprintf(line, sizeof line, "\nN %zu %d %.3f", i, node.hits, static_cast<double>(left));
            lines += line;
        }
    }
    if (where == World::CrownFoundry)
        lines += foundryArena.lines(shared.switchBits);
    for (const ServerDrop& d : shared.drops) {
        lines += "\nD " + std::to_string(d.id) + " " + floatText(d.position.x) + " " + floatText(d.position.y) + " " +
                 floatText(d.position.z) + " -1 " + std::to_string(d.amount) + " 0";
    }
    if (where == World::BigMarket) {
        const ServerBallot& b = ballotState;
        // Counted afresh from the votes for each reply. Stored boards must be 0 to 2, since they
        // are used as indexes.
        std::array<int, 3> counts{};
        for (const auto& [card, board] : b.votes)
            counts[static_cast<std::size_t>(board)] += 1;
        const auto own = b.votes.find(t.cardId);
        lines += "\nC " + std::to_string(b.id) + " " + std::to_string(b.closing) + " " +
                 std::to_string(own == b.votes.end() ? -1 : own->second) + " " + std::to_string(b.featured);
        for (const std::int32_t door : b.doors)
            lines += " " + std::to_string(door);
        lines += " -1 -1 -1";
        for (const int count : counts)
            lines += " " + std::to_string(count);
    }
    return lines;
}

std::string GameRules::leaderboardLines(const std::map<std::string, ServerTraveller>& travellers)
{
    std::vector<const ServerTraveller*> ranked;
    for (const auto& [card, traveller] : travellers)
        if (traveller.wallet.vox > 0)
            ranked.push_back(&traveller);
    // Only these first places are put in order; the rest stay unsorted and are not printed.
    const std::size_t shown = std::min<std::size_t>(ranked.size(), 8);
    // Highest VOX first; the older card first among equals.
    std::partial_sort(ranked.begin(), ranked.begin() + static_cast<std::ptrdiff_t>(shown), ranked.end(),
                      [](const ServerTraveller* a, const ServerTraveller* b) {
                          return a->wallet.vox != b->wallet.vox ? a->wallet.vox > b->wallet.vox : a->cardId < b->cardId;
                      });
    std::string lines = "\nJ";
    for (std::size_t i = 0; i < shown; ++i)
        lines += "\nK " + std::to_string(ranked[i]->wallet.vox) + " " + ranked[i]->alias;
    return lines;
}

void GameRules::resetEmptyWorlds(const std::vector<std::int64_t>& occupied)
{
    for (std::size_t i = 0; i < worldCount; ++i) {
        // The skip covers the whole World, so its drops stay as well.
        if (static_cast<World>(i) == World::Timberfall)
            continue; // trees grow back on their own time
        if (std::find(occupied.begin(), occupied.end(), static_cast<std::int64_t>(constructIds[i])) != occupied.end())
            continue;
        worlds[i].drops.clear();
        worlds[i].switchBits = 0;
        if (static_cast<World>(i) == World::CrownFoundry)
            foundryArena.reset();
    }
}

void GameRules::advance(double now, std::span<const Visitor> visitors)
{
    foundryArena.advance(now, visitors, world(World::CrownFoundry), nextDropId);
}

void GameRules::setBallotWeek(std::int64_t unixTime)
{
    const std::int64_t week = unixTime / weekSeconds;
    // Calls within the same week change nothing, so this can run as often as the caller likes
    // without losing votes.
    if (week == ballotState.id)
        return;
    // Id 0 means no ballot has run yet. A week without votes leaves the featured World as it was.
    if (ballotState.id != 0 && !ballotState.votes.empty()) {
        std::array<int, 3> counts{};
        for (const auto& [card, board] : ballotState.votes)
            counts[static_cast<std::size_t>(board)] += 1;
        // max_element returns the first of equals, so a tie goes to the lowest board: counts 2, 0,
        // 2 choose board 0.
        const auto best = std::max_element(counts.begin(), counts.end()) - counts.begin();
        ballotState.featured = ballotState.doors[static_cast<std::size_t>(best)];
    }
    ballotState.id = week;
    ballotState.closing = (week + 1) * weekSeconds;
    // Three of the six destination Worlds, turning with the week.
    for (std::size_t door = 0; door < 3; ++door)
        ballotState.doors[door] = static_cast<std::int32_t>(1 + (week + 2 * static_cast<std::int64_t>(door)) % 6);
    ballotState.votes.clear();
}

} // namespace talq
