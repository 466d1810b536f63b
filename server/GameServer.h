#pragma once
// The project's own local game server: the server side of the TALQ session protocol over a TLS
// websocket, for tests on loopback and for local play. It shares no protocol code with the client,
// so each checks the other. The network loop is here; Sessions answers the messages.
#include "server/Certificates.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace talq {

enum class ReplyForm { text, fragmented, binary, close };

// Faults that tests switch on; every field off means a well-behaved server.
struct ServerFaults {
    bool silent = false;           // accepts the websocket, then never sends anything
    bool declineUpgrade = false;   // answers the upgrade request with 200 OK
    std::string refusal;           // sent instead of a welcome ("INVALID", "BUSY", ...)
    bool malformedWelcome = false; // CR LF after the deaths number
    bool refuseRotation = false;   // answers ROTATE with "NO"
    int acknowledgementOffset = 0; // added to the number of every OK line
    std::size_t replySize = 0;     // pads exchange replies to this many bytes
    ReplyForm replyForm = ReplyForm::text;
    // One-shot: the connection is dropped, unanswered, after the next exchange message was applied
    // (dropAfterActions: the next one that carries actions).
    bool dropNextMessage = false;
    bool dropAfterActions = false;
};

struct ServerSettings {
    std::string address = "127.0.0.1";
    std::uint16_t port = 443; // 0 picks a free port
    std::string certificatePem;
    std::string privateKeyPem;
    std::filesystem::path database; // SQLite file of the Travellers; empty: kept in memory only
    // A connection that sends nothing for this long is closed and its place freed.
    std::chrono::milliseconds idleTimeout{10000};
    // Keeps the ServerRecord for tests; a long-running server would grow it without end.
    bool keepRecord = true;
    // The most Travellers the database registers; a new key beyond them is answered "BUSY".
    std::size_t maxTravellers = 10000;
};

struct AppliedAction {
    std::string cardId;
    std::uint64_t sequence = 0;
    std::string text;
};

// What the server has seen so far.
struct ServerRecord {
    std::vector<std::chrono::steady_clock::time_point> connectedAt; // each websocket accepted
    std::vector<std::string> answers;                               // each handshake answer
    std::vector<std::string> messages;                              // each message after the welcome
    std::vector<AppliedAction> actions;                             // actions processed, in order
    std::vector<int> closeCodes;                                    // close statuses received
    std::string userAgent;
    std::string target;
    std::string host;
};

class GameServer {
public:
    // Opens the database and starts serving; throws when the database or the address cannot be used.
    explicit GameServer(ServerSettings settings);
    GameServer(const GameServer&) = delete;
    GameServer& operator=(const GameServer&) = delete;
    ~GameServer();

    std::uint16_t port() const;
    void setFaults(const ServerFaults& faults);
    // A legacy identity whose secret moves the card onto the key that presents it.
    void addLegacyIdentity(const std::string& secret, const std::string& cardId);
    // Forgets every registered key, so the next connection registers a new Traveller.
    void forgetTravellers();
    ServerRecord record() const;

private:
    struct State;
    std::unique_ptr<State> state;
};

} // namespace talq
