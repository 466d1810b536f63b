#pragma once
// The server's OpenSSL work: a local certificate authority and the certificate it signs, and the
// check of a Traveller's P-256 signature over the handshake challenge.
#include <cstddef>
#include <string>
#include <vector>

namespace talq {

struct ServerCertificates {
    std::string authorityPem;   // the certificate authority's certificate (its key is gone)
    std::string certificatePem; // the server certificate, signed by the authority
    std::string privateKeyPem;  // the server certificate's private key
};

// Makes a fresh certificate authority, signs a server certificate for the host name with it and
// throws the authority's private key away. Both are valid for the given number of days.
ServerCertificates makeTestCertificates(const std::string& hostName, int validDays = 2);

// The subject-name hash under which OpenSSL looks the certificate up in a certificate folder
// ("<hash>.0"), as eight hexadecimal digits.
std::string subjectHashName(const std::string& certificatePem);

// Whether the PEM certificate is still valid `seconds` from now.
bool certificateValidFor(const std::string& certificatePem, long seconds);

// Checks an r || s signature by the public key X || Y over the SHA-256 of the message.
bool verifySignature(const std::vector<unsigned char>& publicXY, const std::vector<unsigned char>& rs,
                     const std::string& message);

// Fills the bytes from OpenSSL's random generator; throws when it has none.
void randomBytes(unsigned char* bytes, std::size_t count);

} // namespace talq
