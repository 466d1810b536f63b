/*
 * Wraps the OpenSSL calls for making a short-lived certificate pair, reading facts from a PEM
 * certificate, checking P-256 signatures and drawing random bytes. makeTestCertificates makes the
 * keys, lets newCertificate fill in names and dates, adds extensions, signs last and turns the
 * results into PEM text. Failures there throw through require, while verifySignature answers false
 * for bad input, so a malformed signature is handled like a wrong one. OpenSSL objects are mostly
 * held by the unique_ptr aliases; the few raw ones are freed by hand where ownership passes to or
 * from the library.
 */
#include "server/Certificates.h"

#include <openssl/bio.h>
#include <openssl/core_names.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <memory>
#include <stdexcept>

namespace talq {

namespace {

// The free function is a template argument, so the deleter holds no data and the pointer stays as
// small as a raw one. It must return void, which is why BIO uses BIO_free_all and not BIO_free.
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

// Call this after the public key is set and before signing: the value "hash" is computed from the
// certificate's key, and an extension added after signing would not be covered by the signature. A
// leading "critical," in the value marks the extension as one a verifier must understand.
void addExtension(X509* certificate, X509* issuer, int nid, const char* value)
{
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
    require(extension != nullptr, "certificate extension refused");
    X509_add_ext(certificate, extension, -1);
    // X509_add_ext stores its own copy, so this one still has to be freed.
    X509_EXTENSION_free(extension);
}

// Returns an unsigned certificate. A null issuer makes it name itself as issuer, as a root
// authority does; otherwise the issuer's subject name is copied in, which is how a verifier links
// the two.
X509Ptr newCertificate(EVP_PKEY* subjectKey, const char* commonName, X509* issuer, int validDays)
{
    X509Ptr certificate(X509_new());
    require(certificate != nullptr, "certificate allocation failed");
    // Versions count from zero, so 2 means X.509 version 3, the one that allows extensions.
    X509_set_version(certificate.get(), 2);
    unsigned char serial[16];
    require(RAND_bytes(serial, sizeof serial) == 1, "no random bytes");
    // Clearing the top bit keeps the serial within 16 bytes when encoded, since DER puts a zero
    // byte before a positive number whose top bit is set. A first byte of 0xf3 becomes 0x73.
    serial[0] &= 0x7f;
    BIGNUM* number = BN_bin2bn(serial, sizeof serial, nullptr);
    BN_to_ASN1_INTEGER(number, X509_get_serialNumber(certificate.get()));
    BN_free(number);
    // Starting an hour in the past lets a client whose clock runs somewhat slow accept the
    // certificate at once. The end counts from now, so 2 days are 172800 seconds ahead.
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
    // data points into the BIO's own memory, so the text is copied before bio is destroyed.
    return std::string(data, static_cast<std::size_t>(size));
}

std::string pemOf(EVP_PKEY* key)
{
    BioPtr bio(BIO_new(BIO_s_mem()));
    // No cipher or passphrase is given, so the key is written unencrypted.
    require(bio && PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr) == 1,
            "PEM output failed");
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio.get(), &data);
    return std::string(data, static_cast<std::size_t>(size));
}

} // namespace

bool verifySignature(const std::vector<unsigned char>& publicXY, const std::vector<unsigned char>& rs,
                     const std::string& message)
{
    if (publicXY.size() != 64 || rs.size() != 64)
        return false;
    unsigned char point[65];
    // 0x04 marks an uncompressed point: one byte, then 32 bytes of X and 32 of Y, 65 in all.
    point[0] = 0x04;
    std::copy(publicXY.begin(), publicXY.end(), point + 1);
    char group[] = "prime256v1";
    // The parameters point at group and point without copying them, so both arrays must live until
    // EVP_PKEY_fromdata returns. The length 0 tells OpenSSL to measure the string itself.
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
    // On success the signature owns r and s, and freeing them here would free them twice. On
    // failure they are still ours; BN_free accepts null.
    if (!signature || !r || !s || ECDSA_SIG_set0(signature.get(), r, s) != 1) {
        BN_free(r);
        BN_free(s);
        return false;
    }
    unsigned char* der = nullptr;
    // EVP_DigestVerify expects the signature in DER, not as 64 raw bytes. With der null the call
    // allocates the buffer, which OPENSSL_free releases below.
    const int derLength = i2d_ECDSA_SIG(signature.get(), &der);
    if (derLength <= 0)
        return false;
    MdCtxPtr digest(EVP_MD_CTX_new());
    // Just 1 means a valid signature; 0 is a mismatch and negative values are errors, so the
    // results must not be tested as plain booleans.
    const bool ok = digest && EVP_DigestVerifyInit(digest.get(), nullptr, EVP_sha256(), nullptr, key.get()) == 1 &&
                    EVP_DigestVerify(digest.get(), der, static_cast<std::size_t>(derLength),
                                     reinterpret_cast<const unsigned char*>(message.data()), message.size()) == 1;
    OPENSSL_free(der);
    return ok;
}

void randomBytes(unsigned char* bytes, std::size_t count)
{
    require(RAND_bytes(bytes, static_cast<int>(count)) == 1, "no random bytes");
}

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
        // Clients match the host against this alternative name, so the common name alone would not
        // do.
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

// Throws on text that holds no readable certificate, and so do the two functions below that use
// it. The BIO reads straight from pem, which must outlive it.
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
    // Zero padding keeps the width fixed: a hash of 0x1a2b becomes 00001a2b.
    std::snprintf(name, sizeof name, "%08lx", X509_subject_name_hash(certificate.get()));
    return name;
}

bool certificateValidFor(const std::string& certificatePem, long seconds)
{
    const X509Ptr certificate = readCertificate(certificatePem);
    std::time_t then = std::time(nullptr) + seconds;
    // The end is compared with the later moment but the start with now. A certificate that ends in
    // 30 minutes fails for 3600 seconds. X509_cmp_time returns 0 for a malformed date, which also
    // gives false.
    return X509_cmp_time(X509_get0_notAfter(certificate.get()), &then) > 0 &&
           X509_cmp_current_time(X509_get0_notBefore(certificate.get())) < 0;
}

} // namespace talq
