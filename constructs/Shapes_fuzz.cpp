// libFuzzer target over one "models/" element list: the bytes after the first are the unpacked
// entry, read with every check of a model and then built. Bit 0 of the first byte asks for smooth
// normals, bit 1 for the small model limit. The build may never write more vertices than the
// reader counted.

#include "constructs/Package.h"

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

using namespace talq;

namespace {

void putU32(std::vector<std::uint8_t>& out, std::size_t value)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const std::string name = "models/m\n";
    std::vector<std::uint8_t> entry(name.begin(), name.end());
    putU32(entry, size - 1);
    putU32(entry, size - 1);
    entry.insert(entry.end(), data + 1, data + size);
    PackageReader reader;
    reader.cursor = entry.data();
    reader.remaining = entry.size();
    std::size_t budget = 400000;
    try {
        ShapeList list = readShapeList(reader, "m", budget, (data[0] & 2) != 0 ? 10000 : 200000);
        list.smoothNormals = (data[0] & 1) != 0;
        if (list.build().size() > list.vertexCount || budget + list.vertexCount != 400000)
            __builtin_trap();
    } catch (const std::runtime_error&) {
    }
    return 0;
}
