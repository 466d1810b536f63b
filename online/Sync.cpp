/*
 * Moves state between the game and its session. applySession comes first: it turns the stored
 * welcome into a profile and a wallet and enters a World. From then on syncSession applies
 * received replies, eases the other Traveller toward the latest report, and leaves a presence line
 * and numbered actions for the network thread. Shared fields are handled under the session mutex,
 * while replies are applied outside it. Unreadable data drops the connection, and a later one can
 * bring it again.
 */
#include "online/Sync.h"

#include "constructs/Tables.h"
#include "gameplay/Items.h"
#include "gameplay/Portals.h"
#include "gameplay/Vehicles.h"
#include "gameplay/WalletFile.h"
#include "online/Replies.h"
#include "online/Session.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <deque>
#include <mutex>
#include <sstream>
#include <stdexcept>

namespace talq {
namespace {

constexpr float shatterDuration = 2.42f; // seconds a shatter runs before the return home

[[noreturn]] void invalidSession() { throw std::runtime_error("Invalid TALQ session data"); }

// The network thread drops the connection at its next step and tries again.
void treatConnectionAsLost(Session& session)
{
    session.dropConnection.store(true);
    // The exchange succeeds only from online, so a status the network thread has set meanwhile,
    // such as keyInvalid, is not overwritten.
    int online = SessionStatus::online;
    session.status.compare_exchange_strong(online, SessionStatus::connectionLost);
}

void resetCareVisit(GameState& game)
{
    game.care.careStage = CareStage::None;
    game.care.calledRoom = 0;
    game.care.bedChoice = 3;
    game.care.ticketNumber = 0;
    game.care.treatmentsDone = 0;
    game.care.bench = -1;
    game.care.treatment = 3;
    game.care.rapidCare = false;
    game.care.careClock = 0.0f;
    game.care.careFlash = 0.0f;
    game.care.doorOpen.fill(0.0f);
    game.carePending = false;
    game.position = definitionOf(World::Bounceback).spawn;
}

// Being off the ground wins over the blends. On the ground, a walkBlend of 0.8 with a sprintBlend
// of 0.5 gives 1, and 2 needs more than 0.5.
std::int32_t movementValue(const GameState& game)
{
    if (!game.grounded)
        return 3;
    if (game.walkBlend < 0.15f)
        return 0;
    return game.sprintBlend > 0.5f ? 2 : 1;
}

std::int32_t transportValue(const GameState& game)
{
    switch (game.world) {
    case World::BigMarket: return game.market.liftCar;
    case World::Schematic:
        return definitionOf(World::Schematic).deckLayout.present && game.shuttle.stopTarget >= 0 ? 0 : -1;
    case World::CrownFoundry: return game.foundry.cageTarget >= 0 ? 0 : -1;
    case World::StarberryWorks: return game.starberry.ridingLift ? 0 : -1;
    default: return -1;
    }
}

} // namespace

// "000123456789" becomes "TALQ 0001  2345  6789". The id needs at least 8 characters, since substr
// throws when it starts past the end.
std::string cardDisplayText(const std::string& cardId)
{
    return "TALQ " + cardId.substr(0, 4) + "  " + cardId.substr(4, 4) + "  " + cardId.substr(8, 4);
}

std::string appearanceLine(const TravellerProfile& profile)
{
    // An empty result tells syncSession that there is no appearance to send.
    if (!profile.adopted)
        return {};
    const Traveller& t = profile.traveller;
    // Three ints of up to 11 characters, two spaces, the bar and the terminator need 37 bytes. The
    // alias is added outside the buffer, so its length doesn't matter.
    char numbers[48];
    std::snprintf(numbers, sizeof numbers, "%d %d %d|", t.appearanceCode, t.hairStyle, t.hairColour);
    return numbers + t.alias;
}

std::string presenceLine(const GameState& game, bool inPlay)
{
    if (!inPlay || !isBuiltInWorld(game.world))
        return defaultPresenceLine;
    std::ostringstream out;
    // The classic locale keeps the decimal point and leaves out digit grouping, whatever the
    // user's settings are.
    out.imbue(std::locale::classic());
    const std::int32_t held = game.itemRaise > 0.7f && (game.shownItem == axeItem || game.shownItem == pickaxeItem ||
                                                        isWeapon(game.shownItem))
                                  ? game.shownItem
                                  : -1;
    const std::int32_t ride = seatedOnRide(game) ? game.rides.ride : -1;
    // A running shatter is sent as a negative time since its start: with 1.0 second left, the
    // value is -1.42.
    const float effect = game.shatterTimer > 0.0f ? -(shatterDuration - game.shatterTimer) : game.materialiseTimer;
    out << "P " << constructIds[worldIndex(game.world)] << ' ' << game.position.x << ' ' << game.position.y << ' '
        << game.position.z << ' ' << std::remainder(game.yaw, fullTurn) << ' ' << movementValue(game) << ' ' << held
        << ' ' << game.useRecover << ' ' << ride << ' ' << (ride >= 0 ? game.rides.rideClock : 0.0f) << ' '
        << transportValue(game) << ' ' << std::clamp(game.pitch, -1.56f, 1.56f) << ' '
        << (game.glove.gloveHolding ? 1 : 0) << ' ' << effect;
    return out.str();
}

// The caller must hold the session mutex. Number and queue entry are made together, so the queue
// stays in rising order.
void queueAction(Session& session, std::string text)
{
    session.lastSequence += 1;
    session.outbox.push_back({session.lastSequence, std::move(text)});
}

void readWelcome(const std::string& profileLine, TravellerProfile& profile, Wallet& wallet)
{
    wallet = Wallet{};
    profile.traveller.appearanceCode = defaultAppearance;
    // An empty line is valid: the Traveller gets the default appearance and a fresh wallet, and no
    // profile is adopted.
    if (profileLine.empty())
        return;
    std::istringstream in(profileLine);
    in.imbue(std::locale::classic());
    Traveller candidate;
    in >> candidate.appearanceCode >> candidate.hairStyle >> candidate.hairColour;
    if (!in)
        invalidSession();
    readWallet(wallet, in);
    // The bar follows the last wallet field directly.
    const std::streampos bar = in.tellg();
    // tellg gives -1 on a failed stream, so the position is tested before it is used as an index.
    // "5 |" is refused because of the space before the bar.
    if (!in || in.peek() != '|' || bar <= 0 ||
        std::isspace(static_cast<unsigned char>(profileLine[static_cast<std::size_t>(bar) - 1])))
        invalidSession();
    in.get();
    std::getline(in, candidate.alias);
    if (!adoptProfile(profile, candidate))
        invalidSession();
    wallet.appearanceCode = candidate.appearanceCode;
}

bool applySession(Session& session, TravellerProfile& profile, GameState& game)
{
    std::lock_guard lock(session.mutex);
    if (!session.welcomeReceived || session.profileApplied)
        invalidSession();
    // Parsed into a copy, since readWelcome changes its arguments before it can fail.
    TravellerProfile read = profile;
    Wallet wallet;
    try {
        readWelcome(session.profileLine, read, wallet);
    } catch (const std::runtime_error&) {
        // Refused: nothing changes, and the next welcome brings its profile line again.
        session.welcomeReceived = false;
        session.profileLine.clear();
        treatConnectionAsLost(session);
        return false;
    }
    read.travellerNumber = session.cardId;
    read.cardText = cardDisplayText(session.cardId);
    profile = std::move(read);
    moveWallet(game.wallet, std::move(wallet));
    // Remembered as already known, or the next syncSession would send the server its own
    // appearance back as a STYLE action.
    session.lastAppearanceLine = appearanceLine(profile);
    game.deathCount = session.welcomeDeaths;
    game.welcomeNumber = session.welcomeDeaths;
    game.online = true;
    game.place = session.place.load();
    session.profileApplied = true;
    game.goHomeRequested = false;
    enterWorld(game, World::Schematic);
    game.shownItem = game.world == World::CrownFoundry && game.foundry.temporaryAxe ? emptyHand : game.wallet.equipped;
    game.itemRaise = 1.0f;
    return true;
}

void syncSession(Session& session, TravellerProfile& profile, GameState& game, bool inPlay, float dt)
{
    if (!session.profileApplied)
        return;
    game.place = session.place.load();
    std::deque<std::string> replies;
    {
        std::lock_guard lock(session.mutex);
        // Swapping empties the inbox at once and keeps the lock short; the slower work on the
        // replies follows without it.
        replies.swap(session.inbox);
        if (session.reconnected) {
            session.reconnected = false;
            if (game.world == World::StarberryWorks)
                resetStarberryShift(game);
            if (game.world == World::Bounceback)
                resetCareVisit(game);
        }
    }

    for (const std::string& reply : replies) {
        // A refused reply is dropped whole; the replies after it were received before and stand
        // on their own.
        if (!applyStateMessage(session, reply, game))
            treatConnectionAsLost(session);
    }

    std::vector<RemoteTraveller>& present = game.remoteTravellers;
    if (session.status.load() == SessionStatus::online && session.remotePresent) {
        if (present.empty()) {
            present.push_back(session.remote);
        } else {
            // Must be a copy, because the entry it came from is overwritten two lines further
            // down.
            const RemoteTraveller old = present.front();
            RemoteTraveller& now = present.front();
            now = session.remote;
            if (old.world == now.world && old.rideIndex == now.rideIndex &&
                vectorLength(now.position - old.position) < 4.5f) {
                // The share of the remaining distance covered in this frame, independent of the
                // frame rate: at 60 frames a second about 0.25. A change of World or ride, or a
                // gap of 4.5 or more, jumps instead.
                const float d = 1.0f - std::exp(-17.0f * dt);
                now.position = old.position + (now.position - old.position) * d;
                // The remainder picks the shorter way round, so a turn across the wrap point does
                // not spin backwards.
                now.yaw = old.yaw + std::remainder(now.yaw - old.yaw, fullTurn) * d;
            }
        }
    } else {
        present.clear();
    }

    std::string line = presenceLine(game, inPlay);
    std::lock_guard lock(session.mutex);
    session.presenceLine = std::move(line);
    const std::string appearance = appearanceLine(profile);
    if (!appearance.empty() && appearance != session.lastAppearanceLine) {
        queueAction(session, "STYLE " + appearance);
        session.lastAppearanceLine = appearance;
    }
    // Texts beyond the limit get no number and are dropped by the clear below, so the numbering
    // has no gaps.
    for (std::string& text : game.outbox)
        if (session.outbox.size() < sessionOutboxLimit)
            queueAction(session, std::move(text));
    game.outbox.clear();
}

} // namespace talq
