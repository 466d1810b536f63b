#pragma once
// One connection attempt of the network thread: challenge and answer, refusal or welcome,
// legacy marker and key rotation, then one message pair every 50 ms.
#include "online/Session.h"

#include <cstdint>
#include <optional>
#include <stop_token>
#include <string>

namespace talq {

// "ID <12 digits> <ack> <place 0|1> <deaths>" + LF + profile line.
struct Welcome {
    std::string cardId;
    std::uint64_t acknowledged = 0;
    int place = 0;
    int deaths = 0;
    std::string profileLine;
};

// Throws "Invalid TALQ session data" unless the text is a well-formed welcome.
Welcome parseWelcome(const std::string& text);

// The acknowledged number of an exchange reply ("OK <number> ..."), or none when malformed.
std::optional<std::uint64_t> replyAcknowledgement(const std::string& reply);

// Appends a reply to the inbox; with inboxLimit or more waiting it first erases the oldest reply
// that carries no action result. The caller holds the session mutex.
void pushReply(Session& session, std::string reply);

// Returns after a refusal, an identity mismatch or a clean stop; throws on every other failure.
void runSession(Session& session, std::stop_token stop);

} // namespace talq
