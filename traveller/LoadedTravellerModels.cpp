/*
 * Answers the figure builder's questions about a model slot from the global travellerModels table.
 * Each method goes through slotModel, which admits slots 0 and 1; another slot yields zeros, false
 * or no output instead of an out-of-range read.
 */
#include "traveller/LoadedTravellerModels.h"

#include "traveller/TravellerModel.h"

namespace talq {

namespace {

const TravellerModel* slotModel(int slot)
{
    return slot == 0 || slot == 1 ? &travellerModels[static_cast<std::size_t>(slot)] : nullptr;
}

class LoadedModels final : public TexturedTravellerModels {
public:
    bool hasModel(int slot) const override
    {
        const TravellerModel* m = slotModel(slot);
        return m && !m->vertices.empty() && !m->triangles.empty();
    }
    std::array<Vec3, skeletonJointCount> bindJoints(int slot) const override
    {
        const TravellerModel* m = slotModel(slot);
        return m ? m->bindJoints : std::array<Vec3, skeletonJointCount>{};
    }
    float eyeHeight(int slot) const override
    {
        const TravellerModel* m = slotModel(slot);
        return m ? m->eyeHeight : 0.0f;
    }
    bool female(int slot) const override
    {
        const TravellerModel* m = slotModel(slot);
        return m && m->female != 0;
    }
    void skin(int slot, VertexList& out, const Skeleton& skeleton, const Appearance& look,
              std::int32_t hairColour) const override
    {
        // A valid slot may still hold a model without vertices or triangles, so out is left
        // untouched then.
        if (const TravellerModel* m = slotModel(slot); m && hasModel(slot))
            skinTravellerModel(*m, out, skeleton, look, hairColour);
    }
};

} // namespace

const TexturedTravellerModels& loadedTravellerModels()
{
    // The object holds no data and reads the table on each call, so models filled in later are
    // seen.
    static const LoadedModels models;
    return models;
}

} // namespace talq
