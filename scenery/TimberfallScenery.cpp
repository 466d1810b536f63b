/*
 * Appends Timberfall's moving geometry to the caller's list for one moment, without clearing the
 * list or keeping anything between calls. Motion is computed afresh from the game time and the
 * nodes' timers, so equal input gives equal triangles. buildTimberfallDynamics adds the props
 * first, then trees, ores and leaves; buildTimberfallProps can also be called alone, as it needs
 * only a time and a camera. Cars, pool, trees and ores are skipped when far enough behind the eye,
 * while leaves are limited by distance.
 */
#include "scenery/Scenery.h"

#include "constructs/Tables.h"
#include "gameplay/Timberfall.h"
#include "scenery/SceneryInternal.h"
#include "scenery/TimberfallProps.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace talq {

namespace {

// v turned by angle about the unit axis.
Vec3 turnedAbout(Vec3 v, Vec3 axis, float angle)
{
    // The axis must have length one, or the result is stretched as well as turned.
    const float c = std::cos(angle);
    return v * c + cross(axis, v) * std::sin(angle) + axis * (dot(axis, v) * (1.0f - c));
}

// Builds one car for h = -1 or 1. The sign picks the cable, at z = 32.59 or 35.01, the direction
// of travel and the load.
void addRopewayCar(VertexList& list, float t, const Camera& camera, Vec3 forward, float h)
{
    const float z = 33.8f + 1.21f * h;
    auto cable = [&](float o) {
        const float s = 2.0f * o - 1.0f;
        // A sagging curve for o from 0 to 1: x runs from -19.5 to 19.5 and the height from 35.33
        // through 32.1 at the middle to 38.07.
        return Vec3{19.5f * s, 4.6f * s * s + 1.37f * s + 32.1f, z};
    };
    // The swing of 0.49 keeps o within 0.01 and 0.99, so the samples 0.005 to either side, used
    // below for the cable's direction, stay on the curve. Opposite signs of h make the two values
    // add up to 1, so the cars run against each other.
    const float o = 0.5f + 0.49f * h * std::cos(0.178f * t + 1.18f);
    const Vec3 p = cable(o);
    if (dot(p - camera.eye, forward) < -4.0f) {
        return;
    }
    const float sway = 0.072f * std::sin(2.14f * t + h) + 0.11f * (o - 0.5f);
    const Vec3 k{p.x + sway, p.y - 2.37f, p.z};
    const Vec3 along = normalise(cable(o + 0.005f) - cable(o - 0.005f));
    addBar(list, p - along * 0.67f, p + along * 0.67f, 0.22f, 0x423f39, material::metal);
    for (float j : {-1.0f, 1.0f}) {
        const Vec3 c = p + along * (0.41f * j);
        addTube(list, c - Vec3{0.0f, 0.0f, 0.19f}, c + Vec3{0.0f, 0.0f, 0.19f}, 0.226f, 0.226f, 8, 0x936744,
                material::metal, 0.0f, true);
        for (float side : {-1.0f, 1.0f}) {
            const Vec3 a{k.x + 1.03f * j, k.y, k.z + 0.57f * side};
            addBar(list, c, a, 0.057f, 0x39323a, material::metal);
            addBox(list, a + Vec3{0.0f, 0.073f, 0.0f}, {0.095f, 0, 0}, {0, 0.165f, 0}, {0, 0, 0.095f}, 0xf5b24e,
                   material::glow);
        }
    }
    addBox(list, k, {1.19f, 0, 0}, {0, 0.145f, 0}, {0, 0, 0.67f}, 0x6d392a, material::stripedFloor);
    if (h < 0.0f) {
        // Two cylinders lie side by side and the third rests 0.51 higher between them.
        const float offsets[3] = {-0.29f, 0.29f, 0.0f};
        for (int n = 0; n < 3; ++n) {
            const float y = k.y + 0.438f + (n == 2 ? 0.51f : 0.0f);
            const float lz = k.z + offsets[n];
            addTube(list, {k.x - 1.55f, y, lz}, {k.x + 1.55f, y, lz}, 0.303f, 0.282f, 7, 0xa96230,
                    material::stripedFloor, 0.0f, true);
            for (float l : {-1.0f, 1.0f}) {
                addTube(list, {k.x + 1.55f * l, y, lz}, {k.x + 1.58f * l, y, lz}, 0.23f, 0.23f, 7, 0xefbe6a,
                        material::plain, 0.0f, true);
                addTube(list, {k.x + 0.79f * l, y, lz}, {k.x + 0.93f * l, y, lz}, 0.315f, 0.315f, 7, 0x343335,
                        material::metal, 0.0f, true);
            }
        }
    } else {
        addBox(list, k + Vec3{0.0f, 0.44f, 0.0f}, {1.07f, 0, 0}, {0, 0.365f, 0}, {0, 0, 0.605f}, 0x275766,
               material::metal);
        addBox(list, k + Vec3{0.0f, 0.8f, 0.0f}, {1.155f, 0, 0}, {0, 0.0825f, 0}, {0, 0, 0.66f}, 0xeb9637,
               material::metal);
        for (int n = 0; n < 5; ++n) {
            const float half = n % 2 == 1 ? 0.44f : 0.31f;
            // The middle sits just under the lid's top, at 0.845 against 0.8825, so the lower cone
            // is sunk in the load and the upper one sticks out.
            const Vec3 mid{k.x + 0.34f * static_cast<float>(n - 2), k.y + 0.845f, k.z};
            addTube(list, mid - Vec3{0.0f, half, 0.0f}, mid, 0.0f, 0.6f * half, 5, 0xff9b39, material::brightGlow,
                    0.28f, false);
            addTube(list, mid, mid + Vec3{0.0f, half, 0.0f}, 0.6f * half, 0.0f, 5, 0xff9b39, material::brightGlow,
                    0.28f, false);
        }
    }
}

void addTrees(VertexList& list, const GameState& game, const Camera& camera, Vec3 forward)
{
    const std::vector<TreeModel>& models = assetTable()[worldIndex(World::Timberfall)].treeModels;
    const float regrow = harvestRules().regrowSeconds;
    const float t = game.totalTime;
    // Nodes and models are paired by index; a node without a model is not drawn.
    for (std::size_t i = 0; i < game.treeNodes.size() && i < models.size(); ++i) {
        const HarvestNode& node = game.treeNodes[i];
        const TreeModel& model = models[i];
        const Vec3 x = node.position;
        // Looking up, a trunk's foot can be behind the eye while its crown is in view, so up to 15
        // units of slack are added. Straight up, a foot 10 below the eye gives -10 + 15 = 5 and is
        // kept.
        if (dot(x - camera.eye, forward) + 15.0f * std::max(forward.y, 0.0f) < -6.0f) {
            continue;
        }
        const bool near = vectorLength(camera.eye - x) < 19.0f;
        appendTransformed(list, near ? model.nearStump : model.farStump, x, Basis{}, 1.0f);
        const float l = node.regrowTimer;
        // The timer counts down from regrow, so regrow - l is the time since felling. The window
        // of 1.1 s outlasts the shrinking, which ends at 0.39 + 0.64 = 1.03 s, so the crown is
        // already gone when the other branch takes over.
        const bool falling = l > 0.0f && l > regrow - 1.1f;
        float size = 1.0f;
        if (falling) {
            size = 1.0f - smoothstep01((regrow - l - 0.39f) / 0.64f);
        } else if (l > 0.0f) {
            // Nothing shows until 1.73 s are left; at 1.005 s the crown is at half size, and from
            // 0.28 s on it is whole.
            size = 1.0f - smoothstep01((l - 0.28f) / 1.45f);
        }
        if (size < 0.005f) {
            continue;
        }
        const float p = node.shakeTimer;
        // Three leans add up: a slight sway whose phase depends on the node's size, a shake that
        // fades as shakeTimer nears zero, and a fall that reaches 1.34 radians 0.85 s after
        // felling.
        const float tilt = 0.012f * std::sin(1.8f * t + 72.0f * node.size) + 0.47f * p * std::sin(35.0f * p) +
                           (falling ? 1.34f * smoothstep01((regrow - l) / 0.85f) : 0.0f);
        const float r = node.hitYaw;
        // A level unit axis at right angles to the hit direction, as turnedAbout needs. For hitYaw
        // 0 it is the x axis.
        const Vec3 axis{std::cos(r), 0.0f, -std::sin(r)};
        Basis frame;
        for (Vec3& row : frame.rows) {
            row = turnedAbout(row, axis, -tilt);
        }
        const Vec3 up = frame.rows[1];
        const Vec3 base = x + Vec3{0.0f, 0.32f, 0.0f};
        appendTransformed(list, near ? model.nearCrown : model.farCrown, base, frame, size);
        if (!near) {
            continue;
        }
        const float f = 0.33f * node.size + 0.78f;
        for (std::int32_t j = 0; j < node.hits; ++j) {
            // Stepping along the tilted up vector keeps the rings on the trunk while it leans. For
            // a size of 0.5, f is 0.945 and the first ring starts about 1.09 above the base.
            const Vec3 from = base + up * ((1.15f + 0.135f * static_cast<float>(j)) * f);
            addTube(list, from, from + up * (0.057f * f), 0.36f * f, 0.357f * f, 9, 0xffc675, material::plain,
                    node.size, true);
        }
    }
}

void addOres(VertexList& list, const GameState& game, const Camera& camera, Vec3 forward)
{
    const auto& parts = assetTable()[worldIndex(World::Timberfall)].ores;
    // At least 1, because shown divides by it.
    const std::int32_t hitsPerNode = std::max(harvestRules().hitsPerNode, 1);
    for (const HarvestNode& node : game.oreNodes) {
        const Vec3 x = node.position;
        if (dot(x - camera.eye, forward) < -2.8f) {
            continue;
        }
        float scale = 1.0f;
        if (node.regrowTimer > 0.0f) {
            scale = 1.0f - smoothstep01(node.regrowTimer / 1.45f);
            if (scale < 0.005f) {
                continue;
            }
        }
        const float p = node.shakeTimer;
        const float g = 0.14f * p * std::sin(56.0f * p);
        const float r = node.hitYaw;
        // Integer division decides when a part goes, the highest index first. With 5 hits per
        // node, one hit gives 3 / 5 = 0 and removes nothing, while two give 6 / 5 = 1 and leave
        // two parts. The clamp keeps k inside the three parts.
        const std::int32_t shown = std::clamp(3 - 3 * std::max(node.hits, 0) / hitsPerNode, 0, 3);
        const Basis frame = yawFrame(fullTurn * node.size);
        for (std::int32_t k = 0; k < shown; ++k) {
            appendTransformed(list, parts[static_cast<std::size_t>(k)],
                              {x.x + g * std::sin(r), x.y + 0.24f, x.z + g * std::cos(r)}, frame, scale);
        }
    }
}

// The integer nearest to x, halves away from zero, as a float.
float nearestWhole(float x) { return std::round(x); }

void addLeaves(VertexList& list, const GameState& game, const Camera& camera)
{
    const auto& leaves = assetTable()[worldIndex(World::Timberfall)].leaves;
    const std::int32_t count = definitionOf(World::Timberfall).leafCount;
    const float t = game.totalTime;
    const Vec3 eye = camera.eye;
    for (std::int32_t i = 0; i < count; ++i) {
        const float fi = static_cast<float>(i);
        const float w = 2.399963f * fi;
        const float c = (0.68f + 0.12f * std::cos(w)) * t + w;
        // The inner remainder stays below 13, so the outer argument is positive and y lies from 0
        // up to 13; fmod of a negative number would be negative.
        const float y = std::fmod(13.0f + 0.618f * fi - std::fmod((0.77f + 0.22f * std::sin(w)) * t, 13.0f), 13.0f);
        const float g = 0.67f * std::sin(c) + 13.181f * fi + 0.32f * t;
        const float j = 1.43f * std::cos(0.89f * c) + 21.734f * fi;
        // Picks the copy of the leaf nearest the eye on a 30-unit grid, so a few leaves surround
        // the viewer anywhere. With g = 50 and the eye at 0, -50 / 30 rounds to -2 and x becomes
        // -10.
        const float x = g + 30.0f * nearestWhole((eye.x - g) / 30.0f);
        const float z = j + 30.0f * nearestWhole((eye.z - j) / 30.0f);
        const float d = vectorLength(eye - Vec3{x, y, z});
        // Each factor hides a jump: leaves vanish at 14.8, before the grid moves them at 15, and
        // at heights 0 and 9, before y wraps to 13. The second factor clears those within 0.41 of
        // the eye.
        const float scale = smoothstep01((14.8f - d) / 2.2f) * smoothstep01((d - 0.41f) / 0.87f) *
                            smoothstep01((9.0f - y) / 0.83f) * smoothstep01(y / 0.51f);
        if (scale < 0.01f || std::fabs(x) > 49.84f || std::fabs(z) > 49.84f) {
            continue;
        }
        const float q = 2.14f * t + w;
        const float f = 0.9f * std::sin(3.0f * t + fi);
        Basis frame;
        frame.rows[0] = {std::cos(q), 0.0f, -std::sin(q)};
        frame.rows[1] = {-std::sin(f) * std::sin(q), std::cos(f), -std::sin(f) * std::cos(q)};
        frame.rows[2] = {std::cos(f) * std::sin(q), std::sin(f), std::cos(f) * std::cos(q)};
        appendTransformed(list, leaves[static_cast<std::size_t>(i % 2)], {x, y, z}, frame, scale);
    }
}

} // namespace

