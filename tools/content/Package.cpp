// The package container: assembling the entries of a World in loader order, the digest line,
// and an independent re-read of the written bytes that checks every limit of the format.
#include "tools/content/Content.h"

#include <openssl/evp.h>

#include <cmath>
#include <cstdio>
#include <cstring>

namespace talq {

// A world is a number from 0 to 6, and this table shares that index with entryCounts,
// constructIds, titles and categories and with the switches in expectedEntries and buildWorld.
// Moving one world means moving it in each of them.
const char* const contentSlugs[7] = {"schematic",     "big-market",      "timberfall", "orbit-pier",
                                     "crown-foundry", "starberry-works", "bounceback"};

// The order is part of the format: assemblePackage pairs clip n from synthesiseClips with name n,
// and expectedEntries lists the clips in this same order, so a swapped name would label the wrong
// sound.
const char* const soundNames[21] = {"open",    "cross",       "shot",    "hit",   "vox",  "hurt",    "jump",
                                    "step",    "tap",         "boost",   "chime", "kick", "land",    "prime",
                                    "deposit", "materialize", "shatter", "clink", "snap", "ambient", "portal"};

namespace {

// Shared vertex total for the models of one world, leaving out the landscape, which has only its
// own limit. addModelEntry enforces it while building and checkPackage recounts it from the bytes.
constexpr std::size_t modelBudget = 800000;
// 313600 bytes: 400 by 196 pixels at four bytes each.
constexpr std::size_t previewBytes = 400 * 196 * 4;
// Five leading entries, the world's own, 21 clips and the preview. World 0 adds 3, so 5 + 3 + 21 +
// 1 = 30. World 2 adds 4 plus four per tree, so its 223 fixes the number of trees at 48.
constexpr std::size_t entryCounts[7] = {30, 65, 223, 35, 43, 37, 58};
constexpr std::uint32_t constructIds[7] = {0, 4, 5, 9, 1008, 1012, 1010};
const char* const categories[7] = {"Schematic", "Shopping", "Work", "Entertainment", "Combat", "Work", "Pleasure"};
const char* const titles[7] = {"The Schematic", "Big Market",      "Timberfall",         "Orbit Pier",
                               "Crown Foundry", "Starberry Works", "Zirivivide Vuverada"};

// Writes the low byte first whatever the host's byte order, so 0x01020304 becomes 04 03 02 01.
// Cursor::u32 and readU32 read it back the same way.
void appendU32(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// An entry is its name, a newline, the size twice, then the bytes. The newline is the only end
// mark of the name, so a name must not contain one.
void appendEntry(std::vector<std::uint8_t>& out, const std::string& name, const std::vector<std::uint8_t>& bytes)
{
    out.insert(out.end(), name.begin(), name.end());
    out.push_back('\n');
    // The two sizes are the unpacked and the stored size. They are equal because entries are
    // stored raw, and checkPackage refuses a pair that differs.
    appendU32(out, static_cast<std::uint32_t>(bytes.size()));
    appendU32(out, static_cast<std::uint32_t>(bytes.size()));
    out.insert(out.end(), bytes.begin(), bytes.end());
}

// The entry names the loader asks for, in its order, with each entry's size limit in bytes
// and, for element lists, the per-model vertex limit (0 for non-model entries).
struct ExpectedEntry {
    std::string name;
    std::size_t maxBytes = 0;
    // When this is nonzero, the entry must be a whole number of records and its count must lie
    // between minCount and maxCount, both included.
    std::size_t recordSize = 0; // 0: not a record array
    std::size_t minCount = 0;
    std::size_t maxCount = 0;
    std::size_t vertexLimit = 0; // element lists only
    // Keeps this entry's vertices out of the modelBudget sum; its own vertexLimit still applies.
    bool landscape = false;
};

// The byte limit follows from the count limit: 40-byte records with at most 16000 of them give
// 640000 bytes. A maxCount of 0 therefore allows only an empty entry.
ExpectedEntry records(const std::string& name, std::size_t size, std::size_t minCount, std::size_t maxCount)
{
    ExpectedEntry e;
    e.name = name;
    e.recordSize = size;
    e.minCount = minCount;
    e.maxCount = maxCount;
    e.maxBytes = size * maxCount;
    return e;
}

// Adds the "models/" prefix, as addModelEntry does when writing. The 84 is the record size
// checkPackage divides by, while checkElements divides by sizeof(Shape), so a change to Shape has
// to be carried over here.
ExpectedEntry model(const std::string& name, std::size_t limit)
{
    ExpectedEntry e = records("models/" + name, 84, 1, 200000);
    e.vertexLimit = limit;
    return e;
}

// Builds the list that checkPackage compares position by position, so the order of the push_back
// calls matters as much as the names. The tree count is used only for world 2, and a world outside
// 0 to 6 would get just the common entries.
std::vector<ExpectedEntry> expectedEntries(int world, std::size_t trees)
{
    std::vector<ExpectedEntry> list;
    ExpectedEntry def;
    def.name = "construct.def";
    def.maxBytes = 65536;
    list.push_back(def);
    ExpectedEntry atlas;
    atlas.name = "surface.jpg";
    atlas.maxBytes = 1048576;
    list.push_back(atlas);
    ExpectedEntry land = model("landscape", 2500000);
    land.landscape = true;
    list.push_back(land);
    // Zero records allowed: the entry has to be present but empty, which is how assemblePackage
    // writes it.
    list.push_back(records("districts", 12, 0, 0));
    // World 2 needs at least one collision record; the other worlds may leave this entry empty.
    list.push_back(records("collision", 16, world == 2 ? 1 : 0, 30000));
    switch (world) {
    case 0:
        list.push_back(records("collision/decks", 40, 1, 16000));
        list.push_back(records("collision/garden", 20, 0, 1800));
        list.push_back(model("shuttle", 10000));
        break;
    case 1:
        list.push_back(records("collision/volumes", 24, 1, 512));
        for (int n = 0; n < 32; ++n)
            list.push_back(model("offer-" + std::to_string(n), 42000));
        for (const char* name : {"lift-car", "waterfall", "beacon", "turntable", "vendor"})
            list.push_back(model(name, 90000));
        break;
    case 2:
        list.push_back(model("leaf", 144));
        // The four parts of one tree stay together, tree-0 complete before tree-1 starts, so the
        // builder has to add them in that nesting and not part by part.
        for (std::size_t n = 0; n < trees; ++n)
            for (const char* part : {"-far-stump", "-far-crown", "-near-stump", "-near-crown"})
                list.push_back(model("tree-" + std::to_string(n) + part, 10000));
        for (int n = 0; n < 3; ++n)
            list.push_back(model("ore-" + std::to_string(n), 10000));
        break;
    case 3:
        list.push_back(records("rides/track", 44, 100, 9000));
        for (const char* name : {"locomotive", "carriage", "wheel", "cabin", "drop-seats", "canopy", "chair"})
            list.push_back(model(name, 65000));
        break;
    case 4:
        list.push_back(records("collision/decks", 28, 10, 128));
        list.push_back(records("collision/solids", 24, 8, 256));
        for (const char* kind : {"sentry", "ram", "warden"})
            for (const char* part : {"/body", "/arm-l", "/arm-r", "/leg"})
                list.push_back(model(std::string(kind) + part, 32000));
        list.push_back(model("cage", 32000));
        list.push_back(model("turbine", 32000));
        break;
    case 5:
        list.push_back(records("collision/galleries", 24, 7, 24));
        list.push_back(records("collision/machines", 24, 20, 512));
        for (const char* name :
             {"star-drop", "wrapped-box", "balloon-whisk", "star-punch", "goods-car", "porter", "boot", "arm"})
            list.push_back(model(name, 28000));
        break;
    case 6:
        list.push_back(records("collision/clinic", 16, 30, 1500));
        // Head and body alternate for each name, so dot-head and dot-body come before trill-head.
        for (const char* name : {"dot", "trill", "park", "kit", "bea", "bolt", "reader", "static", "nap", "locum"}) {
            list.push_back(model(std::string(name) + "-head", 82000));
            list.push_back(model(std::string(name) + "-body", 82000));
        }
        for (const char* name : {"pip", "echo-fork", "scan-tablet", "pillow", "leafy-palm", "armchair", "spring-door",
                                 "small-fish", "cart", "coffee"})
            list.push_back(model(name, 82000));
        break;
    default: break;
    }
    for (const char* sound : soundNames) {
        ExpectedEntry clip;
        clip.name = std::string("audio/") + sound + ".wav";
        clip.maxBytes = 2097152;
        list.push_back(clip);
    }
    ExpectedEntry preview;
    preview.name = "preview.bgra";
    // This is only an upper limit; checkPackage also demands exactly this size, so a short preview
    // fails there.
    preview.maxBytes = previewBytes;
    list.push_back(preview);
    return list;
}

// A read position in a byte vector it does not own, so the vector must outlive the cursor and keep
// its contents while reading.
struct Cursor {
    const std::vector<std::uint8_t>& bytes;
    std::size_t at = 0;

    std::uint32_t u32()
    {
        // Has to come before the loop, which indexes four bytes without a check of its own.
        contentCheck(at + 4 <= bytes.size(), "package truncated");
        std::uint32_t v = 0;
        for (int i = 0; i < 4; ++i)
            v |= static_cast<std::uint32_t>(bytes[at + i]) << (8 * i);
        at += 4;
        return v;
    }
    std::uint16_t u16At(std::size_t offset) const
    {
        return static_cast<std::uint16_t>(bytes[offset] | (bytes[offset + 1] << 8));
    }
};

// Reads at a fixed offset with no bounds check; checkWav tests for 46 bytes first, and its highest
// read starts at 40.
std::uint32_t readU32(const std::vector<std::uint8_t>& b, std::size_t at)
{
    return static_cast<std::uint32_t>(b[at]) | (static_cast<std::uint32_t>(b[at + 1]) << 8) |
           (static_cast<std::uint32_t>(b[at + 2]) << 16) | (static_cast<std::uint32_t>(b[at + 3]) << 24);
}

// Accepts just one layout: a 16-byte format chunk directly followed by the data chunk, with
// samples from byte 44 to the end. Extra chunks anywhere make a clip fail.
void checkWav(const std::vector<std::uint8_t>& clip, const std::string& name)
{
    // The header takes 44 bytes and one 16-bit sample two more, so 46 is the shortest clip with
    // sound in it. This test also covers the fixed offsets read below.
    contentCheck(clip.size() >= 46, name + ": too short");
    contentCheck(std::memcmp(clip.data(), "RIFF", 4) == 0, name + ": RIFF");
    // The RIFF length leaves out its own first 8 bytes: a 46-byte clip stores 38.
    contentCheck(readU32(clip, 4) + 8 == clip.size(), name + ": WAV length");
    contentCheck(std::memcmp(clip.data() + 8, "WAVEfmt ", 8) == 0, name + ": WAVEfmt");
    // The fields depend on each other: 44100 samples a second times 2 bytes a sample gives the
    // 88200 bytes a second, and the 2 is one channel of 16 bits.
    contentCheck(readU32(clip, 16) == 16 && (clip[20] | clip[21] << 8) == 1 && (clip[22] | clip[23] << 8) == 1 &&
                     readU32(clip, 24) == 44100 && readU32(clip, 28) == 88200 && (clip[32] | clip[33] << 8) == 2 &&
                     (clip[34] | clip[35] << 8) == 16,
                 name + ": mono 44.1 kHz 16-bit PCM");
    contentCheck(std::memcmp(clip.data() + 36, "data", 4) == 0, name + ": data chunk");
    std::uint32_t size = readU32(clip, 40);
    contentCheck(size > 0 && size % 2 == 0 && size == clip.size() - 44, name + ": PCM length");
}

// Width and height from the first start-of-frame marker.
void checkJpeg(const std::vector<std::uint8_t>& jpeg)
{
    contentCheck(jpeg.size() >= 101 && jpeg[0] == 0xff && jpeg[1] == 0xd8, "material atlas header");
    std::size_t at = 2;
    // The farthest byte read in the loop is at + 8, which this condition keeps inside the vector.
    while (at + 9 < jpeg.size()) {
        contentCheck(jpeg[at] == 0xff, "material atlas markers");
        std::uint8_t marker = jpeg[at + 1];
        // JPEG lengths are big-endian, unlike the numbers of the package itself.
        std::size_t length = static_cast<std::size_t>(jpeg[at + 2] << 8 | jpeg[at + 3]);
        if (marker == 0xc0 || marker == 0xc1 || marker == 0xc2) {
            // Height comes before width in a frame header, after the marker, the length and one
            // byte of sample precision.
            std::size_t height = static_cast<std::size_t>(jpeg[at + 5] << 8 | jpeg[at + 6]);
            std::size_t width = static_cast<std::size_t>(jpeg[at + 7] << 8 | jpeg[at + 8]);
            contentCheck(width == 1024 && height == 1024, "material atlas size 1024 x 1024");
            return;
        }
        // The stored length counts its own two bytes but not the two marker bytes. A segment at 2
        // with length 16 is followed by the next marker at 2 + 2 + 16 = 20.
        at += 2 + length;
    }
    contentCheck(false, "material atlas has no frame header");
}

// The limit itself is allowed, on both sides of zero; NaN and infinities fail.
bool within(float v, float limit) { return std::isfinite(v) && std::fabs(v) <= limit; }

bool integral(float v) { return std::floor(v) == v; }

// Recounts the vertices from the stored elements instead of relying on the vertexCount that
// addModelEntry tested, so checkPackage reaches its totals independently. Each element adds a
// number that depends on its kind and, for kinds 5 to 7, on its parameters.
std::size_t checkElements(const std::vector<std::uint8_t>& bytes, const std::string& name)
{
    contentCheck(bytes.size() % sizeof(Shape) == 0, name + ": whole elements");
    std::size_t count = bytes.size() / sizeof(Shape);
    contentCheck(count > 0, name + ": empty model");
    std::size_t vertices = 0;
    for (std::size_t i = 0; i < count; ++i) {
        Shape s;
        std::memcpy(&s, bytes.data() + i * sizeof(Shape), sizeof(Shape));
        // The kind indexes a table of ten below, so it must be tested before that lookup.
        contentCheck(s.kind <= 9 && s.material <= 24, name + ": element kind or material");
        for (float p : s.p)
            contentCheck(within(p, 4096), name + ": element point");
        for (float p : s.param)
            contentCheck(within(p, 4096), name + ": element parameter");
        // Vertices for each kind whose count never varies. The zeros at 5, 6 and 7 are
        // placeholders that are not read, since those kinds are computed in the branches below.
        static const std::size_t fixed[10] = {3, 6, 36, 36, 36, 0, 0, 0, 30, 24};
        if (s.kind == 5 || s.kind == 6) {
            // The count is stored as a float, so it must be whole and in range before the cast.
            // With 24, kind 5 adds 24 * 12 = 288 vertices and kind 6 adds 24 * 6 = 144.
            contentCheck(integral(s.param[2]) && s.param[2] >= 3 && s.param[2] <= 256, name + ": tessellation");
            vertices += static_cast<std::size_t>(s.param[2]) * (s.kind == 5 ? 12 : 6);
        } else if (s.kind == 7) {
            contentCheck(integral(s.param[0]) && s.param[0] >= 3 && s.param[0] <= 32 && integral(s.param[1]) &&
                             s.param[1] >= 2 && s.param[1] <= 32,
                         name + ": blob tessellation");
            // Six vertices for each step of param[0] in param[1] - 1 bands: 16 and 8 give (48 - 6)
            // * 16 = 672. The lower limit of 2 on param[1] keeps the factor positive.
            vertices += static_cast<std::size_t>(6 * s.param[1] - 6) * static_cast<std::size_t>(s.param[0]);
        } else {
            vertices += fixed[s.kind];
        }
    }
    return vertices;
}

// room <id> <slug> "<title>" <category>: the tokens every loader and the room check read first.
void checkDefinitionHead(const std::string& text, int world)
{
    // World 1 must start with: room 4 big-market "Big Market" Shopping, then a newline. Spacing
    // counts, because the text is compared byte for byte.
    std::string expected = "room " + std::to_string(constructIds[world]) + " " + contentSlugs[world] + " \"" +
                           titles[world] + "\" " + categories[world] + "\n";
    contentCheck(text.compare(0, expected.size(), expected) == 0, "construct.def room line");
    for (char c : std::string(titles[world]))
        contentCheck(std::strchr("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz 0123456789-'", c) != nullptr,
                     "title characters");
    for (char c : text)
        contentCheck(c == '\n' || (c >= 0x20 && c < 0x7f), "construct.def is printable ASCII");
    // The leading newline ties the match to the start of a line, so the words inside some other
    // line do not count.
    contentCheck(text.find("\nbounds 100 ") != std::string::npos, "bounds 100");
    contentCheck(text.find(world == 4 ? "\naccess Danger 2 0\n" : "\naccess Safe 2 0\n") != std::string::npos,
                 "access line");
}

} // namespace

// Returns 64 lowercase digits, high half of each byte first. assemblePackage and checkPackage both
// use it, so the digest line compares as plain text.
std::string sha256Hex(const std::uint8_t* data, std::size_t size)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(data, size, digest, &length, EVP_sha256(), nullptr) != 1 || length != 32)
        throw std::runtime_error("SHA-256 failed");
    static const char hex[] = "0123456789abcdef";
    std::string text;
    for (unsigned int i = 0; i < length; ++i) {
        text.push_back(hex[digest[i] >> 4]);
        text.push_back(hex[digest[i] & 15]);
    }
    return text;
}

