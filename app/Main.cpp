// Program entry: reads the command line, chooses the role, reports what escapes.

#include "constructs/Install.h"
#include "constructs/SpatialQueries.h"
#include "constructs/Tables.h"
#include "geometry/Format.h"
#include "platform/System.h"
#include "platform/Window.h"
#include "shell/CommandLine.h"
#include "shell/Player.h"
#include "verification/Verification.h"

#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

namespace talq {
namespace {

// "--verify-room": opens one Construct file, enters it on a fresh test profile and renders it.
void roomCheck(Player& player, const std::string& file)
{
    openConstructFile(player.graphics.replacedWorld, file, false);
    // Copied after the open call and range-tested below before it serves as an index.
    const std::int32_t world = player.graphics.replacedWorld;
    player.create(true);
    // Process id and tick count in the name give each run its own folder, so a profile left by an
    // earlier run is not picked up.
    const std::filesystem::path folder =
        std::filesystem::path("build") / formatUintUlong("test-room-%lu-%llu", processId(), tickCount());
    player.useProfileDirectory(folder);
    player.enterStartWorld(true);
    player.gameState.materialiseTimer = 0.0f;

    // The range test has to come first: && stops there for a value such as -1, which as a size_t
    // index would land far outside batches.
    const bool builtIn = world >= 0 && world < 7;
    const bool entered = builtIn && static_cast<std::int32_t>(player.gameState.world) == world &&
                         player.graphics.batches[static_cast<std::size_t>(world)].count > 0 &&
                         isSpotFree(static_cast<World>(world), player.gameState.position, 0.32f);
    if (!entered)
        throw std::runtime_error("Construct entry failed");
    player.render();
    // An open that fails, for instance because "build" is missing, throws nothing here. It sets
    // the stream's fail state, the writes then do nothing, and the test after close reports it.
    std::ofstream report("build/room-check.md", std::ios::out | std::ios::trunc | std::ios::binary);
    report << "# Construct check\n\nOpened and rendered " << definitionOf(static_cast<World>(world)).title
           << " from a single file.\n";
    report.close(); // the text reaches the disk (or fails) here, not in the buffer
    if (report.fail())
        throw std::runtime_error("Cannot write build/room-check.md");
}

// Shared ending of the playing roles. Callers set their options on the player first, because
// create runs before anything else here.
void runClient(Player& player)
{
    player.create(false);
    player.run();
}

// Maps the chosen role to one call. args[1] and args[2] are read without a size test, so
// chooseRole must return those roles only when the arguments are present. What a role throws
// passes through to entry.
void runRole(Player& player, const CommandLine& line)
{
    const std::vector<std::string>& args = line.args;
    switch (chooseRole(line)) {
    case Role::SecondClient:
        player.secondClient = true;
        runClient(player);
        break;
    case Role::ReplaceKey:
        player.session.identity.keyPath = args[2];
        player.session.identity.replaceRequested = true;
        runClient(player);
        break;
    case Role::VerifyNext: verifyNext(player); break;
    case Role::VerifyNetwork: verifyNetwork(player); break;
    case Role::Proof: runProof(player); break;
    case Role::VerifyStarberry: verifyStarberry(player); break;
    // The file is optional for this role: with exactly three arguments it is opened first, and the
    // same test tells verifyHospital which case it has.
    case Role::VerifyHospital:
        if (args.size() == 3)
            openConstructFile(player.graphics.replacedWorld, args[2], false);
        verifyHospital(player, args.size() == 3);
        break;
    case Role::VerifyFoundry: verifyFoundry(player); break;
    case Role::VerifyMarket:
        openConstructFile(player.graphics.replacedWorld, args[2], false);
        runClientChecks(player, 1);
        break;
    case Role::ClientChecks: runClientChecks(player, 0); break;
    case Role::VerifyPier: verifyPier(player); break;
    case Role::VerifyPierFile:
        openConstructFile(player.graphics.replacedWorld, args[2], false);
        verifyPier(player);
        break;
    case Role::VerifyRoom: roomCheck(player, args[2]); break;
    case Role::UnknownOption: throw std::runtime_error("Unknown option");
    case Role::TooManyFiles: throw std::runtime_error("Open one Construct at a time.");
    case Role::KeyFile:
        player.session.identity.keyPath = args[1];
        runClient(player);
        break;
    // The one caller that passes true as the last argument; the verification roles pass false.
    case Role::ConstructFile:
        openConstructFile(player.graphics.replacedWorld, args[1], true);
        runClient(player);
        break;
    case Role::Client: runClient(player); break;
    }
}

// Creates "build"; a failure names the call, as the platform's own text would.
void createBuildFolder()
{
    try {
        // A folder that already exists is not an error for create_directories, so repeated runs
        // pass.
        std::filesystem::create_directories("build");
    } catch (const std::filesystem::filesystem_error& e) {
        throw std::runtime_error(std::string("create_directories: ") + e.code().message() + ": \"build\"");
    }
}

int entry(int argc, char** argv)
{
    // Read ahead of the try block so that both handlers can still use it.
    const std::string rawLine = rawCommandLine(argc, argv);
    try {
        CommandLine line = readCommandLine(argc, argv);
        // Lives inside the try block, so unwinding destroys the player before a handler reports
        // the error.
        Player player;
        // rfind from position 0 can match only at the very start, so "--verify-room x" creates the
        // folder and a plain file path does not.
        if (rawLine.size() >= 2 && rawLine.rfind("--", 0) == 0)
            createBuildFolder();
        runRole(player, line);
    } catch (const std::exception& e) {
        reportEntryError(rawLine, e.what());
        return 1;
    } catch (...) {
        reportEntryError(rawLine, "Unknown error");
        return 1;
    }
    return 0;
}

} // namespace
} // namespace talq

int main(int argc, char** argv) { return talq::entry(argc, argv); }
