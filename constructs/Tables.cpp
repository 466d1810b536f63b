#include "constructs/Tables.h"

#include <cassert>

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
    assert(isBuiltInWorld(world) && "definitionOf needs a built-in World");
    return definitionTable()[worldIndex(world)];
}

} // namespace talq
