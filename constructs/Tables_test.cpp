/*
 * Checks how the World records move and copy, what the tables hold before any installation, and
 * how an offer model is placed. filledAssets supplies the record for the move test and the copy
 * test. The last two tests work on the program-wide tables themselves, so the defaults test holds
 * only while nothing in the process has installed a World, and the offer test puts back the models
 * it replaces.
 */
#include "constructs/Tables.h"

#include <gtest/gtest.h>

#include <type_traits>
#include <utility>

using namespace talq;

namespace {

// A record with something in every list and string.
WorldAssets filledAssets()
{
    WorldAssets assets;
    assets.definition.title = "A title long enough to live on the heap";
    assets.definition.sites.push_back({"Gate", {1, 2, 3}});
    assets.definition.deckLayout.deckTriangles.resize(2);
    assets.definition.deckLayout.deckGrid.resize(deckGridSide * deckGridSide);
    // One cell gets contents of its own, so the tests can tell a grid that kept its cells from one
    // that merely has the right size.
    assets.definition.deckLayout.deckGrid[5].triangles = {0, 1};
    assets.definition.hall.hallVolumes.resize(3);
    assets.definition.track.resize(4);
    assets.definition.care.partitions.resize(5);
    assets.definition.bounds = 100;
    assets.landscape.shapes.resize(2);
    assets.landscape.vertexCount = 72;
    assets.landscape.smoothNormals = true;
    assets.districts.resize(1);
    assets.districtModels.resize(1);
    assets.obstacles.push_back({1, 0, 1, 0.5f});
    assets.models.resize(32, std::vector<Vertex>(3));
    // The fixed-size arrays cannot become empty themselves, so one element is filled in each; 13
    // is the last of the 14 bot parts.
    assets.botParts[13].resize(6);
    assets.marketProps[4].resize(6);
    assets.treeModels.resize(2);
    assets.leaves[1].resize(3);
    assets.shuttle.resize(36);
    assets.ores[2].resize(3);
    assets.clips[20].resize(100);
    assets.preview.resize(previewBytes);
    assets.surfaceJpeg = {0xFF, 0xD8};
    return assets;
}

} // namespace

TEST(Tables, FreshAssetsAreEmpty)
{
    const WorldAssets assets;
    EXPECT_EQ(assets.definition.places, 1);
    EXPECT_TRUE(assets.landscape.shapes.empty());
    EXPECT_FALSE(assets.landscape.smoothNormals);
    EXPECT_TRUE(assets.models.empty());
    for (const auto& clip : assets.clips) {
        EXPECT_TRUE(clip.empty());
    }
    EXPECT_TRUE(assets.preview.empty());
    // These are checked at compile time: a whole record can only be moved, while its definition
    // must stay copyable.
    static_assert(!std::is_copy_assignable_v<WorldAssets>);
    static_assert(std::is_move_assignable_v<WorldAssets>);
    static_assert(std::is_copy_assignable_v<ConstructDefinition>);
}

TEST(Tables, MovingAssetsEmptiesTheSource)
{
    WorldAssets source = filledAssets();
    WorldAssets target;
    // Assigning to an existing object exercises move assignment; initialising target from source
    // would test the move constructor instead.
    target = std::move(source);

    EXPECT_EQ(target.definition.title, "A title long enough to live on the heap");
    EXPECT_EQ(target.definition.deckLayout.deckGrid[5].triangles.size(), 2u);
    EXPECT_EQ(target.definition.bounds, 100);
    EXPECT_EQ(target.landscape.vertexCount, 72u);
    EXPECT_TRUE(target.landscape.smoothNormals);
    EXPECT_EQ(target.models.size(), 32u);
    EXPECT_EQ(target.preview.size(), previewBytes);
    EXPECT_EQ(target.clips[20].size(), 100u);

    // Moved-from lists are left empty; the loader and the Graphics set-up rely on it.
    EXPECT_TRUE(source.definition.title.empty());
    // Only the lists and the title are checked in the source; the numbers and flags are checked in
    // the target alone.
    EXPECT_TRUE(source.definition.sites.empty());
    EXPECT_TRUE(source.definition.deckLayout.deckTriangles.empty());
    EXPECT_TRUE(source.definition.deckLayout.deckGrid.empty());
    EXPECT_TRUE(source.definition.hall.hallVolumes.empty());
    EXPECT_TRUE(source.definition.track.empty());
    EXPECT_TRUE(source.definition.care.partitions.empty());
    EXPECT_TRUE(source.landscape.shapes.empty());
    EXPECT_TRUE(source.districts.empty());
    EXPECT_TRUE(source.districtModels.empty());
    EXPECT_TRUE(source.obstacles.empty());
    EXPECT_TRUE(source.models.empty());
    EXPECT_TRUE(source.botParts[13].empty());
    EXPECT_TRUE(source.marketProps[4].empty());
    EXPECT_TRUE(source.treeModels.empty());
    EXPECT_TRUE(source.leaves[1].empty());
    EXPECT_TRUE(source.shuttle.empty());
    EXPECT_TRUE(source.ores[2].empty());
    EXPECT_TRUE(source.clips[20].empty());
    EXPECT_TRUE(source.preview.empty());
    EXPECT_TRUE(source.surfaceJpeg.empty());
}

