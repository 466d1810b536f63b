/*
 * Builds the Classic head around its own origin, with the face towards -z, by appending an
 * ellipsoid, visor, ear pieces, hair and expression to one list. The legacy digit selects the
 * visor shape and the ear pieces, and the same shape is handed to the expression so that it
 * matches the glass it is drawn on. The visor is a stack of 18 closed rings joined by bands, from
 * the centre of the glass out over the rim and back along the frame. Nothing here places the head
 * on a body; the caller moves the appended vertices.
 */
#include "traveller/ClassicFigure.h"

#include "geometry/Primitives.h"
#include "traveller/Hair.h"
#include "traveller/VisorExpressions.h"

#include <algorithm>
#include <cmath>

namespace talq {

namespace {

constexpr std::uint32_t gold = 0xE2A75B;
constexpr std::uint32_t brass = 0x985929;
constexpr std::uint32_t darkRing = 0x121826;

// pow of a negative number with a fractional exponent is NaN, so the power is taken of the
// magnitude and the sign put back afterwards.
float signedPower(float v, float p) { return std::copysign(std::pow(std::fabs(v), p), v); }

struct VisorRing {
    float scale = 0.0f;
    float depth = 0.0f;
    float normalZ = 0.0f;
    std::uint32_t colour = 0;
    std::int32_t material = 0;
};

// Rings 0 to 11 are the glass and 12 to 17 the frame, so i must stay within 0 to 17. On the glass
// d runs from 0 to 1, which keeps 1 - 0.88 * d * d at 0.12 or more and its square root real.
VisorRing visorRing(int i, const VisorShape& shape, std::uint32_t base)
{
    if (i <= 11) {
        const float d = static_cast<float>(i) / 11.0f;
        const float z = -0.033f - 0.118f * std::sqrt(std::max(0.025f, 1.0f - 0.88f * std::pow(d, shape.exponent)));
        return {d, z, -std::sqrt(1.0f - 0.88f * d * d), 0x070F22, 55};
    }
    static constexpr float scales[6] = {1.018f, 1.045f, 1.067f, 1.113f, 1.14f, 1.069f};
    static constexpr float depths[6] = {-0.073f, -0.075f, -0.072f, -0.061f, -0.033f, 0.018f};
    const int k = i - 12;
    // The first four frame rings lean towards the viewer; the last two face straight outwards.
    const float normalZ = k <= 3 ? -0.6f : 0.0f;
    switch (k) {
    case 0: return {scales[k], depths[k], normalZ, darkRing, 51};
    case 1:
    case 4: return {scales[k], depths[k], normalZ, gold, 52};
    default: return {scales[k], depths[k], normalZ, base, 51};
    }
}

} // namespace

/* ==== addClassicVisor ==== */
// Each band between two rings takes the colour and material of its outer ring.
void addClassicVisor(VertexList& list, const VisorShape& shape, std::uint32_t base)
{
    constexpr int points = 36;
    const float n = shape.exponent;
    Vertex previous[points];
    Vertex ring[points];
    // Ring 0 just fills previous. Ring 1 closes the centre with a fan, and each later ring adds 36
    // quads.
    for (int i = 0; i < 18; ++i) {
        const VisorRing r = visorRing(i, shape, base);
        const float material = static_cast<float>(r.material);
        for (int j = 0; j < points; ++j) {
            const float g = fullTurn * static_cast<float>(j) / static_cast<float>(points);
            // The exponents make each ring a superellipse, |l|^n + |o|^n = 1. On the diagonal, n =
            // 2 gives 0.707 as on an ellipse, while n = 3.9 gives about 0.837, pushing the outline
            // towards its corners.
            const float l = signedPower(std::sin(g), 2.0f / n);
            const float o = signedPower(std::cos(g), 2.0f / n);
            const Vec3 position{r.scale * l * shape.radiusX, r.scale * o * shape.radiusY, r.depth};
            // Powers of n - 1 follow the gradient of that curve, so the shading fits the squarer
            // outline. Ring 0 has scale 0 but normalZ -1, which leaves a vector that can be
            // normalised.
            const Vec3 normal =
                normalise({r.scale * signedPower(l, n - 1.0f), r.scale * signedPower(o, n - 1.0f), r.normalZ});
            ring[j] = {position, normal, r.colour, material};
        }
        // The points of ring 0 coincide, so quads here would waste a triangle of zero area per
        // step.
        if (i == 1) {
            for (int j = 0; j < points; ++j) {
                Vertex centre = previous[j];
                centre.colour = r.colour;
                centre.material = material;
                list.insert(list.end(), {centre, ring[j], ring[(j + 1) % points]});
            }
        } else if (i > 1) {
            for (int j = 0; j < points; ++j) {
                const int j1 = (j + 1) % points;
                // Copies are recoloured, not the stored ring, which gives sharp colour edges
                // between bands instead of a gradient. The two rings keep their own normals, so
                // shading still runs smoothly across the edge.
                Vertex a = previous[j];
                Vertex b = previous[j1];
                a.colour = b.colour = r.colour;
                a.material = b.material = material;
                list.insert(list.end(), {a, b, ring[j1], a, ring[j1], ring[j]});
            }
        }
        std::copy(ring, ring + points, previous);
    }
}

namespace {

void addEarPieces(VertexList& list, const Appearance& look, std::uint32_t base, std::uint32_t highlight)
{
    const bool large = look.legacyModel == 2;
    auto tube = [&](float e, float x0, float x1, float radius, std::uint32_t colour, std::int32_t material) {
        addTube(list, {x0 * e, 0.0f, -0.018f}, {x1 * e, 0.0f, -0.018f}, radius, 0.92f * radius, 16, colour, material,
                0.0f, true);
    };
    // The factor e mirrors x. The pieces stack outwards end to end: 0.134 to 0.157, to 0.163, to
    // 0.167, and for the large version a glowing cap to 0.169. A changed end must be carried to
    // the next start. The mast tip likewise starts exactly where the mast ends, at (0.182, 0.177,
    // 0.017).
    for (float e : {-1.0f, 1.0f}) {
        tube(e, 0.134f, 0.157f, large ? 0.064f : 0.036f, gold, 52);
        tube(e, 0.157f, 0.163f, large ? 0.049f : 0.025f, darkRing, 54);
        if (large)
            tube(e, 0.163f, 0.167f, 0.037f, base, 51);
        else
            tube(e, 0.163f, 0.167f, 0.018f, brass, 52);
        if (large) {
            addTube(list, {0.167f * e, 0.0f, -0.018f}, {0.169f * e, 0.0f, -0.018f}, 0.02f, 0.0184f, 16, highlight, 56,
                    0.0f, true);
            addLatheTube(list, {0.161f * e, 0.0f, -0.018f}, {0.182f * e, 0.177f, 0.017f}, 0.016f, 0.01f, base, 51, 10);
            addLatheTube(list, {0.182f * e, 0.177f, 0.017f}, {0.182f * e, 0.202f, 0.017f}, 0.011f, 0.008f, highlight,
                         56, 10);
        }
        if (look.legacyModel == 1)
            addBox(list, {0.157f * e, 0.0f, -0.018f}, {0.011f, 0.0f, 0.0f}, {0.0f, 0.0385f, 0.0f}, {0.0f, 0.0f, 0.031f},
                   base, 51);
    }
}

} // namespace

// Digits other than 1 and 2 share the round default, so an unexpected value still yields a usable
// shape.
VisorShape visorShapeFor(std::int32_t legacyModel)
{
    switch (legacyModel) {
    case 1: return {0.136f, 0.102f, 3.9f};
    case 2: return {0.128f, 0.104f, 2.45f};
    default: return {0.132f, 0.116f, 2.0f};
    }
}

/* ==== buildHead ==== */
void buildHead(VertexList& list, const Appearance& look, float hairSway, std::int32_t hairStyle,
               std::int32_t hairColour)
{
    const BodyColours colours = makeBodyColours(look);
    const VisorShape shape = visorShapeFor(look.legacyModel);
    addEllipsoid(list, {0.0f, 0.002f, 0.012f}, {0.144f, 0.132f, 0.127f}, colours.base, 51, 24, 12);
    addClassicVisor(list, shape, colours.base);
    addEarPieces(list, look, colours.base, colours.highlight);
    // Model 1 alone gets the other hair variant; model 0 is treated like the remaining models.
    buildHair(list, hairSway, hairStyle, hairColour, look.model != 1);
    drawClassicVisorExpression(look.face, {shape, &list, look});
}

} // namespace talq
