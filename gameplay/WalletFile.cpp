/*
 * Turns a Wallet into space-separated text and back, and keeps that text on disk. Loading binds
 * the path, records the file's last-write time and then parses, and a refused value ends in a
 * runtime_error. Saving compares the recorded time with the present one, builds the text in
 * memory, writes and syncs a temporary file, renames it over the wallet file and records the new
 * time. A load normally comes first, since it sets the path and time that a save relies on.
 */
#include "gameplay/WalletFile.h"

#include "gameplay/Items.h"
#include "geometry/FileBytes.h"

#include <cerrno>
#include <cmath>
#include <fcntl.h>
#include <fstream>
#include <limits>
#include <sstream>
#include <locale>
#include <stdexcept>
#include <string>
#include <system_error>
#include <unistd.h>

namespace talq {

namespace {

constexpr const char* invalidWallet = "Invalid Traveller wallet. Save preserved.";
constexpr const char* unknownWallet = "Unknown test wallet.";
constexpr char kindListMark = 'K';
// Same limit as maxDrops, in the signed type of the count that readWallet parses.
constexpr std::int32_t maxDropCount = 256;
// Far above the largest body (256 drops with kinds), so a long or endless file is not read whole.
constexpr std::size_t maxWalletFileBytes = 1 << 20;

[[noreturn]] void refuse() { throw std::runtime_error(invalidWallet); }

void check(bool condition)
{
    if (!condition) {
        refuse();
    }
}

// Writes all bytes to a new or emptied file that is never reached through a symbolic link,
// then syncs and closes it; false on any failure.
bool writeFileSynced(const std::filesystem::path& path, const std::string& text)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        return false;
    }
    bool written = true;
    // write may take only part of the text, so the loop resumes at done. An interrupted call is
    // retried; any other result of zero or less ends the loop as a failure.
    for (std::size_t done = 0; written && done < text.size();) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        written = n > 0;
        done += written ? static_cast<std::size_t>(n) : 0;
    }
    written = written && ::fsync(fd) == 0;
    // close stands first in the condition so that the descriptor is released even after a failed
    // write or fsync.
    return ::close(fd) == 0 && written;
}

// fsync of a file or folder by path; false when it cannot be opened or synced.
bool syncPath(const std::filesystem::path& path, bool folder)
{
    const int fd = ::open(path.c_str(), folder ? (O_RDONLY | O_DIRECTORY) : O_RDONLY);
    if (fd < 0) {
        return false;
    }
    const bool synced = ::fsync(fd) == 0;
    return ::close(fd) == 0 && synced;
}

} // namespace

std::uint64_t walletFileTime(const std::filesystem::path& path)
{
    std::error_code error;
    const auto time = std::filesystem::last_write_time(path, error);
    if (error) {
        // An absent file gives the same value at load and at save, so the first save of a new
        // wallet passes the time comparison.
        return static_cast<std::uint64_t>(std::filesystem::file_time_type::min().time_since_epoch().count());
    }
    return static_cast<std::uint64_t>(time.time_since_epoch().count());
}

void writeWalletFields(const Wallet& w, std::ostream& out)
{
    // The classic locale keeps the decimal point a dot and adds no digit grouping, whatever the
    // global locale is.
    out.imbue(std::locale::classic());
    out.precision(8);
    out << w.vox << ' ' << w.ownedModules << ' ' << w.fittedModules << ' ' << w.palmCapacity << ' '
        << (w.sortPalm ? 1 : 0) << ' ' << w.equipped << ' ' << w.vehicles << ' ' << w.weapons << ' ' << w.starterTools;
    for (std::int32_t c : w.cells) {
        out << ' ' << c;
    }
    out << ' ' << w.drops.size();
    bool anyItem = false;
    for (const Drop& d : w.drops) {
        out << ' ' << d.constructId << ' ' << d.position.x << ' ' << d.position.y << ' ' << d.position.z << ' '
            << d.amount;
        anyItem = anyItem || d.kind != -1;
    }
    // Item drops keep their kind; a VOX-only list keeps the plain form.
    if (anyItem) {
        out << ' ' << kindListMark;
        for (const Drop& d : w.drops) {
            out << ' ' << d.kind;
        }
    }
}