// Entries land in the tail in call order and assemblePackage writes them unsorted, so a world must
// add its models in the order expectedEntries lists them. The name is passed without "models/".
void addModelEntry(WorldContent& content, const std::string& name, const ElementList& elements, std::size_t limit)
{
    contentCheck(!elements.shapes.empty(), "model " + name + " is empty");
    contentCheck(elements.vertexCount <= limit, "model " + name + " has " + std::to_string(elements.vertexCount) +
                                                    " vertices, limit " + std::to_string(limit));
    // Added before the test so that the model being added counts towards the budget too.
    content.modelVertices += elements.vertexCount;
    contentCheck(content.modelVertices <= modelBudget, "model budget exceeded at " + name);
    content.tail.push_back({"models/" + name, elementBytes(elements)});
}

// Writes the five fixed entries, the world's tail, the clips and the preview in the order of
// expectedEntries. Checking the result against the format is left to checkPackage.
std::vector<std::uint8_t> assemblePackage(const WorldContent& content)
{
    std::vector<std::uint8_t> body;
    std::vector<std::uint8_t> def(content.definition.begin(), content.definition.end());
    appendEntry(body, "construct.def", def);
    appendEntry(body, "surface.jpg", writeAtlasJpeg(content.atlas));
    appendEntry(body, "models/landscape", elementBytes(content.landscape));
    appendEntry(body, "districts", {});
    appendEntry(body, "collision", recordBytes(content.obstacles));
    for (const PackageEntry& entry : content.tail)
        appendEntry(body, entry.name, entry.bytes);
    std::vector<std::vector<std::uint8_t>> clips = synthesiseClips(content.sound);
    for (int n = 0; n < 21; ++n)
        appendEntry(body, std::string("audio/") + soundNames[n] + ".wav", clips[static_cast<std::size_t>(n)]);
    appendEntry(body, "preview.bgra", renderPreview(content));

    // The digest covers only the body, so it can be computed first and placed in front. The head
    // is 7 + 64 + 1 = 72 bytes, the offset where checkPackage starts reading entries.
    std::string head = "TALQ/5\n" + sha256Hex(body.data(), body.size()) + "\n";
    std::vector<std::uint8_t> package(head.begin(), head.end());
    package.insert(package.end(), body.begin(), body.end());
    return package;
}

