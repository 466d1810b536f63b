#include "verification/Verification.h"

#include <stdexcept>

namespace talq {
namespace {

// Runs whose scripts this build does not have fail instead of reporting success.
[[noreturn]] void notAvailable(const char* option)
{
    throw std::runtime_error(std::string("The ") + option + " run is not available in this build");
}

} // namespace

void runClientChecks(Player&, int mode) { notAvailable(mode == 1 ? "--verify-market" : "--verify"); }

} // namespace talq
