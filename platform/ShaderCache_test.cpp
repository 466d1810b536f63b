/*
 * Checks the choice of cache folder against a table of made-up variables, and the writability test
 * and the guard against real folders. The fixture builds a writable and a read-only folder for
 * each test and sets the four Mesa variables aside, then restores them afterwards. The read-only
 * case runs in child processes, because it gives up root rights for good.
 */
#include "platform/ShaderCache.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <unistd.h>

using namespace talq;
namespace fs = std::filesystem;

namespace {

// variables stands for the whole environment of one row; a name missing from it reads as unset.
struct FolderCase {
    std::map<std::string, std::string> variables;
    fs::path home;
    fs::path expected;
};

TEST(ShaderCache, FolderIsTheOneTheDriverReads)
{
    // The first three rows show the precedence, with the subfolder added only to the XDG path.
    // HOME is set to /elsewhere to show that it is ignored in favour of the account's home, and
    // the blank variable in the fourth row must fall through.
    const FolderCase cases[] = {
        {{{"MESA_SHADER_CACHE_DIR", "/a"}, {"MESA_GLSL_CACHE_DIR", "/b"}, {"XDG_CACHE_HOME", "/c"}}, "/h", "/a"},
        {{{"MESA_GLSL_CACHE_DIR", "/b"}, {"XDG_CACHE_HOME", "/c"}}, "/h", "/b"},
        {{{"XDG_CACHE_HOME", "/c"}, {"HOME", "/elsewhere"}}, "/h", "/c/mesa_shader_cache"},
        {{{"MESA_SHADER_CACHE_DIR", ""}, {"HOME", "/elsewhere"}}, "/h", "/h/.cache/mesa_shader_cache"},
        {{}, "", ""},
    };
    for (const FolderCase& c : cases) {
        // Answers like getenv: null when missing, otherwise a pointer into the map, which outlives
        // the call.
        auto lookup = [&](const char* name) -> const char* {
            auto found = c.variables.find(name);
            return found == c.variables.end() ? nullptr : found->second.c_str();
        };
        EXPECT_EQ(shaderCacheFolder(lookup, c.home), c.expected) << "home " << c.home;
    }
}

class ShaderCacheFolder : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id keeps test runs going on at the same time apart.
        root = fs::path(::testing::TempDir()) / ("shader-cache-" + std::to_string(::getpid()));
        fs::remove_all(root);
        fs::create_directories(root / "writable");
        fs::create_directories(root / "readonly");
        // The child that drops root is not the owner of these folders, so it needs the rights
        // given to others: write here, and search on root to get this far.
        fs::permissions(root / "writable", fs::perms::all);
        fs::permissions(root, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
        // Nobody gets write permission, not even the owner, so the test also holds when it is not
        // started as root.
        fs::permissions(root / "readonly", fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                               fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
        // Only variables that were set are saved, so the rest stay unset after TearDown.
        for (const char* name :
             {"MESA_SHADER_CACHE_DIR", "MESA_SHADER_CACHE_DISABLE", "MESA_GLSL_CACHE_DIR", "MESA_GLSL_CACHE_DISABLE"}) {
            if (const char* value = std::getenv(name))
                saved[name] = value;
            ::unsetenv(name);
        }
    }
    void TearDown() override
    {
        for (const char* name :
             {"MESA_SHADER_CACHE_DIR", "MESA_SHADER_CACHE_DISABLE", "MESA_GLSL_CACHE_DIR", "MESA_GLSL_CACHE_DISABLE"})
            ::unsetenv(name);
        for (const auto& [name, value] : saved)
            ::setenv(name.c_str(), value.c_str(), 1);
        fs::permissions(root / "readonly", fs::perms::owner_all);
        fs::remove_all(root);
    }
    // Root writes into any folder: the read-only folder is tried by an ordinary user.
    static void asOrdinaryUser()
    {
        // The group goes first, since setgid is refused once the root user id is gone. Exit code 3
        // keeps a failed switch apart from the 0 or 1 of the check itself.
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
            std::_Exit(3);
    }
    fs::path root;
    std::map<std::string, std::string> saved;
};

TEST_F(ShaderCacheFolder, WritableWhereNewFilesFitOnTheDisk)
{
    EXPECT_TRUE(shaderCacheWritable(root / "writable"));
    // Not made yet: the driver makes it under a writable folder.
    EXPECT_TRUE(shaderCacheWritable(root / "writable" / "new" / "mesa_shader_cache"));
    // A disk with less room than asked counts as full.
    EXPECT_FALSE(shaderCacheWritable(root / "writable", ~0ull));
    // An empty folder stands for no cache location at all.
    EXPECT_FALSE(shaderCacheWritable({}));
    std::ofstream(root / "file") << "x";
    // The climb stops at the regular file, which exists but is not a folder.
    EXPECT_FALSE(shaderCacheWritable(root / "file" / "mesa_shader_cache"));
}

TEST_F(ShaderCacheFolder, ReadOnlyFolderTurnsTheCacheOff)
{
    ::setenv("MESA_SHADER_CACHE_DIR", (root / "readonly" / "mesa_shader_cache").c_str(), 1);
    // The block runs in a child process, so neither the user switch nor the variable set by the
    // guard reaches the second check or later tests.
    EXPECT_EXIT(
        {
            asOrdinaryUser();
            const bool off = guardShaderCache();
            const char* disable = std::getenv("MESA_SHADER_CACHE_DISABLE");
            std::_Exit(off && disable && std::string(disable) == "true" ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
    // The same user keeps the cache in a folder it can write.
    EXPECT_EXIT(
        {
            asOrdinaryUser();
            ::setenv("MESA_SHADER_CACHE_DIR", (root / "writable").c_str(), 1);
            const bool off = guardShaderCache();
            std::_Exit(!off && !std::getenv("MESA_SHADER_CACHE_DISABLE") ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(ShaderCacheFolder, FullDiskTurnsTheCacheOffUnlessTheUserChose)
{
    ::setenv("MESA_SHADER_CACHE_DIR", (root / "writable").c_str(), 1);
    // Passes only if the temporary disk has the default 64 MiB free.
    EXPECT_FALSE(guardShaderCache());
    EXPECT_EQ(std::getenv("MESA_SHADER_CACHE_DISABLE"), nullptr);

    // No disk has this much room, so a full one is imitated without filling it.
    EXPECT_TRUE(guardShaderCache(~0ull));
    EXPECT_STREQ(std::getenv("MESA_SHADER_CACHE_DISABLE"), "true");

    // Either variable the driver reads, set by the user, stays as it is.
    for (const char* chosen : {"MESA_SHADER_CACHE_DISABLE", "MESA_GLSL_CACHE_DISABLE"}) {
        ::unsetenv("MESA_SHADER_CACHE_DISABLE");
        ::setenv(chosen, "false", 1);
        // The value "false" still counts as a choice, because the guard looks only at whether the
        // variable exists.
        EXPECT_FALSE(guardShaderCache(~0ull)) << chosen;
        EXPECT_STREQ(std::getenv(chosen), "false") << chosen;
        ::unsetenv(chosen);
    }
    // The last round set only the GLSL variable, so this shows the guard did not add its own
    // beside it.
    EXPECT_EQ(std::getenv("MESA_SHADER_CACHE_DISABLE"), nullptr);
}

} // namespace
