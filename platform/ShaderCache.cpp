/*
 * Finds the folder Mesa would cache shaders in, tests whether new files fit there, and otherwise
 * disables the cache through the environment. guardShaderCache chains the two checks, and
 * guardShaderCacheOnce is the entry for code about to create a context.
 */
#include "platform/ShaderCache.h"

#include <pwd.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cstdlib>
#include <mutex>
#include <system_error>
#include <vector>

namespace talq {

namespace fs = std::filesystem;

fs::path shaderCacheFolder(const std::function<const char*(const char*)>& variable, const fs::path& accountHome)
{
    // An empty variable counts as unset, so the next source is tried.
    auto set = [&](const char* name) -> const char* {
        const char* value = variable(name);
        return value && value[0] != '\0' ? value : nullptr;
    };
    if (const char* folder = set("MESA_SHADER_CACHE_DIR"))
        return folder;
    if (const char* folder = set("MESA_GLSL_CACHE_DIR"))
        return folder;
    if (const char* cache = set("XDG_CACHE_HOME"))
        return fs::path(cache) / "mesa_shader_cache";
    if (accountHome.empty())
        return {};
    return accountHome / ".cache" / "mesa_shader_cache";
}

bool shaderCacheWritable(const fs::path& folder, std::uint64_t minimumRoom)
{
    if (folder.empty())
        return false;
    // An absolute path lets the climb end at the root: /h/.cache/mesa_shader_cache, then
    // /h/.cache, then /h.
    fs::path existing = fs::absolute(folder);
    std::error_code error;
    while (!fs::exists(existing, error)) {
        if (!existing.has_relative_path())
            return false;
        existing = existing.parent_path();
    }
    // Making a file in a folder takes both write and search permission.
    if (!fs::is_directory(existing, error) || ::access(existing.c_str(), W_OK | X_OK) != 0)
        return false;
    struct statvfs disk {};
    if (::statvfs(existing.c_str(), &disk) != 0)
        return false;
    // f_bavail leaves out blocks reserved for root. With 4096-byte fragments, 16384 of them are
    // exactly the default 64 MiB and pass.
    return static_cast<std::uint64_t>(disk.f_bavail) * disk.f_frsize >= minimumRoom;
}

bool guardShaderCache(std::uint64_t minimumRoom)
{
    if (std::getenv("MESA_SHADER_CACHE_DISABLE") || std::getenv("MESA_GLSL_CACHE_DISABLE"))
        return false;
    // Like the driver, the account's home folder, not $HOME.
    passwd entry{};
    passwd* account = nullptr;
    std::vector<char> buffer(16384);
    ::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &account);
    // Without an account entry the home is empty; if no variable names a folder either, the cache
    // is turned off.
    const fs::path home = account && account->pw_dir ? fs::path(account->pw_dir) : fs::path();
    if (shaderCacheWritable(shaderCacheFolder(std::getenv, home), minimumRoom))
        return false;
    ::setenv("MESA_SHADER_CACHE_DISABLE", "true", 1);
    return true;
}

void guardShaderCacheOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { guardShaderCache(); });
}

} // namespace talq
