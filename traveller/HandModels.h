#pragma once
// The first-person hand models (resources 401 and 402): the fixed layout of the two binary glTF
// files, the knuckle points, the per-vertex joint binding and the reading of one resource into
// GPU-ready arrays. Pure: no GL.

#include "geometry/Maths.h"
#include "traveller/HandPose.h"
#include "traveller/SkinBinding.h"

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace talq {

inline constexpr int handResourceBase = 401; // model 0 (left) is 401, model 1 (right) 402
inline constexpr int handShaderResource = 403;

// Where each part of a hand model lies in its resource; all in bytes from the start.
struct HandLayout {
    std::uint32_t fileSize = 0;
    ByteRange positions;   // float3 each
    ByteRange normals;     // float3 each
    ByteRange texcoords;   // float2 each
    ByteRange indices;     // u16 each
    ByteRange normalImage; // PNG
    ByteRange baseImage;   // JPEG
    ByteRange metalImage;  // PNG: g roughness, b metalness
};

inline constexpr std::array<HandLayout, 2> handLayouts = {{
    {11750428,
     {1708, 270528},
     {272236, 270528},
     {542764, 180352},
     {723116, 192000},
     {915116, 4975717},
     {5890844, 3837867},
     {9728724, 2021690}},
    {7515476,
     {1708, 224676},
     {226384, 224676},
     {451060, 149784},
     {600844, 192000},
     {792844, 3337552},
     {4130408, 2428403},
     {6558824, 956638}},
}};

// The joints and blend one hand-model vertex is skinned by (model 0 or 1).
SkinBinding handSkinWeights(int model, Vec3 position);

// The closest distances (metres) of each digit, little finger to thumb, to the handle axis held
// by the right hand `pose`: the model-1 positions with y from -0.065 up, skinned by their binding,
// within -0.09..0.093 m along the axis from the grip point (-0.087, 0.339, 0.182) of the palm.
// `whole` is over every vertex of the digit, `tip` over those its last joint moves (the end of
// the finger, which meets the handle only when the finger closes). Digits no vertex reaches keep 1.
struct FingerWrap {
    std::array<float, 5> whole = {1.0f, 1.0f, 1.0f, 1.0f, 1.0f};
    std::array<float, 5> tip = {1.0f, 1.0f, 1.0f, 1.0f, 1.0f};
};
FingerWrap fingerWrapDistances(std::span<const Vec3> positions, const HandPose& pose);
// The right hand holding the pickaxe fully raised (grip weight 1) at 16:9 and tan(0.595).
HandPose fullGripPose();

// One vertex as the hand pipeline reads it: 44 bytes.
struct HandVertex {
    Vec3 position;
    Vec3 normal;
    float u = 0.0f;
    float v = 0.0f;
    float skin[3] = {}; // joint a, joint b (as floats 0..16), blend towards b
};
static_assert(sizeof(HandVertex) == 44, "HandVertex is the GPU input layout");

// A hand model read from its resource. The image spans point into the resource bytes.
struct HandMesh {
    std::vector<HandVertex> vertices;
    std::vector<std::uint16_t> indices;
    std::span<const std::uint8_t> normalImage;
    std::span<const std::uint8_t> baseImage;
    std::span<const std::uint8_t> metalImage;
};

// Checks a hand resource against its layout row and reads it: a wrong size or magic, a row
// outside the file, or an index past the vertices throws "Rebuild hand layout for these GLBs".
HandMesh readHandModel(int model, std::span<const std::uint8_t> resource, const HandLayout& layout);
inline HandMesh readHandModel(int model, std::span<const std::uint8_t> resource)
{
    return readHandModel(model, resource, handLayouts[static_cast<std::size_t>(model)]);
}

// The hand shader's "Hand" block, 56 float4 in std140 order.
struct HandConstants {
    std::array<std::array<float, 4>, 51> bones{}; // three rows per joint
    std::array<float, 4> viewport{};              // clip scales at unit depth, scale, handedness
    std::array<float, 4> palm{};                  // lens centre x, y, radius, brightness
    std::array<float, 4> handle{};                // handle point (camera space), contact strength
    std::array<float, 4> axis{};                  // handle axis (camera space), 0
    std::array<float, 4> light{};                 // palm light position, strength
};
static_assert(sizeof(HandConstants) == 896, "HandConstants is the shader's block");

// The block for hand 0 or 1 in `pose`: its bones, view scales (aspect = width / height), the palm
// lens and its brightness, the gripped handle and the palm light, from the game state.
HandConstants handConstants(const GameState& game, int hand, const HandPose& pose, float aspect, float tanHalfFov);

} // namespace talq
