/*
 * Gets a World's package bytes from the program's resources or from a named file and installs the
 * result in the shared tables. Both routes load into a local WorldAssets and hand it to
 * installWorld last, so installWorld is not reached when loading throws. A file gets its World
 * from the id inside it, not from its name. Failures are thrown as exceptions whose text the
 * caller can show.
 */
#include "constructs/Install.h"

#include "constructs/Loading.h"
#include "constructs/Package.h"
#include "constructs/SpatialQueries.h"
#include "resources/Resources.h"

#include <exception>
#include <locale>
#include <sstream>
#include <stdexcept>
#include <utility>
#include <vector>

namespace talq {

namespace {

constexpr int firstPackageResource = 200;

// The extension as the text from the last dot of the file name, compared without case.
bool hasConstructExtension(const std::filesystem::path& path)
{
    const std::string name = path.filename().string();
    // The last dot decides, so "a.talq.bak" yields ".bak" and is refused.
    const std::size_t dot = name.rfind('.');
    if (dot == std::string::npos)
        return false;
    const std::string extension = name.substr(dot);
    static constexpr std::string_view wanted = ".talq";
    // Equal lengths keep extension[i] in range in the loop below.
    if (extension.size() != wanted.size())
        return false;
    for (std::size_t i = 0; i < wanted.size(); ++i) {
        char c = extension[i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != wanted[i])
            return false;
    }
    return true;
}

} // namespace

std::span<const std::uint8_t> embeddedPackage(World world)
{
    std::span<const std::uint8_t> bytes;
    // For a World that is not built in, the span stays empty and fails like an absent resource.
    if (isBuiltInWorld(world))
        bytes = findResource(firstPackageResource + static_cast<int>(world));
    if (bytes.data() == nullptr)
        throw std::runtime_error("Missing " + packageFileName(world));
    return bytes;
}

std::string packageFileName(World world)
{
    // The check comes before the index, so a World outside the table gives plain ".talq".
    const std::string_view slug = isBuiltInWorld(world) ? worldFileNames[worldIndex(world)] : std::string_view();
    return std::string(slug) + ".talq";
}

World worldOfConstruct(std::span<const std::uint8_t> package)
{
    PackageReader reader = PackageReader::open(package);
    const std::vector<std::uint8_t> text = reader.entry("construct.def", 65536);
    std::istringstream in(std::string(text.begin(), text.end()));
    // The classic locale keeps a global locale's digit grouping out of the number parsing.
    in.imbue(std::locale::classic());
    std::string word;
    std::uint32_t id = 0;
    // Both reads must succeed before the word is compared. A negative number wraps round: "-9"
    // becomes 4294967287 and matches no id.
    if (in >> word >> id && word == "room")
        for (std::size_t w = 0; w < worldCount; ++w)
            if (constructIds[w] == id)
                return static_cast<World>(w);
    throw std::runtime_error("Unrecognized Construct ID");
}

void installWorld(World world, WorldAssets&& loaded)
{
    const std::size_t w = worldIndex(world);
    // Definition and obstacles are copied because the record moved below keeps its own; the copies
    // must precede that move.
    definitionTable()[w] = loaded.definition;
    obstacleTable()[w] = loaded.obstacles;
    // Runs after the obstacle table is set, so the grid matches the new obstacles.
    buildObstacleGrid(world);
    assetTable()[w] = std::move(loaded);
    // Moving alone need not empty every field; this assignment leaves the caller a fresh record.
    loaded = WorldAssets();
}

void loadWorld(World world)
{
    try {
        WorldAssets loaded;
        loadConstruct(loaded, embeddedPackage(world), world);
        installWorld(world, std::move(loaded));
    } catch (const std::exception& e) {
        throw std::runtime_error(packageFileName(world) + " - " + e.what());
    }
}

void openConstructFile(std::int32_t& replacedWorld, const std::filesystem::path& path, bool approvedOnly)
{
    if (!hasConstructExtension(path))
        throw std::runtime_error("Open a .talq Construct file.");
    const std::vector<std::uint8_t> bytes = readFileBytes(path);
    const World world = worldOfConstruct(bytes);
    // Set before the comparison and the load, so the caller knows the World even if those throw.
    // Earlier failures leave it untouched.
    replacedWorld = static_cast<std::int32_t>(world);
    // Without the flag the built-in package is not looked up at all; with it, an absent one throws
    // "Missing ...".
    if (approvedOnly && sha256Hex(embeddedPackage(world)) != sha256Hex(bytes))
        throw std::runtime_error("This Construct is outside the approved release.");
    WorldAssets loaded;
    loadConstruct(loaded, bytes, world);
    installWorld(world, std::move(loaded));
}

} // namespace talq
