#pragma once
// Clocks, sleeping, the process id and the user's local data folder.

#include <cstdint>
#include <filesystem>

namespace talq {

// Milliseconds of a monotonic clock (the tick count of run folder names).
std::uint64_t tickCount();
// Seconds of a monotonic clock with at least microsecond resolution.
double steadySeconds();
void sleepMilliseconds(int milliseconds);
std::uint32_t processId();

// The user's local application data folder (the XDG data folder, ~/.local/share by
// default); throws "Local Traveller storage unavailable" when there is none.
std::filesystem::path localDataFolder();

} // namespace talq
