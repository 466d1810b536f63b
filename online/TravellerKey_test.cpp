/*
 * Exercises key files, challenge signing and answer checking with real files and real OpenSSL
 * calls. File tests work in a folder of their own, where a key file is either written by the key's
 * own method or put together by hand, and refusals are compared by their exact exception text.
 * Signing tests take an answer apart at fixed offsets: the public key's hex starts at 6 and the
 * signature's at 135. Some signatures are also checked by direct OpenSSL calls or the openssl
 * command, so a mistake shared by signChallenge and answerVerifies would still show.
 */
#include "online/TravellerKey.h"

#include <gtest/gtest.h>

#include <openssl/core_names.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace talq {
namespace {

namespace fs = std::filesystem;

// X then Y of the P-256 base point G, 64 hex digits each. A private scalar of 1 must give exactly
// this public point, which lets a key file be written by hand with no curve arithmetic.
const char* const generatorHex =
    "6b17d1f2e12c4247f8bce6e563a440f277037d812deb33a0f4a13945d898c296"
    "4fe342e2fe1a7f9b8ee7eb4a7c0f9e162bce33576b315ececbb6406837bf51f5";
// A well-formed challenge of 70 characters: the 6-character prefix and 64 hex digits. The letters
// land at positions 16 to 21, so there are letters whose case a test can change.
const std::string challenge = "TALQ2 " + std::string(64, '0').replace(10, 6, "abcdef");

class KeyFiles : public ::testing::Test {
protected:
    fs::path folder;
    void SetUp() override
    {
        // The process id and the test name keep tests that run at the same time in separate
        // processes out of each other's folders.
        folder = fs::temp_directory_path() / ("talq-key-" + std::to_string(::getpid()) + "-" +
                                              ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what an earlier run may have left if it ended before TearDown and had the same
        // process id.
        fs::remove_all(folder);
        fs::create_directories(folder);
    }
    void TearDown() override { fs::remove_all(folder); }

    fs::path writeBytes(const std::string& name, const std::string& bytes)
    {
        const fs::path path = folder / name;
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before a caller can open the path.
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
};

std::string readBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Takes two digits per byte, so "0fa5" gives 0x0f and 0xa5. A pair that does not start with a hex
// digit makes stoi throw std::invalid_argument, which errorOf does not catch.
std::string fromHex(const std::string& hex)
{
    std::string bytes;
    for (std::size_t i = 0; i < hex.size(); i += 2)
        bytes.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}

// A key file as written by hand: header, magic, length, X, Y, d (each big-endian).
std::string keyFile(const std::string& magic, unsigned length, const std::string& xyHex, const std::string& dHex)
{
    // The magic is passed as text in file order: "ECS2" is the little-endian form of 0x32534345.
    std::string file = std::string(keyFileHeader) + "\n" + magic;
    // Only the low byte of the length is stored and three zero bytes complete the little-endian
    // field, so the length must stay below 256.
    file += static_cast<char>(length);
    file += std::string(3, '\0');
    // With a 4-character magic, 128 digits of X and Y and 64 of d, the total is 16 + 1 + 4 + 4 +
    // 64 + 32 = 121 bytes.
    return file + fromHex(xyHex) + fromHex(dHex);
}

// Gives d as 64 hex digits for values 0 to 255; 2 becomes 62 zeros and "02". A larger value would
// lose digits, as the buffer holds two and the terminator.
std::string dOf(unsigned value)
{
    char last[3];
    std::snprintf(last, sizeof last, "%02x", value);
    return std::string(62, '0') + last;
}

// An empty result means that nothing was thrown, so a refusal that fails to happen shows up as a
// text mismatch. An exception of another type passes through and fails the test.
std::string errorOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const std::runtime_error& error) {
        return error.what();
    }
    return "";
}

// Verifies an r || s signature with OpenSSL directly, from the public key text.
bool signatureVerifies(const std::string& publicHex, const std::string& signatureHex, const std::string& message)
{
    // The byte 04 marks an uncompressed point, the form in which OpenSSL takes X and Y together.
    const std::string point = "\x04" + fromHex(publicHex);
    const std::string rs = fromHex(signatureHex);
    char group[] = "prime256v1";
    OSSL_PARAM params[] = {
        OSSL_PARAM_construct_utf8_string(OSSL_PKEY_PARAM_GROUP_NAME, group, 0),
        OSSL_PARAM_construct_octet_string(OSSL_PKEY_PARAM_PUB_KEY, const_cast<char*>(point.data()), point.size()),
        OSSL_PARAM_construct_end(),
    };
    EVP_PKEY_CTX* context = EVP_PKEY_CTX_new_from_name(nullptr, "EC", nullptr);
    EVP_PKEY* key = nullptr;
    EVP_PKEY_fromdata_init(context);
    // If the point is not accepted, key stays null and the check further down returns false
    // instead of using it.
    EVP_PKEY_fromdata(context, &key, EVP_PKEY_PUBLIC_KEY, params);
    EVP_PKEY_CTX_free(context);
    ECDSA_SIG* signature = ECDSA_SIG_new();
    // The signature object takes ownership of both numbers, so ECDSA_SIG_free releases them too.
    // The input must hold 64 bytes, r in the first 32 and s in the rest.
    ECDSA_SIG_set0(signature, BN_bin2bn(reinterpret_cast<const unsigned char*>(rs.data()), 32, nullptr),
                   BN_bin2bn(reinterpret_cast<const unsigned char*>(rs.data()) + 32, 32, nullptr));
    unsigned char* der = nullptr;
    // EVP_DigestVerify expects an ECDSA signature in DER, not the raw r || s. Passing a null
    // pointer makes OpenSSL allocate the output, hence OPENSSL_free below.
    const int derLength = i2d_ECDSA_SIG(signature, &der);
    EVP_MD_CTX* digest = EVP_MD_CTX_new();
    // Compared with 1 because these calls can also report errors as negative values, which would
    // count as true in a plain test.
    const bool ok = key && EVP_DigestVerifyInit(digest, nullptr, EVP_sha256(), nullptr, key) == 1 &&
                    EVP_DigestVerify(digest, der, derLength, reinterpret_cast<const unsigned char*>(message.data()),
                                     message.size()) == 1;
    EVP_MD_CTX_free(digest);
    OPENSSL_free(der);
    ECDSA_SIG_free(signature);
    EVP_PKEY_free(key);
    return ok;
}

TEST_F(KeyFiles, WrittenFileHasTheExactLayoutAndOpensToTheSameKey)
{
    TravellerKey key;
    key.generateKey();
    const fs::path path = folder / "Traveller.talqkey";
    key.writeKeyFile(path);
    EXPECT_EQ(key.keyPath, path);
    const std::string bytes = readBytes(path);
    ASSERT_EQ(bytes.size(), 121u);
    // The explicit length 25 is needed because the literal contains zero bytes, at which the
    // string would otherwise end.
    EXPECT_EQ(bytes.substr(0, 25), std::string("TALQ-TRAVELLER/2\nECS2\x20\0\0\0", 25));
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    // The private scalar is stored unencrypted, so only the owner may read or write the file.
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    TravellerKey reopened;
    reopened.openKey(path);
    EXPECT_EQ(reopened.publicKeyHex(), key.publicKeyHex());
    EXPECT_EQ(bytes.substr(25, 64), fromHex(key.publicKeyHex()));
    EXPECT_EQ(reopened.keyPath, path);
}

TEST_F(KeyFiles, ScalarOneGivesTheGeneratorPoint)
{
    TravellerKey key;
    key.openKey(writeBytes("one.talqkey", keyFile("ECS2", 32, generatorHex, dOf(1))));
    EXPECT_EQ(key.publicKeyHex(), generatorHex);
}

TEST_F(KeyFiles, MalformedFilesAreRefusedWithTheirTexts)
{
    const std::string good = keyFile("ECS2", 32, generatorHex, dOf(1));
    std::string offCurve = std::string(generatorHex);
    // Changes the last byte of Y from f5 to f6. X is unchanged, so the point no longer satisfies
    // the curve equation.
    offCurve.back() = '6';
    std::string crlf = good;
    // The extra carriage return moves everything after the header by one byte. Dropping the last
    // byte keeps the size at 121, so the header check has to refuse the file, not the size check.
    crlf.insert(16, "\r");
    crlf.pop_back();
    struct Case {
        const char* name;
        std::string bytes;
        const char* error;
    };
    // Wrong sizes and headers give the first text, while faults in the blob give the second. In
    // "mismatch" both halves are valid alone, but d = 2 does not belong to the point for d = 1.
    const std::vector<Case> cases = {
        {"short", good.substr(0, 120), "Invalid TALQ character key."},
        {"long", good + "x", "Invalid TALQ character key."},
        {"crlf", crlf, "Invalid TALQ character key."},
        {"header", "TALQ-TRAVELLER/1" + good.substr(16), "Invalid TALQ character key."},
        {"magic", keyFile("ECS1", 32, generatorHex, dOf(1)), "Invalid TALQ session data"},
        {"length", keyFile("ECS2", 31, generatorHex, dOf(1)), "Invalid TALQ session data"},
        {"zero", keyFile("ECS2", 32, generatorHex, dOf(0)), "Invalid TALQ session data"},
        {"mismatch", keyFile("ECS2", 32, generatorHex, dOf(2)), "Invalid TALQ session data"},
        {"offcurve", keyFile("ECS2", 32, offCurve, dOf(1)), "Invalid TALQ session data"},
    };
    for (const Case& c : cases) {
        // Guards the table itself: only "short" and "long" may differ from 121 bytes, or another
        // case could be refused for its size and prove nothing.
        ASSERT_EQ(c.bytes.size() == 121, std::string(c.name) != "short" && std::string(c.name) != "long") << c.name;
        const fs::path path = writeBytes(std::string(c.name) + ".talqkey", c.bytes);
        TravellerKey key;
        EXPECT_EQ(errorOf([&] { key.openKey(path); }), c.error) << c.name;
        EXPECT_FALSE(key.key) << c.name;
    }
    TravellerKey key;
    EXPECT_EQ(errorOf([&] { key.openKey(folder / "missing.talqkey"); }), "Invalid TALQ character key.");
}

TEST_F(KeyFiles, OnlyARegularFileIsReadAsAKey)
{
    // A folder, a FIFO (whose open would wait for a writer) and devices, all named like a key file.
    fs::create_directories(folder / "folder.talqkey");
    ASSERT_EQ(::mkfifo((folder / "fifo.talqkey").c_str(), 0600), 0);
    // The two devices are opposite extremes: /dev/zero never reaches an end, while /dev/null is at
    // its end at once.
    for (const fs::path& odd :
         {folder / "folder.talqkey", folder / "fifo.talqkey", fs::path("/dev/zero"), fs::path("/dev/null")}) {
        TravellerKey key;
        EXPECT_EQ(errorOf([&] { key.openKey(odd); }), "Invalid TALQ character key.") << odd;
        EXPECT_FALSE(key.key) << odd;
    }
}

TEST_F(KeyFiles, ExistingFilesAreNeverOverwritten)
{
    const fs::path path = writeBytes("taken.talqkey", "keep me");
    const fs::path link = folder / "link.talqkey";
    // The link points to nothing, so a test that follows links would report the name as free, and
    // writing through it would create "nowhere".
    fs::create_symlink(folder / "nowhere", link);
    TravellerKey key;
    key.generateKey();
    // The third target does not exist, but its folder is missing too; that failure is reported
    // with the same text.
    for (const fs::path& target : {path, link, folder / "no-folder" / "k.talqkey"})
        EXPECT_EQ(errorOf([&] { key.writeKeyFile(target); }),
                  "Choose a new key filename. Existing keys are never overwritten.")
            << target;
    EXPECT_EQ(readBytes(path), "keep me");
    EXPECT_FALSE(fs::exists(folder / "nowhere"));
    // keyPath is set only by a write that succeeds, so after these refusals it still names no
    // file.
    EXPECT_TRUE(key.keyPath.empty());
}

TEST_F(KeyFiles, AFailedWriteRemovesThePartialFile)
{
    TravellerKey key;
    key.generateKey();
    const fs::path path = folder / "partial.talqkey";
    // A file size limit of 60 bytes makes the blob write come up short.
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Writing past the limit raises SIGXFSZ, which ends the process by default. Ignoring it lets
    // the write report the failure instead.
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = saved;
    // Only the soft limit is lowered; the hard limit stays, so the process may raise it again
    // afterwards.
    limited.rlim_cur = 60;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
    // The text is kept and checked after the limit and signal handling are restored, since both
    // apply to anything the process writes.
    const std::string error = errorOf([&] { key.writeKeyFile(path); });
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);
    EXPECT_EQ(error, "Cannot write character key. Choose another location.");
    EXPECT_FALSE(fs::exists(path));
}

