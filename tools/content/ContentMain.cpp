// talq_content: writes one built-in World package.
//   talq_content <slug> <out.talq>     builds the World, checks it and writes the package
//   talq_content --check <slug> <file> re-reads a written package and checks it again
#include "tools/content/Content.h"

#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

// Maps a slug to a World number, builds that World, packs it in memory, runs the same check that
// --check applies to a file, and only then writes the result. A package that fails a check
// therefore never touches the output path. Failures travel as exceptions to main, which prints
// them and returns 1, while a wrong argument form returns 2.
int worldOfSlug(const std::string& slug)
{
    for (int w = 0; w < 7; ++w)
        if (slug == talq::contentSlugs[w])
            return w;
    throw std::runtime_error("unknown World " + slug);
}

void writeFile(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes)
{
    // Writes beside the target and renames at the end, so a failed write leaves an earlier package
    // at path untouched.
    std::filesystem::path temporary = path;
    temporary += ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        // Closing before the test flushes the buffer, so an error that shows only then, such as a
        // full disk, is still caught.
        out.close();
        if (!out)
            throw std::runtime_error("cannot write " + temporary.string());
    }
    std::filesystem::rename(temporary, path);
}

std::vector<std::uint8_t> readFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path.string());
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace

int main(int argc, char** argv)
{
    try {
        if (argc == 4 && std::strcmp(argv[1], "--check") == 0) {
            talq::checkPackage(readFile(argv[3]), worldOfSlug(argv[2]));
            return 0;
        }
        if (argc != 3) {
            std::fprintf(stderr, "usage: talq_content <slug> <out.talq> | --check <slug> <file>\n");
            return 2;
        }
        int world = worldOfSlug(argv[1]);
        talq::WorldContent content = talq::buildWorld(world);
        std::vector<std::uint8_t> package = talq::assemblePackage(content);
        talq::checkPackage(package, world);
        writeFile(argv[2], package);
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "talq_content %s: %s\n", argc > 1 ? argv[argc == 4 ? 2 : 1] : "", e.what());
        return 1;
    }
}
