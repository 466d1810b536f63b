#include "server/GameServer.h"

#include "server/Rules.h"
#include "server/Store.h"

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

#include <openssl/bio.h>
#include <openssl/core_names.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <ctime>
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

void require(bool ok, const char* what)
{
    if (!ok)
        throw std::runtime_error(std::string("game server: ") + what);
}

PkeyPtr newP256Key()
{
    PkeyPtr key(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"));
    require(key != nullptr, "key generation failed");
    return key;
}

void addExtension(X509* certificate, X509* issuer, int nid, const char* value)
{
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
    require(extension != nullptr, "certificate extension refused");
    X509_add_ext(certificate, extension, -1);
    X509_EXTENSION_free(extension);
}

X509Ptr newCertificate(EVP_PKEY* subjectKey, const char* commonName, X509* issuer, int validDays)
{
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
    X509_gmtime_adj(X509_getm_notAfter(certificate.get()), static_cast<long>(validDays) * 86400);
    X509_set_pubkey(certificate.get(), subjectKey);
    X509_NAME* name = X509_get_subject_name(certificate.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0);
    X509_set_issuer_name(certificate.get(), issuer ? X509_get_subject_name(issuer) : name);
    return certificate;
}

std::string pemOf(X509* certificate)
{
    BioPtr bio(BIO_new(BIO_s_mem()));
    require(bio && PEM_write_bio_X509(bio.get(), certificate) == 1, "PEM output failed");
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio.get(), &data);
    return std::string(data, static_cast<std::size_t>(size));
}

std::string pemOf(EVP_PKEY* key)
{
    BioPtr bio(BIO_new(BIO_s_mem()));
    require(bio && PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr) == 1,
            "PEM output failed");
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio.get(), &data);
    return std::string(data, static_cast<std::size_t>(size));
}

std::optional<std::vector<unsigned char>> fromLowerHex(const std::string& text)
{
    if (text.size() % 2 != 0)
        return std::nullopt;
    std::vector<unsigned char> bytes;
    for (std::size_t i = 0; i < text.size(); i += 2) {
        int value = 0;
        for (std::size_t j = i; j < i + 2; ++j) {
            const char c = text[j];
            if (c >= '0' && c <= '9')
                value = value * 16 + (c - '0');
            else if (c >= 'a' && c <= 'f')
                value = value * 16 + (c - 'a' + 10);
            else
                return std::nullopt;
        }
        bytes.push_back(static_cast<unsigned char>(value));
    }
    return bytes;
}

// Checks an r || s signature by the public key X || Y over the SHA-256 of the message.
bool verifySignature(const std::vector<unsigned char>& publicXY, const std::vector<unsigned char>& rs,
                     const std::string& message)
{
    if (publicXY.size() != 64 || rs.size() != 64)
        return false;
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
    if (derLength <= 0)
        return false;
    MdCtxPtr digest(EVP_MD_CTX_new());
    const bool ok = digest && EVP_DigestVerifyInit(digest.get(), nullptr, EVP_sha256(), nullptr, key.get()) == 1 &&
                    EVP_DigestVerify(digest.get(), der, static_cast<std::size_t>(derLength),
                                     reinterpret_cast<const unsigned char*>(message.data()), message.size()) == 1;
    OPENSSL_free(der);
    return ok;
}

// ---- Protocol helpers ------------------------------------------------------------------------

constexpr std::size_t maxActionsPerMessage = 8;
constexpr std::size_t maxMessageBytes = 32768; // a longer message closes the connection
constexpr std::size_t maxPresenceWord = 24;
constexpr std::size_t maxActionWord = 16;

std::vector<std::string> splitOn(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = text.find(separator, start);
        parts.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos)
            return parts;
        start = end + 1;
    }
}

