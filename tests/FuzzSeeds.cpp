// talq_fuzz_seeds FOLDER: writes the seed files of the fuzz runs into FOLDER/<run>/, each made from
// the program's own outputs: the pieces of the built-in packages, wallets and key files the client
// writes, replies and welcomes made by the local server's rules, and the model resources cut down
// to a few vertices.

#include "constructs/Package.h"
#include "constructs/Xpress.h"
#include "gameplay/Items.h"
#include "gameplay/WalletFile.h"
#include "generated/TravellerLayout.h"
#include "online/Session.h"
#include "online/Sync.h"
#include "resources/Resources.h"
#include "server/Rules.h"
#include "traveller/HandModels.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using namespace talq;
namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<std::uint8_t>;

// Added to the World's index to get the resource number of its package: World 3 is resource 203.
constexpr int firstPackageResource = 200;

void writeFile(const fs::path& path, const Bytes& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // One test covers both steps, because a stream that failed to open stays failed through the
    // write.
    if (!out)
        throw std::runtime_error("cannot write " + path.string());
}

Bytes textBytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

// Puts one selector byte in front of the data. The callers use it for the World, the variant or
// the kind of model.
Bytes prefixed(std::uint8_t first, std::span<const std::uint8_t> rest)
{
    Bytes out{first};
    out.insert(out.end(), rest.begin(), rest.end());
    return out;
}

