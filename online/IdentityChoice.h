#pragma once
// The start-up identity choice: open the key named on the command line (and prepare a key
// replacement), offer to move this computer's older identity onto a portable key, or let the
// player open an existing key file or create a new Traveller. The dialogs come in as function
// objects so the choice can run with scripted answers.

#include "online/TravellerKey.h"
#include "platform/Dialogs.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>

namespace talq {

struct IdentityDialogs {
    std::function<int(NativeWindow* owner, const MessageBoxRequest&)> messageBox;
    std::function<int(NativeWindow* owner, const TaskDialogRequest&)> taskDialog;
    std::function<std::filesystem::path(NativeWindow* owner, const FileDialogRequest&)> openFile;
    std::function<std::filesystem::path(NativeWindow* owner, const FileDialogRequest&)> saveFile;
    // Unprotects the legacy identity file; false when it cannot be read.
    std::function<bool(std::span<const std::uint8_t> protectedBytes, std::string& plain)> unprotect;
};

// Command-link ids of the Traveller choice.
inline constexpr int openTravellerKeyButton = 101;
inline constexpr int createTravellerButton = 102;

// The choice as its dialogs show it.
MessageBoxRequest replaceKeyConfirmation();
MessageBoxRequest legacyMoveOffer();
TaskDialogRequest travellerChoice();
FileDialogRequest keyFileDialog(bool save);

// True when a key is loaded (or created) in `identity`; false when the player backed out.
// Key and file failures are thrown with their texts; "Cannot open Traveller choices." when the
// choice cannot be shown.
bool chooseTraveller(TravellerKey& identity, NativeWindow* owner, const std::filesystem::path& folder,
                     const IdentityDialogs& dialogs);

// The save (or open) dialog; an empty path when cancelled.
std::filesystem::path chooseKeyFile(NativeWindow* owner, bool save, const IdentityDialogs& dialogs);

// Reads the legacy identity file into legacySecret, legacyCardId and legacyPath; throws
// "Invalid TALQ session data" for an unreadable, oversized, empty or undecipherable file or a
// first line that is not 64 lower-case hexadecimal characters.
void readLegacySession(TravellerKey& identity, const std::filesystem::path& file,
                       const std::function<bool(std::span<const std::uint8_t>, std::string&)>& unprotect);

} // namespace talq