void readWallet(Wallet& w, std::istream& in)
{
    in.imbue(std::locale::classic());
    std::int32_t sort = 0;
    in >> w.vox >> w.ownedModules >> w.fittedModules >> w.palmCapacity >> sort >> w.equipped >> w.vehicles >>
        w.weapons >> w.starterTools;
    check(static_cast<bool>(in));
    w.sortPalm = sort != 0;
    // One unsigned comparison covers both ends: -1 becomes 18446744073709551615, far above maxVox.
    check(static_cast<std::uint64_t>(w.vox) <= static_cast<std::uint64_t>(maxVox));
    check(w.ownedModules <= 127);
    // With owned 1 and fitted 2, bit 1 is left over and the body is refused.
    check((w.fittedModules & ~w.ownedModules) == 0);
    check(w.palmCapacity >= minPalmCapacity && w.palmCapacity <= maxPalmCapacity);
    check(w.vehicles <= 255);
    check(w.weapons <= 255 && (w.weapons & 0x40u) == 0);
    check((w.starterTools & ~(starterAxeBit | starterPickaxeBit)) == 0);
    // usedSlots and ownsHoldable take the wallet itself, so these checks must follow the parsing
    // of the fields above.
    check(usedSlots(w) <= w.palmCapacity);
    check(w.equipped == -1 || ownsHoldable(w, w.equipped));
    for (std::int32_t& c : w.cells) {
        in >> c;
        check(static_cast<bool>(in) && c >= 0 && c <= maxCells);
    }
    std::int32_t count = 0;
    in >> count;
    check(static_cast<bool>(in) && count >= 0 && count <= maxDropCount);
    w.drops.clear();
    for (std::int32_t i = 0; i < count; ++i) {
        Drop d;
        in >> d.constructId >> d.position.x >> d.position.y >> d.position.z >> d.amount;
        check(static_cast<bool>(in) && d.amount >= 1 && d.amount <= maxVox);
        const Vec3 p = d.position;
        check(std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z) < 230.0f);
        w.drops.push_back(std::move(d));
    }
    // The optional kind list of a body that holds item drops.
    in >> std::ws;
    // peek leaves the character unread, so a body followed by other text keeps that text for the
    // caller.
    if (in.peek() == kindListMark) {
        in.get();
        for (Drop& d : w.drops) {
            in >> d.kind;
            check(static_cast<bool>(in) && d.kind >= -1 && d.kind <= 31);
        }
    } else {
        // A plain body may end right after its last number, and looking ahead then sets eofbit and
        // possibly failbit. Both are cleared because the body itself was read; badbit is kept.
        in.clear(in.rdstate() & ~std::ios::eofbit & ~std::ios::failbit);
    }
}

void readWalletFile(Wallet& wallet, const std::string& text)
{
    std::istringstream in(text);
    in.imbue(std::locale::classic());
    std::string magic;
    std::int32_t header = 0;
    if (!(in >> magic) || magic != walletMagic || !(in >> header)) {
        throw std::runtime_error(unknownWallet);
    }
    wallet.appearanceCode = header;
    readWallet(wallet, in);
}

void loadWallet(Wallet& wallet, const std::filesystem::path& path)
{
    wallet = Wallet{};
    wallet.path = path;
    // Taken before the read, so if another writer changes the file in between, its time no longer
    // matches and the next save is refused.
    wallet.fileTime = walletFileTime(path);
    wallet.fileTimeKnown = true;
    std::error_code error;
    if (!std::filesystem::exists(path, error)) {
        return;
    }
    std::vector<std::uint8_t> bytes;
    switch (readRegularFile(path, maxWalletFileBytes, bytes)) {
    case FileRead::ok: break;
    // refuse does not return, so this case cannot fall into the default.
    case FileRead::tooLarge: refuse();
    default: throw std::runtime_error(unknownWallet);
    }
    readWalletFile(wallet, std::string(bytes.begin(), bytes.end()));
}

namespace {

// The save's steps after the count and the path check; false when the save failed.
bool writeWalletFile(Wallet& wallet)
{
    const std::filesystem::path& path = wallet.path;
    // Any difference counts, older as well as newer. A file created or deleted since the load also
    // changes the value.
    if (wallet.fileTimeKnown && walletFileTime(path) != wallet.fileTime) {
        return false;
    }
    std::error_code error;
    const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
    // If the folder is still missing after this, opening the temporary file fails and reports it.
    std::filesystem::create_directories(folder, error);

    // The text is made in memory, so a failing disk can only fail the write below.
    std::ostringstream text;
    text.imbue(std::locale::classic());
    text << walletMagic << ' ' << wallet.appearanceCode << ' ';
    writeWalletFields(wallet, text);

    std::filesystem::path temporary = path;
    temporary += ".tmp";
    if (!writeFileSynced(temporary, text.str())) {
        return false;
    }
    // Both names lie in one folder, so the rename replaces the old wallet in one step, and a
    // failure before it leaves the old content in place.
    std::filesystem::rename(temporary, path, error);
    if (error) {
        return false;
    }
    // Makes the rename itself durable. The new file is already in place, so the result does not
    // decide the outcome.
    syncPath(folder, true);
    return true;
}

} // namespace

void saveWalletFile(Wallet& wallet)
{
    ++wallet.saveCount;
    // An unbound wallet keeps its earlier saveFailed value.
    if (wallet.path.empty()) {
        return;
    }
    bool saved = false;
    try {
        saved = writeWalletFile(wallet);
    } catch (const std::exception&) {
        saved = false; // out of memory or a path the library refuses: the save failed, the game goes on
    }
    wallet.saveFailed = !saved;
    if (saved) {
        // Without the new time, the next save would take this write for another writer's and
        // refuse.
        wallet.fileTime = walletFileTime(wallet.path);
        wallet.fileTimeKnown = true;
    }
}

void saveWallet(GameState& game) { saveWalletFile(game.wallet); }

void loadProfileWallet(Wallet& wallet, const std::filesystem::path& folder)
{
    loadWallet(wallet, folder / profileWalletName);
}

} // namespace talq