TEST(TravellerKey, MalformedChallengesAreRefused)
{
    TravellerKey key;
    key.generateKey();
    std::string upper = challenge;
    upper[20] = 'A';
    // Apart from the first two and the empty text, each entry has the correct 70 characters, so a
    // length check alone would accept it. The fourth makes up for its missing space with an extra
    // digit.
    const std::vector<std::string> challenges = {
        challenge.substr(0, 69),
        challenge + "0",
        "talq2 " + challenge.substr(6),
        "TALQ2" + challenge.substr(6) + "0",
        "TALQ2x" + challenge.substr(6),
        upper,
        "",
    };
    for (const std::string& text : challenges)
        EXPECT_EQ(errorOf([&] { key.signChallenge(text); }), "Invalid TALQ session data") << text;
    // Without a loaded key, even a well-formed challenge must end in the usual exception, not in a
    // call on a null key.
    TravellerKey empty;
    EXPECT_EQ(errorOf([&] { empty.signChallenge(challenge); }), "Invalid TALQ session data");
    EXPECT_EQ(errorOf([&] { (void)empty.publicKeyHex(); }), "Invalid TALQ session data");
}

TEST(TravellerKey, AnswerCarriesKeyAndFixedLengthSignature)
{
    TravellerKey key;
    key.generateKey();
    const std::string publicHex = key.publicKeyHex();
    ASSERT_EQ(publicHex.size(), 128u);
    const std::string first = key.signChallenge(challenge);
    const std::string second = key.signChallenge(challenge);
    // 6 for the prefix, 128 for the public key, 1 for the space and 128 for the signature.
    ASSERT_EQ(first.size(), 263u);
    EXPECT_EQ(first.substr(0, 135), "TALQ2 " + publicHex + " ");
    EXPECT_EQ(second.substr(0, 135), first.substr(0, 135));
    EXPECT_NE(second, first); // ECDSA signatures are randomised
    EXPECT_TRUE(signatureVerifies(publicHex, first.substr(135), challenge));
    // The final 0 becomes 1, which leaves a well-formed challenge, so only the signature can tell
    // the two apart.
    EXPECT_FALSE(signatureVerifies(publicHex, first.substr(135), challenge.substr(0, 69) + "1"));

    key.legacySecret = std::string(64, 'c');
    const std::string legacy = key.signChallenge(challenge);
    // The legacy secret adds a space and 64 digits: 263 + 65 = 328.
    ASSERT_EQ(legacy.size(), 328u);
    EXPECT_EQ(legacy.substr(263), " " + key.legacySecret);
}

