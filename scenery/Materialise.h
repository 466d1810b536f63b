#pragma once
// The materialise and dissolve effect: a body's surface scattered into grid-snapped points,
// drawn at a progress as drifting, sinking, spinning cubes. Main thread only; a cloud is never
// shared between threads.

#include "geometry/Maths.h"
#include "geometry/Vertex.h"

#include <cstdint>
#include <vector>

namespace talq {

struct MaterialisePoint {
    Vec3 position;            // body frame, a whole multiple of the cell on each axis
    std::uint32_t colour = 0; // 0xRRGGBB
    float seed = 0.0f;        // 0..1: delay, drift and spin of this point
};

struct MaterialiseCloud {
    std::vector<MaterialisePoint> points;
    VertexList mesh;        // the body's triangles in its own frame, feet at height 0; filled by the owner
    VertexList restMesh;    // creator preview: the part of the figure not being revealed
    bool built = false;     // set by buildMaterialiseCloud; the owner clears it to ask for a new build
    bool scattered = false; // set by buildMaterialiseCloud; cleared by the owner
    float cell = 0.041f;    // grid spacing, metres
    float height = 1.91f;   // body height of the last build
    std::uint32_t colour = 0x69eeff;
    std::int32_t index = -1;
    std::int32_t appearanceKey = 0; // creator preview: the figure the cloud was scattered for
    std::int32_t focus = 0;
};

// Scatters at most maxPoints points over the whole triangles of cloud.mesh (at most 42,000 grid
// cells, reservoir-sampled from a fixed seed), with the spacing of a body of `height` (at least
// 0.3 m). Sets built and scattered.
void buildMaterialiseCloud(MaterialiseCloud& cloud, float height, std::uint32_t maxPoints, std::uint32_t colour);

// Appends the cloud at progress 0 (every point in place) to 1 (every point gone; nothing is
// appended at 1 or more), placed at origin and turned by yaw about +y. ring adds the rising
// ring of an arrival.
void drawMaterialise(const MaterialiseCloud& cloud, VertexList& out, Vec3 origin, float yaw, float progress, bool ring);

} // namespace talq
