/*
 * Keeps the state of a game server with two places: who sits where, which key opens which card,
 * and each Traveller's progress. A connection signs the text from challenge(), welcome() seats it,
 * message() handles its traffic, and release() empties the place. When welcome() or message()
 * leaves a write in its Answer, that write has to go through commit(), and settle() must then see
 * the outcome before the reply is sent. One mutex guards the shared maps, places, rules and
 * records; commit() does not take it, and the helpers without a lock of their own expect the
 * caller to hold it.
 */
#include "server/Sessions.h"

#include "server/Certificates.h"
#include "server/Lines.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

namespace talq {

namespace {

std::uint32_t seedFromRandom()
{
    std::uint32_t seed = 1;
    randomBytes(reinterpret_cast<unsigned char*>(&seed), sizeof seed);
    return seed;
}

double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

// The ballot week is set before loading because load() is asked for the votes of the current
// ballot id. Those votes are then replayed into the rules, so a restart within the same ballot
// keeps them.
Sessions::Sessions(const ServerSettings& settings)
    : store(settings.database), rules(GameRules::builtInDefinitions(), seedFromRandom()),
      recording(settings.keepRecord), maxTravellers(settings.maxTravellers)
{
    rules.setBallotWeek(static_cast<std::int64_t>(std::time(nullptr)));
    StoredState stored = store.load(rules.ballot().id);
    travellers = std::move(stored.travellers);
    cardOfKey = std::move(stored.cardOfKey);
    revokedKeys = std::move(stored.revokedKeys);
    nextCard = stored.nextCard;
    for (const auto& [card, board] : stored.votes)
        rules.recordVote(card, board);
}

ServerFaults Sessions::faults() const
{
    std::lock_guard lock(mutex);
    return faultState;
}

void Sessions::setFaults(const ServerFaults& faults)
{
    std::lock_guard lock(mutex);
    faultState = faults;
}

// An existing Traveller under this card keeps its progress; otherwise a fresh entry is created.
// The secret is matched against the fourth field of an answer in welcome().
void Sessions::addLegacyIdentity(const std::string& secret, const std::string& cardId)
{
    std::lock_guard lock(mutex);
    legacyCards[secret] = cardId;
    travellers[cardId].cardId = cardId;
}

// Drops just the links from keys to cards. The Travellers stay, so a key that returns without a
// legacy secret is treated as new and gets another card.
void Sessions::forgetTravellers()
{
    std::lock_guard lock(mutex);
    cardOfKey.clear();
}

ServerRecord Sessions::record() const
{
    std::lock_guard lock(mutex);
    return recordState;
}

// Holds the latest request only, and does so whether or not recording is on.
void Sessions::noteRequest(const std::string& userAgent, const std::string& target, const std::string& host)
{
    std::lock_guard lock(mutex);
    recordState.userAgent = userAgent;
    recordState.target = target;
    recordState.host = host;
}

void Sessions::noteConnected()
{
    std::lock_guard lock(mutex);
    if (recording)
        recordState.connectedAt.push_back(std::chrono::steady_clock::now());
}

void Sessions::noteClosed(int code)
{
    std::lock_guard lock(mutex);
    if (recording)
        recordState.closeCodes.push_back(code);
}

// Yields "TALQ2 " and 64 lowercase hex digits, two per random byte with the high half first: 0xA7
// becomes "a7". The caller must keep the text, since welcome() checks the signature against it.
std::string Sessions::challenge()
{
    unsigned char random[32];
    randomBytes(random, sizeof random);
    std::string challenge = "TALQ2 ";
    for (const unsigned char byte : random) {
        static constexpr char digits[] = "0123456789abcdef";
        challenge += digits[byte >> 4];
        challenge += digits[byte & 15];
    }
    return challenge;
}

// Expects "TALQ2 key signature", optionally followed by a legacy secret, with key and signature of
// 128 hex digits each. The refusals are tried in order and the first that fits wins, so a
// Traveller already seated hears IN_USE even when both places are taken.
Sessions::Answer Sessions::welcome(const std::string& challenge, const std::string& answer)
{
    Answer result;
    result.kind = Answer::Kind::welcome;
    std::string reply;
    std::lock_guard lock(mutex);
    if (recording)
        recordState.answers.push_back(answer);
    const ServerFaults& now = faultState;
    const std::vector<std::string> fields = splitOn(answer, ' ');
    std::optional<std::vector<unsigned char>> publicXY, signature;
    if ((fields.size() == 3 || fields.size() == 4) && fields[0] == "TALQ2" && fields[1].size() == 128 &&
        fields[2].size() == 128) {
        publicXY = fromLowerHex(fields[1]);
        signature = fromLowerHex(fields[2]);
    }
    // The two optionals are tested first because they stay empty for a malformed answer and are
    // dereferenced by the signature check. A revoked key fails even with a good signature.
    const bool verified =
        publicXY && signature && verifySignature(*publicXY, *signature, challenge) && !revokedKeys.count(fields[1]);
    std::string card;
    if (verified) {
        // With a fourth field the secret alone decides the card, and whatever card the key had is
        // ignored. An unknown secret leaves the card empty and ends as INVALID below.
        if (fields.size() == 4) {
            const auto legacy = legacyCards.find(fields[3]);
            if (legacy != legacyCards.end())
                card = legacy->second;
        } else if (cardOfKey.count(fields[1])) {
            card = cardOfKey[fields[1]];
        }
    }
    const bool known = !card.empty();
    if (!now.refusal.empty()) {
        reply = now.refusal;
    } else if (!verified || (fields.size() == 4 && !known)) {
        reply = "INVALID";
    } else if (known &&
               ((places[0].taken && places[0].cardId == card) || (places[1].taken && places[1].cardId == card))) {
        reply = "IN_USE";
    } else if (!known && travellers.size() >= maxTravellers) {
        reply = "BUSY"; // no room for another Traveller in the database
    } else if (places[0].taken && places[1].taken) {
        reply = "FULL";
    } else {
        const bool newTraveller = !known;
        if (newTraveller)
            card = newCard();
        ServerTraveller traveller = travellers.count(card) ? travellers[card] : ServerTraveller{};
        traveller.cardId = card;
        // A new card or a key moved onto a card is stored before the welcome names it; until then
        // the place and the key are held for it.
        const auto mapped = cardOfKey.find(fields[1]);
        if (newTraveller || mapped == cardOfKey.end() || mapped->second != card) {
            result.write = StoreWrite{traveller, card, fields[1], {}, std::nullopt, 0};
            result.card = card;
            result.key = fields[1];
            result.newCard = newTraveller;
            if (mapped != cardOfKey.end())
                result.keyCardBefore = mapped->second;
        }
        travellers[card] = traveller;
        cardOfKey[fields[1]] = card;
        // FULL was ruled out above, so if place 0 is taken, place 1 is free. The presence starts
        // empty, which the helpers below read as being in no World.
        result.place = places[0].taken ? 1 : 0;
        places[static_cast<std::size_t>(result.place)] = Place{true, card, {}};
        // For card 42 with 7 acknowledged, place 0 and 3 deaths this gives "ID 000000000042 7 0
        // 3", a line end, then the profile, which is empty for a Traveller without a style.
        reply = "ID " + card + " " + std::to_string(traveller.acknowledged) + " " + std::to_string(result.place) + " " +
                std::to_string(traveller.deaths) + (now.malformedWelcome ? "\r\n" : "\n") + profileOf(traveller);
    }
    result.text = reply;
    return result;
}

// The answer must be the one welcome() accepted, because a rotation takes the old key from its
// second field. A rotation is recognised only in the first message; later the same text goes to
// exchange() like any other.
Sessions::Answer Sessions::message(int place, const std::string& answer, bool first, const std::string& text)
{
    Answer result;
    std::lock_guard lock(mutex);
    if (recording)
        recordState.messages.push_back(text);
    const ServerFaults& now = faultState;
    result.form = now.replyForm;
    if (first && text.rfind("ROTATE ", 0) == 0) {
        result.kind = Answer::Kind::rotation;
        result.form = ReplyForm::text;
        const std::string newKey = text.substr(7);
        const std::string oldKey = splitOn(answer, ' ')[1];
        // The new key must be unused as well as well formed: taking over a mapped key would steal
        // its card, and a revoked one could never pass welcome() again.
        if (now.refuseRotation || newKey.size() != 128 || !fromLowerHex(newKey) || cardOfKey.count(newKey) ||
            revokedKeys.count(newKey)) {
            result.text = "NO";
            return result;
        }
        // Only the write is prepared here. The key maps change in settle(), so a failed store
        // leaves the old key working.
        result.write = StoreWrite{std::nullopt, cardOfKey[oldKey], newKey, oldKey, std::nullopt, 0};
        result.key = newKey;
        result.oldKey = oldKey;
        result.text = "REPLACED";
        return result;
    }
    result.text = exchange(place, text, result);
    // With nothing to store the exchange is complete now. Otherwise settle() finishes it, so that
    // actions are recorded only after they are stored.
    if (result.text && !result.write)
        finishExchange(result);
    return result;
}

// Runs the write as one transaction, so a card and its key, or a new key and the revoking of the
// old one, are stored together or not at all. Empty parts are skipped: a rotation carries no
// Traveller, an exchange no key. Database exceptions end as false, which settle() turns into an
// undo.
bool Sessions::commit(const StoreWrite& write)
{
    try {
        store.begin();
        try {
            if (write.traveller)
                store.saveTraveller(*write.traveller);
            if (!write.key.empty())
                store.saveKey(write.key, write.card);
            if (!write.revokedKey.empty())
                store.revokeKey(write.revokedKey);
            if (write.traveller && write.vote)
                store.saveVote(write.ballot, write.traveller->cardId, *write.vote);
            store.commit();
        } catch (...) {
            store.rollback();
            throw;
        }
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// Takes the result of commit(). A welcome or exchange has already changed memory and is undone on
// failure; a rotation has not, and is carried out on success.
void Sessions::settle(Answer& answer, bool stored)
{
    if (!answer.write)
        return;
    std::lock_guard lock(mutex);
    switch (answer.kind) {
    case Answer::Kind::welcome:
        if (stored)
            return;
        places[static_cast<std::size_t>(answer.place)] = Place{};
        // Only a Traveller created by this welcome is removed; a returning one keeps its entry.
        // The card number is not handed out again, as the counter has moved on.
        if (answer.newCard)
            travellers.erase(answer.card);
        if (answer.keyCardBefore)
            cardOfKey[answer.key] = *answer.keyCardBefore;
        else
            cardOfKey.erase(answer.key);
        answer.place = -1;
        answer.text.reset(); // the database refused the Traveller: no welcome
        return;
    case Answer::Kind::rotation:
        if (!stored) {
            answer.text = "NO";
            return;
        }
        // The card is copied to the new key before the old entry is erased, since that entry is
        // where it is read from.
        cardOfKey[answer.key] = cardOfKey[answer.oldKey];
        cardOfKey.erase(answer.oldKey);
        revokedKeys.insert(answer.oldKey);
        return;
    case Answer::Kind::exchange:
        if (!stored) {
            // Brings back the acknowledged number too, so the same actions count as new when they
            // are sent again. Clearing the text drops the connection instead of confirming them.
            travellers[answer.card] = answer.before;
            if (answer.voted)
                rules.forgetVote(answer.card);
            answer.text.reset();
            return;
        }
        finishExchange(answer);
        return;
    }
}

// A drop withholds only the reply: the actions remain applied and recorded, and a repeat of them
// is skipped by its number.
void Sessions::finishExchange(Answer& answer)
{
    if (recording)
        recordState.actions.insert(recordState.actions.end(), answer.applied.begin(), answer.applied.end());
    if (answer.drop)
        answer.text.reset();
}

void Sessions::release(int place)
{
    std::lock_guard lock(mutex);
    places[static_cast<std::size_t>(place)] = Place{};
}

// Pads to twelve digits and moves the counter on: 42 gives "000000000042" and leaves 43. The
// buffer also fits the longest 64-bit number.
std::string Sessions::newCard()
{
    char card[32];
    std::snprintf(card, sizeof card, "%012llu", nextCard++);
    return card;
}

// Ride role of the Traveller in a place: 0 or 1 on a shared ride by place, 0 alone, -1 not riding.
int Sessions::rideRole(int index) const
{
    const Place& own = places[index];
    // An empty presence, as right after the welcome, counts as not riding.
    if (own.presence.size() < 10 || own.presence[9] == "-1")
        return -1;
    const Place& other = places[1 - index];
    const bool shared = other.taken && other.presence.size() >= 10 && other.presence[9] == own.presence[9];
    return shared ? index : 0;
}

std::string Sessions::profileOf(const ServerTraveller& traveller) const
{
    if (!traveller.styled)
        return "";
    return std::to_string(traveller.code) + " " + std::to_string(traveller.style) + " " +
           std::to_string(traveller.colour) + " " + walletBody(traveller.wallet) + "|" + traveller.alias;
}

// Construct id and position of the World a place's Traveller last reported; -1 for none.
std::int64_t Sessions::constructOf(const Place& place)
{
    // The number is dereferenced unchecked because a presence in a place is either empty or one
    // that readPresence() accepted.
    return place.presence.size() == 15 ? *wholeNumber(place.presence[1]) : -1;
}
Vec3 Sessions::positionOf(const Place& place)
{
    if (place.presence.size() != 15)
        return {};
    return {*decimal(place.presence[2]), *decimal(place.presence[3]), *decimal(place.presence[4])};
}

// The Travellers in places, as their last presence lines show them.
std::vector<Visitor> Sessions::visitors()
{
    std::vector<Visitor> out;
    for (const Place& place : places) {
        if (!place.taken || place.presence.size() != 15)
            continue;
        // Points at the stored Traveller, not a copy, so the list is good only while that entry
        // stays in the map. A negative last field sets the flag.
        out.push_back({&travellers[place.cardId], constructOf(place), positionOf(place), *decimal(place.presence[5]),
                       *decimal(place.presence[14]) < 0.0f});
    }
    return out;
}

// Handles one exchange message; returns the reply, or nothing when the connection must drop. The
// answer takes what must be stored before the reply goes out.
std::optional<std::string> Sessions::exchange(int index, const std::string& message, Answer& answer)
{
    const std::vector<std::string> lines = splitOn(message, '\n');
    if (lines.size() > 1 + maxActionsPerMessage)
        return std::nullopt;
    const std::optional<std::vector<std::string>> presence = readPresence(lines[0]);
    if (!presence)
        return std::nullopt;
    // Stored before the rules run, because the occupied Worlds, the visitors and the ride roles
    // are all read from the places.
    places[index].presence = *presence;
    const double now = secondsSince(started);
    rules.setBallotWeek(static_cast<std::int64_t>(std::time(nullptr)));
    std::vector<std::int64_t> occupied;
    for (const Place& place : places)
        if (place.taken)
            occupied.push_back(constructOf(place));
    rules.resetEmptyWorlds(occupied);
    rules.advance(now, visitors());

    ServerTraveller& traveller = travellers[places[index].cardId];
    // Copied after advance(), so refusing a message undoes its actions but keeps what the passing
    // of time did. The ballot is copied as well because a VOTE changes it.
    const ServerTraveller before = traveller;
    const ServerBallot ballotBefore = rules.ballot();
    // A malformed line ends the connection with nothing of the message applied.
    const auto refuse = [&]() -> std::optional<std::string> {
        traveller = before;
        rules.restoreBallot(ballotBefore);
        return std::nullopt;
    };
    const std::int64_t constructId = constructOf(places[index]);
    const Vec3 position = positionOf(places[index]);
    std::string results;
    std::optional<std::int32_t> vote;
    std::vector<AppliedAction> applied;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        // The search starts past "A ". In "A 12 VOTE 3" it finds index 4, so the number is "12"
        // and the action text "VOTE 3".
        const std::size_t space = line.find(' ', 2);
        if (line.rfind("A ", 0) != 0 || space == std::string::npos)
            return refuse();
        const std::optional<long long> sequence = wholeNumber(line.substr(2, space - 2));
        if (!sequence || *sequence < 1)
            return refuse();
        const auto number = static_cast<std::uint64_t>(*sequence);
        const std::string text = line.substr(space + 1);
        const std::string word = actionWord(text);
        if (word.empty() || word.size() > maxActionWord ||
            !std::all_of(word.begin(), word.end(), [](char c) { return c >= 'A' && c <= 'Z'; }))
            return refuse();
        // With 7 acknowledged, a resent 7 is passed over without a result line and 8 is applied.
        // Numbers may skip ahead but must rise, and a repeated line still has to be well formed to
        // get this far.
        if (number <= traveller.acknowledged)
            continue; // already processed
        // Has to be asked before apply(), which may add the vote. It marks a first vote only, so a
        // failed store does not erase one that was stored earlier.
        const bool voted = word == "VOTE" && !rules.ballot().votes.count(traveller.cardId);
        const bool ok = rules.apply(traveller, constructId, position, text, now);
        if (ok && voted)
            vote = rules.ballot().votes.at(traveller.cardId);
        // Moves on even when the rules turn the action down; the result line then ends in 0 and
        // the action is not tried again.
        traveller.acknowledged = number;
        applied.push_back({traveller.cardId, number, text});
        results += "\nR " + std::to_string(number) + " " + word + (ok ? " 1" : " 0");
    }
    // Nothing is acknowledged, and no hurt reported, before it is stored: settle() records the
    // actions once they are.
    if (!applied.empty() || traveller.unsaved)
        answer.write = StoreWrite{traveller, {}, {}, {}, vote, rules.ballot().id};
    // The copy in before still has the flag if it was set, so a failed store brings it back and
    // the next message writes again.
    traveller.unsaved = false;
    answer.card = traveller.cardId;
    answer.before = before;
    answer.voted = vote.has_value();
    answer.applied = std::move(applied);
    // Either fault fires once and clears both. A message with a presence line alone leaves
    // dropAfterActions waiting.
    answer.drop = faultState.dropNextMessage || (faultState.dropAfterActions && lines.size() > 1);
    if (answer.drop)
        faultState.dropNextMessage = faultState.dropAfterActions = false;

    // The offset shifts only the number sent; the Traveller's own count stays as it is.
    const long long acknowledged = static_cast<long long>(traveller.acknowledged) + faultState.acknowledgementOffset;
    std::string reply = "OK " + std::to_string(acknowledged) + " " + std::to_string(rideRole(index));
    const Place& other = places[1 - index];
    // The other Traveller is shown only after reporting a World. The line carries fields 1 to 11
    // of that presence, then the ride role, code, style and colour, and field 14 last.
    if (other.taken && other.presence.size() == 15 && other.presence[1] != "-1") {
        const ServerTraveller& seen = travellers[other.cardId];
        const std::vector<std::string>& p = other.presence;
        reply += "\nV";
        for (int field = 1; field <= 11; ++field)
            reply += " " + p[static_cast<std::size_t>(field)];
        reply += " " + std::to_string(rideRole(1 - index)) + " " + std::to_string(seen.code) + " " +
                 std::to_string(seen.style) + " " + std::to_string(seen.colour) + " " + p[14];
    }
    reply += "\n" + GameRules::walletLine(traveller);
    reply += rules.worldLines(traveller, constructId, now);
    World where = World::BigMarket;
    if (worldOfConstructId(constructId, where) && where == World::Schematic)
        reply += GameRules::leaderboardLines(travellers); // the leaders' board stands in The Schematic
    reply += results;
    // Pads to the exact size: a reply of 100 with replySize 150 gains a newline and 49 letters.
    // The test also keeps the unsigned subtraction from wrapping.
    if (faultState.replySize > reply.size() + 1)
        reply += "\n" + std::string(faultState.replySize - reply.size() - 1, 'x');
    return reply;
}

} // namespace talq
