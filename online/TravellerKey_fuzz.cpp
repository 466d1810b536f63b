// libFuzzer target over the key file reader: the input is the file. A refused file must fail with
// std::runtime_error. An accepted key is the file's own public point and signs a challenge.

#include "online/TravellerKey.h"

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

using namespace talq;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    TravellerKey identity;
    try {
        identity.key = keyFromFileBytes({data, size});
    } catch (const std::runtime_error&) {
        return 0;
    }
    // Header line 17 bytes, magic and length 8, then X and Y.
    if (identity.publicKeyHex() != toHex(data + 25, 64))
        __builtin_trap();
    const std::string answer = identity.signChallenge("TALQ2 " + std::string(64, 'a'));
    if (answer.size() != 6 + 128 + 1 + 128)
        __builtin_trap();
    return 0;
}
