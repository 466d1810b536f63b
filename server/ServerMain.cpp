// talq_gameserver: serves the TALQ session protocol for local play.
//
//   talq_gameserver [--address A] [--port N] --cert FILE --key FILE
//   talq_gameserver [--address A] [--port N] --authority-out FILE
//
// With --authority-out it makes a fresh certificate authority and a certificate for "localhost",
// writes only the authority's certificate to FILE (for the trust store) and serves until stopped.
#include "server/GameServer.h"

#include <csignal>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>

namespace {

std::string readWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

int usage() {
    std::cerr << "usage: talq_gameserver [--address A] [--port N] (--cert FILE --key FILE | --authority-out FILE)\n";
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        talq::ServerSettings settings;
        std::string certPath, keyPath, authorityOut;
        for (int i = 1; i < argc; ++i) {
            const std::string option = argv[i];
            if (i + 1 >= argc) return usage();
            const std::string value = argv[++i];
            if (option == "--address") settings.address = value;
            else if (option == "--port") settings.port = static_cast<std::uint16_t>(std::stoul(value));
            else if (option == "--cert") certPath = value;
            else if (option == "--key") keyPath = value;
            else if (option == "--authority-out") authorityOut = value;
            else return usage();
        }
        if (!authorityOut.empty()) {
            const talq::ServerCertificates made = talq::makeTestCertificates("localhost");
            std::ofstream out(authorityOut, std::ios::binary | std::ios::trunc);
            out << made.authorityPem;
            if (!out.flush()) throw std::runtime_error("cannot write " + authorityOut);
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
        pthread_sigmask(SIG_BLOCK, &signals, nullptr);  // before the server thread starts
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
