#include "server/GameServer.h"

#include "server/Lines.h"
#include "server/Sessions.h"

#include <utility> // before the asio coroutine headers, which need std::exchange

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include <stdexcept>
#include <thread>

namespace talq {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = boost::beast::http;
namespace ssl = boost::asio::ssl;
namespace websocket = boost::beast::websocket;
using asio::ip::tcp;
using TlsStream = beast::ssl_stream<beast::tcp_stream>;
using SocketStream = websocket::stream<TlsStream>;

struct GameServer::State {
    explicit State(const ServerSettings& settings) : sessions(settings), idleTimeout(settings.idleTimeout) {}

    Sessions sessions;
    std::chrono::milliseconds idleTimeout;
    ssl::context tls{ssl::context::tls_server};
    asio::io_context io;
    tcp::acceptor acceptor{io};
    std::thread thread;

    asio::awaitable<void> serve(tcp::socket socket);
    asio::awaitable<void> acceptLoop();
};

namespace {

asio::awaitable<std::string> readText(SocketStream& stream)
{
    beast::flat_buffer buffer;
    co_await stream.async_read(buffer, asio::use_awaitable);
    if (!stream.got_text())
        throw std::runtime_error("a binary message"); // refused like a malformed line
    co_return beast::buffers_to_string(buffer.data());
}

asio::awaitable<void> sendText(SocketStream& stream, const std::string& text)
{
    stream.text(true);
    co_await stream.async_write(asio::buffer(text), asio::use_awaitable);
}

asio::awaitable<void> sendReply(SocketStream& stream, const std::string& text, ReplyForm form)
{
    switch (form) {
    case ReplyForm::text: co_await sendText(stream, text); break;
    case ReplyForm::fragmented: {
        stream.text(true);
        const std::size_t third = text.size() / 3;
        co_await stream.async_write_some(false, asio::buffer(text.data(), third), asio::use_awaitable);
        co_await stream.async_write_some(false, asio::buffer(text.data() + third, third), asio::use_awaitable);
        co_await stream.async_write_some(true, asio::buffer(text.data() + 2 * third, text.size() - 2 * third),
                                         asio::use_awaitable);
        break;
    }
    case ReplyForm::binary:
        stream.binary(true);
        co_await stream.async_write(asio::buffer(text), asio::use_awaitable);
        break;
    case ReplyForm::close: co_await stream.async_close(websocket::close_code::normal, asio::use_awaitable); break;
    }
}

} // namespace

asio::awaitable<void> GameServer::State::serve(tcp::socket socket)
{
    int placeIndex = -1;
    // Frees the place however the connection ends.
    struct Release {
        Sessions& sessions;
        int& index;
        void now()
        {
            if (index >= 0)
                sessions.release(index);
            index = -1;
        }
        ~Release() { now(); }
    } release{sessions, placeIndex};
    try {
        TlsStream tlsStream(std::move(socket), tls);
        // A peer that stalls before the websocket is open is dropped after the idle time.
        beast::get_lowest_layer(tlsStream).expires_after(idleTimeout);
        co_await tlsStream.async_handshake(ssl::stream_base::server, asio::use_awaitable);
        beast::flat_buffer buffer;
        http::request_parser<http::string_body> parser;
        parser.header_limit(8192);
        parser.body_limit(1024);
        co_await http::async_read(tlsStream, buffer, parser, asio::use_awaitable);
        http::request<http::string_body> request = parser.release();
        const ServerFaults now = sessions.faults();
        sessions.noteRequest(std::string(request[http::field::user_agent]), std::string(request.target()),
                             std::string(request[http::field::host]));
        if (now.declineUpgrade || !websocket::is_upgrade(request) || request.target() != "/game/session") {
            http::response<http::string_body> response{now.declineUpgrade ? http::status::ok : http::status::not_found,
                                                       request.version()};
            response.body() = "no websocket here";
            response.prepare_payload();
            co_await http::async_write(tlsStream, response, asio::use_awaitable);
            co_return;
        }
        beast::get_lowest_layer(tlsStream).expires_never(); // the websocket keeps its own time from here
        SocketStream stream(std::move(tlsStream));
        websocket::stream_base::timeout timeouts{};
        timeouts.handshake_timeout = idleTimeout;
        timeouts.idle_timeout = idleTimeout;
        timeouts.keep_alive_pings = false;
        stream.set_option(timeouts);
        stream.read_message_max(maxMessageBytes);
        co_await stream.async_accept(request, asio::use_awaitable);
        sessions.noteConnected();
        if (now.silent) {
            for (;;)
                co_await readText(stream);
        }

        const std::string challenge = Sessions::challenge();
        co_await sendText(stream, challenge);
        const std::string answer = co_await readText(stream);
        const Sessions::Welcome welcome = sessions.welcome(challenge, answer);
        placeIndex = welcome.place;
        if (welcome.text.empty())
            co_return; // the database refused the new Traveller: no welcome
        co_await sendText(stream, welcome.text);
        if (placeIndex < 0)
            co_return; // refused: dropped without a close message

        bool first = true;
        for (;;) {
            std::string message;
            try {
                message = co_await readText(stream);
            } catch (const boost::system::system_error& error) {
                if (error.code() == websocket::error::closed)
                    sessions.noteClosed(stream.reason().code);
                co_return;
            }
            ReplyForm form = ReplyForm::text;
            const std::optional<std::string> answerText = sessions.message(placeIndex, answer, first, message, form);
            first = false;
            if (!answerText) {
                release.now(); // free before the socket closes, so the peer can come straight back
                co_return;
            }
            co_await sendReply(stream, *answerText, form);
        }
    } catch (const std::exception&) {
        // A failed connection just ends; its place is freed.
    }
}

asio::awaitable<void> GameServer::State::acceptLoop()
{
    for (;;) {
        tcp::socket socket = co_await acceptor.async_accept(asio::use_awaitable);
        asio::co_spawn(io, serve(std::move(socket)), asio::detached);
    }
}

// ---- GameServer ------------------------------------------------------------------------------

GameServer::GameServer(ServerSettings settings) : state(std::make_unique<State>(settings))
{
    State& s = *state;
    SSL_CTX_set_min_proto_version(s.tls.native_handle(), TLS1_2_VERSION);
    s.tls.use_certificate_chain(asio::buffer(settings.certificatePem));
    s.tls.use_private_key(asio::buffer(settings.privateKeyPem), ssl::context::pem);
    const tcp::endpoint endpoint(asio::ip::make_address(settings.address), settings.port);
    s.acceptor.open(endpoint.protocol());
    s.acceptor.set_option(tcp::acceptor::reuse_address(true));
    s.acceptor.bind(endpoint);
    s.acceptor.listen();
    asio::co_spawn(s.io, s.acceptLoop(), asio::detached);
    s.thread = std::thread([&s] { s.io.run(); });
}

GameServer::~GameServer()
{
    state->io.stop();
    state->thread.join();
}

std::uint16_t GameServer::port() const { return state->acceptor.local_endpoint().port(); }

void GameServer::setFaults(const ServerFaults& faults) { state->sessions.setFaults(faults); }

void GameServer::addLegacyIdentity(const std::string& secret, const std::string& cardId)
{
    state->sessions.addLegacyIdentity(secret, cardId);
}

void GameServer::forgetTravellers() { state->sessions.forgetTravellers(); }

ServerRecord GameServer::record() const { return state->sessions.record(); }

} // namespace talq
