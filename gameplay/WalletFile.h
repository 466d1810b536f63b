#pragma once
// The wallet file: the text form of the Wallet body (shared with the server's profile and "W"
// lines), the "TALQ6" file around it, loading, and the safe save through a ".tmp" file guarded
// by the file's last-write time.

#include "gameplay/GameState.h"
#include "gameplay/Wallet.h"

#include <filesystem>
#include <istream>
#include <ostream>
#include <string>

namespace talq {

inline constexpr const char* walletMagic = "TALQ6";
inline constexpr const char* profileWalletName = "Profile.sav";

// Writes the body: VOX, modules, capacity, sort flag, equipped item, vehicles, weapons, tools,
// four cell counts, the drops; then, only when a drop is not VOX, "K" and the kind of each drop.
void writeWalletFields(const Wallet& wallet, std::ostream& out);
// Reads and checks a body into the wallet; throws "Invalid Traveller wallet. Save preserved."
// and leaves the fields read so far in the wallet. Accepts a body without the kind list.
void readWallet(Wallet& wallet, std::istream& in);
// Reads the text of a wallet file, "TALQ6", the appearance code and the body, into the wallet.
// Throws "Unknown test wallet." for a text that does not start with "TALQ6" and a header number,
// else as readWallet.
void readWalletFile(Wallet& wallet, const std::string& text);
// Resets the wallet, binds it to the path and loads the file when it exists, as readWalletFile.
void loadWallet(Wallet& wallet, const std::filesystem::path& path);
// Saves the wallet to its bound file, if any, and sets or clears saveFailed. Always counts
// the attempt. Refused when another writer changed the file since the last load or save.
void saveWalletFile(Wallet& wallet);
// saveWalletFile on the game state's wallet.
void saveWallet(GameState& game);
// The file part of making a folder the player's profile: loads folder / "Profile.sav".
void loadProfileWallet(Wallet& wallet, const std::filesystem::path& folder);

// The recorded form of a file's last-write time; a fixed minimum value when it cannot be read.
std::uint64_t walletFileTime(const std::filesystem::path& path);

} // namespace talq
