/*
 * Creates, loads, saves and uses the P-256 key pair a Traveller signs in with. A key must first
 * come from generateKey or openKey; saving, exporting or signing without one throws. The key file
 * is a header line followed by a private blob, which exportBlob writes and importBlob reads and
 * checks. signChallenge turns the server's challenge into an answer holding the public key and
 * signature, and answerVerifies checks such an answer from its text alone. Failures throw, except
 * in answerVerifies, which returns false.
 */
#include "online/TravellerKey.h"

#include "geometry/FileBytes.h"

#include <fcntl.h>
#include <unistd.h>

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/params.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string_view>

namespace talq {

namespace {

constexpr const char* sessionData = "Invalid TALQ session data";
constexpr const char* badKeyFile = "Invalid TALQ character key.";
// Written low byte first, so the blob begins with the bytes 45 43 53 32, which read as "ECS2".
constexpr std::uint32_t privateBlobMagic = 0x32534345; // "ECS2"

// A fixed-size buffer that wipes itself however the scope is left.
template <std::size_t N>
struct SecretBytes {
    std::array<unsigned char, N> bytes{};
    // OPENSSL_cleanse and not memset, which a compiler may leave out when the memory is not read
    // again.
    ~SecretBytes() { OPENSSL_cleanse(bytes.data(), bytes.size()); }
    unsigned char* data() { return bytes.data(); }
};

struct ContextDeleter {
    void operator()(EVP_PKEY_CTX* context) const { EVP_PKEY_CTX_free(context); }
};
struct DigestDeleter {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};
struct BignumDeleter {
    // Clears the number before freeing it, because the private scalar passes through this type in
    // exportBlob.
    void operator()(BIGNUM* number) const { BN_clear_free(number); }
};
struct SignatureDeleter {
    void operator()(ECDSA_SIG* signature) const { ECDSA_SIG_free(signature); }
};

void putLittle32(unsigned char* out, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out[i] = static_cast<unsigned char>(value >> (8 * i));
}

// Each byte is widened before the shift; as a plain int, a top byte of 0x80 or more would be
// shifted into the sign bit.
std::uint32_t getLittle32(const unsigned char* in)
{
    return static_cast<std::uint32_t>(in[0]) | static_cast<std::uint32_t>(in[1]) << 8 |
           static_cast<std::uint32_t>(in[2]) << 16 | static_cast<std::uint32_t>(in[3]) << 24;
}

// The uncompressed public point 04 || X || Y.
void exportPoint(EVP_PKEY* key, unsigned char (&point)[65])
{
    std::size_t length = 0;
    checkSession(key != nullptr);
    checkSession(EVP_PKEY_get_octet_string_param(key, OSSL_PKEY_PARAM_PUB_KEY, point, sizeof point, &length) == 1);
    // A compressed point would be 33 bytes starting with 02 or 03. Callers copy 64 bytes from
    // behind the first one, so only the full form may pass.
    checkSession(length == 65 && point[0] == 0x04);
}

// The 104-byte private blob of the key pair.
void exportBlob(EVP_PKEY* key, unsigned char* blob)
{
    unsigned char point[65];
    exportPoint(key, point);
    // Starting from null makes OpenSSL allocate the number, which the caller then owns; the
    // unique_ptr clears it even if a later check throws.
    BIGNUM* raw = nullptr;
    checkSession(EVP_PKEY_get_bn_param(key, OSSL_PKEY_PARAM_PRIV_KEY, &raw) == 1);
    std::unique_ptr<BIGNUM, BignumDeleter> d(raw);
    // The layout is the magic at 0, the coordinate size at 4, X at 8, Y at 40 and the private
    // scalar at 72, ending at 104.
    putLittle32(blob, privateBlobMagic);
    putLittle32(blob + 4, 32);
    std::memcpy(blob + 8, point + 1, 64);
    // Pads with leading zeros, so a scalar that happens to be short still fills its 32 bytes.
    checkSession(BN_bn2binpad(d.get(), blob + 72, 32) == 32);
}

// Imports a 104-byte private blob; the pair must be a valid P-256 key whose public point is d x G.
KeyPair importBlob(const unsigned char* blob)
{
    checkSession(getLittle32(blob) == privateBlobMagic && getLittle32(blob + 4) == 32);
    unsigned char point[65];
    point[0] = 0x04;
    std::memcpy(point + 1, blob + 8, 64);
    // OSSL_PARAM integers are native-endian.
    SecretBytes<32> d;
    std::memcpy(d.data(), blob + 72, 32);
    // The blob stores the scalar with its high byte first, so it is turned round on a
    // little-endian machine.
    if constexpr (std::endian::native == std::endian::little)
        std::reverse(d.data(), d.data() + 32);
    char group[] = "prime256v1";
    // These entries only point at the buffers above, which must live until EVP_PKEY_fromdata has
    // returned. A length of 0 tells OpenSSL to measure the group name itself.
    OSSL_PARAM params[] = {
        OSSL_PARAM_construct_utf8_string(OSSL_PKEY_PARAM_GROUP_NAME, group, 0),
        OSSL_PARAM_construct_octet_string(OSSL_PKEY_PARAM_PUB_KEY, point, sizeof point),
        OSSL_PARAM_construct_BN(OSSL_PKEY_PARAM_PRIV_KEY, d.data(), 32),
        OSSL_PARAM_construct_end(),
    };
    std::unique_ptr<EVP_PKEY_CTX, ContextDeleter> context(EVP_PKEY_CTX_new_from_name(nullptr, "EC", nullptr));
    checkSession(context && EVP_PKEY_fromdata_init(context.get()) == 1);
    EVP_PKEY* raw = nullptr;
    checkSession(EVP_PKEY_fromdata(context.get(), &raw, EVP_PKEY_KEYPAIR, params) == 1);
    KeyPair key(raw);
    std::unique_ptr<EVP_PKEY_CTX, ContextDeleter> check(EVP_PKEY_CTX_new_from_pkey(nullptr, key.get(), nullptr));
    // Building the key does not prove that its halves belong together. This check does, so a
    // damaged file is refused here and not later, when its signatures fail to verify.
    checkSession(check && EVP_PKEY_check(check.get()) == 1);
    return key;
}

// Bytes of lower-case hex text; none for any other character or an odd length.
std::optional<std::string> fromLowerHex(std::string_view text)
{
    if (text.size() % 2 != 0)
        return std::nullopt;
    std::string bytes;
    bytes.reserve(text.size() / 2);
    for (std::size_t i = 0; i < text.size(); i += 2) {
        // Two digits make one byte: "4f" gives 4 * 16 + 15 = 79.
        int value = 0;
        for (const char c : text.substr(i, 2)) {
            if (c >= '0' && c <= '9')
                value = value * 16 + (c - '0');
            else if (c >= 'a' && c <= 'f')
                value = value * 16 + (c - 'a' + 10);
            else
                return std::nullopt;
        }
        bytes.push_back(static_cast<char>(value));
    }
    return bytes;
}

} // namespace

void KeyPairDeleter::operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }

