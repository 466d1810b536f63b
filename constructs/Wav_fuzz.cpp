// libFuzzer target over the WAV clip reader. The bytes after the first are the clip; bit 0 of the
// first byte writes the clip's own length into its RIFF size and bit 1 the rest after the header
// into its data size, so that the length checks do not stop every changed clip at the door. An
// accepted clip holds exactly the samples its data chunk declares.

#include "constructs/Loading.h"

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <vector>

namespace {

constexpr std::size_t headerSize = 44;

void putU32(std::vector<std::uint8_t>& clip, std::size_t at, std::size_t value)
{
    for (std::size_t i = 0; i < 4; ++i)
        clip[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    std::vector<std::uint8_t> clip(data + 1, data + size);
    if ((data[0] & 1) != 0 && clip.size() >= 8)
        putU32(clip, 4, clip.size() - 8);
    if ((data[0] & 2) != 0 && clip.size() >= headerSize)
        putU32(clip, 40, clip.size() - headerSize);
    try {
        const std::vector<std::int16_t> samples = talq::readWav(clip);
        if (samples.empty() || headerSize + 2 * samples.size() != clip.size())
            __builtin_trap();
    } catch (const std::runtime_error&) {
    }
    return 0;
}
