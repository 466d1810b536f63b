#pragma once
// Fixture of the hospital scenery tests: every hospital model is one triangle of its own colour
// with its first corner at the model's origin. Test programs only.

#include "scenery/HospitalInternal.h"
#include "scenery/SceneryTestWorlds.h"

#include <cmath>
#include <cstddef>
#include <vector>

namespace talq::testing {

inline constexpr std::uint32_t hospitalModelColour(int index) { return 0xA00000u + static_cast<std::uint32_t>(index); }

class HospitalTest : public SceneryTest {
protected:
    void SetUp() override
    {
        SceneryTest::SetUp();
        auto& models = assetTable()[worldIndex(World::Bounceback)].models;
        for (int i = 0; i < 30; ++i) {
            models.push_back(oneTriangle(hospitalModelColour(i)));
        }
    }

    HospitalProps props(bool throughPortal = false) { return makeHospitalProps(list, game, camera, throughPortal); }

    void look(Vec3 eye, float yaw)
    {
        camera.eye = eye;
        camera.yaw = yaw;
        camera.pitch = 0.0f;
    }

    // First corners of every placed copy of a hospital model.
    std::vector<Vec3> placements(int model) const
    {
        std::vector<Vec3> out;
        for (std::size_t i = 0; i + 2 < list.size(); i += 3) {
            if (list[i].colour == hospitalModelColour(model)) {
                out.push_back(list[i].position);
            }
        }
        return out;
    }
};

inline Vec3 meanPosition(const VertexList& list, std::size_t first, std::size_t count)
{
    Vec3 sum;
    for (std::size_t i = first; i < first + count; ++i) {
        sum = sum + list[i].position;
    }
    return sum / static_cast<float>(count);
}

inline float horizontalGap(Vec3 a, float x, float z) { return std::hypot(a.x - x, a.z - z); }

} // namespace talq::testing