void checkSession(bool ok)
{
    if (!ok)
        throw std::runtime_error(sessionData);
}

bool keyFileExists(const std::filesystem::path& path)
{
    std::error_code error;
    // With an error code, a missing file is simply false. A check that fails for another reason
    // throws, so that it is not mistaken for a free name.
    const bool exists = std::filesystem::exists(path, error);
    if (error)
        throw std::runtime_error("exists: " + error.message() + ": \"" + path.string() + "\"");
    return exists;
}

void wipeString(std::string& text)
{
    // clear alone only sets the length to zero and leaves the characters in memory, so they are
    // overwritten first.
    if (!text.empty())
        OPENSSL_cleanse(text.data(), text.size());
    text.clear();
}

std::string toHex(const unsigned char* bytes, std::size_t count)
{
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(count * 2);
    for (std::size_t i = 0; i < count; ++i) {
        text.push_back(digits[bytes[i] >> 4]);
        text.push_back(digits[bytes[i] & 15]);
    }
    return text;
}

TravellerKey::~TravellerKey()
{
    key.reset();
    wipeString(legacySecret);
    replacement.reset();
}

void TravellerKey::generateKey()
{
    EVP_PKEY* raw = EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256");
    checkSession(raw != nullptr);
    // The held key is replaced only once the new one exists.
    key.reset(raw);
}

