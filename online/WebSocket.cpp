/*
 * Runs asynchronous Asio and Beast operations one at a time and waits for each, so callers see
 * plain blocking calls with deadlines. connect goes through name lookup, TCP, TLS and the
 * websocket upgrade, and only then may send and receiveText be used, until close or a time-out
 * ends the connection. Failures they report go through fail, which stores the error number for the
 * calling thread and throws one of two fixed texts.
 */
#include "online/WebSocket.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <optional>
#include <stdexcept>

#ifndef TALQ_SERVER_HOST
#define TALQ_SERVER_HOST "localhost"
#endif

namespace talq {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace ssl = boost::asio::ssl;
namespace websocket = boost::beast::websocket;
using boost::system::error_code;
using Stream = websocket::stream<beast::ssl_stream<beast::tcp_stream>>;

namespace {

// One value per thread, changed only by fail and setLastSystemError; a successful operation leaves
// it as it was.
thread_local int systemError = 0;

// Callers with no error code to report pass an empty one, which stores 0.
[[noreturn]] void fail(const char* text, const error_code& error)
{
    systemError = error.value();
    throw std::runtime_error(text);
}

constexpr const char* sessionData = "Invalid TALQ session data";
constexpr const char* connectionFailed = "Connection failed";

} // namespace

const char* serverHost() { return TALQ_SERVER_HOST; }
int lastSystemError() { return systemError; }
void setLastSystemError(int code) { systemError = code; }

// The resolver and stream use io, so io is declared first and destroyed last.
struct WebSocket::Connection {
    asio::io_context io;
    ssl::context tls{ssl::context::tls_client};
    asio::ip::tcp::resolver resolver{io};
    std::optional<Stream> stream;
    bool open = false;

    // Closes the TCP socket with no websocket or TLS farewell. Pending operations then finish with
    // an error, which is why run can use this to cancel. It does no harm before a stream exists or
    // when repeated.
    void drop()
    {
        error_code ignored;
        if (stream)
            beast::get_lowest_layer(*stream).socket().close(ignored);
        open = false;
    }

    // Runs one asynchronous operation until it completes or the limit passes; on time-out the
    // operation is cancelled (cancel) and drained before returning asio's timed_out error.
    template <class Start, class Cancel>
    error_code run(std::chrono::milliseconds limit, Start start, Cancel cancel)
    {
        // Empty means not finished yet, which a plain error_code could not tell from success.
        std::optional<error_code> result;
        start([&result](error_code error, auto&&...) { result = error; });
        // A context that has run out of work stays stopped, and would return at once without this.
        io.restart();
        io.run_for(limit);
        if (result)
            return *result;
        // The handler refers to result and to buffers in the callers' frames, so it must have run
        // before this function returns. Its late result is ignored, even if it is a success.
        cancel();
        io.restart();
        io.run();
        return asio::error::timed_out;
    }

    // For operations on the stream, a time-out closes the socket and clears open, so later sends
    // and receives are refused.
    template <class Start>
    error_code run(std::chrono::milliseconds limit, Start start)
    {
        return run(limit, start, [this] { drop(); });
    }
};

WebSocket::WebSocket() : connection(std::make_unique<Connection>()) {}

WebSocket::~WebSocket()
{
    if (connection)
        connection->drop();
}

void WebSocket::connect(std::atomic<int>& status, const Endpoint& endpoint)
{
    Connection& c = *connection;
    // Certificate chain and host name are always verified; there is no way to turn this off.
    error_code error;
    c.tls.set_verify_mode(ssl::verify_peer | ssl::verify_fail_if_no_peer_cert, error);
    if (!error) {
        if (endpoint.trustAnchor.empty())
            c.tls.set_default_verify_paths(error);
        else
            c.tls.add_certificate_authority(asio::buffer(endpoint.trustAnchor), error);
    }
    if (error)
        fail(connectionFailed, error);
    if (SSL_CTX_set_min_proto_version(c.tls.native_handle(), TLS1_2_VERSION) != 1)
        fail(connectionFailed, error_code{});
    // The TLS object takes its settings from the context when it is created, so the context must
    // be fully set up first.
    c.stream.emplace(c.io, c.tls);
    SSL* tls = c.stream->next_layer().native_handle();
    SSL_set_hostflags(tls, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
    // The first call tells the server which host is wanted; the second sets the name its
    // certificate must match. Neither replaces the other.
    if (SSL_set_tlsext_host_name(tls, endpoint.host.c_str()) != 1 || SSL_set1_host(tls, endpoint.host.c_str()) != 1)
        fail(connectionFailed, error_code{});
    c.stream->set_option(websocket::stream_base::decorator(
        [](websocket::request_type& request) { request.set(beast::http::field::user_agent, userAgent); }));
    // Each message goes out as a single frame.
    c.stream->auto_fragment(false);
    c.stream->read_message_max(largestReply);
    status.store(25);

    asio::ip::tcp::resolver::results_type addresses;
    error = c.run(
        resolveTimeout,
        [&](auto handler) {
            c.resolver.async_resolve(
                endpoint.host, std::to_string(endpoint.port),
                [&addresses, handler](error_code e, asio::ip::tcp::resolver::results_type r) mutable {
                    addresses = r;
                    handler(e);
                });
        },
        [&] { c.resolver.cancel(); });
    if (error)
        fail(sessionData, error);
    // The addresses are tried in turn, and one time limit covers them all.
    error = c.run(connectTimeout, [&](auto handler) {
        asio::async_connect(beast::get_lowest_layer(*c.stream).socket(), addresses, handler);
    });
    if (error)
        fail(sessionData, error);
    error = c.run(connectTimeout,
                  [&](auto handler) { c.stream->next_layer().async_handshake(ssl::stream_base::client, handler); });
    if (error)
        fail(sessionData, error);
    status.store(55);

    error =
        c.run(receiveTimeout, [&](auto handler) { c.stream->async_handshake(endpoint.host, sessionPath, handler); });
    // An answer that did not switch protocols is a refused upgrade; anything else failed in transit.
    if (error)
        fail(error.category() == websocket::make_error_code(websocket::error::upgrade_declined).category()
                 ? connectionFailed
                 : sessionData,
             error);
    c.open = true;
    status.store(78);
}

void WebSocket::send(const std::string& text)
{
    Connection& c = *connection;
    if (!c.open)
        fail(sessionData, error_code{});
    c.stream->text(true);
    // The buffer only points at text, which stays valid because run does not return while the
    // write is pending.
    const error_code error =
        c.run(sendTimeout, [&](auto handler) { c.stream->async_write(asio::buffer(text), handler); });
    if (error)
        fail(sessionData, error);
}

std::string WebSocket::receiveText()
{
    Connection& c = *connection;
    if (!c.open)
        fail(sessionData, error_code{});
    beast::flat_buffer buffer;
    const error_code error = c.run(receiveTimeout, [&](auto handler) { c.stream->async_read(buffer, handler); });
    if (error)
        fail(sessionData, error);
    // A binary message is refused even when its size is allowed.
    if (!c.stream->got_text() || buffer.size() > largestReply)
        fail(sessionData, error_code{});
    return beast::buffers_to_string(buffer.data());
}

std::string WebSocket::exchange(const std::string& text)
{
    send(text);
    return receiveText();
}

void WebSocket::close()
{
    Connection& c = *connection;
    if (!c.open)
        return;
    // The result is ignored because the socket is dropped next in either case.
    c.run(sendTimeout, [&](auto handler) { c.stream->async_close(websocket::close_code::normal, handler); });
    c.drop();
}

} // namespace talq
