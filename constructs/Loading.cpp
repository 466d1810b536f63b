/*
 * Turns a world's package into a WorldAssets record and checks the values it reads before the
 * caller gets them. loadConstruct starts the digest check on a worker, while readConstruct goes
 * through the entries in a fixed order: definition, atlas, landscape, districts, obstacles, the
 * chosen world's own entries, sounds and preview. Later steps use earlier ones, for instance the
 * definition's spawn and the obstacles. The entries come through one reader that must end with
 * nothing left, so a read added or removed here needs the same change in the package. A world's
 * models share one vertex budget, passed by reference.
 */
#include "constructs/Loading.h"

#include "constructs/ConstructDef.h"
#include "constructs/SpatialQueries.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <future>
#include <system_error>
#include <string_view>
#include <utility>

namespace talq {

namespace {

constexpr std::size_t maxDefinitionBytes = 65536;
constexpr std::size_t maxAtlasBytes = 1048576;
constexpr std::size_t maxClipBytes = 2097152;
constexpr std::size_t schematicDistricts = 324;
// Free radius needed around places where someone stands. The lift, deck, obstacle and boarding
// checks write the same 0.32 as a literal, so the values have to change together.
constexpr float spawnClearance = 0.32f;

std::uint16_t readU16(PackageReader& reader)
{
    auto b = reader.take(2);
    return static_cast<std::uint16_t>(b[0] | (b[1] << 8));
}

std::uint32_t readU32(PackageReader& reader)
{
    auto b = reader.take(4);
    // Each byte is widened before its shift; as a plain int, a top byte of 0x80 or more would be
    // shifted into the sign bit.
    return static_cast<std::uint32_t>(b[0]) | (static_cast<std::uint32_t>(b[1]) << 8) |
           (static_cast<std::uint32_t>(b[2]) << 16) | (static_cast<std::uint32_t>(b[3]) << 24);
}

// Both ends count as inside, and NaN fails because its comparisons are false.
bool between(float v, float low, float high) { return v >= low && v <= high; }

VertexList buildModel(PackageReader& reader, std::size_t& budget, const std::string& name, std::size_t limit)
{
    return readShapeList(reader, name, budget, limit).build();
}

// The obstacle grid must stay small: every obstacle, widened by 1 m, counts the cells it covers.
void checkCollisionGrid(const std::vector<Obstacle>& obstacles)
{
    std::uint64_t cells = 0;
    for (const Obstacle& o : obstacles) {
        const float reach = o.radius + 1.0f;
        // The + 1 counts both end cells, so cells 4 to 6 are three columns. Cells shared by
        // several obstacles count once for each of them.
        const auto columns = static_cast<std::uint64_t>(obstacleCell(o.x + reach) - obstacleCell(o.x - reach) + 1);
        const auto rows = static_cast<std::uint64_t>(obstacleCell(o.z + reach) - obstacleCell(o.z - reach) + 1);
        cells += columns * rows;
    }
    constructCheck(cells < 200000, "collision grid");
}

void loadSchematicDecks(PackageReader& reader, ConstructDefinition& definition)
{
    DeckLayout& decks = definition.deckLayout;
    decks.deckTriangles = reader.readRecords<DeckTriangle>("collision/decks", 16000);
    decks.gardenPosts = reader.readRecords<GardenPost>("collision/garden", 1800);
    constructCheck(!decks.deckTriangles.empty(), "no decks");
    const float half = static_cast<float>(definition.bounds) / 2.0f;
    for (const DeckTriangle& t : decks.deckTriangles) {
        // n is perpendicular to the face, so |n.y| over its length is the cosine of the slope. The
        // limit 0.68 allows about 47 degrees: 45 degrees gives 0.707 and passes, 50 gives 0.643
        // and fails. The absolute value accepts either winding, and the 1e-5 test rejects faces
        // with almost no area.
        const Vec3 n = cross(t.b - t.a, t.c - t.a);
        constructCheck(pointWithin(t.a, half) && pointWithin(t.b, half) && pointWithin(t.c, half) &&
                           t.thickness > 0.01f && t.thickness <= 2.0f && std::fabs(n.y) > 1e-5f &&
                           std::fabs(n.y) > 0.68f * vectorLength(n),
                       "deck face");
    }
    for (const GardenPost& p : decks.gardenPosts)
        constructCheck(pointWithin(p.base, half) && p.radius > 0.0f && p.radius <= 4.0f && p.height > 0.0f &&
                           p.height <= 20.0f,
                       "garden post");
    buildDeckGrid(decks);
    // The decks are probed only after their grid is built. The spawn needs clear ground whose
    // height is within 0.02 of zero.
    constructCheck(portalGroundClear(decks, definition.spawn) &&
                       std::fabs(groundHeightAt(decks, definition.spawn, 0.32f)) < 0.02f,
                   "unsafe entry");
}

void loadBigMarket(PackageReader& reader, WorldAssets& out, std::size_t& budget)
{
    MarketHall& hall = out.definition.hall;
    hall.hallVolumes = reader.readRecords<VolumeBox>("collision/volumes", 512);
    constructCheck(!hall.hallVolumes.empty(), "missing hall collision");
    for (const VolumeBox& box : hall.hallVolumes)
        constructCheck(pointWithin(box.centre, 64.0f) && pointWithin(box.halfSize, 32.0f) && box.halfSize.x > 0.0f &&
                           box.halfSize.y > 0.0f && box.halfSize.z > 0.0f,
                       "volume dimensions");
    constructCheck(marketSpotFree(hall, out.definition.spawn, spawnClearance), "blocked entry");
    for (const MarketShop& shop : hall.shops) {
        Vec3 pad = shop.position;
        // The pad lies 1.15 from the shop towards the middle line z = 0: a shop at z = 10 is
        // tested at 8.85, one at -10 at -8.85.
        pad.z = pad.z > 0.0f ? pad.z - 1.15f : pad.z + 1.15f;
        constructCheck(marketSpotFree(hall, pad, spawnClearance), "blocked pad");
    }
    for (const MarketLift& lift : hall.lifts) {
        const float x = lift.position.x;
        const float z = lift.position.z;
        // The hall is a rectangle with its corners cut off, and |x| + |z| is constant along such a
        // cut. Moving 0.32 straight away from it changes that sum by 0.32 times the square root of
        // 2, rounded up here to 0.4528. With half sizes 20 and 15 and a cut of 5, the sum may
        // reach 29.5472.
        constructCheck(std::fabs(x) <= hall.halfWidth - 0.32f && std::fabs(z) <= hall.halfDepth - 0.32f &&
                           std::fabs(x) + std::fabs(z) <= hall.halfWidth + hall.halfDepth - hall.cornerCut - 0.4528f,
                       "blocked lift");
        for (const MarketLevel& level : hall.levels) {
            if (!level.open)
                continue;
            // lift.position.y is an offset above the floor, so one lift is tested anew at the
            // height of each open level.
            const float h = level.height + lift.position.y;
            for (const VolumeBox& box : hall.hallVolumes) {
                const float dx = std::fabs(x - box.centre.x);
                const float dz = std::fabs(z - box.centre.z);
                if (!(std::fabs(h - box.centre.y) <= box.halfSize.y) || !(dx <= box.halfSize.x + 0.32f) ||
                    !(dz <= box.halfSize.z + 0.32f))
                    continue;
                // ex and ez are the distances outside the box, zero within its span, and 0.1024 is
                // 0.32 squared. Near a corner 0.3 and 0.2 give 0.13 and pass, while 0.2 and 0.2
                // give 0.08 and fail.
                const float ex = std::max(0.0f, dx - box.halfSize.x);
                const float ez = std::max(0.0f, dz - box.halfSize.z);
                constructCheck(ex * ex + ez * ez >= 0.1024f, "blocked lift");
            }
        }
    }
    for (std::size_t n = 0; n < offerCount; ++n)
        out.models.push_back(buildModel(reader, budget, "offer-" + std::to_string(n), 42000));
    static constexpr std::string_view props[marketPropCount] = {"lift-car", "waterfall", "beacon", "turntable",
                                                                "vendor"};
    for (std::size_t i = 0; i < marketPropCount; ++i)
        out.marketProps[i] = buildModel(reader, budget, std::string(props[i]), 90000);
}

void loadTimberfall(PackageReader& reader, WorldAssets& out, std::size_t& budget)
{
    const ConstructDefinition& definition = out.definition;
    // The shape list is read but not kept; the entry still has to be consumed, or bytes would
    // remain at the end.
    if (definition.crystals)
        readShapeList(reader, "crystal", budget, 10000);
    out.leaves[0] = loadModel(reader, budget, "leaf");
    constructCheck(out.leaves[0].size() <= 144, "leaf mesh");
    // One leaf mesh serves twice: it is copied before painting, then each copy gets its own
    // colour.
    out.leaves[1] = out.leaves[0];
    for (std::size_t k = 0; k < out.leaves.size(); ++k)
        for (Vertex& v : out.leaves[k])
            v.colour = definition.leafColours[k];
    out.treeModels.reserve(definition.trees.size());
    for (std::size_t n = 0; n < definition.trees.size(); ++n) {
        const std::string tree = "tree-" + std::to_string(n);
        TreeModel model;
        model.farStump = loadModel(reader, budget, tree + "-far-stump");
        model.farCrown = loadModel(reader, budget, tree + "-far-crown");
        model.nearStump = loadModel(reader, budget, tree + "-near-stump");
        model.nearCrown = loadModel(reader, budget, tree + "-near-crown");
        out.treeModels.push_back(std::move(model));
    }
    if (!definition.deposits.empty())
        for (std::size_t i = 0; i < out.ores.size(); ++i)
            out.ores[i] = loadModel(reader, budget, "ore-" + std::to_string(i));
}

void checkTrack(const std::vector<TrackPoint>& track)
{
    constructCheck(track.size() >= 100 && track.front().distance == 0.0f && track.front().time == 0.0f, "rail count");
    for (std::size_t i = 0; i < track.size(); ++i) {
        const TrackPoint& p = track[i];
        // The tangent and up vectors must have length 1 and stand at right angles, within 0.001,
        // so their cross product can serve as a third axis without rescaling.
        constructCheck(withinLimit(p.position.x, 48.0f) && withinLimit(p.position.z, 48.0f) &&
                           between(p.position.y, 3.0f, 97.0f) && std::fabs(vectorLength(p.tangent) - 1.0f) < 0.001f &&
                           std::fabs(vectorLength(p.up) - 1.0f) < 0.001f && std::fabs(dot(p.tangent, p.up)) < 0.001f,
                       "rail frame");
        if (i == 0)
            continue;
        const TrackPoint& q = track[i - 1];
        // Distance and time both have to grow at every step, so neither difference is zero. The
        // straight gap has to match the distance step: from 12.0 to 12.5, points 0.495 apart pass
        // and points 0.48 apart fail. A dot product above 0.93 limits the turn to about 21
        // degrees.
        constructCheck(q.distance + 0.02f < p.distance && p.distance <= q.distance + 1.0f &&
                           q.time + 0.0001f < p.time && p.time <= q.time + 1.0f &&
                           std::fabs(vectorLength(p.position - q.position) - (p.distance - q.distance)) < 0.01f &&
                           dot(q.tangent, p.tangent) > 0.93f && dot(q.up, p.up) > 0.93f,
                       "rail continuity");
    }
    const TrackPoint& first = track.front();
    const TrackPoint& last = track.back();
    // The last point repeats the first in place and direction, so going from the end of the list
    // back to the start makes no jump.
    constructCheck(vectorLength(last.position - first.position) < 0.01f && dot(first.up, last.up) > 0.999f &&
                       dot(first.tangent, last.tangent) > 0.999f && last.time < 240.0f,
                   "circuit closure");
}

void loadOrbitPier(PackageReader& reader, WorldAssets& out, std::size_t& budget)
{
    ConstructDefinition& definition = out.definition;
    definition.track = reader.readRecords<TrackPoint>("rides/track", 9000);
    checkTrack(definition.track);
    for (const Site& site : definition.sites) {
        const Vec3 p = site.position;
        constructCheck(p.y == 0.0f && horizontalDistance(p, Vec3{}) > 32.3f && pointWithin(p, 49.0f), "boarding point");
        // Needs out.obstacles, which readConstruct has filled and checked before it gets here.
        for (const Obstacle& o : out.obstacles)
            constructCheck(horizontalDistance(p, Vec3{o.x, o.y, o.z}) > o.radius + 0.32f, "blocked boarding point");
    }
    for (const char* name : {"locomotive", "carriage", "wheel", "cabin", "drop-seats", "canopy", "chair"})
        out.models.push_back(buildModel(reader, budget, name, 65000));
}

void loadCrownFoundry(PackageReader& reader, WorldAssets& out, std::size_t& budget)
{
    FoundryRules& foundry = out.definition.foundry;
    foundry.floors = reader.readRecords<FoundryFloor>("collision/decks", 128);
    foundry.solids = reader.readRecords<FoundrySolid>("collision/solids", 256);
    constructCheck(foundry.floors.size() >= 10 && foundry.solids.size() >= 8, "missing deck collision");
    for (const FoundryFloor& f : foundry.floors)
        constructCheck(-50.0f <= f.x0 && f.x0 < f.x1 && f.x1 <= 50.0f && -50.0f <= f.z0 && f.z0 < f.z1 &&
                           f.z1 <= 50.0f && between(f.height, -20.0f, 78.0f) && withinLimit(f.slope, 12.0f) &&
                           f.kind < 3,
                       "floor volume");
    for (const FoundrySolid& s : foundry.solids)
        constructCheck(-50.0f <= s.x0 && s.x0 < s.x1 && s.x1 <= 50.0f && -50.0f <= s.z0 && s.z0 < s.z1 &&
                           s.z1 <= 50.0f && s.base >= -20.0f && s.height > 0.0f && s.base + s.height <= 80.0f,
                       "solid volume");
    constructCheck(foundryEntryClear(foundry, out.definition.spawn, spawnClearance), "foundry entry");
    for (const FoundryPost& post : foundry.posts) {
        // A type beyond the table gets radius 0, so the post is tested as a point instead of
        // reading past the end.
        const std::size_t type = static_cast<std::size_t>(post.type);
        const float radius = type < foundry.types.size() ? foundry.types[type].radius : 0.0f;
        constructCheck(foundryEntryClear(foundry, post.position, radius), "blocked foundry post");
    }
    // Three figures of four parts each, then the cage at 12 and the turbine at 13. Part p of
    // figure f sits at 4 * f + p, so ram/arm-r is 4 + 2 = 6.
    static constexpr std::string_view parts[botPartCount] = {
        "sentry/body", "sentry/arm-l", "sentry/arm-r", "sentry/leg",   "ram/body",   "ram/arm-l", "ram/arm-r",
        "ram/leg",     "warden/body",  "warden/arm-l", "warden/arm-r", "warden/leg", "cage",      "turbine",
    };
    for (std::size_t i = 0; i < botPartCount; ++i)
        out.botParts[i] = buildModel(reader, budget, std::string(parts[i]), 32000);
}

void loadStarberryWorks(PackageReader& reader, WorldAssets& out, std::size_t& budget)
{
    ConstructDefinition& definition = out.definition;
    definition.galleries = reader.readRecords<GalleryRamp>("collision/galleries", 24);
    definition.machines = reader.readRecords<VolumeBox>("collision/machines", 512);
    constructCheck(definition.galleries.size() >= 7 && definition.machines.size() >= 20, "factory floor");
    // The rise is limited to 0.55 per unit of length along z: a gallery 10 long may rise 5.5, and
    // its top may not exceed 12.
    for (const GalleryRamp& g : definition.galleries)
        constructCheck(-34.0f <= g.x0 && g.x0 < g.x1 && g.x1 <= 34.0f && -26.0f <= g.z0 && g.z0 < g.z1 &&
                           g.z1 <= 26.0f && between(g.base, 0.0f, 12.0f) && g.rise >= 0.0f &&
                           g.rise <= 0.55f * (g.z1 - g.z0) && g.base + g.rise <= 12.0f,
                       "gallery span");
    for (const VolumeBox& m : definition.machines)
        constructCheck(pointWithin(m.centre, 34.0f) && pointWithin(m.halfSize, 33.0f) && m.halfSize.x > 0.0f &&
                           m.halfSize.y > 0.0f && m.halfSize.z > 0.0f,
                       "machine volume");
    constructCheck(factorySpotFree(definition.galleries, definition.machines, definition.spawn, spawnClearance) &&
                       rampFloorHeight(definition.galleries, definition.spawn) == 0.0f,
                   "factory entry");
    // Sites may stand above the ground, so their height is compared with the floor at that spot;
    // the floor under the spawn has to be at exactly 0.
    for (const Site& site : definition.sites)
        constructCheck(std::fabs(rampFloorHeight(definition.galleries, site.position) - site.position.y) < 0.1f,
                       "workstation height");
    for (const char* name :
         {"star-drop", "wrapped-box", "balloon-whisk", "star-punch", "goods-car", "porter", "boot", "arm"})
        out.models.push_back(buildModel(reader, budget, name, 28000));
}

void loadBounceback(PackageReader& reader, WorldAssets& out, std::size_t& budget)
{
    CareRules& care = out.definition.care;
    care.partitions = reader.readRecords<ClinicPartition>("collision/clinic", 1500);
    // The landscape is kept as a shape list, so the flag can still be set after it was read.
    out.landscape.smoothNormals = true;
    constructCheck(care.partitions.size() >= 30, "clinic partitions");
    for (const ClinicPartition& w : care.partitions)
        constructCheck(w.halfX > 0.0f && w.halfZ > 0.0f && w.halfX + std::fabs(w.centreX) <= 50.0f &&
                           w.halfZ + std::fabs(w.centreZ) <= 50.0f,
                       "clinic volume");
    constructCheck(hospitalSpotFree(care.partitions, out.definition.spawn, spawnClearance), "hospital entrance");
    for (const Site& site : out.definition.sites)
        constructCheck(site.position.y == 0.0f && hospitalSpotFree(care.partitions, site.position, spawnClearance),
                       "blocked " + site.name);
    // loadSmoothModel appends to models, which is empty so far, so patient n has its head at 2n
    // and its body at 2n + 1: park gets 4 and 5. The ten props after them start at 20.
    for (const char* patient : {"dot", "trill", "park", "kit", "bea", "bolt", "reader", "static", "nap", "locum"}) {
        loadSmoothModel(reader, budget, out, std::string(patient) + "-head");
        loadSmoothModel(reader, budget, out, std::string(patient) + "-body");
    }
    for (const char* prop : {"pip", "echo-fork", "scan-tablet", "pillow", "leafy-palm", "armchair", "spring-door",
                             "small-fish", "cart", "coffee"})
        loadSmoothModel(reader, budget, out, prop);
}

} // namespace

std::string soundPath(Sound sound)
{
    return "audio/" + std::string(soundNames[static_cast<std::size_t>(sound)]) + ".wav";
}

// Accepts one fixed layout: a 44-byte header with a 16-byte format block, then samples to the end
// of the clip. Extra chunks fail. A clip of 1000 samples has a data size of 2000, a RIFF size of
// 2036 and 2044 bytes in all.
std::vector<std::int16_t> readWav(std::span<const std::uint8_t> clip)
{
    PackageReader reader;
    reader.cursor = clip.data();
    reader.remaining = clip.size();
    reader.expect("RIFF");
    const std::uint32_t riffSize = readU32(reader);
    // The sum is made in 64 bits, as adding 8 to a value near the 32-bit maximum would wrap round
    // to a small number.
    constructCheck(static_cast<std::uint64_t>(riffSize) + 8 == clip.size(), "WAV length");
    reader.expect("WAVEfmt ");
    const std::string format = "expected mono 44.1 kHz 16-bit PCM";
    constructCheck(readU32(reader) == 16, format);
    // Two fields in a row must be 1: the sample format, which is PCM, and then the channel count.
    constructCheck(readU16(reader) == 1, format);
    constructCheck(readU16(reader) == 1, format);
    constructCheck(readU32(reader) == 44100, format);
    constructCheck(readU32(reader) == 88200, format);
    constructCheck(readU16(reader) == 2, format);
    constructCheck(readU16(reader) == 16, format);
    reader.expect("data");
    const std::uint32_t dataSize = readU32(reader);
    constructCheck(dataSize != 0 && dataSize % 2 == 0 && dataSize == reader.remaining, "PCM length");
    auto bytes = reader.take(dataSize);
    std::vector<std::int16_t> samples(dataSize / 2);
    // The file stores little-endian samples, so such a machine can copy them whole; others put
    // each sample together from its two bytes.
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(samples.data(), bytes.data(), dataSize);
    } else {
        for (std::size_t i = 0; i < samples.size(); ++i)
            samples[i] = static_cast<std::int16_t>(static_cast<std::uint16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8)));
    }
    return samples;
}