// Only an answer whose signature is by its own public key over exactly the challenge verifies.
TEST(TravellerKey, AnswerVerifiesOnlyOverItsOwnKeyAndChallenge)
{
    TravellerKey key;
    key.generateKey();
    TravellerKey other;
    other.generateKey();
    const std::string answer = key.signChallenge(challenge);
    ASSERT_TRUE(answerVerifies(answer, challenge));
    key.legacySecret = std::string(64, 'c');
    EXPECT_TRUE(answerVerifies(key.signChallenge(challenge), challenge));

    // Replaces one hex digit with a different one, so the answer keeps a valid form and must fail
    // on the signature itself. Position 140 lies in r (135 to 198) and 262 is the last digit of s.
    auto flipped = [&](std::size_t at) {
        std::string text = answer;
        text[at] = text[at] == '0' ? '1' : '0';
        return text;
    };
    std::string upper = answer;
    // Starts at 6 to leave the prefix alone, so letter case in the hex is the only difference.
    std::transform(upper.begin() + 6, upper.end(), upper.begin() + 6, [](char c) { return std::toupper(c); });
    // The cases cover both kinds of refusal: well-formed answers whose key, signature and
    // challenge do not belong together, and answers or challenges with a broken form.
    const struct {
        const char* name;
        std::string answer;
        std::string challenge;
    } refused[] = {
        {"another challenge", answer, challenge.substr(0, 69) + "1"},
        {"challenge one byte short", answer, challenge.substr(0, 69)},
        {"another key's signature", answer.substr(0, 135) + other.signChallenge(challenge).substr(135), challenge},
        {"another public key", "TALQ2 " + other.publicKeyHex() + answer.substr(134), challenge},
        {"r changed", flipped(140), challenge},
        {"s changed", flipped(262), challenge},
        {"upper-case hex", upper, challenge},
        {"no signature", answer.substr(0, 134), challenge},
        {"signature cut short", answer.substr(0, 262), challenge},
        {"other prefix", "TALQ1" + answer.substr(5), challenge},
        {"no space before the signature", answer.substr(0, 134) + "0" + answer.substr(135), challenge},
        {"text after the signature", answer + "x", challenge},
    };
    for (const auto& c : refused)
        EXPECT_FALSE(answerVerifies(c.answer, c.challenge)) << c.name;
}

