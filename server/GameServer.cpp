#include "server/GameServer.h"

#include <utility>  // before the asio coroutine headers, which need std::exchange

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

#include <openssl/bio.h>
#include <openssl/core_names.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509v3.h>

#include <array>
#include <cstdio>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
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

namespace {

// ---- OpenSSL helpers -------------------------------------------------------------------------

template <class T, void (*Free)(T*)>
struct Freer {
    void operator()(T* p) const { Free(p); }
};
using PkeyPtr = std::unique_ptr<EVP_PKEY, Freer<EVP_PKEY, EVP_PKEY_free>>;
using X509Ptr = std::unique_ptr<X509, Freer<X509, X509_free>>;
using BioPtr = std::unique_ptr<BIO, Freer<BIO, BIO_free_all>>;
using PkeyCtxPtr = std::unique_ptr<EVP_PKEY_CTX, Freer<EVP_PKEY_CTX, EVP_PKEY_CTX_free>>;
using MdCtxPtr = std::unique_ptr<EVP_MD_CTX, Freer<EVP_MD_CTX, EVP_MD_CTX_free>>;
using SigPtr = std::unique_ptr<ECDSA_SIG, Freer<ECDSA_SIG, ECDSA_SIG_free>>;

void require(bool ok, const char* what) {
    if (!ok) throw std::runtime_error(std::string("game server: ") + what);
}

PkeyPtr newP256Key() {
    PkeyPtr key(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"));
    require(key != nullptr, "key generation failed");
    return key;
}

void addExtension(X509* certificate, X509* issuer, int nid, const char* value) {
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
    require(extension != nullptr, "certificate extension refused");
    X509_add_ext(certificate, extension, -1);
    X509_EXTENSION_free(extension);
}

X509Ptr newCertificate(EVP_PKEY* subjectKey, const char* commonName, X509* issuer) {
    X509Ptr certificate(X509_new());
    require(certificate != nullptr, "certificate allocation failed");
    X509_set_version(certificate.get(), 2);
    unsigned char serial[16];
    require(RAND_bytes(serial, sizeof serial) == 1, "no random bytes");
    serial[0] &= 0x7f;
    BIGNUM* number = BN_bin2bn(serial, sizeof serial, nullptr);
    BN_to_ASN1_INTEGER(number, X509_get_serialNumber(certificate.get()));
    BN_free(number);
    X509_gmtime_adj(X509_getm_notBefore(certificate.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(certificate.get()), 2 * 86400);
    X509_set_pubkey(certificate.get(), subjectKey);
    X509_NAME* name = X509_get_subject_name(certificate.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0);
    X509_set_issuer_name(certificate.get(), issuer ? X509_get_subject_name(issuer) : name);
    return certificate;
}

std::string pemOf(X509* certificate) {
    BioPtr bio(BIO_new(BIO_s_mem()));
    require(bio && PEM_write_bio_X509(bio.get(), certificate) == 1, "PEM output failed");
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio.get(), &data);
    return std::string(data, static_cast<std::size_t>(size));
}

std::string pemOf(EVP_PKEY* key) {
    BioPtr bio(BIO_new(BIO_s_mem()));
    require(bio && PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr) == 1,
            "PEM output failed");
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio.get(), &data);
    return std::string(data, static_cast<std::size_t>(size));
}

std::optional<std::vector<unsigned char>> fromLowerHex(const std::string& text) {
    if (text.size() % 2 != 0) return std::nullopt;
    std::vector<unsigned char> bytes;
    for (std::size_t i = 0; i < text.size(); i += 2) {
        int value = 0;
        for (std::size_t j = i; j < i + 2; ++j) {
            const char c = text[j];
            if (c >= '0' && c <= '9') value = value * 16 + (c - '0');
            else if (c >= 'a' && c <= 'f') value = value * 16 + (c - 'a' + 10);
            else return std::nullopt;
        }
        bytes.push_back(static_cast<unsigned char>(value));
    }
    return bytes;
}

