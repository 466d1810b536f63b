#pragma once
// The server's side of the session protocol without the network: the handshake answer, key
// rotation and the exchange messages of the two places, over the game rules and the Traveller
// database. Every member may be called from any thread; one lock guards the state in memory, and
// the database is written by commit() outside it, so that a slow write holds up no other answer.
#include "server/GameServer.h"
#include "server/Rules.h"
#include "server/Store.h"

#include <array>
#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace talq {

class Sessions {
public:
    // Opens the database and loads its Travellers; throws when it cannot be used.
    explicit Sessions(const ServerSettings& settings);

    ServerFaults faults() const;
    void setFaults(const ServerFaults& faults);
    void addLegacyIdentity(const std::string& secret, const std::string& cardId);
    void forgetTravellers();
    ServerRecord record() const;
    void noteRequest(const std::string& userAgent, const std::string& target, const std::string& host);
    void noteConnected();
    void noteClosed(int code);

    // A fresh "TALQ2 <64 hexadecimal digits>" challenge.
    static std::string challenge();

    // What must be in the database before an answer may go out.
    struct StoreWrite {
        std::optional<ServerTraveller> traveller; // saved when set
        std::string card;                         // the card of `key`
        std::string key;                          // saved for the card when not empty
        std::string revokedKey;                   // revoked when not empty
        std::optional<std::int32_t> vote;         // the Traveller's vote on `ballot`
        std::int64_t ballot = 0;
    };

    // An answer to a handshake or a message. One with a write may go out only once settle() has
    // heard whether the write was stored.
    struct Answer {
        std::optional<std::string> text; // nothing: no answer (the connection drops)
        ReplyForm form = ReplyForm::text;
        int place = -1; // a welcome's place; -1 when refused
        std::optional<StoreWrite> write;

        // What settle() completes or undoes.
        enum class Kind { welcome, rotation, exchange } kind = Kind::exchange;
        std::string card, key, oldKey;
        bool newCard = false;
        std::optional<std::string> keyCardBefore; // a moved key's card
        ServerTraveller before;
        bool voted = false;
        std::vector<AppliedAction> applied;
        bool drop = false; // dropped once stored (a test fault)
    };

    // Answers the handshake answer to a challenge; a welcomed Traveller takes a place.
    Answer welcome(const std::string& challenge, const std::string& answer);

    // Answers a message in a place after the welcome (`first`: the first one, which may rotate
    // the key of `answer`).
    Answer message(int place, const std::string& answer, bool first, const std::string& text);

    // Writes to the database; false when it refused. Called by one thread at a time, which need
    // not hold anything else of the Sessions.
    bool commit(const StoreWrite& write);
    // Completes an answer once its write was stored, or undoes what it changed when not.
    void settle(Answer& answer, bool stored);

    // Frees a place.
    void release(int place);

private:
    struct Place {
        bool taken = false;
        std::string cardId;
        std::vector<std::string> presence; // the last presence line's words, "P" first
    };

    std::string newCard();
    int rideRole(int index) const;
    std::string profileOf(const ServerTraveller& traveller) const;
    static std::int64_t constructOf(const Place& place);
    static Vec3 positionOf(const Place& place);
    std::vector<Visitor> visitors();
    std::optional<std::string> exchange(int index, const std::string& message, Answer& answer);
    void finishExchange(Answer& answer);

    mutable std::mutex mutex; // guards everything below
    ServerFaults faultState;
    ServerRecord recordState;
    TravellerStore store;
    GameRules rules;
    bool recording = true;
    std::size_t maxTravellers = 0;
    std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
    std::map<std::string, std::string> cardOfKey; // public key hex -> card
    std::set<std::string> revokedKeys;
    std::map<std::string, std::string> legacyCards;    // legacy secret -> card
    std::map<std::string, ServerTraveller> travellers; // card -> Traveller
    std::array<Place, 2> places;
    unsigned long long nextCard = 1;
};

} // namespace talq
