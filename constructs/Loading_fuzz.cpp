// libFuzzer target over loadConstruct. The first byte chooses the World and the mode:
// with bit 7 clear, the rest is a list of edits (5 bytes each: operation, 24-bit position,
// value) applied to the entries of a valid hand-made package of that World, which is then sealed
// with a correct digest, so the edits reach every check behind the digest; with bit 7 set, the
// rest is the package body itself, sealed the same way. Any error must be a std::runtime_error.

#include "constructs/Loading.h"
#include "constructs/PackageBuilder_test.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <stdexcept>

using namespace talq;
using namespace talq::packagetest;

namespace {

Bytes bodyOf(const Bytes& package) { return Bytes(package.begin() + 72, package.end()); }

const std::array<Bytes, worldCount>& validBodies()
{
    static const std::array<Bytes, worldCount> bodies = [] {
        std::array<Bytes, worldCount> b;
        for (std::size_t w = 0; w < worldCount; ++w)
            b[w] = bodyOf(validPackage(static_cast<World>(w)).seal());
        return b;
    }();
    return bodies;
}

Bytes sealBody(const Bytes& body)
{
    Bytes out = textBytes("TALQ/5\n" + sha256Hex(body) + "\n");
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const auto world = static_cast<World>((data[0] & 0x7F) % worldCount);
    Bytes body;
    if (data[0] & 0x80) {
        body.assign(data + 1, data + size);
    } else {
        body = validBodies()[static_cast<std::size_t>(world)];
        for (std::size_t i = 1; i + 5 <= size && !body.empty(); i += 5) {
            const std::uint8_t op = data[i] % 3;
            const std::size_t at =
                (static_cast<std::size_t>(data[i + 1]) | (static_cast<std::size_t>(data[i + 2]) << 8) |
                 (static_cast<std::size_t>(data[i + 3]) << 16)) %
                body.size();
            const std::uint8_t value = data[i + 4];
            if (op == 0)
                body[at] = value;
            else if (op == 1)
                body.insert(body.begin() + static_cast<std::ptrdiff_t>(at), value);
            else
                body.erase(body.begin() + static_cast<std::ptrdiff_t>(at),
                           body.begin() + static_cast<std::ptrdiff_t>(std::min(body.size(), at + 1 + value % 16)));
        }
    }
    try {
        WorldAssets out;
        loadConstruct(out, sealBody(body), world);
    } catch (const std::runtime_error&) {
    }
    return 0;
}
