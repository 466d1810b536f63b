// An empty resource table for host tools that run before the resources exist.
#include "resources/Resources.h"

namespace talq {
const EmbeddedResource embeddedResources[] = {{0, nullptr, nullptr}};
const std::size_t embeddedResourceCount = 1;
} // namespace talq