VertexList loadModel(PackageReader& reader, std::size_t& modelBudget, const std::string& name)
{
    return buildModel(reader, modelBudget, name, 10000);
}

void loadSmoothModel(PackageReader& reader, std::size_t& modelBudget, WorldAssets& record, const std::string& name)
{
    ShapeList list = readShapeList(reader, name, modelBudget, 82000);
    // The flag has to be set before build(), which is why this does not go through buildModel.
    list.smoothNormals = true;
    record.models.push_back(list.build());
}

namespace {

// Every entry after the header, into `loaded`.
void readConstruct(PackageReader& reader, WorldAssets& loaded, World world)
{
    ConstructDefinition& definition = loaded.definition;

    std::vector<std::uint8_t> scratch; // unpacked entries that are read, not kept
    const std::span<const std::uint8_t> text = reader.entryView("construct.def", maxDefinitionBytes, scratch);
    definition = parseDefinition(std::string(text.begin(), text.end()), world);

    loaded.surfaceJpeg = reader.entry("surface.jpg", maxAtlasBytes);
    // The size test comes first so that both bytes exist; 0xFF 0xD8 is how a JPEG starts.
    constructCheck(loaded.surfaceJpeg.size() >= 101 && loaded.surfaceJpeg[0] == 0xFF && loaded.surfaceJpeg[1] == 0xD8,
                   "material atlas");

    // The landscape and the district models draw on this one budget, on top of their own limits.
    std::size_t landscapeBudget = landscapeVertexBudget;
    loaded.landscape = readShapeList(reader, "landscape", landscapeBudget, 2500000);

    loaded.districts = reader.readRecords<District>("districts", schematicDistricts);
    const bool districtLayout = world == World::Schematic && !definition.deckLayout.present;
    constructCheck(loaded.districts.size() == (districtLayout ? schematicDistricts : 0), "district count");
    for (std::size_t n = 0; n < loaded.districts.size(); ++n) {
        const District& d = loaded.districts[n];
        constructCheck(pointWithin(Vec3{d.x, d.y, d.z}, 576.0f), "district position");
        loaded.districtModels.push_back(
            readShapeList(reader, "district-" + std::to_string(n), landscapeBudget, 200000));
    }

    loaded.obstacles = reader.readRecords<Obstacle>("collision", 30000);
    if (world == World::Schematic && definition.deckLayout.present)
        loadSchematicDecks(reader, definition);
    // Besides its range, each obstacle must leave the spawn free. These limits come before the
    // grid check, which turns positions and radii into cell numbers.
    for (const Obstacle& o : loaded.obstacles)
        constructCheck(pointWithin(Vec3{o.x, o.y, o.z}, 1024.0f) && o.radius > 0.0f && o.radius <= 16.0f &&
                           horizontalDistance(definition.spawn, Vec3{o.x, o.y, o.z}) >= o.radius + 0.32f,
                       "obstacle or blocked spawn");
    checkCollisionGrid(loaded.obstacles);

    std::size_t modelBudget = modelVertexBudget;
    switch (world) {
    case World::Schematic:
        if (definition.deckLayout.present)
            loaded.shuttle = loadModel(reader, modelBudget, "shuttle");
        break;
    case World::BigMarket: loadBigMarket(reader, loaded, modelBudget); break;
    case World::Timberfall: loadTimberfall(reader, loaded, modelBudget); break;
    case World::OrbitPier: loadOrbitPier(reader, loaded, modelBudget); break;
    case World::CrownFoundry: loadCrownFoundry(reader, loaded, modelBudget); break;
    case World::StarberryWorks: loadStarberryWorks(reader, loaded, modelBudget); break;
    case World::Bounceback: loadBounceback(reader, loaded, modelBudget); break;
    }

    // readWav returns its own samples, so every clip can be unpacked into the same scratch buffer.
    for (std::size_t n = 0; n < soundCount; ++n)
        loaded.clips[n] = readWav(reader.entryView(soundPath(static_cast<Sound>(n)), maxClipBytes, scratch));
    loaded.preview = reader.entry("preview.bgra", previewBytes);
    constructCheck(loaded.preview.size() == previewBytes, "preview dimensions");
    constructCheck(reader.remaining == 0, "trailing bytes");
}

// The digest checked on a worker while the entries are read; deferred to get() when no thread
// can be started. The package bytes must outlive get().
std::future<void> digestCheck(std::span<const std::uint8_t> package)
{
    auto check = [package] { PackageReader::checkDigest(package); };
    try {
        return std::async(std::launch::async, check);
    } catch (const std::system_error&) {
        return std::async(std::launch::deferred, check);
    }
}

} // namespace

void loadConstruct(WorldAssets& out, std::span<const std::uint8_t> package, World world)
{
    constructCheck(isBuiltInWorld(world), "unknown destination");
    // Opened without the digest, which runs alongside. Entries are therefore read before the
    // result is known, and their own checks have to cope with damaged bytes.
    PackageReader reader = PackageReader::openUnchecked(package);
    std::future<void> digest = digestCheck(package);
    // Built aside and moved out only when complete, so a failed load leaves the caller's record as it was.
    WorldAssets loaded;
    // If get() throws in the handler, its error replaces the one being handled; otherwise the bare
    // throw passes the first one on.
    try {
        readConstruct(reader, loaded, world);
    } catch (...) {
        digest.get(); // a checksum mismatch is reported before any fault of the entries
        throw;
    }
    // get() waits for the worker and rethrows its failure, so out is replaced only after both the
    // entries and the digest have passed.
    digest.get();
    out = std::move(loaded);
}

} // namespace talq
