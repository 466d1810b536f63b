#pragma once
// The built-in World packages, World installation into the tables, and a Construct file named
// on the command line that takes the place of its World's built-in package.

#include "constructs/Tables.h"
#include "constructs/World.h"

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

namespace talq {

// The value of a replaced-World field while no World was replaced.
inline constexpr std::int32_t noReplacedWorld = 7;

// The program's own package of a World (resource 200 + World); throws "Missing " + file name.
// The bytes live as long as the program.
std::span<const std::uint8_t> embeddedPackage(World world);

// The World's slug followed by ".talq".
std::string packageFileName(World world);

// The World whose Construct id follows "room" in the package's construct.def; checks the
// package's size, header and digest first. Throws "Unrecognized Construct ID".
World worldOfConstruct(std::span<const std::uint8_t> package);

// Takes over a loaded World: its definition and obstacles go into the tables, the obstacle
// grid is rebuilt, and the record moves into the asset table.
void installWorld(World world, WorldAssets&& loaded);

// Loads and installs the built-in package of a World; failures are prefixed with its file name.
void loadWorld(World world);

// Reads a ".talq" file, sets replacedWorld to its World, requires it to equal the built-in
// package of that World when approvedOnly is set, then loads and installs it in that World's place.
void openConstructFile(std::int32_t& replacedWorld, const std::filesystem::path& path, bool approvedOnly);

} // namespace talq