// Checks an r || s signature by the public key X || Y over the SHA-256 of the message.
bool verifySignature(const std::vector<unsigned char>& publicXY, const std::vector<unsigned char>& rs,
                     const std::string& message) {
    if (publicXY.size() != 64 || rs.size() != 64) return false;
    unsigned char point[65];
    point[0] = 0x04;
    std::copy(publicXY.begin(), publicXY.end(), point + 1);
    char group[] = "prime256v1";
    OSSL_PARAM params[] = {
        OSSL_PARAM_construct_utf8_string(OSSL_PKEY_PARAM_GROUP_NAME, group, 0),
        OSSL_PARAM_construct_octet_string(OSSL_PKEY_PARAM_PUB_KEY, point, sizeof point),
        OSSL_PARAM_construct_end(),
    };
    PkeyCtxPtr context(EVP_PKEY_CTX_new_from_name(nullptr, "EC", nullptr));
    EVP_PKEY* raw = nullptr;
    if (!context || EVP_PKEY_fromdata_init(context.get()) != 1 ||
        EVP_PKEY_fromdata(context.get(), &raw, EVP_PKEY_PUBLIC_KEY, params) != 1)
        return false;
    PkeyPtr key(raw);
    SigPtr signature(ECDSA_SIG_new());
    BIGNUM* r = BN_bin2bn(rs.data(), 32, nullptr);
    BIGNUM* s = BN_bin2bn(rs.data() + 32, 32, nullptr);
    if (!signature || !r || !s || ECDSA_SIG_set0(signature.get(), r, s) != 1) {
        BN_free(r);
        BN_free(s);
        return false;
    }
    unsigned char* der = nullptr;
    const int derLength = i2d_ECDSA_SIG(signature.get(), &der);
    if (derLength <= 0) return false;
    MdCtxPtr digest(EVP_MD_CTX_new());
    const bool ok = digest && EVP_DigestVerifyInit(digest.get(), nullptr, EVP_sha256(), nullptr, key.get()) == 1 &&
                    EVP_DigestVerify(digest.get(), der, static_cast<std::size_t>(derLength),
                                     reinterpret_cast<const unsigned char*>(message.data()), message.size()) == 1;
    OPENSSL_free(der);
    return ok;
}

// ---- Protocol helpers ------------------------------------------------------------------------

constexpr const char* freshWallet = "0 0 0 8 0 -1 0 0 2049 0 0 0 0 0";

std::vector<std::string> splitOn(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = text.find(separator, start);
        parts.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) return parts;
        start = end + 1;
    }
}

