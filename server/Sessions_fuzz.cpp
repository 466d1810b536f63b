// libFuzzer target: the server's side of a session on arbitrary messages, without the network.
// The input is a handshake answer and exchange messages separated by zero bytes. The first byte
// picks whether a correctly signed answer stands in for the first message, so that most inputs
// reach the exchange. A message's first byte w below 21 shapes it, so that the lines meet the rules
// of every World: below 7 it is World w's presence line at the origin followed by the message's
// other bytes; below 14 "P " and the other bytes (a presence line of fuzzed words); below 21
// World w - 14's presence line, then "\nA <n> " with n the message's number and the other bytes
// (one action).

#include "server/Lines.h"
#include "server/Sessions.h"

#include <openssl/ec.h>
#include <openssl/evp.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr const char* challenge = "TALQ2 00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff";
constexpr std::size_t maxMessages = 24;
constexpr int constructIdsByWorld[] = {0, 4, 5, 9, 1008, 1012, 1010};

std::string hex(const unsigned char* bytes, std::size_t count)
{
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    for (std::size_t i = 0; i < count; ++i) {
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 15];
    }
    return text;
}

// The answer of a fresh P-256 key to the fixed challenge: "TALQ2 X||Y r||s", made once.
std::string signedAnswer()
{
    EVP_PKEY* key = EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256");
    unsigned char point[65];
    std::size_t pointSize = 0;
    EVP_PKEY_get_octet_string_param(key, "pub", point, sizeof point, &pointSize);
    EVP_MD_CTX* digest = EVP_MD_CTX_new();
    unsigned char der[80];
    std::size_t derSize = sizeof der;
    const std::string message = challenge;
    EVP_DigestSignInit(digest, nullptr, EVP_sha256(), nullptr, key);
    EVP_DigestSign(digest, der, &derSize, reinterpret_cast<const unsigned char*>(message.data()), message.size());
    const unsigned char* read = der;
    ECDSA_SIG* signature = d2i_ECDSA_SIG(nullptr, &read, static_cast<long>(derSize));
    unsigned char rs[64];
    BN_bn2binpad(ECDSA_SIG_get0_r(signature), rs, 32);
    BN_bn2binpad(ECDSA_SIG_get0_s(signature), rs + 32, 32);
    ECDSA_SIG_free(signature);
    EVP_MD_CTX_free(digest);
    EVP_PKEY_free(key);
    if (pointSize != 65)
        __builtin_trap();
    return "TALQ2 " + hex(point + 1, 64) + " " + hex(rs, 64);
}

bool startsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const std::string valid = signedAnswer();
    if (size == 0)
        return 0;
    std::vector<std::string> messages(1);
    for (std::size_t i = 1; i < size && messages.size() <= maxMessages; ++i) {
        if (data[i] == 0)
            messages.emplace_back();
        else
            messages.back() += static_cast<char>(data[i]);
    }
    const bool signedFirst = (data[0] & 1) == 0;
    if (signedFirst)
        messages.insert(messages.begin(), valid);

    talq::ServerSettings settings;
    settings.keepRecord = false;
    settings.maxTravellers = 2;
    talq::Sessions sessions(settings);
    const std::string answer = messages[0];
    talq::Sessions::Answer welcome = sessions.welcome(challenge, answer);
    if (welcome.write)
        sessions.settle(welcome, sessions.commit(*welcome.write));
    if (signedFirst && !(welcome.text && startsWith(*welcome.text, "ID ")))
        __builtin_trap(); // a correctly signed fresh key is always welcome on an empty server
    if (welcome.place < 0)
        return 0;
    for (std::size_t i = 1; i < messages.size(); ++i) {
        std::string text = messages[i];
        const int shape = text.empty() ? 21 : static_cast<unsigned char>(text[0]);
        char presence[64];
        std::snprintf(presence, sizeof presence, "P %d 0 0 0 0 0 -1 0 -1 0 -1 0 0 0", constructIdsByWorld[shape % 7]);
        if (shape < 7)
            text = presence + text.substr(1);
        else if (shape < 14)
            text = "P " + text.substr(1);
        else if (shape < 21)
            text = presence + ("\nA " + std::to_string(i) + " ") + text.substr(1);
        talq::Sessions::Answer reply = sessions.message(welcome.place, answer, i == 1, text);
        if (reply.write)
            sessions.settle(reply, sessions.commit(*reply.write));
        if (!reply.text)
            break; // the connection would drop here
        if (!startsWith(*reply.text, "OK ") && *reply.text != "NO" && *reply.text != "REPLACED")
            __builtin_trap();
        if (reply.text->size() > talq::maxMessageBytes)
            __builtin_trap(); // the client could not read it
    }
    sessions.release(welcome.place);
    return 0;
}
