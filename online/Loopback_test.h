#pragma once
// Test fixture pieces: the local game server on a loopback port with a certificate authority made
// for the test run, and small waits.
#include "online/Session.h"
#include "server/GameServer.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>

#include <gtest/gtest.h>

namespace talq {

inline const ServerCertificates& localhostCertificates()
{
    static const ServerCertificates made = makeTestCertificates("localhost");
    return made;
}

inline ServerSettings loopbackSettings(const ServerCertificates& certificates)
{
    ServerSettings settings;
    settings.port = 0;
    settings.certificatePem = certificates.certificatePem;
    settings.privateKeyPem = certificates.privateKeyPem;
    return settings;
}

// Polls until the condition holds or the limit passes.
inline bool waitFor(const std::function<bool()>& condition, std::chrono::milliseconds limit)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// A folder of its own for each test, removed afterwards.
inline std::filesystem::path testFolder(const std::string& tag)
{
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("talq-" + tag + "-" + std::to_string(::getpid()) + "-" +
                                                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(folder);
    return folder;
}

class Loopback : public ::testing::Test {
protected:
    std::filesystem::path folder = testFolder("session");
    std::unique_ptr<GameServer> server = std::make_unique<GameServer>(loopbackSettings(localhostCertificates()));

    void TearDown() override { std::filesystem::remove_all(folder); }

    Endpoint endpoint() const { return Endpoint{"localhost", server->port(), localhostCertificates().authorityPem}; }

    // A session on the loopback server with the test key of a sub-folder.
    std::unique_ptr<Session> start(const std::string& name = "A")
    {
        auto session = std::make_unique<Session>();
        session->endpoint = endpoint();
        startSession(*session, folder / name);
        return session;
    }

    static bool reaches(Session& session, int status, std::chrono::milliseconds limit = std::chrono::milliseconds(3000))
    {
        return waitFor([&] { return session.status.load() == status; }, limit);
    }

    void faults(const ServerFaults& faults) { server->setFaults(faults); }
};

// Queues an action the way the main thread does: the next sequence number, under the mutex.
inline void queueTestAction(Session& session, const std::string& text)
{
    std::lock_guard lock(session.mutex);
    session.outbox.push_back({++session.lastSequence, text});
}

} // namespace talq
