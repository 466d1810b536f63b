#pragma once
// The GL driver's on-disk shader cache. Mesa maps its cache index into memory, so a cache folder
// on a full disk ends the process with SIGBUS inside the driver; a cache that cannot be written is
// turned off for this process before the driver loads.

#include <cstdint>
#include <filesystem>
#include <functional>

namespace talq {

// Less room than this on the cache's disk counts as full.
inline constexpr std::uint64_t shaderCacheMinimumRoom = 64ull << 20;

// The folder Mesa keeps its shader cache in, from the environment as `variable` reads it:
// MESA_SHADER_CACHE_DIR, else the XDG cache folder or ".cache" in the account's home folder, then
// "mesa_shader_cache". Empty when there is none.
std::filesystem::path shaderCacheFolder(const std::function<const char*(const char*)>& variable,
                                        const std::filesystem::path& accountHome);

// Whether new files can be written in `folder`, or where it does not exist yet in the nearest
// folder above it (the driver makes the rest), on a disk with at least `minimumRoom` bytes free.
bool shaderCacheWritable(const std::filesystem::path& folder, std::uint64_t minimumRoom = shaderCacheMinimumRoom);

// Sets MESA_SHADER_CACHE_DISABLE=true for this process when the cache folder cannot be written,
// unless the user has chosen already (either variable Mesa reads is set). Call before the driver
// loads. Returns whether it turned the cache off.
bool guardShaderCache(std::uint64_t minimumRoom = shaderCacheMinimumRoom);

// guardShaderCache() once per process, on whichever thread first creates a GL context; the
// others wait for it (it reads the account database and sets the environment).
void guardShaderCacheOnce();

} // namespace talq
