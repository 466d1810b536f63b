// Loads a generated package with the client's own loader, so the build fails on any check the
// client would refuse at start-up.
//   talq_validate_world <world 0..6> <package file>

#include "constructs/Loading.h"
#include "constructs/Package.h"
#include "constructs/Tables.h"

#include <cstdio>
#include <exception>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: talq_validate_world <world 0..6> <package file>\n");
        return 2;
    }
    try {
        const int world = std::stoi(argv[1]);
        std::vector<std::uint8_t> bytes = talq::readFileBytes(argv[2]);
        talq::WorldAssets assets;
        talq::loadConstruct(assets, bytes, static_cast<talq::World>(world));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", argv[2], e.what());
        return 1;
    }
    return 0;
}
