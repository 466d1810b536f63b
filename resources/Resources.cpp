/*
 * Scans the linked table for a number, first match winning, and offers the result either as a
 * possibly empty span or with an exception for absence.
 */
#include "resources/Resources.h"

#include <stdexcept>

namespace talq {

std::span<const std::uint8_t> findResource(int id)
{
    for (std::size_t i = 0; i < embeddedResourceCount; ++i) {
        const EmbeddedResource& r = embeddedResources[i];
        // A row with a null begin is a placeholder and counts as absent even when its number
        // matches.
        if (r.id == id && r.begin != nullptr)
            return {r.begin, static_cast<std::size_t>(r.end - r.begin)};
    }
    return {};
}

std::span<const std::uint8_t> loadResource(std::uint16_t id)
{
    std::span<const std::uint8_t> bytes = findResource(id);
    if (bytes.data() == nullptr)
        throw std::runtime_error("Character resource missing");
    return bytes;
}

} // namespace talq
