// libFuzzer target over the construct.def parser: the first byte picks the World, the rest is the
// text. A refused text must fail with std::runtime_error.

#include "constructs/ConstructDef.h"

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const auto world = static_cast<talq::World>(data[0] % talq::worldCount);
    try {
        talq::parseDefinition(std::string(reinterpret_cast<const char*>(data + 1), size - 1), world);
    } catch (const std::runtime_error&) {
    }
    return 0;
}