void buildTimberfallProps(VertexList& list, float time, const Camera& camera)
{
    const float t = time;
    const ViewAxes axes = viewAxes(camera);
    addRopewayCar(list, t, camera, axes.forward, -1.0f);
    addRopewayCar(list, t, camera, axes.forward, 1.0f);
    // Spray and ripples share this test, so the return skips both; the cars test themselves and
    // must come first.
    if (dot(Vec3{0.0f, 2.0f, 22.0f} - camera.eye, axes.forward) < -9.0f) {
        return;
    }
    for (std::int32_t i = 0; i < 83; ++i) {
        const float fi = static_cast<float>(i);
        const float phi = 0.6180339f * fi;
        const float launch = 2.7f + 3.63f * std::fabs(std::sin(7.1f * phi));
        // A drop thrown up at launch is back after 2 * launch / 9.81, about 0.204 * launch, so its
        // age restarts just as it lands. At launch 5 that is 1.02 s.
        const float m = std::fmod(0.271f * fi + t, 0.204f * launch);
        const float c = std::cos(4.4f * fi);
        const float depth = std::sin(1.7f * fi) - 2.42f;
        const Vec3 d{4.71f * std::sin(24.0f * phi) + c * m, (launch - 4.905f * m) * m + 0.08f, 22.0f + depth * m};
        const Vec3 v = Vec3{c, launch - 9.81f * m, depth} * 0.028f;
        const Vec3 b = axes.right * (0.011f + 0.031f * std::fabs(std::sin(3.3f * fi)));
        // Two triangles form a thin diamond, stretched along the velocity and widened along the
        // camera's right so that it faces the viewer.
        addTriangle(list, d + v, d + b, d - b, 0xe4ffff, material::glow);
        addTriangle(list, d - v, d - b, d + b, 0x99e2fa, material::glow);
    }
    for (std::int32_t j = 0; j < 8; ++j) {
        const float fj = static_cast<float>(j);
        const float f = fraction(0.371f * fj + 0.49f * t);
        // Each ring grows from 0.4 to 5.11 while its width shrinks to nothing, which hides the
        // restart. The step of 0.001 in height keeps overlapping rings from lying in one plane and
        // flickering.
        addArc(list, {3.69f * std::sin(7.99f * fj), 0.001f * fj - 0.113f, 21.65f}, {1, 0, 0}, {0, 0, 0.69f},
               0.4f + 4.71f * f, 0.116f * (1.0f - f), 20, 0xc1eee7, material::liquid, 1.61f + 0.073f * fj,
               3.4f + 0.33f * std::sin(1.7f * fj));
    }
}

void buildTimberfallDynamics(VertexList& list, const GameState& game, const Camera& camera)
{
    const Vec3 forward = viewAxes(camera).forward;
    buildTimberfallProps(list, game.totalTime, camera);
    addTrees(list, game, camera, forward);
    addOres(list, game, camera, forward);
    addLeaves(list, game, camera);
}

} // namespace talq
