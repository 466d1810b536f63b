#pragma once
// One secure websocket to the game server: wss://host:443/game/session, text messages only.
// Every operation has a deadline, so a silent server ends the attempt instead of hanging it.
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace talq {

// The built-in game server host (a build setting).
const char* serverHost();

// Where the session connects. The shipped program always uses the defaults; tests point it at a
// local server on a loopback port with their own certificate authority.
struct Endpoint {
    std::string host = serverHost();
    std::uint16_t port = 443;
    std::string trustAnchor; // PEM certificate authority to trust instead of the system store
};

inline constexpr const char* sessionPath = "/game/session";
inline constexpr const char* userAgent = "TALQ/7";
inline constexpr std::chrono::milliseconds resolveTimeout{4000};
inline constexpr std::chrono::milliseconds connectTimeout{4000};
inline constexpr std::chrono::milliseconds sendTimeout{4000};
inline constexpr std::chrono::milliseconds receiveTimeout{5000};
inline constexpr std::size_t largestReply = 32768;

// The system error code of the last failed transport operation on this thread (0 when none).
int lastSystemError();
void setLastSystemError(int code);

class WebSocket {
public:
    WebSocket();
    WebSocket(const WebSocket&) = delete;
    WebSocket& operator=(const WebSocket&) = delete;
    // Drops the connection without a close message when it is still open.
    ~WebSocket();

    // Opens the connection, storing 25, 55 and 78 into the status as it goes.
    void connect(std::atomic<int>& status, const Endpoint& endpoint = Endpoint{});
    // Sends one complete text message.
    void send(const std::string& text);
    // Receives one complete text message of at most largestReply bytes.
    std::string receiveText();
    std::string exchange(const std::string& text);
    // Ends the connection with the close status 1000 and no reason.
    void close();

private:
    struct Connection;
    std::unique_ptr<Connection> connection;
};

} // namespace talq
