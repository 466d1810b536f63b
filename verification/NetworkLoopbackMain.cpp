// talq_verify_network_loopback: the two-client network run against the project's own game server
// started in this process on a free loopback port, with a certificate authority made for this run
// and the Travellers' keys and database in the working folder. The run itself is the one that
// "--verify-network" runs; only the server and the folders differ.
#include "server/GameServer.h"
#include "shell/CommandLine.h"
#include "shell/Player.h"
#include "verification/NetworkRun.h"

#include <exception>
#include <filesystem>
#include <memory>
#include <string>

int main(int argc, char** argv)
{
    const std::string rawLine = argc > 1 ? argv[1] : "";
    try {
        if (rawLine != "--verify-network")
            throw std::runtime_error("Unknown option");
        std::filesystem::create_directories("build");
        const std::filesystem::path work = std::filesystem::current_path();
        const talq::ServerCertificates certificates = talq::makeTestCertificates("localhost");
        talq::ServerSettings settings;
        settings.port = 0;
        settings.certificatePem = certificates.certificatePem;
        settings.privateKeyPem = certificates.privateKeyPem;
        settings.database = work / "build" / "network-server.db";
        settings.keepRecord = false;
        auto server = std::make_unique<talq::GameServer>(settings);
        talq::NetworkRunSettings run;
        run.endpoint = talq::Endpoint{"localhost", server->port(), certificates.authorityPem};
        run.dataFolder = work / "data";
        talq::Player player;
        talq::verifyNetwork(player, run);
    } catch (const std::exception& e) {
        talq::reportEntryError(rawLine, e.what());
        return 1;
    }
    return 0;
}