KeyPair keyFromFileBytes(std::span<const std::uint8_t> bytes)
{
    const std::size_t headerSize = std::strlen(keyFileHeader);
    // The size is compared first, which keeps the header comparison and the newline lookup within
    // the bytes.
    if (bytes.size() != keyFileSize || std::memcmp(bytes.data(), keyFileHeader, headerSize) != 0 ||
        bytes[headerSize] != '\n')
        throw std::runtime_error(badKeyFile);
    SecretBytes<keyBlobSize> blob;
    std::memcpy(blob.data(), bytes.data() + headerSize + 1, keyBlobSize);
    return importBlob(blob.data());
}

void TravellerKey::openKey(const std::filesystem::path& path)
{
    // Only a regular file of exactly the key file's size is read: a folder, FIFO or device is refused.
    std::vector<std::uint8_t> bytes;
    const bool read = readRegularFile(path, keyFileSize, bytes) == FileRead::ok;
    // The file's bytes are wiped however the reading ends.
    struct Wipe {
        std::vector<std::uint8_t>& bytes;
        ~Wipe()
        {
            if (!bytes.empty())
                OPENSSL_cleanse(bytes.data(), bytes.size());
        }
    } wipe{bytes};
    if (!read)
        throw std::runtime_error(badKeyFile);
    // Assigned only after the import has succeeded, so a refused file leaves the earlier key and
    // path in place.
    key = keyFromFileBytes(bytes);
    keyPath = path;
}

void TravellerKey::writeKeyFile(const std::filesystem::path& path)
{
    SecretBytes<keyBlobSize> blob;
    // Done before the file is created: without a valid key this throws and leaves no empty file
    // behind.
    exportBlob(key.get(), blob.data());
    // O_EXCL makes an existing name fail, O_NOFOLLOW refuses a link as the last part of the path,
    // and 0600 lets only the owner read the key.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        throw std::runtime_error("Choose a new key filename. Existing keys are never overwritten.");
    // A short write counts as a failure, and each step runs only if the one before it succeeded.
    bool written = ::write(fd, keyFileHeader, 16) == 16 && ::write(fd, "\n", 1) == 1;
    written = written && ::write(fd, blob.data(), keyBlobSize) == static_cast<ssize_t>(keyBlobSize);
    written = written && ::fsync(fd) == 0;
    // close stands first so that it runs even when writing has failed.
    written = ::close(fd) == 0 && written;
    if (!written) {
        // A partial file may hold part of the secret and would block the name.
        ::unlink(path.c_str());
        throw std::runtime_error("Cannot write character key. Choose another location.");
    }
    keyPath = path;
}

std::string TravellerKey::publicKeyHex() const
{
    unsigned char point[65];
    exportPoint(key.get(), point);
    return toHex(point + 1, 64);
}

std::string TravellerKey::signChallenge(const std::string& challenge) const
{
    // Only the prefix and 64 lower-case hex digits, 6 + 64 = 70 characters, are ever signed, so
    // the key cannot be used on other text.
    checkSession(challenge.size() == 70 && challenge.compare(0, 6, "TALQ2 ") == 0);
    checkSession(std::all_of(challenge.begin() + 6, challenge.end(),
                             [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }));
    checkSession(key != nullptr);
    std::unique_ptr<EVP_MD_CTX, DigestDeleter> digest(EVP_MD_CTX_new());
    checkSession(digest && EVP_DigestSignInit(digest.get(), nullptr, EVP_sha256(), nullptr, key.get()) == 1);
    unsigned char der[80];
    // Goes in as the room available and comes back as the length used; a P-256 signature in DER
    // takes at most 72 bytes.
    std::size_t derLength = sizeof der;
    checkSession(EVP_DigestSign(digest.get(), der, &derLength, reinterpret_cast<const unsigned char*>(challenge.data()),
                                challenge.size()) == 1);
    // The decoder moves the pointer it is given, so it gets a copy.
    const unsigned char* cursor = der;
    std::unique_ptr<ECDSA_SIG, SignatureDeleter> signature(
        d2i_ECDSA_SIG(nullptr, &cursor, static_cast<long>(derLength)));
    checkSession(signature != nullptr);
    unsigned char rs[64];
    // DER numbers vary in length, but the answer needs fixed places: r and s are each padded to 32
    // bytes.
    checkSession(BN_bn2binpad(ECDSA_SIG_get0_r(signature.get()), rs, 32) == 32 &&
                 BN_bn2binpad(ECDSA_SIG_get0_s(signature.get()), rs + 32, 32) == 32);
    // Reserved up front so the text holding the secret is never reallocated (and left unwiped).
    std::string answer;
    answer.reserve(6 + 128 + 1 + 128 + 1 + legacySecret.size());
    answer.append("TALQ2 ").append(publicKeyHex()).append(" ").append(toHex(rs, sizeof rs));
    if (!legacySecret.empty())
        answer.append(" ").append(legacySecret);
    return answer;
}