// Works from the outside in: header and digest, then splitting into entries, then the list of
// names, then each entry's contents. The later steps index tables and vectors on the strength of
// the earlier ones.
void checkPackage(const std::vector<std::uint8_t>& package, int world)
{
    // Must come first, since world indexes entryCounts and the tables of checkDefinitionHead.
    contentCheck(world >= 0 && world < 7, "world index");
    contentCheck(package.size() <= 0x4000000, "package above 64 MiB");
    // The size is tested first, so the comparison and the read of byte 71 stay inside the vector.
    contentCheck(package.size() > 72 && std::memcmp(package.data(), "TALQ/5\n", 7) == 0 && package[71] == '\n',
                 "package header");
    std::string stored(package.begin() + 7, package.begin() + 71);
    contentCheck(stored == sha256Hex(package.data() + 72, package.size() - 72), "package digest");

    // Read every entry name first: the tree count of Timberfall decides the expected list.
    struct Read {
        std::string name;
        std::vector<std::uint8_t> bytes;
    };
    std::vector<Read> entries;
    Cursor cursor{package, 72};
    std::size_t unpacked = 0;
    while (cursor.at < package.size()) {
        std::size_t end = cursor.at;
        while (end < package.size() && package[end] != '\n')
            ++end;
        contentCheck(end < package.size(), "entry name runs past the end");
        Read entry;
        entry.name.assign(package.begin() + static_cast<std::ptrdiff_t>(cursor.at),
                          package.begin() + static_cast<std::ptrdiff_t>(end));
        cursor.at = end + 1;
        std::uint32_t size = cursor.u32();
        std::uint32_t storedSize = cursor.u32();
        contentCheck(size == storedSize, entry.name + ": stored raw");
        // Tested before the copy, because the size comes from the package and may point past its
        // end.
        contentCheck(cursor.at + size <= package.size(), entry.name + ": truncated");
        entry.bytes.assign(package.begin() + static_cast<std::ptrdiff_t>(cursor.at),
                           package.begin() + static_cast<std::ptrdiff_t>(cursor.at + size));
        cursor.at += size;
        unpacked += size;
        entries.push_back(std::move(entry));
    }
    contentCheck(unpacked <= 0x6000000, "unpacked entries above 96 MiB");

    std::size_t trees = 0;
    // Counts one part per tree; the expected list built from that count then demands the other
    // three. The length test also keeps size() - 10 from wrapping below zero.
    for (const Read& e : entries)
        if (e.name.size() > 12 && e.name.compare(0, 12, "models/tree-") == 0 &&
            e.name.compare(e.name.size() - 10, 10, "-far-stump") == 0)
            ++trees;
    std::vector<ExpectedEntry> expected = expectedEntries(world, trees);
    // Equal lengths are what allow the loop below to use one index for both lists.
    contentCheck(entries.size() == expected.size(), "entry count " + std::to_string(entries.size()) +
                                                        " where the loader reads " + std::to_string(expected.size()));
    // Also fixes the tree count, which the comparison above takes from the package itself: 47
    // trees would match their own list with 219 entries but fail here against 223.
    contentCheck(entries.size() == entryCounts[world], "entry count " + std::to_string(entries.size()) +
                                                           ", the built-in package holds " +
                                                           std::to_string(entryCounts[world]));

    std::size_t modelVertices = 0;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const Read& e = entries[i];
        const ExpectedEntry& x = expected[i];
        contentCheck(e.name == x.name, "entry " + std::to_string(i) + " is " + e.name + ", expected " + x.name);
        contentCheck(e.bytes.size() <= x.maxBytes, e.name + ": above its size limit");
        if (x.recordSize > 0) {
            contentCheck(e.bytes.size() % x.recordSize == 0, e.name + ": whole records");
            std::size_t count = e.bytes.size() / x.recordSize;
            contentCheck(count >= x.minCount && count <= x.maxCount,
                         e.name + ": record count " + std::to_string(count));
        }
        if (x.vertexLimit > 0) {
            std::size_t vertices = checkElements(e.bytes, e.name);
            contentCheck(vertices <= x.vertexLimit, e.name + ": " + std::to_string(vertices) + " vertices");
            if (!x.landscape)
                modelVertices += vertices;
        }
        if (e.name == "construct.def")
            checkDefinitionHead(std::string(e.bytes.begin(), e.bytes.end()), world);
        if (e.name == "surface.jpg")
            checkJpeg(e.bytes);
        if (e.name.compare(0, 6, "audio/") == 0)
            checkWav(e.bytes, e.name);
        if (e.name == "preview.bgra")
            contentCheck(e.bytes.size() == previewBytes, "preview dimensions");
    }
    contentCheck(modelVertices <= modelBudget, "model vertex budget");
}

