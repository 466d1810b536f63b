// talq_gameserver: serves the TALQ session protocol for local play.
//
//   talq_gameserver [--address A] [--port N] [--max-travellers N] --data-dir DIR
//   talq_gameserver [--address A] [--port N] [--max-travellers N] [--database FILE] --cert FILE --key FILE
//   talq_gameserver [--address A] [--port N] [--max-travellers N] [--database FILE] --authority-out FILE
//
// With --data-dir everything lives in DIR: the Traveller database "travellers.db", the server's
// certificate and key, and the certificate authority that signed them as "authority.pem" and,
// under its OpenSSL hash name, in the folder "certs" (for SSL_CERT_DIR). Certificates are made
// when missing or about to expire; the authority's private key is thrown away after signing.
// With --authority-out it makes a fresh authority and certificate for "localhost" and writes only
// the authority's certificate to FILE. The database registers at most --max-travellers Travellers
// (10000 unless given); a new key beyond them is refused with "BUSY". It serves until SIGINT or
// SIGTERM.
#include "server/GameServer.h"

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

constexpr int localCertificateDays = 397;
constexpr long renewalSeconds = 7 * 86400;

std::string readWhole(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path.string());
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Writes through a ".tmp" file that is flushed and renamed over the target.
void writeWhole(const fs::path& path, const std::string& text, mode_t mode)
{
    const fs::path temporary = path.string() + ".tmp";
    ::unlink(temporary.c_str());
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
    if (fd < 0)
        throw std::runtime_error("cannot write " + path.string());
    const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) && ::fsync(fd) == 0;
    ::close(fd);
    if (!written || ::rename(temporary.c_str(), path.c_str()) != 0) {
        ::unlink(temporary.c_str());
        throw std::runtime_error("cannot write " + path.string());
    }
}

void makePrivateFolder(const fs::path& folder)
{
    std::error_code error;
    fs::create_directories(folder, error);
    if (error || !fs::is_directory(folder))
        throw std::runtime_error("cannot create the folder " + folder.string());
    ::chmod(folder.c_str(), 0700);
}

// The certificate and key in the data folder, made afresh when missing or about to expire.
void useDataFolder(const fs::path& folder, talq::ServerSettings& settings)
{
    makePrivateFolder(folder);
    const fs::path certificate = folder / "server.pem", key = folder / "server-key.pem",
                   authority = folder / "authority.pem", certs = folder / "certs";
    bool fresh = fs::exists(certificate) && fs::exists(key) && fs::exists(authority);
    if (fresh) {
        try {
            fresh = talq::certificateValidFor(readWhole(certificate), renewalSeconds) &&
                    talq::certificateValidFor(readWhole(authority), renewalSeconds);
        } catch (const std::exception&) {
            fresh = false;
        }
    }
    if (!fresh) {
        const talq::ServerCertificates made = talq::makeTestCertificates("localhost", localCertificateDays);
        writeWhole(key, made.privateKeyPem, 0600);
        writeWhole(certificate, made.certificatePem, 0644);
        writeWhole(authority, made.authorityPem, 0644);
    }
    const std::string authorityPem = readWhole(authority);
    std::error_code error;
    fs::remove_all(certs, error);
    makePrivateFolder(certs);
    ::chmod(certs.c_str(), 0755);
    writeWhole(certs / (talq::subjectHashName(authorityPem) + ".0"), authorityPem, 0644);
    settings.certificatePem = readWhole(certificate);
    settings.privateKeyPem = readWhole(key);
    if (settings.database.empty())
        settings.database = folder / "travellers.db";
}

int usage()
{
    std::cerr << "usage: talq_gameserver [--address A] [--port N] [--max-travellers N] [--database FILE] "
                 "(--data-dir DIR | --cert FILE --key FILE | --authority-out FILE)\n";
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    try {
        talq::ServerSettings settings;
        settings.keepRecord = false;
        std::string certPath, keyPath, authorityOut, dataDir;
        for (int i = 1; i < argc; ++i) {
            const std::string option = argv[i];
            if (i + 1 >= argc)
                return usage();
            const std::string value = argv[++i];
            if (option == "--address")
                settings.address = value;
            else if (option == "--port")
                settings.port = static_cast<std::uint16_t>(std::stoul(value));
            else if (option == "--cert")
                certPath = value;
            else if (option == "--key")
                keyPath = value;
            else if (option == "--authority-out")
                authorityOut = value;
            else if (option == "--data-dir")
                dataDir = value;
            else if (option == "--database")
                settings.database = value;
            else if (option == "--max-travellers")
                settings.maxTravellers = std::stoul(value);
            else
                return usage();
        }
        if (!dataDir.empty()) {
            useDataFolder(dataDir, settings);
        } else if (!authorityOut.empty()) {
            const talq::ServerCertificates made = talq::makeTestCertificates("localhost");
            std::ofstream out(authorityOut, std::ios::binary | std::ios::trunc);
            out << made.authorityPem;
            if (!out.flush())
                throw std::runtime_error("cannot write " + authorityOut);
            settings.certificatePem = made.certificatePem;
            settings.privateKeyPem = made.privateKeyPem;
        } else if (!certPath.empty() && !keyPath.empty()) {
            settings.certificatePem = readWhole(certPath);
            settings.privateKeyPem = readWhole(keyPath);
        } else {
            return usage();
        }
        sigset_t signals;
        sigemptyset(&signals);
        sigaddset(&signals, SIGINT);
        sigaddset(&signals, SIGTERM);
        pthread_sigmask(SIG_BLOCK, &signals, nullptr); // before the server thread starts
        talq::GameServer server(settings);
        std::cout << "TALQ game server on " << settings.address << ":" << server.port() << std::endl;
        int received = 0;
        sigwait(&signals, &received);
        return 0;
    } catch (const std::exception& error) {
        std::cerr << "talq_gameserver: " << error.what() << "\n";
        return 1;
    }
}
