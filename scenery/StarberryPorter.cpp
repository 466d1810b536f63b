/*
 * Poses a figure from separate models: one bob moves every part, the body keeps upright, and the
 * limbs swing from pivots at hip and shoulder height. The pose depends on the arguments alone, so
 * the caller animates a porter by passing a new time, place and phase.
 */
#include "scenery/StarberryPorter.h"

#include "geometry/Primitives.h"

#include <cmath>
#include <cstddef>

namespace talq {

namespace {

// Yields an empty list for an index past the end, so a short model list drops that part and keeps
// the rest.
const VertexList& modelAt(const std::vector<VertexList>& models, std::size_t n)
{
    static const VertexList none;
    return n < models.size() ? models[n] : none;
}

// A limb facing yaw, pitched by pitch about its side axis.
Basis limbFrame(float yaw, float pitch)
{
    const float ca = std::cos(yaw);
    const float sa = std::sin(yaw);
    const float ce = std::cos(pitch);
    const float se = std::sin(pitch);
    Basis frame;
    // The rows are the side, up and forward axes; a positive pitch lifts the forward axis, and
    // zero yaw and pitch give the identity.
    frame.rows[0] = {ca, 0.0f, -sa};
    frame.rows[1] = {-sa * se, ce, -ca * se};
    frame.rows[2] = {sa * ce, se, ca * ce};
    return frame;
}

} // namespace

void drawPorter(VertexList& list, const std::vector<VertexList>& models, float time, Vec3 place, float yaw,
                float walkPhase, bool carrying)
{
    const bool walking = walkPhase != 0.0f;
    // The absolute sine lifts the body twice per stride cycle, once for each step. Standing
    // porters take their phase from x, so a row of them does not bob in unison.
    const float bob = walking ? 0.06f * std::fabs(std::sin(walkPhase)) : 0.012f * std::sin(2.0f * time + place.x);
    const Basis body = limbFrame(yaw, 0.0f);
    appendTransformed(list, modelAt(models, 5), place + Vec3{0.0f, bob, 0.0f}, body, 1.0f);
    const Vec3 side{std::cos(yaw), 0.0f, -std::sin(yaw)};
    for (float c : {-1.0f, 1.0f}) {
        const float boot = walking ? 0.54f * c * std::sin(walkPhase) : 0.0f;
        appendTransformed(list, modelAt(models, 6), place + side * (0.124f * c) + Vec3{0.0f, 0.83f + bob, 0.0f},
                          limbFrame(yaw, boot), 1.0f);
        float arm = 0.32f * std::sin(2.0f * time + c);
        if (carrying) {
            arm = 0.15f;
        } else if (walking) {
            // Each arm swings against the boot on its own side.
            arm = -boot;
        }
        appendTransformed(list, modelAt(models, 7), place + side * (0.328f * c) + Vec3{0.0f, 1.18f + bob, 0.0f},
                          limbFrame(yaw, arm), 1.0f);
    }
    if (carrying) {
        appendTransformed(list, modelAt(models, 1),
                          place + Vec3{0.522f * std::sin(yaw), 0.892f + bob, 0.522f * std::cos(yaw)}, body, 0.724f);
    }
}

} // namespace talq
