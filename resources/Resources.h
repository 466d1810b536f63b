#pragma once
// Resources linked into the program, found by their number.

#include <cstddef>
#include <cstdint>
#include <span>

namespace talq {

struct EmbeddedResource {
    int id = 0;
    const unsigned char* begin = nullptr;
    const unsigned char* end = nullptr;
};

extern const EmbeddedResource embeddedResources[];
extern const std::size_t embeddedResourceCount;

// The bytes of resource `id`, or an empty span when the program has none by that number.
std::span<const std::uint8_t> findResource(int id);

// The bytes of resource `id`; throws "Character resource missing" when it is absent.
// The bytes are read-only and live as long as the process.
std::span<const std::uint8_t> loadResource(std::uint16_t id);

} // namespace talq