TEST(Tables, CopiedDefinitionKeepsItsDeckGrid)
{
    const WorldAssets assets = filledAssets();
    ConstructDefinition installed;
    // The source is const, so this has to be a deep copy, and the comparisons below can still read
    // the original.
    installed = assets.definition;
    // A wrong size ends the test here, before cell 5 is indexed.
    ASSERT_EQ(installed.deckLayout.deckGrid.size(), static_cast<std::size_t>(deckGridSide * deckGridSide));
    EXPECT_EQ(installed.deckLayout.deckGrid[5].triangles, assets.definition.deckLayout.deckGrid[5].triangles);
    EXPECT_EQ(installed.sites[0].name, "Gate");
}

TEST(Tables, TablesStartAtTheDefaults)
{
    for (World world : {World::Schematic, World::Bounceback}) {
        EXPECT_EQ(definitionOf(world).places, 1);
        EXPECT_TRUE(assetTable()[worldIndex(world)].models.empty());
        EXPECT_TRUE(obstacleTable()[worldIndex(world)].empty());
    }
    // Equal addresses show that definitionOf returns the table's own entry rather than a copy;
    // Timberfall has index 2.
    EXPECT_EQ(&definitionOf(World::Timberfall), &definitionTable()[2]);
}

TEST(OfferModel, AppendsTurnedScaledCopyOrRefusesUnknownModel)
{
    std::vector<VertexList>& models = assetTable()[static_cast<std::size_t>(World::BigMarket)].models;
    // The table outlives this test, so its models are saved here and restored on the last line.
    std::vector<VertexList> saved = models;
    models.assign(2, VertexList{});
    // Model 0 stays empty and model 1 has a single vertex, so the one vertex appended below can
    // only come from model 1.
    models[1].push_back(Vertex{{1, 2, 0}, {1, 0, 0}, 0x123456, 4.0f});

    VertexList list;
    // Scaling by 2 takes (1, 2, 0) to (2, 4, 0), the quarter turn takes that to (0, 4, -2), and
    // adding the position gives (10, 4, 3).
    appendOfferModel(list, {10, 0, 5}, 1, 2.0f, 1.5707963f);
    ASSERT_EQ(list.size(), 1u);
    // x along (cos yaw, 0, -sin yaw): a quarter turn sends +x to -z.
    EXPECT_NEAR(list[0].position.x, 10.0f, 1e-5f);
    EXPECT_NEAR(list[0].position.y, 4.0f, 1e-5f);
    EXPECT_NEAR(list[0].position.z, 3.0f, 1e-5f);
    // The normal is turned but neither scaled nor shifted: (1, 0, 0) becomes (0, 0, -1).
    EXPECT_NEAR(list[0].normal.z, -1.0f, 1e-5f);
    EXPECT_EQ(list[0].colour, 0x123456u);

    // With two models installed, 2 is the first number past the end.
    EXPECT_THROW(appendOfferModel(list, {}, 2, 1.0f, 0.0f), std::out_of_range);
    EXPECT_THROW(appendOfferModel(list, {}, -1, 1.0f, 0.0f), std::out_of_range);
    EXPECT_EQ(list.size(), 1u);
    models = saved;
}
