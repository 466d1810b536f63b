#include "server/GameServer.h"

#include "server/Lines.h"
#include "server/Sessions.h"

#include <utility> // before the asio coroutine headers, which need std::exchange

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>

#include <sys/resource.h>

namespace talq {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = boost::beast::http;
namespace ssl = boost::asio::ssl;
namespace websocket = boost::beast::websocket;
using asio::ip::tcp;
using TlsStream = beast::ssl_stream<beast::tcp_stream>;
using SocketStream = websocket::stream<TlsStream>;

// Runs the database writes one after another on a thread of their own, so that a write waiting
// for the database never holds up the other connections on the I/O thread.
class StoreWorker {
public:
    StoreWorker() : thread([this] { run(); }) {}
    StoreWorker(const StoreWorker&) = delete;
    StoreWorker& operator=(const StoreWorker&) = delete;
    ~StoreWorker() { stop(); }

    void submit(std::function<void()> job)
    {
        {
            std::lock_guard lock(mutex);
            jobs.push_back(std::move(job));
        }
        wake.notify_one();
    }

    // Ends after the job under way; the jobs still waiting are dropped.
    void stop()
    {
        {
            std::lock_guard lock(mutex);
            stopping = true;
        }
        wake.notify_one();
        if (thread.joinable())
            thread.join();
    }

private:
    void run()
    {
        for (;;) {
            std::function<void()> job;
            {
                std::unique_lock lock(mutex);
                wake.wait(lock, [this] { return stopping || !jobs.empty(); });
                if (stopping)
                    return;
                job = std::move(jobs.front());
                jobs.pop_front();
            }
            job();
        }
    }

    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::function<void()>> jobs;
    bool stopping = false;
    std::thread thread; // last, so that it starts with everything above in place
};

struct GameServer::State {
    explicit State(const ServerSettings& settings) : sessions(settings), idleTimeout(settings.idleTimeout) {}

    // Connections served in full: all the process may open but a margin for its files and for
    // the peers that are turned away.
    static std::size_t boundOfConnections()
    {
        rlimit limit{};
        if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
            return 4096;
        const auto files = static_cast<std::size_t>(limit.rlim_cur);
        return files > 128 ? files - 64 : files / 2;
    }

    static constexpr std::chrono::milliseconds shedTimeout{1000};
    Sessions sessions;
    StoreWorker storeWorker;
    std::chrono::milliseconds idleTimeout;
    std::size_t connections = 0; // open connections, on the I/O thread
    std::size_t connectionBound = boundOfConnections();
    ssl::context tls{ssl::context::tls_server};
    asio::io_context io;
    tcp::acceptor acceptor{io};
    std::thread thread;

    asio::awaitable<void> serve(tcp::socket socket);
    asio::awaitable<void> acceptLoop();

    // Stores the answer's write on the store thread while the I/O thread serves the others, then
    // settles the answer.
    asio::awaitable<void> stored(Sessions::Answer& answer)
    {
        if (!answer.write)
            co_return;
        asio::steady_timer done(io, asio::steady_timer::time_point::max());
        bool ok = false;
        storeWorker.submit([this, &answer, &done, &ok] {
            const bool written = sessions.commit(*answer.write);
            asio::post(io, [&done, &ok, written] {
                ok = written;
                done.cancel();
            });
        });
        try {
            co_await done.async_wait(asio::use_awaitable);
        } catch (const boost::system::system_error&) {
            // cancelled: the write has finished
        }
        sessions.settle(answer, ok);
    }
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
    // Beyond the connection bound a peer only hears "FULL", and has little time to get there.
    struct Count {
        std::size_t& count;
        explicit Count(std::size_t& open) : count(open) { ++count; }
        ~Count() { --count; }
    } counted{connections};
    const bool shed = connections > connectionBound;
    const std::chrono::milliseconds wait = shed ? std::min(idleTimeout, shedTimeout) : idleTimeout;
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
        beast::get_lowest_layer(tlsStream).expires_after(wait);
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
        timeouts.handshake_timeout = wait;
        timeouts.idle_timeout = wait;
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
        Sessions::Answer welcome;
        welcome.text = "FULL";
        if (!shed)
            welcome = sessions.welcome(challenge, answer);
        placeIndex = welcome.place; // held while the new Traveller is stored
        co_await stored(welcome);
        placeIndex = welcome.place;
        if (!welcome.text)
            co_return; // the database refused the new Traveller: no welcome
        co_await sendText(stream, *welcome.text);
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
            Sessions::Answer reply = sessions.message(placeIndex, answer, first, message);
            co_await stored(reply);
            first = false;
            if (!reply.text) {
                release.now(); // free before the socket closes, so the peer can come straight back
                co_return;
            }
            co_await sendReply(stream, *reply.text, reply.form);
        }
    } catch (const std::exception&) {
        // A failed connection just ends; its place is freed.
    }
}

asio::awaitable<void> GameServer::State::acceptLoop()
{
    asio::steady_timer pause(io);
    for (;;) {
        // Failures come back as codes: running out of descriptors is the common one, and nothing
        // is thrown for it.
        boost::system::error_code error;
        tcp::socket socket = co_await acceptor.async_accept(asio::redirect_error(asio::use_awaitable, error));
        if (error == asio::error::operation_aborted || !acceptor.is_open())
            co_return;
        if (error) {
            // Out of descriptors, or another passing fault: accept again a moment later.
            pause.expires_after(std::chrono::milliseconds(50));
            co_await pause.async_wait(asio::redirect_error(asio::use_awaitable, error));
            continue;
        }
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
    state->storeWorker.stop(); // first: a write under way posts its end to the I/O context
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
