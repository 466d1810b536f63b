#pragma once
// The textured Female and Male body models (resources 411 and 412): reading them through a
// layout row, their skin and bind pose, the visor expressions prepared on each, and the
// per-frame CPU skinning into a vertex list. Pure: the texture upload is the renderer's.

#include "geometry/Vertex.h"
#include "traveller/SkinBinding.h"
#include "traveller/TravellerRecords.h"

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace talq {

inline constexpr int travellerModelResourceBase = 411; // slot 0 Female is 411, slot 1 Male 412
inline constexpr int visorExpressionCount = 20;

// Where the parts of one body model lie in its resource.
struct TravellerLayout {
    std::uint32_t resourceSize = 0;
    float modelHeight = 0.0f; // metres, as authored
    ByteRange positions;      // float3 each
    ByteRange normals;        // float3 each
    ByteRange texcoords;      // float2 each
    ByteRange indices;        // u32 each
    ByteRange image;          // PNG
};

struct TravellerModelVertex {
    Vec3 position;              // metres, scaled to 1.86 m, z negated
    Vec3 normal;                // z negated
    std::uint32_t texcoord = 0; // UNORM16 u | v << 16
    SkinBinding skin;
};

struct TravellerModel {
    std::vector<TravellerModelVertex> vertices;
    std::vector<std::array<std::uint32_t, 3>> triangles; // wound for the negated z
    std::array<Vec3, skeletonJointCount> bindJoints{};
    std::array<VertexList, visorExpressionCount> expressions; // faces 0..19 on this model's visor
    std::uint8_t female = 0;
    float eyeHeight = 0.0f; // metres
};

// The two loaded models, slot 0 Female and slot 1 Male: filled once at start-up, read-only
// afterwards (figures are built from them on several threads). An empty slot draws Classic.
extern std::array<TravellerModel, 2> travellerModels;
// Figures are built with the two slots above from now on (an empty slot still draws Classic).
// Call once the slots are filled, before figures are built.
void useLoadedTravellerModels();

// The arrays of one body resource, copied out after the layout checks.
struct TravellerArrays {
    std::vector<float> positions; // 3 per vertex
    std::vector<float> normals;   // 3 per vertex
    std::vector<float> texcoords; // 2 per vertex
    std::vector<std::uint32_t> indices;
    std::span<const std::uint8_t> image; // into the resource
};

// Checks a body resource against its row: a wrong size or magic, or a row that does not fit the
// file or whose arrays disagree in vertex count, throws "Rebuild Traveller layout for these GLBs".
TravellerArrays readTravellerResource(std::span<const std::uint8_t> resource, const TravellerLayout& row);

// Fills a model from authored arrays (vertexCount vertices, indexCount indices); an index past the
// vertices or a scaled position not within 10 m of the origin in each axis throws "Invalid
// Traveller vertex". Visor coverage gaps throw from the expressions.
void buildTravellerMesh(TravellerModel& model, bool female, float modelHeight, std::span<const float> positions,
                        std::span<const float> normals, std::span<const float> texcoords, std::uint32_t vertexCount,
                        std::span<const std::uint32_t> indices, std::uint32_t indexCount);

// The joints and blend of a scaled model-space position.
SkinBinding skinWeights(const TravellerModel& model, Vec3 position);
// The rest skeleton of the model's kind into bindJoints.
void modelBindPose(TravellerModel& model);
// The visor expressions on the eye-level triangles of the face front.
void markEyeLevelTriangles(TravellerModel& model);
// Body region 0..5 of a model-space position (2 visor, 3 head top, 4 palm, 1 arms, 5 legs).
int bodyRegion(const TravellerModel& model, Vec3 position);
// u and v, each clamped to 0..1, as u | v << 16 of UNORM16.
std::uint32_t packTexcoord(float u, float v);

// Appends the model skinned to `skeleton` (whose bindJoints are the model's) with the face of the
// appearance: triangles x 3 vertices, then the expression. Safe on several threads at once.
void skinTravellerModel(const TravellerModel& model, VertexList& out, const Skeleton& skeleton,
                        const Appearance& appearance, std::int32_t hairColour);

} // namespace talq