bool answerVerifies(const std::string& answer, const std::string& challenge)
{
    // The key's digits fill 6 to 133, a blank stands at 134 and the signature fills 135 to 262. At
    // 263 the answer ends, or a blank opens a further field, which is not read here. The length
    // test comes first so that the lookups stay in range.
    if (answer.size() < 263 || answer.compare(0, 6, "TALQ2 ") != 0 || answer[134] != ' ' ||
        (answer.size() > 263 && answer[263] != ' '))
        return false;
    const std::optional<std::string> xy = fromLowerHex(std::string_view(answer).substr(6, 128));
    const std::optional<std::string> rs = fromLowerHex(std::string_view(answer).substr(135, 128));
    if (!xy || !rs)
        return false;
    unsigned char point[65];
    point[0] = 0x04;
    std::memcpy(point + 1, xy->data(), 64);
    char group[] = "prime256v1";
    OSSL_PARAM params[] = {
        OSSL_PARAM_construct_utf8_string(OSSL_PKEY_PARAM_GROUP_NAME, group, 0),
        OSSL_PARAM_construct_octet_string(OSSL_PKEY_PARAM_PUB_KEY, point, sizeof point),
        OSSL_PARAM_construct_end(),
    };
    std::unique_ptr<EVP_PKEY_CTX, ContextDeleter> context(EVP_PKEY_CTX_new_from_name(nullptr, "EC", nullptr));
    EVP_PKEY* raw = nullptr;
    if (!context || EVP_PKEY_fromdata_init(context.get()) != 1 ||
        EVP_PKEY_fromdata(context.get(), &raw, EVP_PKEY_PUBLIC_KEY, params) != 1)
        return false;
    const KeyPair key(raw);
    const auto* bytes = reinterpret_cast<const unsigned char*>(rs->data());
    std::unique_ptr<BIGNUM, BignumDeleter> r(BN_bin2bn(bytes, 32, nullptr));
    std::unique_ptr<BIGNUM, BignumDeleter> s(BN_bin2bn(bytes + 32, 32, nullptr));
    std::unique_ptr<ECDSA_SIG, SignatureDeleter> signature(ECDSA_SIG_new());
    // Ownership passes only if this succeeds; on failure the two unique_ptrs still free the
    // numbers.
    if (!r || !s || !signature || ECDSA_SIG_set0(signature.get(), r.get(), s.get()) != 1)
        return false;
    r.release(); // both now belong to the signature
    s.release();
    unsigned char* der = nullptr;
    // Verification expects DER, so r and s are encoded again. The null pointer makes OpenSSL
    // allocate the buffer, which is freed below.
    const int derLength = i2d_ECDSA_SIG(signature.get(), &der);
    if (derLength <= 0)
        return false;
    std::unique_ptr<EVP_MD_CTX, DigestDeleter> digest(EVP_MD_CTX_new());
    // Compared with 1 because these calls can also return negative values for errors, which a
    // plain truth test would take for success.
    const bool ok = digest && EVP_DigestVerifyInit(digest.get(), nullptr, EVP_sha256(), nullptr, key.get()) == 1 &&
                    EVP_DigestVerify(digest.get(), der, static_cast<std::size_t>(derLength),
                                     reinterpret_cast<const unsigned char*>(challenge.data()), challenge.size()) == 1;
    OPENSSL_free(der);
    return ok;
}

} // namespace talq
