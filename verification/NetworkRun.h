#pragma once
// The two-client network run with the server it talks to and the folder its two Traveller keys
// live in. The command-line run uses the built-in server and the user's data folder; tests point
// it at a loopback server and a scratch folder.
#include "online/WebSocket.h"

#include <filesystem>

namespace talq {

struct Player;

struct NetworkRunSettings {
    Endpoint endpoint;                // the built-in game server, checked against the system store
    std::filesystem::path dataFolder; // holds "TALQ/Verification/A" and "B"; empty: the user's own
};

void verifyNetwork(Player& player, const NetworkRunSettings& settings);

} // namespace talq
