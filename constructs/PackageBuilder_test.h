/*
 * Builds packages in memory from a list of named entries. validPackage fills a TestPackage with
 * the definition text, filler media, collision records and one-triangle models that a World needs,
 * in reading order. A test then alters that list through set, remove, insertBefore or
 * editDefinition and calls seal, which writes lengths and digest afresh, so an edit does not fail
 * on the checksum first. To damage bytes that are already sealed, change them and pass them
 * through resealed.
 */
#pragma once
// Test helper: small hand-made "TALQ/5" packages. Entries are stored raw (stored size equals
// unpacked size) and sealed with the correct digest line. validPackage gives, for each World, the
// smallest package that passes every load check; tests change one entry and expect one failure.

#include "constructs/Package.h"
#include "constructs/Records.h"
#include "constructs/Tables.h"
#include "constructs/World.h"
#include "geometry/Shape.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace talq::packagetest {

using Bytes = std::vector<std::uint8_t>;

// Low byte first; bits above the lowest 16 are dropped.
inline void putU16(Bytes& out, std::uint32_t v)
{
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

// Mirrors readU32: 0x01020304 is written as 04 03 02 01.
inline void putU32(Bytes& out, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

inline void putText(Bytes& out, std::string_view text) { out.insert(out.end(), text.begin(), text.end()); }

inline Bytes textBytes(std::string_view text) { return Bytes(text.begin(), text.end()); }

// The reverse of readRecords: the records' memory is copied as it stands, padding included, so
// Record must be trivially copyable and laid out as the reader's build has it.
template <class Record>
Bytes recordBytes(const std::vector<Record>& records)
{
    Bytes out(records.size() * sizeof(Record));
    // An empty vector may hand out a null pointer, which memcpy must not be given even for zero
    // bytes.
    if (!out.empty())
        std::memcpy(out.data(), records.data(), out.size());
    return out;
}

// One flat triangle (3 counted vertices) at an offset.
inline Shape triangleShape(Vec3 at = {})
{
    // The corners span one unit along x and one along z at the height of the offset, so the
    // triangle has an area of one half.
    Shape s;
    s.p0 = at;
    s.p1 = at + Vec3{1.0f, 0.0f, 0.0f};
    s.p2 = at + Vec3{0.0f, 0.0f, 1.0f};
    s.colour = 0x336699;
    s.material = 1;
    s.kind = static_cast<std::uint32_t>(ShapeKind::triangle);
    return s;
}

// A model of this many triangles, 3 counted vertices each.
inline Bytes modelBytes(std::size_t triangles = 1)
{
    std::vector<Shape> shapes;
    // Each triangle sits one unit further along x. Corners reach x = triangles, so 4096 is the
    // largest count that readShapeList's coordinate limit accepts; zero gives the empty model it
    // refuses.
    for (std::size_t i = 0; i < triangles; ++i)
        shapes.push_back(triangleShape(Vec3{static_cast<float>(i), 0.0f, 0.0f}));
    return recordBytes(shapes);
}

// The defaults describe 16-bit mono PCM and agree with each other: 44100 frames of 2 bytes make
// 88200 bytes a second. Nothing recomputes them, so a test that changes one field gets a header
// that contradicts itself.
struct WavFormat {
    // Counts the six fields after it: 2 + 2 + 4 + 4 + 2 + 2 bytes. Another value changes only the
    // number written, not the bytes that follow.
    std::uint32_t fmtSize = 16;
    std::uint16_t encoding = 1;
    std::uint16_t channels = 1;
    std::uint32_t rate = 44100;
    std::uint32_t byteRate = 88200;
    std::uint16_t blockAlign = 2;
    std::uint16_t bits = 16;
};

// A RIFF WAVE clip; dataSize and riffSize override the sizes written in the header.
inline Bytes wavBytes(const std::vector<std::int16_t>& samples = {1, -2}, WavFormat format = {},
                      std::int64_t dataSize = -1, std::int64_t riffSize = -1)
{
    // Two bytes a sample: the default pair gives 4, a RIFF size of 40 and a clip of 48 bytes.
    const auto data = static_cast<std::uint32_t>(samples.size() * 2);
    Bytes out;
    putText(out, "RIFF");
    // The 36 counts what follows this field apart from the samples: 4 for WAVE, 8 + 16 for the
    // format chunk and 8 for the data chunk's header. A negative argument means computed, so zero
    // can be written as an override.
    putU32(out, riffSize >= 0 ? static_cast<std::uint32_t>(riffSize) : 36 + data);
    putText(out, "WAVEfmt ");
    putU32(out, format.fmtSize);
    putU16(out, format.encoding);
    putU16(out, format.channels);
    putU32(out, format.rate);
    putU32(out, format.byteRate);
    putU16(out, format.blockAlign);
    putU16(out, format.bits);
    putText(out, "data");
    putU32(out, dataSize >= 0 ? static_cast<std::uint32_t>(dataSize) : data);
    // The cast keeps the two's complement bits: -2 is stored as FE FF.
    for (std::int16_t s : samples)
        putU16(out, static_cast<std::uint16_t>(s));
    return out;
}

// Only the two-byte JPEG start marker is real and the rest is filler, so no decoder could make an
// image of it. The size must be at least 2, since both marker bytes are written without a test.
inline Bytes jpegBytes(std::size_t size = 101)
{
    Bytes out(size, 0x20);
    out[0] = 0xFF;
    out[1] = 0xD8;
    return out;
}

// Grey filler of the expected length; passing another size gives a preview of the wrong length.
inline Bytes previewImage(std::size_t size = previewBytes) { return Bytes(size, 0x7F); }

// The unpacked length written to the package comes from content even when stored is filled. A
// stored form must be shorter than the content, because the reader takes equal lengths as raw.
struct Entry {
    std::string name;
    Bytes content;
    Bytes stored; // compressed form of the content; empty: the content is stored raw
};

// Header, digest line and entries back to back.
inline Bytes sealEntries(const std::vector<Entry>& entries)
{
    // Built before the header because the digest in front covers these bytes.
    Bytes body;
    for (const Entry& e : entries) {
        const Bytes& stored = e.stored.empty() ? e.content : e.stored;
        putText(body, e.name);
        body.push_back('\n');
        // Unpacked length first, then stored length, as entryView reads them. For a raw entry both
        // are the same number.
        putU32(body, static_cast<std::uint32_t>(e.content.size()));
        putU32(body, static_cast<std::uint32_t>(stored.size()));
        body.insert(body.end(), stored.begin(), stored.end());
    }
    // 7 header bytes, 64 digits and a line end put the body at byte 72.
    Bytes out = textBytes("TALQ/5\n" + sha256Hex(body) + "\n");
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

// Seals a changed body again: the digest line is rewritten to match bytes 72 onwards.
inline Bytes resealed(Bytes package)
{
    // Needs a package of at least 72 bytes. The first line is left alone, so a damaged header
    // stays damaged and can be tested by itself.
    const std::string digest = sha256Hex(std::span<const std::uint8_t>(package).subspan(72));
    std::memcpy(package.data() + 7, digest.data(), 64);
    return package;
}

// The entries stay editable until seal, and their order in the vector is their order in the
// package. A reference from at is good only until an entry is added or removed.
struct TestPackage {
    World world = World::Schematic;
    std::vector<Entry> entries;

    Entry& at(std::string_view name)
    {
        for (Entry& e : entries)
            if (e.name == name)
                return e;
        // A logic_error is not a runtime_error, so a misspelt name in a test cannot pass for the
        // load failure that constructCheck throws.
        throw std::logic_error("test package lacks " + std::string(name));
    }
    // The entries lie in one block, so the distance from the first one is the index. An absent
    // name throws in at before any subtraction.
    std::size_t indexOf(std::string_view name) { return static_cast<std::size_t>(&at(name) - entries.data()); }
    TestPackage& set(std::string_view name, Bytes content)
    {
        // Only the content changes; an entry with a filled stored form keeps it and is still
        // written from it.
        at(name).content = std::move(content);
        return *this;
    }
    TestPackage& remove(std::string_view name)
    {
        // The later entries close up and keep their order, so a reader asking for the removed name
        // meets its successor instead.
        entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(indexOf(name)));
        return *this;
    }
    // Takes the name of an entry that exists, so it cannot add after the last one.
    TestPackage& insertBefore(std::string_view name, Entry entry)
    {
        entries.insert(entries.begin() + static_cast<std::ptrdiff_t>(indexOf(name)), std::move(entry));
        return *this;
    }
    std::string definition()
    {
        const Bytes& b = at("construct.def").content;
        return std::string(b.begin(), b.end());
    }
    // Replaces the first occurrence of `from` in construct.def; throws when it is absent.
    TestPackage& editDefinition(const std::string& from, const std::string& to)
    {
        // Works on a copy and puts it back through set. The new text may differ in length, since
        // the lengths are written only by seal.
        std::string text = definition();
        const std::size_t pos = text.find(from);
        if (pos == std::string::npos)
            throw std::logic_error("construct.def lacks " + from);
        text.replace(pos, from.size(), to);
        return set("construct.def", textBytes(text));
    }
    // Leaves the entries untouched, so one TestPackage can be edited and sealed again and again.
    Bytes seal() const { return sealEntries(entries); }
};

// Shared by the definitions of all the Worlds, so a change here reaches each of them.
inline const char* const commonSurface = "surface .60 .68 -.39 .24 .31 .39\n";

// Each World starts with the same run of lines, from room to landmarks, and then adds its own.
// Numbers that announce a list must match what follows: "landmarks 4" needs four site lines and
// "decks 7" seven values. Some lines also have to agree with the records and models that
// validPackage adds, so change both together.
inline std::string definitionText(World world)
{
    std::ostringstream out;
    switch (world) {
    case World::Schematic:
        out << "room 0 schematic \"The Schematic\" Schematic\nhint \"Summon a portal from your palm.\"\n"
               "bounds 100 Hub\nspawn 0 0 0\naccess Safe 2 0\nsky 21 020d28 0d2855 102851 ffd69a 0.5\n"
            << commonSurface
            << "motes 40 ffd885\nlandmarks 0\ndecks 7 -42 -27 -12 0 12 27 42\nshuttle 34 0 0 3.6 2.8 4.1\n"
               "return -49.5\noverview 32 9 -49 0 0 0\n";
        break;
    case World::BigMarket: {
        // The level lines give the heights -9, 0, 7 and 14. Shops are generated below for the
        // first three; the fourth is closed and gets none.
        out << "room 4 big-market \"Big Market\" Shopping\nhint \"Hold a shelf to buy.\"\nbounds 100 Hall\n"
               "spawn 3.8 0 -17\naccess Safe 2 0\nsky 9 101010 202020 303030 404040 0.2\n"
            << commonSurface
            << "motes 0 ffffff\nlandmarks 0\nhall 1 36 22 5 8\n"
               "level B1 -9 \"Vehicles\" 36ddd9 open\nlevel G 0 \"Items\" ffc265 open\n"
               "level 01 7 \"High Market\" ff826c open\nlevel 02 14 \"Under construction\" ffb533 closed\n"
               "lift -18.4 0 0 2.45 1.56\nlift 18.4 0 0 2.45 1.56\nstairs 32.2 7.4 2.55\nrotation 0.16 0.28 -0.22\n";
        // Names for offers 0 to 7, which the id formula below places in shops 4 to 7, on level G.
        static const char* const moduleNames[8] = {"Survey visor", "Shell armour", "Portal relay", "Item sorter",
                                                   "Stride drive", "Energy pack",  "Shield coil",  "Inventory +1"};
        // Kept as text and indexed by level; these must equal the heights in the first three level
        // lines above.
        static const char* const heights[3] = {"-9", "0", "7"};
        // Twelve shops, four to a level. Within a level the odd ones stand at x 18.4 and the even
        // ones at -18.4, the first two at z 9.8 and the last two at -9.8, so no two share a place.
        for (int i = 0; i < 12; ++i) {
            // Eight shops of 2 and four of 4 make 32 offers, one for each offer model that
            // validPackage adds.
            const int count = i < 8 ? 2 : 4;
            out << "shop " << i / 4 << " \"Shop " << i << "\" " << (i % 2 == 1 ? "18.4 " : "-18.4 ") << heights[i / 4]
                << (i % 4 <= 1 ? " 9.8" : " -9.8") << " 058e9a " << count << '\n';
            for (int a = 0; a < count; ++a) {
                // Gives each id from 0 to 31 once: shops 0 to 3 take 8 to 15, shops 4 to 7 take 0
                // to 7 and shops 8 to 11 take 16 to 31. Shop 5, for example, gets 2 and 3, and
                // shop 9 gets 20 to 23.
                const int id = i < 4 ? 2 * i + 8 + a : (i < 8 ? 2 * (i - 4) + a : 4 * i - 16 + a);
                // Ids from 16 up repeat the quantities 1, 1, 3, 9 in fours: 18 gives 3 and 19
                // gives 9. Below 16 the quantity is 1.
                const int quantity = id < 16 || id % 4 <= 1 ? 1 : (id % 4 == 2 ? 3 : 9);
                // The number after the name is 10 + id, except that offer 28 gets 0, so the valid
                // package also covers a zero there.
                out << "offer " << id << " \"" << (id < 8 ? moduleNames[id] : "Stock " + std::to_string(id)) << "\" "
                    << (id == 28 ? 0 : 10 + id) << ' ' << quantity << '\n';
            }
        }
        break;
    }
    case World::Timberfall:
        out << "room 5 timberfall \"Timberfall\" Work\nhint \"Cut pines and mine ore.\"\nbounds 100 Forest\n"
               "spawn 0 0 0\naccess Safe 2 0\nsky 18 101010 202020 303030 404040 0.2\n"
            << commonSurface
            << "motes 20 ffffff\nlandmarks 0\nharvest 3 1 3 14 3.28 0.38\nleaves 51 e3792c eed65f\n"
               "gravity 6 2.25 13\ntrees 2\ntree -9 0 -24 0.610403\ntree 10 0 10 0.5\n"
               "ore 2\ndeposit 15 0 -21 0.916923\ndeposit 20 0 -21 0.5\n";
        break;
    case World::OrbitPier:
        out << "room 9 orbit-pier \"Orbit Pier\" Entertainment\nhint \"Hold a glowing hand pad to board.\"\n"
               "bounds 100 Park\nspawn -24.536605 0 -24.536605\naccess Safe 2 0\n"
               "sky 22 020d28 0d2855 102851 ffd69a 0.0023\n"
            << commonSurface
            << "motes 112 ffd885\nlandmarks 4\nsite \"Moon Loop\" -32.17336 0 -18.73833\n"
               "site \"Sun Wheel\" -32.88046 0 24.39518\nsite \"Rocket Drop\" 32.17336 0 -18.73833\n"
               "site \"Tide Swings\" -1.131371 0 -40.30509\nwheel -42 15.5 1 12.45\ntower 35 0 17\nswings 34 0 -18\n";
        break;
    case World::CrownFoundry:
        // The eight posts stand at heights 0, 24 and 56, each inside one of the floors from
        // foundryFloors. Moving a post or a floor means checking the other.
        out << "room 1008 crown-foundry \"Crown Foundry\" Combat\nhint \"Restore the relays.\"\nbounds 100 Arena\n"
               "spawn 0 0 -40\naccess Danger 2 0\nsky 27 101010 202020 303030 404040 0.2\n"
            << commonSurface
            << "motes 0 ffffff\nlandmarks 7\nsite \"Blue gate\" 0 0 -45\nsite \"Coolant pump\" -30 0 -30\n"
               "site \"Furnace relay\" -20 24 10\nsite \"Turbine relay\" 20 24 10\nsite \"East lift\" 28 0 -17\n"
               "site \"Gold gate\" 0 56 30\nsite \"Crown ring\" 0 56 10\ncombat 1 -20 80 19 0.6\naxe 2.4 25 12 50\n"
               "type S 50 1 4 0.43 1.9\ntype R 125 2 2.6 1.05 1.75\ntype W 600 6 3.2 1.50 6.6\n"
               "attack volley 8 0.8 18 1.6\nattack elbow 10 0.55 2.2 1.1\nattack rush 22 1.1 10 1.3\n"
               "attack slam 16 0.85 3.2 1.5\nattack sweep 26 1 6 1.8\nattack lance 30 1.2 16 1.8\n"
               "attack pulse 24 1 12 1.8\npost S1 -33 0 -24 90\npost R1 -13 0 -17 135\npost S2 36 0 -25 -90\n"
               "post R2 -27 24 9 180\npost R3 27 24 9 180\npost S3 -18 56 6 90\npost S4 18 56 6 -90\n"
               "post W1 4 56 19 180\n";
        break;
    case World::StarberryWorks:
        // The sites at heights 6 and 12 lie on galleries from starberryGalleries: Mixer at -23 12
        // 19.6 falls inside the one from -30 to -15 by 15 to 24. The other sites are at height 0.
        out << "room 1012 starberry-works \"Starberry Works\" Work\nhint \"Work an order.\"\nbounds 100 Factory\n"
               "spawn -7 0 -20\naccess Safe 2 0\nsky 29 101010 202020 303030 404040 0.2\n"
            << commonSurface
            << "motes 0 ffffff\nlandmarks 9\nsite \"Mint\" -22.5 6 -2\nsite \"Berry\" -22.5 6 2\n"
               "site \"Honey\" -22.5 6 6\nsite \"Mixer\" -23 12 19.6\nsite \"Glaze\" 23 12 19.6\n"
               "site \"Star press\" 23 6 3.72\nsite \"Packing\" 24 0 -18.5\nsite \"Lift\" 11.5 0 21.25\n"
               "site \"The Schematic\" -7 0 -24\nbatch 1 3 1 3.5 2.25 1.6 3.4\n";
        break;
    case World::Bounceback:
        out << "room 1010 bounceback \"Zirivivide Vuverada\" Pleasure\nhint \"Check in at reception.\"\n"
               "bounds 100 Clinic\nspawn 0 0 -38\naccess Safe 2 0\nsky 28 101010 202020 303030 404040 0.2\n"
            << commonSurface
            << "motes 0 ffffff\nlandmarks 10\nsite \"Reception\" 0 0 -30\nsite \"Echo Room\" -8 0 -18\n"
               "site \"Halo Room\" 8 0 -18\nsite \"Tonic bar\" -22 0 14\nsite \"Seabreeze Ward\" 0 0 14\n"
               "site \"Core surgery\" 22 0 14\nsite \"Sun court\" 0 0 0\nsite \"West return\" -22 0 34\n"
               "site \"Centre return\" 0 0 34\nsite \"East return\" 22 0 34\n"
               "care 1\nthresholds 70 35\nseconds 0.85 2.5 4 3 8 12\npod 1 1 2 3\n";
        break;
    }
    return out.str();
}

// A closed circle of track points, radius 15 at height 20, one point per timeStep seconds.
inline std::vector<TrackPoint> circleTrack(std::size_t count = 120, float timeStep = 0.5f)
{
    std::vector<TrackPoint> track(count);
    // One step fewer than points, because the last point repeats the first: 120 points make 119
    // steps of about 3 degrees.
    const float step = 6.2831855f / static_cast<float>(count - 1);
    float distance = 0.0f;
    for (std::size_t i = 0; i < count; ++i) {
        // The last angle is set to zero and not computed, so rounding cannot leave a gap between
        // the end and the start.
        const float a = i + 1 == count ? 0.0f : step * static_cast<float>(i);
        TrackPoint& p = track[i];
        p.position = {15.0f * std::cos(a), 20.0f, 15.0f * std::sin(a)};
        // The direction of travel as a unit vector, at right angles to both the radius and the up
        // vector.
        p.tangent = {-std::sin(a), 0.0f, std::cos(a)};
        p.up = {0.0f, 1.0f, 0.0f};
        // Distance adds up the straight lines between points, so the defaults end near 94.24, just
        // under the true circumference of 94.25. The first point stays at zero.
        if (i > 0)
            distance += vectorLength(p.position - track[i - 1].position);
        p.distance = distance;
        // With the defaults the last point comes at 59.5 seconds, not 60, as time starts from
        // zero.
        p.time = timeStep * static_cast<float>(i);
    }
    return track;
}

inline std::vector<DeckTriangle> schematicDecks()
{
    // A 40 m square of two triangles at the entry level, half a metre thick.
    return {
        {{-20.0f, 0.0f, -20.0f}, {20.0f, 0.0f, -20.0f}, {20.0f, 0.0f, 20.0f}, 0.5f},
        {{-20.0f, 0.0f, -20.0f}, {20.0f, 0.0f, 20.0f}, {-20.0f, 0.0f, 20.0f}, 0.5f},
    };
}

// Three large floors at heights 0, 24 and 56 carry the posts of the definition; the post at 4 56
// 19, for example, is on the third. The strips added after them bring the number to ten.
inline std::vector<FoundryFloor> foundryFloors()
{
    std::vector<FoundryFloor> floors = {
        {-48.0f, -48.0f, 48.0f, 48.0f, 0.0f, 0.0f, 0},
        {-40.0f, 0.0f, 40.0f, 20.0f, 24.0f, 0.0f, 0},
        {-30.0f, 0.0f, 30.0f, 25.0f, 56.0f, 0.0f, 0},
    };
    // Strips one unit wide with one unit between them, from z -44 to -31, so they do not overlap
    // each other.
    for (int i = 0; i < 7; ++i)
        floors.push_back({40.0f, -44.0f + 2.0f * static_cast<float>(i), 44.0f, -43.0f + 2.0f * static_cast<float>(i),
                          0.0f, 0.0f, 0});
    return floors;
}

inline std::vector<FoundrySolid> foundrySolids()
{
    std::vector<FoundrySolid> solids;
    // Eight blocks one unit wide and four apart, from x -45 to -9 at z 40 to 41, away from the
    // spawn and the posts.
    for (int i = 0; i < 8; ++i)
        solids.push_back(
            {-45.0f + 5.0f * static_cast<float>(i), 40.0f, -44.0f + 5.0f * static_cast<float>(i), 41.0f, 0.0f, 3.0f});
    return solids;
}

inline std::vector<GalleryRamp> starberryGalleries()
{
    // Six flat pieces and one ramp, the only row whose last value is not zero. The first four must
    // keep their heights of 6 and 12, as the sites of the definition stand on them.
    return {
        {-30.0f, -4.0f, -15.0f, 8.0f, 6.0f, 0.0f},   // Mint, Berry, Honey
        {-30.0f, 15.0f, -15.0f, 24.0f, 12.0f, 0.0f}, // Mixer
        {15.0f, 15.0f, 30.0f, 24.0f, 12.0f, 0.0f},   // Glaze
        {15.0f, 0.0f, 30.0f, 8.0f, 6.0f, 0.0f},      // Star press
        {-10.0f, 10.0f, -5.0f, 20.0f, 0.0f, 5.0f},   // a ramp
        {0.0f, -24.0f, 5.0f, -22.0f, 0.0f, 0.0f},    {28.0f, -10.0f, 32.0f, -5.0f, 3.0f, 0.0f},
    };
}

inline std::vector<VolumeBox> starberryMachines()
{
    std::vector<VolumeBox> machines;
    // Centres run from x -28 to 19.5 in steps of 2.5, which leaves space between neighbours.
    for (int i = 0; i < 20; ++i)
        machines.push_back({{-28.0f + 2.5f * static_cast<float>(i), 0.5f, 12.0f}, {0.5f, 0.5f, 0.5f}});
    return machines;
}

inline std::vector<ClinicPartition> clinicPartitions()
{
    std::vector<ClinicPartition> walls;
    // A row along x 40 from z -42 to 45, well outside the definition's sites, which stay within 22
    // of the centre line.
    for (int i = 0; i < 30; ++i)
        walls.push_back({40.0f, -42.0f + 3.0f * static_cast<float>(i), 0.5f, 0.5f});
    return walls;
}

// The smallest package of the World that passes every check.
inline TestPackage validPackage(World world)
{
    TestPackage p;
    p.world = world;
    // The stored form is left empty, so whatever is added here is written raw.
    auto add = [&](std::string name, Bytes content) { p.entries.push_back({std::move(name), std::move(content)}); };
    auto model = [&](const std::string& name) { add("models/" + name, modelBytes()); };
    add("construct.def", textBytes(definitionText(world)));
    add("surface.jpg", jpegBytes());
    model("landscape");
    // This entry and the next are present but empty: both lengths are zero, which entryView
    // accepts, while leaving the entry out would fail on its name.
    add("districts", {});
    add("collision", {});
    switch (world) {
    case World::Schematic:
        add("collision/decks", recordBytes(schematicDecks()));
        // The post at 10 0 10 stands on the deck square, which reaches 20 units from the centre.
        add("collision/garden", recordBytes(std::vector<GardenPost>{{{10.0f, 0.0f, 10.0f}, 0.5f, 2.0f}}));
        model("shuttle");
        break;
    case World::BigMarket:
        add("collision/volumes", recordBytes(std::vector<VolumeBox>{{{0.0f, 0.0f, 15.0f}, {2.0f, 2.0f, 2.0f}}}));
        // One model for each offer id in the definition, 0 to 31.
        for (int n = 0; n < 32; ++n)
            model("offer-" + std::to_string(n));
        for (const char* name : {"lift-car", "waterfall", "beacon", "turntable", "vendor"})
            model(name);
        break;
    case World::Timberfall:
        model("leaf");
        // Eight models, from "tree-0-far-stump" to "tree-1-near-crown"; the part changes fastest,
        // and that order counts.
        for (int n = 0; n < 2; ++n)
            for (const char* part : {"-far-stump", "-far-crown", "-near-stump", "-near-crown"})
                model("tree-" + std::to_string(n) + part);
        for (int n = 0; n < 3; ++n)
            model("ore-" + std::to_string(n));
        break;
    case World::OrbitPier:
        add("rides/track", recordBytes(circleTrack()));
        for (const char* name : {"locomotive", "carriage", "wheel", "cabin", "drop-seats", "canopy", "chair"})
            model(name);
        break;
    case World::CrownFoundry:
        add("collision/decks", recordBytes(foundryFloors()));
        add("collision/solids", recordBytes(foundrySolids()));
        // Twelve models, each kind complete before the next: "sentry/body" to "sentry/leg", then
        // "ram/body".
        for (const char* kind : {"sentry", "ram", "warden"})
            for (const char* part : {"/body", "/arm-l", "/arm-r", "/leg"})
                model(std::string(kind) + part);
        model("cage");
        model("turbine");
        break;
    case World::StarberryWorks:
        add("collision/galleries", recordBytes(starberryGalleries()));
        add("collision/machines", recordBytes(starberryMachines()));
        for (const char* name :
             {"star-drop", "wrapped-box", "balloon-whisk", "star-punch", "goods-car", "porter", "boot", "arm"})
            model(name);
        break;
    case World::Bounceback:
        add("collision/clinic", recordBytes(clinicPartitions()));
        // Head and body alternate for each name, which makes twenty models before the props.
        for (const char* patient : {"dot", "trill", "park", "kit", "bea", "bolt", "reader", "static", "nap", "locum"}) {
            model(std::string(patient) + "-head");
            model(std::string(patient) + "-body");
        }
        for (const char* prop : {"pip", "echo-fork", "scan-tablet", "pillow", "leafy-palm", "armchair", "spring-door",
                                 "small-fish", "cart", "coffee"})
            model(prop);
        break;
    }
    // Follows the order of soundNames, so a sound added there gets its clip here without a change.
    for (std::string_view sound : soundNames)
        add("audio/" + std::string(sound) + ".wav", wavBytes());
    add("preview.bgra", previewImage());
    return p;
}

} // namespace talq::packagetest
