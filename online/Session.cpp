/*
 * Keeps a session connected from a background thread. startSession makes sure a key is loaded,
 * creating or opening one if needed, before the thread exists. networkThread then calls runSession
 * repeatedly, turns an exception into an error number and a status held in atomics, and waits
 * between attempts. shutdown joins the thread first, which is why it can clear the shared fields
 * without the mutex.
 */
#include "online/Session.h"

#include "online/Exchange.h"

#include <exception>
#include <stdexcept>
#include <system_error>
#include <vector>

namespace talq {

namespace {

// create_directories, with every folder it makes private to the user.
void createPrivateFolders(const std::filesystem::path& folder)
{
    // Collected before creation, since afterwards new folders look like old ones. Folders that
    // already existed keep their permissions.
    std::vector<std::filesystem::path> missing;
    for (std::filesystem::path level = folder; !level.empty() && !std::filesystem::exists(level);
         level = level.parent_path()) {
        missing.push_back(level);
        // A root is its own parent, so without this test the loop would not end.
        if (level == level.parent_path())
            break;
    }
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error)
        throw std::runtime_error("create_directories: " + error.message() + ": \"" + folder.string() + "\"");
    for (const std::filesystem::path& level : missing)
        std::filesystem::permissions(level, std::filesystem::perms::owner_all, std::filesystem::perm_options::replace);
}

} // namespace

Session::~Session()
{
    lastAppearanceLine.clear();
    shutdown();
}

bool Session::isSettled()
{
    std::lock_guard lock(mutex);
    return welcomeReceived && outbox.empty();
}

void Session::shutdown()
{
    if (networkThread.joinable()) {
        networkThread.request_stop();
        try {
            networkThread.join();
        } catch (...) {
        }
        // A thread that is still running may use the fields cleared below, so going on is not an
        // option.
        if (networkThread.joinable())
            std::terminate();
    }
    networkThread = std::jthread();
    inbox.clear();
    outbox.clear();
    profileLine.clear();
    cardId.clear();
    presenceLine.clear();
    identity.key.reset();
    wipeString(identity.legacySecret);
    identity.replacement.reset();
}

void startSession(Session& session, const std::filesystem::path& folder)
{
    if (!session.identity.key) {
        createPrivateFolders(folder);
        const std::filesystem::path keyPath = folder / "test.talqkey";
        if (keyFileExists(keyPath)) {
            session.identity.openKey(keyPath);
        } else {
            session.identity.generateKey();
            session.identity.writeKeyFile(keyPath);
        }
    }
    // Assigning a new thread stops and joins one that still runs.
    session.networkThread = std::jthread([&session](std::stop_token stop) { networkThread(stop, session); });
}

void networkThread(std::stop_token stop, Session& session)
{
    while (!stop.stop_requested()) {
        try {
            // Zeroed so that the number stored after a failure belongs to this attempt.
            setLastSystemError(0);
            runSession(session, stop);
        } catch (...) {
            // Stored before the status, so whoever sees connectionLost also finds its error.
            session.lastError.exchange(lastSystemError());
            session.status.exchange(SessionStatus::connectionLost);
        }
        if (session.status.load() == SessionStatus::keyInvalid)
            return;
        // 40 waits of 50 ms make 2 seconds, cut up so that a stop is noticed within about one
        // wait.
        for (int wait = 0; wait < retryWaits; ++wait) {
            if (stop.stop_requested())
                return;
            std::this_thread::sleep_for(retryWait);
        }
    }
}

} // namespace talq
