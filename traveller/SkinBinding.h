#pragma once
// The two-joint skin of one model vertex, shared by the hand and body models.

#include <cstdint>

namespace talq {

struct SkinBinding {
    std::int32_t jointA = 0;
    std::int32_t jointB = 0;
    float weight = 0.0f; // blend from joint A (0) to joint B (1)
};

// A byte range inside a resource.
struct ByteRange {
    std::uint32_t offset = 0;
    std::uint32_t length = 0;
};

} // namespace talq
