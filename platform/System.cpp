/*
 * Wraps the monotonic clock, sleeping and the process id, and looks up the user's data folder in
 * the environment on each call.
 */
#include "platform/System.h"

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <stdexcept>
#include <thread>

namespace talq {

std::uint64_t tickCount()
{
    // The clock's starting point is unspecified, so only differences between two readings mean
    // anything.
    auto since = std::chrono::steady_clock::now().time_since_epoch();
    // Part milliseconds are cut off: 1.9999 s gives 1999.
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(since).count());
}

double steadySeconds()
{
    auto since = std::chrono::steady_clock::now().time_since_epoch();
    return std::chrono::duration<double>(since).count();
}

void sleepMilliseconds(int milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }

std::uint32_t processId() { return static_cast<std::uint32_t>(getpid()); }

std::filesystem::path localDataFolder()
{
    const char* data = std::getenv("XDG_DATA_HOME");
    // A relative or empty value is passed over and HOME is tried.
    if (data && data[0] == '/')
        return std::filesystem::path(data);
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/')
        return std::filesystem::path(home) / ".local" / "share";
    throw std::runtime_error("Local Traveller storage unavailable");
}

} // namespace talq
