// libFuzzer target over the hand and body model readers. The first byte picks the reader (bit 1:
// body, else hand) and the model (bit 0); the next 56 bytes are the layout row, seven byte ranges
// of two little-endian 32-bit numbers (offset, length) in the order of the row's fields; the rest
// is the resource, whose size the row takes. A body is built into a model as start-up builds it.
// A refused row or resource must fail with std::runtime_error.

#include "traveller/HandModels.h"
#include "traveller/TravellerModel.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>

using namespace talq;

namespace {

constexpr std::size_t rowBytes = 56;

std::array<ByteRange, 7> rangesOf(const std::uint8_t* p)
{
    auto u32 = [](const std::uint8_t* b) {
        return static_cast<std::uint32_t>(b[0]) | static_cast<std::uint32_t>(b[1]) << 8 |
               static_cast<std::uint32_t>(b[2]) << 16 | static_cast<std::uint32_t>(b[3]) << 24;
    };
    std::array<ByteRange, 7> ranges;
    for (std::size_t i = 0; i < ranges.size(); ++i)
        ranges[i] = {u32(p + 8 * i), u32(p + 8 * i + 4)};
    return ranges;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1 + rowBytes)
        return 0;
    const int model = data[0] & 1;
    const std::array<ByteRange, 7> r = rangesOf(data + 1);
    const std::span<const std::uint8_t> resource(data + 1 + rowBytes, size - 1 - rowBytes);
    const auto fileSize = static_cast<std::uint32_t>(resource.size());
    try {
        if (data[0] & 2) {
            const TravellerLayout row{fileSize, 1.86f, r[0], r[1], r[2], r[3], r[4]};
            TravellerArrays arrays = readTravellerResource(resource, row);
            TravellerModel body;
            buildTravellerMesh(body, model == 0, row.modelHeight, arrays.positions, arrays.normals, arrays.texcoords,
                               row.positions.length / 12, arrays.indices, row.indices.length / 4);
        } else {
            const HandLayout layout{fileSize, r[0], r[1], r[2], r[3], r[4], r[5], r[6]};
            const HandMesh mesh = readHandModel(model, resource, layout);
            for (std::uint16_t index : mesh.indices)
                if (index >= mesh.vertices.size())
                    __builtin_trap();
        }
    } catch (const std::runtime_error&) {
    }
    return 0;
}