// ---- construct.def text -------------------------------------------------------------------

std::string defNumber(double v)
{
    double q = quantiseDecimal(v);
    // Negative zero equals 0.0 as well, so it is written as 0 and not as -0.
    if (q == 0.0)
        return "0";
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.6f", q);
    std::string text = buffer;
    // The six printed decimals mean the zeros end at the point at the latest, so 100.000000
    // becomes 100. and then 100, never 1.
    while (!text.empty() && text.back() == '0')
        text.pop_back();
    if (!text.empty() && text.back() == '.')
        text.pop_back();
    return text;
}

// Keeps the low 24 bits and pads to six digits: 0xff001a2b gives 001a2b.
std::string defHex(std::uint32_t colour)
{
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%06x", colour & 0xffffffu);
    return buffer;
}

std::string defQuoted(const std::string& text)
{
    std::string out = "\"";
    for (char c : text) {
        // The backslash is escaped along with the quote; otherwise a text ending in one would seem
        // to escape the closing quote. Other characters, newlines included, pass unchanged.
        if (c == '"' || c == '\\')
            out.push_back('\\');
        out.push_back(c);
    }
    out.push_back('"');
    return out;
}

// Uses the same numbering as contentSlugs; a number outside 0 to 6 throws.
WorldContent buildWorld(int world)
{
    switch (world) {
    case 0: return buildSchematic();
    case 1: return buildBigMarket();
    case 2: return buildTimberfall();
    case 3: return buildOrbitPier();
    case 4: return buildCrownFoundry();
    case 5: return buildStarberryWorks();
    case 6: return buildBounceback();
    default: throw std::runtime_error("unknown World");
    }
}

} // namespace talq