std::optional<long long> wholeNumber(const std::string& word) {
    if (word.empty() || word.size() > 19) return std::nullopt;
    std::size_t used = 0;
    try {
        const long long value = std::stoll(word, &used);
        if (used != word.size()) return std::nullopt;
        return value;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

bool aliasAccepted(const std::string& alias) {
    if (alias.empty() || alias.size() > 18 || alias.front() == ' ' || alias.back() == ' ') return false;
    bool letterOrDigit = false;
    for (const char c : alias) {
        const bool alnum = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
        if (!alnum && c != ' ' && c != '_' && c != '-') return false;
        letterOrDigit = letterOrDigit || alnum;
    }
    return letterOrDigit;
}

struct Traveller {
    std::string cardId;
    std::uint64_t acknowledged = 0;
    int deaths = 0;
    bool styled = false;
    int code = 5868;
    int style = 0;
    int colour = 0;
    std::string alias;
    std::string wallet = freshWallet;
};

struct Place {
    bool taken = false;
    std::string cardId;
    std::vector<std::string> presence;  // the last presence line's words, "P" first
};

}  // namespace

// ---- Certificates ----------------------------------------------------------------------------

ServerCertificates makeTestCertificates(const std::string& hostName) {
    ServerCertificates result;
    PkeyPtr serverKey = newP256Key();
    X509Ptr authority;
    X509Ptr server;
    {
        PkeyPtr authorityKey = newP256Key();
        authority = newCertificate(authorityKey.get(), "TALQ test authority", nullptr);
        addExtension(authority.get(), authority.get(), NID_basic_constraints, "critical,CA:TRUE");
        addExtension(authority.get(), authority.get(), NID_key_usage, "critical,keyCertSign,cRLSign");
        addExtension(authority.get(), authority.get(), NID_subject_key_identifier, "hash");
        require(X509_sign(authority.get(), authorityKey.get(), EVP_sha256()) > 0, "authority signing failed");
        server = newCertificate(serverKey.get(), hostName.c_str(), authority.get());
        addExtension(server.get(), authority.get(), NID_basic_constraints, "critical,CA:FALSE");
        addExtension(server.get(), authority.get(), NID_key_usage, "critical,digitalSignature");
        addExtension(server.get(), authority.get(), NID_ext_key_usage, "serverAuth");
        addExtension(server.get(), authority.get(), NID_subject_alt_name, ("DNS:" + hostName).c_str());
        require(X509_sign(server.get(), authorityKey.get(), EVP_sha256()) > 0, "server signing failed");
        // The authority's private key ends here; only its certificate is kept.
    }
    result.authorityPem = pemOf(authority.get());
    result.certificatePem = pemOf(server.get());
    result.privateKeyPem = pemOf(serverKey.get());
    return result;
}

// ---- Server state ----------------------------------------------------------------------------

struct GameServer::State {
    mutable std::mutex mutex;  // guards everything below up to the io_context
    ServerFaults faults;
    ServerRecord record;
    std::map<std::string, std::string> cardOfKey;  // public key hex -> card
    std::set<std::string> revokedKeys;
    std::map<std::string, std::string> legacyCards;  // legacy secret -> card
    std::map<std::string, Traveller> travellers;     // card -> Traveller
    std::array<Place, 2> places;
    unsigned long long nextCard = 1;

    ssl::context tls{ssl::context::tls_server};
    asio::io_context io;
    tcp::acceptor acceptor{io};
    std::thread thread;

    std::string registerTraveller() {
        char card[32];
        std::snprintf(card, sizeof card, "%012llu", nextCard++);
        travellers[card].cardId = card;
        return card;
    }

    // Ride role of the Traveller in a place: 0 or 1 on a shared ride by place, 0 alone, -1 not riding.
    int rideRole(int index) const {
        const Place& own = places[index];
        if (own.presence.size() < 10 || own.presence[9] == "-1") return -1;
        const Place& other = places[1 - index];
        const bool shared = other.taken && other.presence.size() >= 10 && other.presence[9] == own.presence[9];
        return shared ? index : 0;
    }

    std::string profileOf(const Traveller& traveller) const {
        if (!traveller.styled) return "";
        return std::to_string(traveller.code) + " " + std::to_string(traveller.style) + " " +
               std::to_string(traveller.colour) + " " + traveller.wallet + "|" + traveller.alias;
    }

    // Processes one action; returns its success flag.
    bool apply(Traveller& traveller, const std::string& text) {
        if (text.rfind("STYLE ", 0) != 0) return false;  // no game rules are modelled
        const std::size_t bar = text.find('|');
        if (bar == std::string::npos) return false;
        std::istringstream numbers(text.substr(6, bar - 6));
        int code = 0, style = 0, colour = 0;
        std::string extra;
        if (!(numbers >> code >> style >> colour) || (numbers >> extra)) return false;
        const std::string alias = text.substr(bar + 1);
        if (code < 4356 || code > 7235 || style < 0 || style > 5 || colour < 0 || colour > 7 || !aliasAccepted(alias))
            return false;
        traveller.styled = true;
        traveller.code = code;
        traveller.style = style;
        traveller.colour = colour;
        traveller.alias = alias;
        return true;
    }

    // Handles one exchange message; returns the reply, or nothing when the connection must drop.
    std::optional<std::string> exchange(int index, const std::string& message) {
        const std::vector<std::string> lines = splitOn(message, '\n');
        std::vector<std::string> presence;
        std::istringstream words(lines[0]);
        for (std::string word; words >> word;) presence.push_back(word);
        if (presence.size() != 15 || presence[0] != "P" || !wholeNumber(presence[1])) return std::nullopt;
        places[index].presence = presence;
        Traveller& traveller = travellers[places[index].cardId];
        std::string results;
        for (std::size_t i = 1; i < lines.size(); ++i) {
            const std::string& line = lines[i];
            const std::size_t space = line.find(' ', 2);
            if (line.rfind("A ", 0) != 0 || space == std::string::npos) return std::nullopt;
            const std::optional<long long> sequence = wholeNumber(line.substr(2, space - 2));
            if (!sequence || *sequence < 1) return std::nullopt;
            const auto number = static_cast<std::uint64_t>(*sequence);
            if (number <= traveller.acknowledged) continue;  // already processed
            const std::string text = line.substr(space + 1);
            const bool ok = apply(traveller, text);
            traveller.acknowledged = number;
            record.actions.push_back({traveller.cardId, number, text});
            results += "\nR " + std::to_string(number) + " " + text.substr(0, text.find(' ')) + (ok ? " 1" : " 0");
        }
        if (faults.dropNextMessage || (faults.dropAfterActions && lines.size() > 1)) {
            faults.dropNextMessage = faults.dropAfterActions = false;
            return std::nullopt;
        }

        const long long acknowledged = static_cast<long long>(traveller.acknowledged) + faults.acknowledgementOffset;
        std::string reply = "OK " + std::to_string(acknowledged) + " " + std::to_string(rideRole(index));
        const Place& other = places[1 - index];
        if (other.taken && other.presence.size() == 15 && other.presence[1] != "-1") {
            const Traveller& seen = travellers[other.cardId];
            const std::vector<std::string>& p = other.presence;
            reply += "\nV";
            for (int field = 1; field <= 11; ++field) reply += " " + p[field];
            reply += " " + std::to_string(rideRole(1 - index)) + " " + std::to_string(seen.code) + " " +
                     std::to_string(seen.style) + " " + std::to_string(seen.colour) + " " + p[14];
        }
        reply += "\nW 100 100 " + std::to_string(traveller.deaths) + " " + traveller.wallet;
        reply += results;
        if (faults.replySize > reply.size() + 1) reply += "\n" + std::string(faults.replySize - reply.size() - 1, 'x');
        return reply;
    }

    asio::awaitable<void> serve(tcp::socket socket);
    asio::awaitable<void> acceptLoop();
};

namespace {

asio::awaitable<std::string> readText(SocketStream& stream) {
    beast::flat_buffer buffer;
    co_await stream.async_read(buffer, asio::use_awaitable);
    co_return beast::buffers_to_string(buffer.data());
}

asio::awaitable<void> sendText(SocketStream& stream, const std::string& text) {
    stream.text(true);
    co_await stream.async_write(asio::buffer(text), asio::use_awaitable);
}

asio::awaitable<void> sendReply(SocketStream& stream, const std::string& text, ReplyForm form) {
    switch (form) {
    case ReplyForm::text:
        co_await sendText(stream, text);
        break;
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
    case ReplyForm::close:
        co_await stream.async_close(websocket::close_code::normal, asio::use_awaitable);
        break;
    }
}

}  // namespace

asio::awaitable<void> GameServer::State::serve(tcp::socket socket) {
    int placeIndex = -1;
    // Frees the place however the connection ends.
    struct Release {
        State& state;
        int& index;
        ~Release() {
            std::lock_guard lock(state.mutex);
            if (index >= 0) state.places[index] = Place{};
        }
    } release{*this, placeIndex};
    try {
        TlsStream tlsStream(std::move(socket), tls);
        co_await tlsStream.async_handshake(ssl::stream_base::server, asio::use_awaitable);
        beast::flat_buffer buffer;
        http::request<http::string_body> request;
        co_await http::async_read(tlsStream, buffer, request, asio::use_awaitable);
        ServerFaults now;
        {
            std::lock_guard lock(mutex);
            now = faults;
            record.userAgent = std::string(request[http::field::user_agent]);
            record.target = std::string(request.target());
            record.host = std::string(request[http::field::host]);
        }
        if (now.declineUpgrade || !websocket::is_upgrade(request) || request.target() != "/game/session") {
            http::response<http::string_body> response{now.declineUpgrade ? http::status::ok : http::status::not_found,
                                                       request.version()};
            response.body() = "no websocket here";
            response.prepare_payload();
            co_await http::async_write(tlsStream, response, asio::use_awaitable);
            co_return;
        }
        SocketStream stream(std::move(tlsStream));
        co_await stream.async_accept(request, asio::use_awaitable);
        {
            std::lock_guard lock(mutex);
            record.connectedAt.push_back(std::chrono::steady_clock::now());
        }
        if (now.silent) {
            for (;;) co_await readText(stream);
        }

        unsigned char random[32];
        require(RAND_bytes(random, sizeof random) == 1, "no random bytes");
        std::string challenge = "TALQ2 ";
        for (const unsigned char byte : random) {
            static constexpr char digits[] = "0123456789abcdef";
            challenge += digits[byte >> 4];
            challenge += digits[byte & 15];
        }
        co_await sendText(stream, challenge);
        const std::string answer = co_await readText(stream);

        std::string reply;
        {
            std::lock_guard lock(mutex);
            record.answers.push_back(answer);
            now = faults;
            const std::vector<std::string> fields = splitOn(answer, ' ');
            std::optional<std::vector<unsigned char>> publicXY, signature;
            if ((fields.size() == 3 || fields.size() == 4) && fields[0] == "TALQ2" && fields[1].size() == 128 &&
                fields[2].size() == 128) {
                publicXY = fromLowerHex(fields[1]);
                signature = fromLowerHex(fields[2]);
            }
            const bool verified = publicXY && signature && verifySignature(*publicXY, *signature, challenge) &&
                                  !revokedKeys.count(fields[1]);
            std::string card;
            if (verified) {
                if (fields.size() == 4) {
                    const auto legacy = legacyCards.find(fields[3]);
                    if (legacy != legacyCards.end()) card = legacy->second;
                } else if (cardOfKey.count(fields[1])) {
                    card = cardOfKey[fields[1]];
                }
            }
            const bool known = !card.empty();
            if (!now.refusal.empty()) {
                reply = now.refusal;
            } else if (!verified || (fields.size() == 4 && !known)) {
                reply = "INVALID";
            } else if (known && ((places[0].taken && places[0].cardId == card) || (places[1].taken && places[1].cardId == card))) {
                reply = "IN_USE";
            } else if (places[0].taken && places[1].taken) {
                reply = "FULL";
            } else {
                if (!known) card = registerTraveller();
                cardOfKey[fields[1]] = card;
                travellers[card].cardId = card;
                placeIndex = places[0].taken ? 1 : 0;
                places[placeIndex] = Place{true, card, {}};
                const Traveller& traveller = travellers[card];
                reply = "ID " + card + " " + std::to_string(traveller.acknowledged) + " " + std::to_string(placeIndex) +
                        " " + std::to_string(traveller.deaths) + (now.malformedWelcome ? "\r\n" : "\n") +
                        profileOf(traveller);
            }
        }
        co_await sendText(stream, reply);
        if (placeIndex < 0) co_return;  // refused: dropped without a close message

        bool first = true;
        for (;;) {
            std::string message;
            try {
                message = co_await readText(stream);
            } catch (const boost::system::system_error& error) {
                if (error.code() == websocket::error::closed) {
                    std::lock_guard lock(mutex);
                    record.closeCodes.push_back(stream.reason().code);
                }
                co_return;
            }
            std::optional<std::string> answerText;
            ReplyForm form = ReplyForm::text;
            {
                std::lock_guard lock(mutex);
                record.messages.push_back(message);
                now = faults;
                form = now.replyForm;
                if (first && message.rfind("ROTATE ", 0) == 0) {
                    const std::string newKey = message.substr(7);
                    const std::string oldKey = splitOn(answer, ' ')[1];
                    form = ReplyForm::text;
                    if (now.refuseRotation || newKey.size() != 128 || !fromLowerHex(newKey)) {
                        answerText = "NO";
                    } else {
                        cardOfKey[newKey] = cardOfKey[oldKey];
                        cardOfKey.erase(oldKey);
                        revokedKeys.insert(oldKey);
                        answerText = "REPLACED";
                    }
                } else {
                    answerText = exchange(placeIndex, message);
                }
            }
            first = false;
            if (!answerText) co_return;
            co_await sendReply(stream, *answerText, form);
        }
    } catch (const std::exception&) {
        // A failed connection just ends; its place is freed.
    }
}

asio::awaitable<void> GameServer::State::acceptLoop() {
    for (;;) {
        tcp::socket socket = co_await acceptor.async_accept(asio::use_awaitable);
        asio::co_spawn(io, serve(std::move(socket)), asio::detached);
    }
}

// ---- GameServer ------------------------------------------------------------------------------

GameServer::GameServer(ServerSettings settings) : state(std::make_unique<State>()) {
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

GameServer::~GameServer() {
    state->io.stop();
    state->thread.join();
}

std::uint16_t GameServer::port() const { return state->acceptor.local_endpoint().port(); }

void GameServer::setFaults(const ServerFaults& faults) {
    std::lock_guard lock(state->mutex);
    state->faults = faults;
}

void GameServer::addLegacyIdentity(const std::string& secret, const std::string& cardId) {
    std::lock_guard lock(state->mutex);
    state->legacyCards[secret] = cardId;
    state->travellers[cardId].cardId = cardId;
}

void GameServer::forgetTravellers() {
    std::lock_guard lock(state->mutex);
    state->cardOfKey.clear();
}

ServerRecord GameServer::record() const {
    std::lock_guard lock(state->mutex);
    return state->record;
}

}  // namespace talq