std::optional<long long> wholeNumber(const std::string& word)
{
    if (word.empty() || word.size() > 19)
        return std::nullopt;
    std::size_t used = 0;
    try {
        const long long value = std::stoll(word, &used);
        if (used != word.size())
            return std::nullopt;
        return value;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::optional<float> decimal(const std::string& word)
{
    if (word.empty() || word.size() > maxPresenceWord)
        return std::nullopt;
    char* end = nullptr;
    const float value = std::strtof(word.c_str(), &end);
    if (end != word.c_str() + word.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// The presence line's words when every field has its form and range, so that relaying it as a
// "V" line can never make the other client refuse the reply.
std::optional<std::vector<std::string>> readPresence(const std::string& line)
{
    std::vector<std::string> words;
    std::istringstream in(line);
    for (std::string word; in >> word;) {
        if (words.size() == 15 || word.size() > maxPresenceWord)
            return std::nullopt;
        words.push_back(word);
    }
    if (words.size() != 15 || words[0] != "P")
        return std::nullopt;
    for (const int field : {1, 6, 7, 9, 11, 13})
        if (!wholeNumber(words[static_cast<std::size_t>(field)]))
            return std::nullopt;
    for (const int field : {2, 3, 4, 5, 8, 10, 12, 14})
        if (!decimal(words[static_cast<std::size_t>(field)]))
            return std::nullopt;
    const float x = *decimal(words[2]), y = *decimal(words[3]), z = *decimal(words[4]);
    const long long movement = *wholeNumber(words[6]), held = *wholeNumber(words[7]), ride = *wholeNumber(words[9]);
    const bool heldValid = held == -1 || held == 0 || held == 11 ||
                           (held >= 16 && held <= 31 && held != 28 && (held % 4 == 0 || held % 4 == 1));
    if (!(std::sqrt(x * x + y * y + z * z) < 230.0f) || movement < 0 || movement > 3 || !heldValid || ride < -1 ||
        ride > 3)
        return std::nullopt;
    return words;
}

double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

struct Place {
    bool taken = false;
    std::string cardId;
    std::vector<std::string> presence; // the last presence line's words, "P" first
};

} // namespace

// ---- Certificates ----------------------------------------------------------------------------

ServerCertificates makeTestCertificates(const std::string& hostName, int validDays)
{
    ServerCertificates result;
    PkeyPtr serverKey = newP256Key();
    X509Ptr authority;
    X509Ptr server;
    {
        PkeyPtr authorityKey = newP256Key();
        authority = newCertificate(authorityKey.get(), "TALQ local authority", nullptr, validDays);
        addExtension(authority.get(), authority.get(), NID_basic_constraints, "critical,CA:TRUE");
        addExtension(authority.get(), authority.get(), NID_key_usage, "critical,keyCertSign,cRLSign");
        addExtension(authority.get(), authority.get(), NID_subject_key_identifier, "hash");
        require(X509_sign(authority.get(), authorityKey.get(), EVP_sha256()) > 0, "authority signing failed");
        server = newCertificate(serverKey.get(), hostName.c_str(), authority.get(), validDays);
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

namespace {

X509Ptr readCertificate(const std::string& pem)
{
    BioPtr bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
    X509Ptr certificate(bio ? PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr) : nullptr);
    require(certificate != nullptr, "unreadable certificate");
    return certificate;
}

} // namespace

std::string subjectHashName(const std::string& certificatePem)
{
    const X509Ptr certificate = readCertificate(certificatePem);
    char name[16];
    std::snprintf(name, sizeof name, "%08lx", X509_subject_name_hash(certificate.get()));
    return name;
}

bool certificateValidFor(const std::string& certificatePem, long seconds)
{
    const X509Ptr certificate = readCertificate(certificatePem);
    std::time_t then = std::time(nullptr) + seconds;
    return X509_cmp_time(X509_get0_notAfter(certificate.get()), &then) > 0 &&
           X509_cmp_current_time(X509_get0_notBefore(certificate.get())) < 0;
}

// ---- Server state ----------------------------------------------------------------------------

struct GameServer::State {
    explicit State(const ServerSettings& settings)
        : store(settings.database), rules(GameRules::builtInDefinitions(), seedFromRandom()),
          idleTimeout(settings.idleTimeout), recording(settings.keepRecord)
    {
        rules.setBallotWeek(static_cast<std::int64_t>(std::time(nullptr)));
        StoredState stored = store.load(rules.ballot().id);
        travellers = std::move(stored.travellers);
        cardOfKey = std::move(stored.cardOfKey);
        revokedKeys = std::move(stored.revokedKeys);
        nextCard = stored.nextCard;
        for (const auto& [card, board] : stored.votes)
            rules.recordVote(card, board);
    }

    static std::uint32_t seedFromRandom()
    {
        std::uint32_t seed = 1;
        require(RAND_bytes(reinterpret_cast<unsigned char*>(&seed), sizeof seed) == 1, "no random bytes");
        return seed;
    }

    mutable std::mutex mutex; // guards everything below up to the io_context
    ServerFaults faults;
    ServerRecord record;
    TravellerStore store;
    GameRules rules;
    std::chrono::milliseconds idleTimeout;
    bool recording = true;
    std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
    std::map<std::string, std::string> cardOfKey; // public key hex -> card
    std::set<std::string> revokedKeys;
    std::map<std::string, std::string> legacyCards;    // legacy secret -> card
    std::map<std::string, ServerTraveller> travellers; // card -> Traveller
    std::array<Place, 2> places;
    unsigned long long nextCard = 1;

    ssl::context tls{ssl::context::tls_server};
    asio::io_context io;
    tcp::acceptor acceptor{io};
    std::thread thread;

    std::string newCard()
    {
        char card[32];
        std::snprintf(card, sizeof card, "%012llu", nextCard++);
        return card;
    }

    // Ride role of the Traveller in a place: 0 or 1 on a shared ride by place, 0 alone, -1 not riding.
    int rideRole(int index) const
    {
        const Place& own = places[index];
        if (own.presence.size() < 10 || own.presence[9] == "-1")
            return -1;
        const Place& other = places[1 - index];
        const bool shared = other.taken && other.presence.size() >= 10 && other.presence[9] == own.presence[9];
        return shared ? index : 0;
    }

    std::string profileOf(const ServerTraveller& traveller) const
    {
        if (!traveller.styled)
            return "";
        return std::to_string(traveller.code) + " " + std::to_string(traveller.style) + " " +
               std::to_string(traveller.colour) + " " + walletBody(traveller.wallet) + "|" + traveller.alias;
    }

    // Construct id and position of the World a place's Traveller last reported; -1 for none.
    static std::int64_t constructOf(const Place& place)
    {
        return place.presence.size() == 15 ? *wholeNumber(place.presence[1]) : -1;
    }
    static Vec3 positionOf(const Place& place)
    {
        if (place.presence.size() != 15)
            return {};
        return {*decimal(place.presence[2]), *decimal(place.presence[3]), *decimal(place.presence[4])};
    }

    // The Travellers in places, as their last presence lines show them.
    std::vector<Visitor> visitors()
    {
        std::vector<Visitor> out;
        for (const Place& place : places) {
            if (!place.taken || place.presence.size() != 15)
                continue;
            out.push_back({&travellers[place.cardId], constructOf(place), positionOf(place),
                           *decimal(place.presence[5]), *decimal(place.presence[14]) < 0.0f});
        }
        return out;
    }

    // Stores a Traveller (and its key) at once; false when the database refused it.
    bool persist(const ServerTraveller& traveller, const std::string& publicKey, std::optional<std::int32_t> vote)
    {
        try {
            store.begin();
            try {
                store.saveTraveller(traveller);
                if (!publicKey.empty())
                    store.saveKey(publicKey, traveller.cardId);
                if (vote)
                    store.saveVote(rules.ballot().id, traveller.cardId, *vote);
                store.commit();
            } catch (...) {
                store.rollback();
                throw;
            }
            return true;
        } catch (const std::exception&) {
            return false;
        }
    }

    // Stores a key replacement; false when the database refused it.
    bool rotateKey(const std::string& oldKey, const std::string& newKey)
    {
        try {
            store.begin();
            try {
                store.saveKey(newKey, cardOfKey[oldKey]);
                store.revokeKey(oldKey);
                store.commit();
            } catch (...) {
                store.rollback();
                throw;
            }
            return true;
        } catch (const std::exception&) {
            return false;
        }
    }

    // Handles one exchange message; returns the reply, or nothing when the connection must drop.
    std::optional<std::string> exchange(int index, const std::string& message)
    {
        const std::vector<std::string> lines = splitOn(message, '\n');
        if (lines.size() > 1 + maxActionsPerMessage)
            return std::nullopt;
        const std::optional<std::vector<std::string>> presence = readPresence(lines[0]);
        if (!presence)
            return std::nullopt;
        places[index].presence = *presence;
        const double now = secondsSince(started);
        rules.setBallotWeek(static_cast<std::int64_t>(std::time(nullptr)));
        std::vector<std::int64_t> occupied;
        for (const Place& place : places)
            if (place.taken)
                occupied.push_back(constructOf(place));
        rules.resetEmptyWorlds(occupied);
        rules.advance(now, visitors());

        ServerTraveller& traveller = travellers[places[index].cardId];
        const ServerTraveller before = traveller;
        const ServerBallot ballotBefore = rules.ballot();
        const std::int64_t constructId = constructOf(places[index]);
        const Vec3 position = positionOf(places[index]);
        std::string results;
        std::optional<std::int32_t> vote;
        std::vector<AppliedAction> applied;
        for (std::size_t i = 1; i < lines.size(); ++i) {
            const std::string& line = lines[i];
            const std::size_t space = line.find(' ', 2);
            if (line.rfind("A ", 0) != 0 || space == std::string::npos)
                return std::nullopt;
            const std::optional<long long> sequence = wholeNumber(line.substr(2, space - 2));
            if (!sequence || *sequence < 1)
                return std::nullopt;
            const auto number = static_cast<std::uint64_t>(*sequence);
            const std::string text = line.substr(space + 1);
            const std::string word = actionWord(text);
            if (word.empty() || word.size() > maxActionWord ||
                !std::all_of(word.begin(), word.end(), [](char c) { return c >= 'A' && c <= 'Z'; }))
                return std::nullopt;
            if (number <= traveller.acknowledged)
                continue; // already processed
            const bool voted = word == "VOTE" && !rules.ballot().votes.count(traveller.cardId);
            const bool ok = rules.apply(traveller, constructId, position, text, now);
            if (ok && voted)
                vote = rules.ballot().votes.at(traveller.cardId);
            traveller.acknowledged = number;
            applied.push_back({traveller.cardId, number, text});
            results += "\nR " + std::to_string(number) + " " + word + (ok ? " 1" : " 0");
        }
        // Nothing is acknowledged, and no hurt reported, before it is stored.
        if ((!applied.empty() || traveller.unsaved) && !persist(traveller, "", vote)) {
            traveller = before;
            rules.restoreBallot(ballotBefore);
            return std::nullopt;
        }
        traveller.unsaved = false;
        if (recording)
            record.actions.insert(record.actions.end(), applied.begin(), applied.end());
        if (faults.dropNextMessage || (faults.dropAfterActions && lines.size() > 1)) {
            faults.dropNextMessage = faults.dropAfterActions = false;
            return std::nullopt;
        }

        const long long acknowledged = static_cast<long long>(traveller.acknowledged) + faults.acknowledgementOffset;
        std::string reply = "OK " + std::to_string(acknowledged) + " " + std::to_string(rideRole(index));
        const Place& other = places[1 - index];
        if (other.taken && other.presence.size() == 15 && other.presence[1] != "-1") {
            const ServerTraveller& seen = travellers[other.cardId];
            const std::vector<std::string>& p = other.presence;
            reply += "\nV";
            for (int field = 1; field <= 11; ++field)
                reply += " " + p[static_cast<std::size_t>(field)];
            reply += " " + std::to_string(rideRole(1 - index)) + " " + std::to_string(seen.code) + " " +
                     std::to_string(seen.style) + " " + std::to_string(seen.colour) + " " + p[14];
        }
        reply += "\n" + GameRules::walletLine(traveller);
        reply += rules.worldLines(traveller, constructId, now);
        reply += results;
        if (faults.replySize > reply.size() + 1)
            reply += "\n" + std::string(faults.replySize - reply.size() - 1, 'x');
        return reply;
    }

    asio::awaitable<void> serve(tcp::socket socket);
    asio::awaitable<void> acceptLoop();
};

namespace {

asio::awaitable<std::string> readText(SocketStream& stream)
{
    beast::flat_buffer buffer;
    co_await stream.async_read(buffer, asio::use_awaitable);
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
        State& state;
        int& index;
        void now()
        {
            std::lock_guard lock(state.mutex);
            if (index >= 0)
                state.places[index] = Place{};
            index = -1;
        }
        ~Release() { now(); }
    } release{*this, placeIndex};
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
        beast::get_lowest_layer(tlsStream).expires_never(); // the websocket keeps its own time from here
        SocketStream stream(std::move(tlsStream));
        websocket::stream_base::timeout timeouts{};
        timeouts.handshake_timeout = idleTimeout;
        timeouts.idle_timeout = idleTimeout;
        timeouts.keep_alive_pings = false;
        stream.set_option(timeouts);
        stream.read_message_max(maxMessageBytes);
        co_await stream.async_accept(request, asio::use_awaitable);
        {
            std::lock_guard lock(mutex);
            if (recording)
                record.connectedAt.push_back(std::chrono::steady_clock::now());
        }
        if (now.silent) {
            for (;;)
                co_await readText(stream);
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
            if (recording)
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
                    if (legacy != legacyCards.end())
                        card = legacy->second;
                } else if (cardOfKey.count(fields[1])) {
                    card = cardOfKey[fields[1]];
                }
            }
            const bool known = !card.empty();
            if (!now.refusal.empty()) {
                reply = now.refusal;
            } else if (!verified || (fields.size() == 4 && !known)) {
                reply = "INVALID";
            } else if (known && ((places[0].taken && places[0].cardId == card) ||
                                 (places[1].taken && places[1].cardId == card))) {
                reply = "IN_USE";
            } else if (places[0].taken && places[1].taken) {
                reply = "FULL";
            } else {
                const bool newTraveller = !known;
                if (newTraveller)
                    card = newCard();
                ServerTraveller traveller = travellers.count(card) ? travellers[card] : ServerTraveller{};
                traveller.cardId = card;
                // A new card or a key moved onto a card is stored before the welcome names it.
                if ((newTraveller || cardOfKey[fields[1]] != card) && !persist(traveller, fields[1], std::nullopt)) {
                    reply.clear();
                } else {
                    travellers[card] = traveller;
                    cardOfKey[fields[1]] = card;
                    placeIndex = places[0].taken ? 1 : 0;
                    places[placeIndex] = Place{true, card, {}};
                    reply = "ID " + card + " " + std::to_string(traveller.acknowledged) + " " +
                            std::to_string(placeIndex) + " " + std::to_string(traveller.deaths) +
                            (now.malformedWelcome ? "\r\n" : "\n") + profileOf(traveller);
                }
            }
        }
        if (reply.empty())
            co_return; // the database refused the new Traveller: no welcome
        co_await sendText(stream, reply);
        if (placeIndex < 0)
            co_return; // refused: dropped without a close message

        bool first = true;
        for (;;) {
            std::string message;
            try {
                message = co_await readText(stream);
            } catch (const boost::system::system_error& error) {
                if (error.code() == websocket::error::closed) {
                    std::lock_guard lock(mutex);
                    if (recording)
                        record.closeCodes.push_back(stream.reason().code);
                }
                co_return;
            }
            std::optional<std::string> answerText;
            ReplyForm form = ReplyForm::text;
            {
                std::lock_guard lock(mutex);
                if (recording)
                    record.messages.push_back(message);
                now = faults;
                form = now.replyForm;
                if (first && message.rfind("ROTATE ", 0) == 0) {
                    const std::string newKey = message.substr(7);
                    const std::string oldKey = splitOn(answer, ' ')[1];
                    form = ReplyForm::text;
                    if (now.refuseRotation || newKey.size() != 128 || !fromLowerHex(newKey) ||
                        cardOfKey.count(newKey) || revokedKeys.count(newKey) || !rotateKey(oldKey, newKey)) {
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

void GameServer::setFaults(const ServerFaults& faults)
{
    std::lock_guard lock(state->mutex);
    state->faults = faults;
}

void GameServer::addLegacyIdentity(const std::string& secret, const std::string& cardId)
{
    std::lock_guard lock(state->mutex);
    state->legacyCards[secret] = cardId;
    state->travellers[cardId].cardId = cardId;
}

void GameServer::forgetTravellers()
{
    std::lock_guard lock(state->mutex);
    state->cardOfKey.clear();
}

ServerRecord GameServer::record() const
{
    std::lock_guard lock(state->mutex);
    return state->record;
}

} // namespace talq