std::uint32_t getU32(const std::uint8_t* p)
{
    // Lowest byte first, whatever the machine's own order: 10 27 00 00 in hex gives 10000. Each
    // byte is widened before the shift, so a high top byte does not run into a sign bit.
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// The reverse of getU32, appended at the end: 576 becomes 40 02 00 00 in hex.
void putU32(Bytes& out, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

struct Entry {
    std::string name;
    Bytes content; // unpacked
};

// Every entry of a built-in package, unpacked.
std::vector<Entry> packageEntries(int world)
{
    const std::span<const std::uint8_t> package =
        loadResource(static_cast<std::uint16_t>(firstPackageResource + world));
    PackageReader reader = PackageReader::open(package);
    std::vector<Entry> entries;
    while (reader.remaining > 0) {
        Entry entry;
        // The name runs up to a line break, which is consumed but not kept. The unpacked size, the
        // stored size and the stored bytes follow, and they must be taken in this order.
        for (std::uint8_t c = reader.take(1)[0]; c != '\n'; c = reader.take(1)[0])
            entry.name.push_back(static_cast<char>(c));
        const std::uint32_t unpacked = getU32(reader.take(4).data());
        const std::uint32_t stored = getU32(reader.take(4).data());
        const std::span<const std::uint8_t> bytes = reader.take(stored);
        // Equal sizes mark an entry that was stored as it is; otherwise it is compressed.
        if (stored == unpacked) {
            entry.content.assign(bytes.begin(), bytes.end());
        } else {
            // The buffer gets its full unpacked size before decoding, as the decoder fills it in
            // place.
            entry.content.assign(unpacked, 0);
            if (!decodeXpressBuffer(bytes, entry.content))
                throw std::runtime_error("cannot unpack " + entry.name);
        }
        entries.push_back(std::move(entry));
    }
    return entries;
}

// construct.def of each World behind its World byte; the smaller element lists; the clips of the
// first package with their samples cut to 1000.
void packageSeeds(const fs::path& root)
{
    // Counts over all packages together, so the limit of 40 is used up by the first ones that have
    // fitting lists.
    std::size_t lists = 0;
    for (int world = 0; world < static_cast<int>(worldCount); ++world) {
        for (const Entry& entry : packageEntries(world)) {
            // Only the last part of the entry's path is kept. The World number in front keeps
            // files of the same name in different packages apart.
            const std::string slug = std::to_string(world) + "-" + fs::path(entry.name).filename().string();
            if (entry.name == "construct.def") {
                writeFile(root / "definition" / slug, prefixed(static_cast<std::uint8_t>(world), entry.content));
            } else if (entry.name.starts_with("models/") && entry.content.size() < 8000 && lists < 40) {
                // The selector runs through 0, 1, 2, 3 and starts again, so the sixth list gets 5
                // % 4 = 1.
                writeFile(root / "shapes" / slug, prefixed(static_cast<std::uint8_t>(lists % 4), entry.content));
                ++lists;
            } else if (entry.name.starts_with("audio/") && world == 0 && entry.content.size() > 44) {
                // Takes the header up to the data size at offset 40, then writes a new size and
                // copies samples from offset 44. A clip of 10000 sample bytes is cut to 2000,
                // which makes a file of 2044 bytes.
                Bytes clip(entry.content.begin(), entry.content.begin() + 40);
                const std::uint32_t data = std::min<std::uint32_t>(getU32(&entry.content[40]), 2000);
                putU32(clip, data);
                clip.insert(clip.end(), entry.content.begin() + 44, entry.content.begin() + 44 + data);
                // The RIFF size leaves out the first eight bytes, so 2044 gives 2036. It has to be
                // set after the samples are in, when the final length is known.
                const std::uint32_t riff = static_cast<std::uint32_t>(clip.size() - 8);
                std::memcpy(&clip[4], &riff, 4);
                // Once as it is, once with the sizes that the target writes in.
                writeFile(root / "wav" / slug, prefixed(0, clip));
                writeFile(root / "wav" / (slug + "-sized"), prefixed(3, clip));
            }
        }
    }
}

// 0 gives an untouched wallet, 1 a used one, and 2 the used one with two drops.
Wallet sampleWallet(int n)
{
    Wallet wallet;
    if (n == 0)
        return wallet;
    wallet.vox = 1234;
    wallet.ownedModules = 0x15;
    // The fitted bits are a subset of the owned ones: 0x05 has bits 0 and 2, 0x15 has bits 0, 2
    // and 4.
    wallet.fittedModules = 0x05;
    wallet.palmCapacity = 10;
    wallet.sortPalm = true;
    wallet.weapons = 0x03;
    wallet.cells = {120, 0, 9999, 7};
    wallet.equipped = axeItem;
    if (n == 2) {
        Drop vox;
        vox.constructId = 5;
        vox.position = {1.5f, 0.25f, -3.75f};
        vox.amount = 40;
        // Starts as a copy, so both drops share the same constructId; position, amount and kind
        // are then changed.
        Drop item = vox;
        item.position = {-12.0f, 2.0f, 8.125f};
        item.amount = 1;
        item.kind = 3;
        wallet.drops = {vox, item};
    }
    return wallet;
}

// Wallet files as the client saves them: a fresh wallet, a used one, one with a VOX and an item drop.
void walletSeeds(const fs::path& root)
{
    for (int n = 0; n < 3; ++n) {
        Wallet wallet = sampleWallet(n);
        wallet.appearanceCode = 4428 + n;
        wallet.path = root / "wallet" / ("wallet-" + std::to_string(n) + ".sav");
        saveWalletFile(wallet);
        // The save reports a failure through this flag; throwing here makes main stop with an
        // error instead of leaving a seed out unnoticed.
        if (wallet.saveFailed)
            throw std::runtime_error("cannot save " + wallet.path.string());
    }
}

// Two key files as the client writes them.
void keySeeds(const fs::path& root)
{
    for (int n = 0; n < 2; ++n) {
        const fs::path path = root / "keyfile" / ("key-" + std::to_string(n) + ".talqkey");
        // Does nothing when the file is not there, and otherwise clears the path before the new
        // key is written.
        fs::remove(path);
        TravellerKey identity;
        identity.generateKey();
        identity.writeKeyFile(path);
    }
}

// The other Traveller's line as the server relays a presence line the client sends.
std::string otherLine(World world)
{
    GameState game;
    game.world = world;
    game.position = {2.0f, 0.0f, -4.5f};
    std::istringstream presence(presenceLine(game, true));
    // Splits the line at white space. Fields 1 to 11 are carried over behind a new first word, and
    // field 14 goes last, so the presence line needs at least 15 fields: the indexes are not
    // checked.
    std::vector<std::string> p;
    for (std::string field; presence >> field;)
        p.push_back(field);
    std::string line = "V";
    for (std::size_t field = 1; field <= 11; ++field)
        line += " " + p[field];
    return line + " -1 5868 2 3 " + p[14];
}

// Replies of the local server's rules in every World, each behind its World byte, and welcomes
// followed by a reply; one reply holds the lines the local server never sends.
void replySeeds(const fs::path& root)
{
    GameRules rules(GameRules::builtInDefinitions());
    rules.setBallotWeek(1798675200);
    ServerTraveller traveller;
    traveller.cardId = "123456789012";
    traveller.wallet = sampleWallet(1);
    traveller.health = 80;
    traveller.shield = 42.5f;
    traveller.deaths = 2;
    // Set before the loops, so that it is in place when the World lines for Crown Foundry are
    // made.
    rules.world(World::CrownFoundry).switchBits = 3;
    // Gives each World one drop, numbered from 1, so that no reply is built from a World without
    // drops.
    for (std::size_t w = 0; w < worldCount; ++w)
        rules.world(static_cast<World>(w)).drops.push_back({static_cast<std::int64_t>(w + 1), {3.0f, 0.5f, 6.0f}, 25});
    for (std::size_t w = 0; w < worldCount; ++w) {
        const auto world = static_cast<World>(w);
        const std::string reply = "OK 3 -1\n" + otherLine(world) + "\n" + GameRules::walletLine(traveller) +
                                  rules.worldLines(traveller, constructIds[w], 100.0) + "\nR 3 BUY 1";
        writeFile(root / "replies" / ("reply-" + std::to_string(w)),
                  prefixed(static_cast<std::uint8_t>(w), textBytes(reply)));
        const std::string welcome =
            "ID " + traveller.cardId + " 2 0 2\n4428 2 3 " + walletBody(traveller.wallet) + "|Ada Lee";
        // The top bit marks a seed that starts with a welcome, and the low bits still hold the
        // World: World 3 becomes 0x83.
        Bytes both = prefixed(static_cast<std::uint8_t>(0x80 | w), textBytes(welcome));
        // A zero byte separates the welcome from the reply behind it.
        both.push_back(0);
        both.insert(both.end(), reply.begin(), reply.end());
        writeFile(root / "replies" / ("welcome-" + std::to_string(w)), both);
    }
    const std::string others =
        "OK 4 1\nJ\nK 120 Ada Lee\nK 7 South\nZ 1008\nF 5 3.5 1 -2\nQ 1 56 2 -3 0.5\n"
        "B 7 400 1 2 3 0 1 4 0.2 0 0 1 0\nT\nR 4 CARE 0";
    writeFile(root / "replies" / "others-foundry",
              prefixed(static_cast<std::uint8_t>(World::CrownFoundry), textBytes(others)));
}

// A model resource cut to its first vertices and the triangles among them, the images to their
// first bytes; behind the reader byte and the row of the cut file.
template <class Index, class Layout>
Bytes cutModel(std::uint8_t first, std::span<const std::uint8_t> glb, const Layout& row,
               std::array<ByteRange, 7> images, std::size_t imageCount)
{
    constexpr std::uint32_t vertices = 48;
    constexpr std::size_t maxTriangles = 64;
    // The cut file starts with only these eight bytes, so the positions begin at offset 8 (576
    // bytes), the normals at 584, the texture coordinates at 1160 (384 bytes) and the indices at
    // 1544.
    Bytes file = textBytes("glTF");
    putU32(file, 2);
    std::array<ByteRange, 7> cut{};
    auto append = [&](const ByteRange& from, std::uint32_t length) {
        // The offset is taken before the insert, while the file's size is still the place where
        // the bytes will land. The length comes from the caller, so the source must hold that many
        // bytes from its offset on.
        ByteRange r{static_cast<std::uint32_t>(file.size()), length};
        file.insert(file.end(), glb.begin() + from.offset, glb.begin() + from.offset + length);
        return r;
    };
    cut[0] = append(row.positions, vertices * 12);
    cut[1] = append(row.normals, vertices * 12);
    cut[2] = append(row.texcoords, vertices * 8);
    Bytes indices;
    const std::size_t count = row.indices.length / sizeof(Index);
    // An incomplete triangle at the end is dropped. The limit is counted in bytes, so 64 triangles
    // are 384 bytes with 16-bit indices and 768 with 32-bit ones.
    for (std::size_t t = 0; t + 3 <= count && indices.size() < maxTriangles * 3 * sizeof(Index); t += 3) {
        Index tri[3];
        // Copied out because the bytes in the resource need not be aligned for Index.
        std::memcpy(tri, glb.data() + row.indices.offset + t * sizeof(Index), sizeof tri);
        // A triangle stays only if all its corners are among the kept vertices: {3, 47, 48} is
        // dropped. The vertices are the first ones in their old order, so the indices need no
        // renumbering.
        if (tri[0] < vertices && tri[1] < vertices && tri[2] < vertices)
            indices.insert(indices.end(), reinterpret_cast<const std::uint8_t*>(tri),
                           reinterpret_cast<const std::uint8_t*>(tri) + sizeof tri);
    }
    cut[3] = {static_cast<std::uint32_t>(file.size()), static_cast<std::uint32_t>(indices.size())};
    file.insert(file.end(), indices.begin(), indices.end());
    // Images fill the ranges from 4 on, so at most three fit. With one image, ranges 5 and 6 stay
    // at offset 0 and length 0.
    for (std::size_t i = 0; i < imageCount; ++i)
        cut[4 + i] = append(images[i], std::min<std::uint32_t>(images[i].length, 64));
    // The selector byte, seven ranges of eight bytes each, then the cut file from byte 57. The
    // offsets count from the start of the cut file, not of the seed.
    Bytes seed{first};
    for (const ByteRange& r : cut) {
        putU32(seed, r.offset);
        putU32(seed, r.length);
    }
    seed.insert(seed.end(), file.begin(), file.end());
    return seed;
}

void modelSeeds(const fs::path& root)
{
    // Hands have 16-bit indices, three images and the selectors 0 and 1; bodies have 32-bit
    // indices, one image and 2 | model, which gives 2 and 3. The Index type must match the
    // resource, as the triangle count is worked out from it.
    for (int model = 0; model < 2; ++model) {
        const HandLayout& hand = handLayouts[static_cast<std::size_t>(model)];
        writeFile(root / "models" / ("hand-" + std::to_string(model)),
                  cutModel<std::uint16_t>(static_cast<std::uint8_t>(model),
                                          loadResource(static_cast<std::uint16_t>(handResourceBase + model)), hand,
                                          {hand.normalImage, hand.baseImage, hand.metalImage}, 3));
        const TravellerLayout& body = travellerLayouts[static_cast<std::size_t>(model)];
        writeFile(root / "models" / ("body-" + std::to_string(model)),
                  cutModel<std::uint32_t>(static_cast<std::uint8_t>(2 | model),
                                          loadResource(static_cast<std::uint16_t>(travellerModelResourceBase + model)),
                                          body, {body.image}, 1));
    }
}

} // namespace

int main(int argc, char** argv)
{
    // Returns 2 for a wrong call, 1 when making a seed failed and 0 when all were written.
    if (argc != 2) {
        std::fprintf(stderr, "usage: talq_fuzz_seeds FOLDER\n");
        return 2;
    }
    try {
        const fs::path root = argv[1];
        for (const char* run : {"definition", "shapes", "wav", "wallet", "keyfile", "replies", "models"}) {
            // Old seeds are removed so that none from an earlier run is left over. The folders
            // must exist before the functions below run, because opening a file for writing does
            // not create them; a new kind of seed needs its folder in this list.
            fs::remove_all(root / run);
            fs::create_directories(root / run);
        }
        packageSeeds(root);
        walletSeeds(root);
        keySeeds(root);
        replySeeds(root);
        modelSeeds(root);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "talq_fuzz_seeds: %s\n", error.what());
        return 1;
    }
    return 0;
}
