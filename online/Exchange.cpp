/*
 * Runs one connection to the server from the handshake to its end, as a strict exchange of text
 * messages. runSession signs the challenge, sorts refusals from a welcome, takes the welcome over
 * into the session and then loops, sending presence and queued actions and handing each reply to
 * pushReply. The session's mutex guards the outbox, inbox and identity shared with the main
 * thread, and the loop releases it while waiting for the network. Malformed or unexpected text
 * fails through checkSession, which leaves by an exception, while refusals set a status and
 * return.
 */
#include "online/Exchange.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <string_view>
#include <thread>

namespace talq {

namespace {

// A fixed ASCII set, so the locale has no say and bytes above 127 count as part of a word.
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// The next whitespace-separated word from pos (pos moves past it); empty at the end.
std::string_view nextWord(const std::string& text, std::size_t& pos)
{
    while (pos < text.size() && isSpace(text[pos]))
        ++pos;
    // The returned view points into text and must not outlive it. pos is left on the character
    // that ended the word, which parseWelcome relies on to find the line feed.
    const std::size_t start = pos;
    while (pos < text.size() && !isSpace(text[pos]))
        ++pos;
    return std::string_view(text).substr(start, pos - start);
}

// The whole word must be the number: "3x" stops early at x, "-3" doesn't fit an unsigned type and
// a value out of range sets the error, so all three give none.
template <class Number>
std::optional<Number> parseNumber(std::string_view word)
{
    Number value{};
    const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
    if (word.empty() || error != std::errc{} || end != word.data() + word.size())
        return std::nullopt;
    return value;
}

template <class Number>
Number requireNumber(std::string_view word)
{
    const std::optional<Number> value = parseNumber<Number>(word);
    checkSession(value.has_value());
    return *value;
}

// Wipes a text holding a secret however the scope is left.
struct WipeOnExit {
    // Holds a reference, so it has to be declared after the string it wipes; it is then destroyed
    // first, while the text still exists.
    std::string& text;
    ~WipeOnExit() { wipeString(text); }
};

void writeConvertedMarker(const std::filesystem::path& legacyPath)
{
    std::ofstream marker(legacyPath.parent_path() / "Converted", std::ios::binary | std::ios::trunc);
    marker << "TALQ2";
}

} // namespace

Welcome parseWelcome(const std::string& text)
{
    Welcome welcome;
    std::size_t pos = 0;
    checkSession(nextWord(text, pos) == "ID");
    const std::string_view card = nextWord(text, pos);
    // The card number stays text, so leading zeros as in "004200000017" survive.
    checkSession(card.size() == 12 &&
                 std::all_of(card.begin(), card.end(), [](char c) { return c >= '0' && c <= '9'; }));
    welcome.cardId = std::string(card);
    welcome.acknowledged = requireNumber<std::uint64_t>(nextWord(text, pos));
    welcome.place = requireNumber<int>(nextWord(text, pos));
    checkSession(welcome.place == 0 || welcome.place == 1);
    welcome.deaths = requireNumber<int>(nextWord(text, pos));
    // The line feed must follow the last number directly; a blank or carriage return there is
    // refused.
    checkSession(pos < text.size() && text[pos] == '\n');
    // The profile line runs to the next line feed or to the end of the text. When nothing follows
    // the first line feed, pos + 1 equals the size, which substr allows, and the line is empty.
    const std::size_t lineEnd = text.find('\n', pos + 1);
    welcome.profileLine = text.substr(pos + 1, lineEnd == std::string::npos ? std::string::npos : lineEnd - pos - 1);
    return welcome;
}

std::optional<std::uint64_t> replyAcknowledgement(const std::string& reply)
{
    std::size_t pos = 0;
    if (nextWord(reply, pos) != "OK")
        return std::nullopt;
    return parseNumber<std::uint64_t>(nextWord(reply, pos));
}

void pushReply(Session& session, std::string reply)
{
    // When every waiting reply carries a result, nothing is erased and the inbox grows past the
    // limit, so no action's result is lost.
    if (session.inbox.size() >= inboxLimit) {
        const auto resultless =
            std::find_if(session.inbox.begin(), session.inbox.end(), [](const std::string& waiting) {
                // A result is a line starting with "R ", hence the line feed in the search; a text
                // under three characters can't hold one.
                return waiting.size() < 3 || waiting.find("\nR ") == std::string::npos;
            });
        if (resultless != session.inbox.end())
            session.inbox.erase(resultless);
    }
    session.inbox.push_back(std::move(reply));
    // Counts replies pushed, not replies waiting: it also rises when an older one was erased.
    session.inboxCount.fetch_add(1);
}

void runSession(Session& session, std::stop_token stop)
{
    // Clears a request meant for an earlier connection. One made from here on, even during the
    // handshake, is seen at the first tick of the loop.
    session.dropConnection.exchange(false);
    session.status.exchange(SessionStatus::connecting);
    WebSocket socket;
    socket.connect(session.status, session.endpoint);

    const std::string challenge = socket.receiveText();
    {
        std::string answer = session.identity.signChallenge(challenge);
        WipeOnExit wipe{answer};
        socket.send(answer);
    }
    const std::string reply = socket.receiveText();
    // Refusals end the attempt; the socket is dropped without a close message.
    if (reply == "INVALID") {
        session.status.exchange(SessionStatus::keyInvalid);
        return;
    }
    if (reply == "FULL" || reply == "BUSY") {
        session.status.exchange(SessionStatus::placesTaken);
        return;
    }
    if (reply == "IN_USE") {
        session.status.exchange(SessionStatus::connectedElsewhere);
        return;
    }
    const Welcome welcome = parseWelcome(reply);
    {
        // Held until the identity is settled, including the rotation's exchange, so no other
        // holder of the mutex sees a half-replaced key.
        std::lock_guard lock(session.mutex);
        TravellerKey& identity = session.identity;
        // A legacy move may only land on its own card, a reconnection only on the first welcome's.
        if ((!identity.legacyCardId.empty() && identity.legacyCardId != welcome.cardId) ||
            (!session.cardId.empty() && session.cardId != welcome.cardId)) {
            session.status.exchange(SessionStatus::keyInvalid);
            return;
        }
        session.cardId = welcome.cardId;
        session.place.exchange(welcome.place);
        // Must read the flag before it is set below: false on the first welcome, true on later
        // ones.
        session.reconnected = session.welcomeReceived;
        if (!session.welcomeReceived) {
            session.profileLine = welcome.profileLine;
            session.lastSequence = welcome.acknowledged;
            session.welcomeDeaths = welcome.deaths;
            session.welcomeReceived = true;
        } else {
            // New actions must number above what the server already processed, or it would
            // take them for duplicates.
            session.lastSequence = std::max(session.lastSequence, welcome.acknowledged);
        }
        // Reached only once the card has matched, so a refused attempt still has its legacy
        // secret.
        if (!identity.legacyPath.empty()) {
            writeConvertedMarker(identity.legacyPath);
            wipeString(identity.legacySecret);
        }
        if (identity.replaceRequested) {
            checkSession(identity.replacement && identity.replacement->key);
            // The key changes hands only after the server confirms. Any other answer throws with
            // the old key and the request still in place.
            checkSession(socket.exchange("ROTATE " + identity.replacement->publicKeyHex()) == "REPLACED");
            // The old key moves into the replacement and goes with its reset, so keyPath must be
            // copied before that.
            std::swap(identity.key, identity.replacement->key);
            identity.keyPath = identity.replacement->keyPath;
            identity.replaceRequested = false;
            identity.replacement.reset();
            session.keyRotated.exchange(true);
        }
    }
    session.status.exchange(SessionStatus::online);

    std::uint64_t acknowledged = welcome.acknowledged;
    for (;;) {
        const auto tickStart = std::chrono::steady_clock::now();
        std::string message;
        std::uint64_t highestSent = 0;
        {
            std::unique_lock lock(session.mutex);
            checkSession(!session.dropConnection.load());
            // A stop waits for an empty outbox, so actions already queued are still delivered, up
            // to actionsPerMessage a tick.
            if (stop.stop_requested() && session.outbox.empty()) {
                lock.unlock();
                socket.close();
                return;
            }
            message = session.presenceLine;
            // Actions are copied and stay queued until acknowledged, so a failed exchange loses
            // none.
            const std::size_t count = std::min(actionsPerMessage, session.outbox.size());
            for (std::size_t i = 0; i < count; ++i) {
                const OutgoingAction& action = session.outbox[i];
                message.append("\nA ").append(std::to_string(action.sequence)).append(" ").append(action.text);
                highestSent = action.sequence;
            }
        }
        std::string answer = socket.exchange(message);
        // With 12 acknowledged, sending 13 to 15 expects 15, and sending none expects 12 again.
        // After a reconnection that acknowledged 15, resending 13 and 14 still expects 15. A
        // malformed reply gives none, which equals no number.
        const std::uint64_t expected = std::max(acknowledged, highestSent);
        checkSession(replyAcknowledgement(answer) == expected);
        acknowledged = expected;
        {
            std::lock_guard lock(session.mutex);
            // Removes by number, as actions may have been queued during the exchange. It comes
            // before the drop check because confirmed actions are done with even if the connection
            // is given up.
            while (!session.outbox.empty() && session.outbox.front().sequence <= highestSent)
                session.outbox.pop_front();
            // No reply of a connection the main thread has given up reaches the inbox.
            checkSession(!session.dropConnection.load());
            pushReply(session, std::move(answer));
        }
        // Timed from the start of the tick: a 20 ms exchange leaves a 30 ms sleep, and one over 50
        // ms leaves none.
        std::this_thread::sleep_until(tickStart + exchangeTick);
    }
}

} // namespace talq
