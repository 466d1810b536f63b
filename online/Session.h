#pragma once
// The online session: the identity, the state shared by the main thread and the network thread,
// and the network thread itself.
#include "gameplay/RemoteTraveller.h"
#include "online/TravellerKey.h"
#include "online/WebSocket.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>

namespace talq {

// Session status values; anything else below 100 is a connection stage read as percent.
namespace SessionStatus {
inline constexpr int notStarted = 0;
inline constexpr int connecting = 8;
inline constexpr int requestPrepared = 25;
inline constexpr int requestSent = 55;
inline constexpr int websocketOpen = 78;
inline constexpr int online = 100;
inline constexpr int connectionLost = -1;
inline constexpr int placesTaken = -2;
inline constexpr int connectedElsewhere = -3;
inline constexpr int keyInvalid = -4;
} // namespace SessionStatus

// The presence of a Traveller in no World.
inline constexpr const char* defaultPresenceLine = "P -1 0 0 0 0 0 -1 0 -1 0 -1 0 0 0";

inline constexpr std::size_t inboxLimit = 64;
inline constexpr std::size_t actionsPerMessage = 8;
inline constexpr int retryWaits = 40;
inline constexpr std::chrono::milliseconds retryWait{50};
inline constexpr std::chrono::milliseconds exchangeTick{50};

struct OutgoingAction {
    std::uint64_t sequence = 0;
    std::string text;
};

struct Session {
    TravellerKey identity;
    std::atomic<int> status{SessionStatus::notStarted};
    std::atomic<int> place{0};
    std::atomic<int> inboxCount{0};
    std::atomic<bool> keyRotated{false};
    std::atomic<int> lastError{0};
    // Set by the main thread when it refused a reply or the welcome: the network thread drops the
    // connection and tries again.
    std::atomic<bool> dropConnection{false};

    std::mutex mutex; // guards the fields up to welcomeReceived
    std::string presenceLine = defaultPresenceLine;
    std::string profileLine;
    std::string cardId;
    int welcomeDeaths = 0;
    std::uint64_t lastSequence = 0;
    bool reconnected = false;
    std::deque<OutgoingAction> outbox;
    std::deque<std::string> inbox;
    bool welcomeReceived = false;

    std::jthread networkThread;
    Endpoint endpoint; // set before startSession; only tests change it

    // Main thread only.
    bool profileApplied = false;
    bool remotePresent = false;
    RemoteTraveller remote;
    std::string lastAppearanceLine;

    Session() = default;
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;
    ~Session();

    // True once a welcome was accepted and every queued action was acknowledged.
    bool isSettled();
    // Stops and joins the network thread, then releases the queues, texts and identity.
    void shutdown();
};

// Makes sure of a key (a test key in the folder when none is loaded) and starts the network thread.
void startSession(Session& session, const std::filesystem::path& folder);

// The network thread: one connection attempt after another until stopped or the key is refused.
void networkThread(std::stop_token stop, Session& session);

} // namespace talq
