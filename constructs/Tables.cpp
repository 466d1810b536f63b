/*
 * Each table is a function-local static, so it is built by whichever caller asks first, and later
 * calls return a reference to that same object.
 */
#include "constructs/Tables.h"

#include "geometry/Primitives.h"

#include <cassert>
#include <stdexcept>

namespace talq {

DefinitionTable& definitionTable()
{
    static DefinitionTable table;
    return table;
}

AssetTable& assetTable()
{
    static AssetTable table;
    return table;
}

ObstacleTable& obstacleTable()
{
    static ObstacleTable table;
    return table;
}

const ConstructDefinition& definitionOf(World world)
{
    // The assert vanishes under NDEBUG, so callers must pass a built-in World themselves.
    assert(isBuiltInWorld(world) && "definitionOf needs a built-in World");
    return definitionTable()[worldIndex(world)];
}

void appendOfferModel(VertexList& list, Vec3 position, int model, float scale, float yaw)
{
    const std::vector<VertexList>& models = assetTable()[static_cast<std::size_t>(World::BigMarket)].models;
    // Both bounds are tested before anything is appended, so a throw leaves the list untouched.
    if (model < 0 || static_cast<std::size_t>(model) >= models.size())
        throw std::out_of_range("invalid vector subscript");
    appendTransformed(list, models[static_cast<std::size_t>(model)], position, yawFrame(yaw), scale);
}

} // namespace talq
