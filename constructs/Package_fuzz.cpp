// libFuzzer target: the package reader, the element-list reader and the XPRESS decoder on
// arbitrary bytes. The first byte picks how the rest is presented, so that the digest check
// and the code-length table do not stop every input at the door.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "constructs/Package.h"
#include "constructs/Xpress.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::size_t maxOutput = 1 << 20;

void readEntries(talq::PackageReader& reader)
{
    std::size_t budget = 200000;
    for (int i = 0; i < 8; ++i) {
        switch (i % 3) {
        case 0: reader.entry("e", maxOutput); break;
        case 1: reader.readRecords<std::uint32_t>("r", 4096); break;
        default: {
            talq::ShapeList list = talq::readShapeList(reader, "m", budget, 100000);
            list.smoothNormals = (i & 4) != 0;
            talq::VertexList vertices = list.build();
            if (vertices.size() > list.vertexCount)
                __builtin_trap();
        }
        }
    }
}

std::size_t sizeFrom(const std::uint8_t* p) { return (static_cast<std::size_t>(p[0]) | (p[1] << 8)) * 4 + p[2]; }

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 4)
        return 0;
    const std::uint8_t mode = data[0];
    const std::uint8_t* rest = data + 1;
    const std::size_t restSize = size - 1;
    try {
        switch (mode % 4) {
        case 0: { // the bytes as a whole package
            talq::PackageReader reader = talq::PackageReader::open({rest, restSize});
            readEntries(reader);
            break;
        }
        case 1: { // the bytes as the entries of a package with a correct header and digest
            std::string header = "TALQ/5\n" + talq::sha256Hex({rest, restSize}) + "\n";
            Bytes package(header.begin(), header.end());
            package.insert(package.end(), rest, rest + restSize);
            talq::PackageReader reader = talq::PackageReader::open(package);
            readEntries(reader);
            break;
        }
        case 2: { // a buffer-mode stream into an output of the size it declares, when small
            std::size_t total = restSize >= 16 ? rest[8] | (rest[9] << 8) | (rest[10] << 16) : 0;
            Bytes output(total % maxOutput);
            talq::decodeXpressBuffer({rest, restSize}, output);
            break;
        }
        default: { // an LZ77+Huffman stream behind a valid table of 9-bit codes
            std::size_t outputSize = sizeFrom(rest);
            Bytes stream(256, 0x99);
            stream.insert(stream.end(), rest + 3, rest + restSize);
            Bytes output(outputSize + 1);
            output[outputSize] = 0x5A;
            talq::decodeLz77Huffman(stream, std::span(output).first(outputSize), 0);
            if (output[outputSize] != 0x5A)
                __builtin_trap();
        }
        }
    } catch (const std::runtime_error&) {
    }
    return 0;
}
