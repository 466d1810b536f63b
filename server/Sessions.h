#pragma once
// The server's side of the session protocol without the network: the handshake answer, key
// rotation and the exchange messages of the two places, over the game rules and the Traveller
// database. Every member may be called from any thread; one lock guards the whole state.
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

    struct Welcome {
        std::string text; // the welcome or the refusal; empty: no answer (the database refused)
        int place = -1;   // the place taken, -1 when refused
    };
    // Answers the handshake answer to a challenge; a welcomed Traveller takes a place.
    Welcome welcome(const std::string& challenge, const std::string& answer);

    // Answers a message in a place after the welcome (`first`: the first one, which may rotate
    // the key of `answer`); returns the reply and its form, or nothing when the connection must
    // drop.
    std::optional<std::string> message(int place, const std::string& answer, bool first, const std::string& text,
                                       ReplyForm& form);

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
    bool persist(const ServerTraveller& traveller, const std::string& publicKey, std::optional<std::int32_t> vote);
    bool rotateKey(const std::string& oldKey, const std::string& newKey);
    std::optional<std::string> exchange(int index, const std::string& message);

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
