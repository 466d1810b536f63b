#pragma once
// The Traveller's identity: a P-256 key pair kept in a 121-byte ".talqkey" file.
//
// Key file layout (all 121 bytes written in one go, never rewritten):
//   [0]   16  "TALQ-TRAVELLER/2"
//   [16]   1  0x0A
//   [17]   4  magic 0x32534345 ("ECS2"), little-endian
//   [21]   4  key length 32, little-endian
//   [25]  32  X, big-endian
//   [57]  32  Y, big-endian
//   [89]  32  d, big-endian
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>

typedef struct evp_pkey_st EVP_PKEY;

namespace talq {

struct KeyPairDeleter {
    void operator()(EVP_PKEY* key) const;
};
using KeyPair = std::unique_ptr<EVP_PKEY, KeyPairDeleter>;

inline constexpr std::size_t keyFileSize = 121;
inline constexpr std::size_t keyBlobSize = 104;
inline constexpr char keyFileHeader[] = "TALQ-TRAVELLER/2";

struct TravellerKey {
    KeyPair key;                      // null while no key is loaded
    std::filesystem::path keyPath;    // key file in use
    std::filesystem::path legacyPath; // legacy identity file once read
    std::string legacyCardId;
    std::string legacySecret; // 64 lower-case hex digits or empty; wiped
    bool replaceRequested = false;
    std::unique_ptr<TravellerKey> replacement; // new key pair waiting for rotation

    TravellerKey() = default;
    TravellerKey(const TravellerKey&) = delete;
    TravellerKey& operator=(const TravellerKey&) = delete;
    ~TravellerKey();

    void generateKey();
    void openKey(const std::filesystem::path& path);
    void writeKeyFile(const std::filesystem::path& path);
    std::string publicKeyHex() const;
    std::string signChallenge(const std::string& challenge) const;
};

// The key pair of a key file's bytes: exactly 121 bytes, the header line and a valid P-256 pair
// whose public point is d x G. Throws "Invalid TALQ character key." for a wrong size or header,
// "Invalid TALQ session data" for a blob that is not such a pair.
KeyPair keyFromFileBytes(std::span<const std::uint8_t> bytes);

// Whether a challenge answer ("TALQ2 ", the public key's hex, a space, the signature's hex and
// any legacy secret) carries a signature by its own public key over the challenge's SHA-256.
bool answerVerifies(const std::string& answer, const std::string& challenge);

std::string toHex(const unsigned char* bytes, std::size_t count);
void checkSession(bool ok);

// Overwrites a string's bytes in a way the compiler cannot drop, then empties it.
void wipeString(std::string& text);

// Whether the path names an existing file or folder. A test that cannot be made (anything but
// absence) throws the standard file-system error: "exists: " + reason + ": \"" + path + "\"".
bool keyFileExists(const std::filesystem::path& path);

} // namespace talq