TEST(TravellerKey, SignaturesWithLeadingZeroBytesKeepTheirLength)
{
    TravellerKey key;
    key.generateKey();
    const std::string publicHex = key.publicKeyHex();
    int padded = 0;
    // A given half starts with a zero byte about once in 256 signatures, so either does about once
    // in 128. Two are expected within some 256 attempts, and 3000 make a miss very unlikely.
    for (int attempt = 0; attempt < 3000 && padded < 2; ++attempt) {
        const std::string answer = key.signChallenge(challenge);
        ASSERT_EQ(answer.size(), 263u);
        const std::string signature = answer.substr(135);
        // Offset 0 is the first byte of r and 64 the first byte of s. Signatures with neither zero
        // are skipped after their length has been checked.
        if (signature.compare(0, 2, "00") != 0 && signature.compare(64, 2, "00") != 0)
            continue;
        ++padded;
        EXPECT_TRUE(signatureVerifies(publicHex, signature, challenge));
    }
    EXPECT_EQ(padded, 2);
}

// The openssl command line, an independent verifier, accepts the signature over the challenge.
TEST_F(KeyFiles, OpensslCommandLineVerifiesTheSignature)
{
    TravellerKey key;
    key.generateKey();
    const std::string answer = key.signChallenge(challenge);
    const std::string rs = fromHex(answer.substr(135));
    ECDSA_SIG* signature = ECDSA_SIG_new();
    ECDSA_SIG_set0(signature, BN_bin2bn(reinterpret_cast<const unsigned char*>(rs.data()), 32, nullptr),
                   BN_bin2bn(reinterpret_cast<const unsigned char*>(rs.data()) + 32, 32, nullptr));
    unsigned char* der = nullptr;
    const int derLength = i2d_ECDSA_SIG(signature, &der);
    // The openssl command reads the signature as DER, so the raw r || s is converted first.
    writeBytes("signature.der", std::string(reinterpret_cast<char*>(der), static_cast<std::size_t>(derLength)));
    OPENSSL_free(der);
    ECDSA_SIG_free(signature);
    writeBytes("challenge.txt", challenge);
    // The public key goes out as SubjectPublicKeyInfo DER: a fixed P-256 prefix and 04 || X || Y.
    const std::string spkiPrefix = fromHex("3059301306072a8648ce3d020106082a8648ce3d030107034200");
    writeBytes("public.der", spkiPrefix + "\x04" + fromHex(key.publicKeyHex()));
    // The single quotes keep a temporary path with spaces in one piece, and both output streams go
    // to verify.txt so that a failure can show them.
    const std::string command = "cd '" + folder.string() +
                                "' && openssl dgst -sha256 -keyform DER -verify public.der -signature signature.der "
                                "challenge.txt > verify.txt 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0) << readBytes(folder / "verify.txt");
    EXPECT_EQ(readBytes(folder / "verify.txt"), "Verified OK\n");
}

TEST(TravellerKey, HexIsLowerCaseHighNibbleFirst)
{
    // 0x0f shows that a leading zero digit is kept, and 0xa5 that the high half comes first.
    const unsigned char bytes[] = {0x00, 0x0f, 0xa5, 0xff};
    EXPECT_EQ(toHex(bytes, 4), "000fa5ff");
    EXPECT_EQ(toHex(bytes, 0), "");
}

} // namespace
} // namespace talq
