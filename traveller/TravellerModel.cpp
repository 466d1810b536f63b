/*
 * Turns an authored body mesh into a figure that can be posed every frame. readTravellerResource
 * checks a layout row and copies the arrays out; buildTravellerMesh scales and mirrors them, binds
 * each vertex to two joints by its position alone and has the visor expressions drawn on the
 * result. skinTravellerModel then poses that model into a caller's vertex list without changing
 * it. Figure assembly reaches the shared travellerModels through a small adapter, which has to be
 * registered with useLoadedTravellerModels.
 */
#include "traveller/TravellerModel.h"

#include "traveller/Figure.h"
#include "traveller/VisorExpressions.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

namespace talq {
namespace {

float S(float x) { return smoothstep01(x); }

[[noreturn]] void refuseLayout() { throw std::runtime_error("Rebuild Traveller layout for these GLBs"); }

// True when the range holds whole units and ends within size bytes. The offset is tested before
// the subtraction, so size - offset cannot wrap: offset 128 with length 80 in 200 bytes fails
// because 80 > 72.
bool inside(const ByteRange& range, std::size_t size, std::uint32_t unit)
{
    return range.length % unit == 0 && range.offset <= size && range.length <= size - range.offset;
}

template <class T>
std::vector<T> copyArray(std::span<const std::uint8_t> bytes, const ByteRange& range)
{
    std::vector<T> out(range.length / sizeof(T));
    // Copying bytes lets a range start at an offset that is not aligned for T. An empty vector may
    // have a null data pointer, so it is skipped.
    if (!out.empty())
        std::memcpy(out.data(), bytes.data() + range.offset, out.size() * sizeof(T));
    return out;
}

// The rows are the turned x, y and z axes, so the result is their sum weighted by d.
Vec3 rotate(const Basis& b, Vec3 d) { return d.x * b.rows[0] + d.y * b.rows[1] + d.z * b.rows[2]; }

// Metres from the model origin a scaled vertex may lie in each axis.
constexpr float maxVertexReach = 10.0f;

// Shared by skinWeights and the hip correction in skinTravellerModel, which must agree on where
// the legs part.
float crotchHeight(bool female) { return female ? 0.618f : 0.556f; }

// UNORM16 of one coordinate; NaN and values below 0 give 0.
std::uint32_t unorm16(float value)
{
    float c = value > 0.0f ? std::min(value, 1.0f) : 0.0f;
    // Adding 0.5 before the truncating cast rounds to nearest: 0.5 becomes 32767.5 + 0.5 = 32768.
    return static_cast<std::uint32_t>(c * 65535.0f + 0.5f);
}

} // namespace

std::array<TravellerModel, 2> travellerModels;

namespace {

// The loaded models as figure assembly reads them.
class LoadedTravellerModels final : public TexturedTravellerModels {
public:
    bool hasModel(int slot) const override { return valid(slot) && !model(slot).vertices.empty(); }
    std::array<Vec3, skeletonJointCount> bindJoints(int slot) const override { return model(slot).bindJoints; }
    float eyeHeight(int slot) const override { return model(slot).eyeHeight; }
    bool female(int slot) const override { return model(slot).female != 0; }
    void skin(int slot, VertexList& out, const Skeleton& skeleton, const Appearance& look,
              std::int32_t hairColour) const override
    {
        if (hasModel(slot))
            skinTravellerModel(model(slot), out, skeleton, look, hairColour);
    }

private:
    static bool valid(int slot) { return slot == 0 || slot == 1; }
    static const TravellerModel& model(int slot)
    {
        // A slot other than 0 or 1 reads slot 0 instead of indexing past the array; hasModel still
        // answers false for it, so skin adds nothing.
        return travellerModels[valid(slot) ? static_cast<std::size_t>(slot) : 0];
    }
};

const LoadedTravellerModels loadedModels;

} // namespace

// The adapter holds no data of its own and looks in travellerModels at each call. It is a static
// object, so its address stays valid for the whole run.
void useLoadedTravellerModels() { setTexturedTravellerModels(&loadedModels); }

std::uint32_t packTexcoord(float u, float v) { return unorm16(u) | unorm16(v) << 16; }

TravellerArrays readTravellerResource(std::span<const std::uint8_t> resource, const TravellerLayout& row)
{
    // The length test guards the four-byte magic comparison that follows it.
    if (resource.size() != row.resourceSize || resource.size() < 4 || std::memcmp(resource.data(), "glTF", 4) != 0)
        refuseLayout();
    const std::size_t size = resource.size();
    // The rows are trusted by nothing else: each must lie inside the file and agree on the count.
    if (!inside(row.positions, size, 12) || !inside(row.normals, size, 12) || !inside(row.texcoords, size, 8) ||
        !inside(row.indices, size, 4) || !inside(row.image, size, 1))
        refuseLayout();
    // The position count is the reference: 36 bytes make 3 vertices, so 16 bytes of texcoords (2
    // vertices) are refused.
    const std::uint32_t count = row.positions.length / 12;
    if (row.normals.length / 12 != count || row.texcoords.length / 8 != count)
        refuseLayout();
    TravellerArrays arrays;
    arrays.positions = copyArray<float>(resource, row.positions);
    arrays.normals = copyArray<float>(resource, row.normals);
    arrays.texcoords = copyArray<float>(resource, row.texcoords);
    arrays.indices = copyArray<std::uint32_t>(resource, row.indices);
    // Unlike the other arrays the image is a view, so the resource bytes must outlive its use.
    arrays.image = resource.subspan(row.image.offset, row.image.length);
    return arrays;
}

// Needs model.female to be set. Joints 0 to 2 lie on the midline, 3 to 8 are the arm and leg on
// the +x side, and 9 to 14 are the same six mirrored.
void modelBindPose(TravellerModel& model)
{
    struct Side {
        Vec3 shoulder, elbow, wrist, hip, knee, ankle;
    };
    const bool female = model.female != 0;
    const Side side = female ? Side{{0.157f, 1.429f, 0.0f}, {0.217f, 1.201f, 0.018f}, {0.291f, 0.998f, -0.04f},
                                    {0.105f, 0.92f, 0.0f},  {0.119f, 0.51f, 0.009f},  {0.144f, 0.13f, 0.012f}}
                             : Side{{0.202f, 1.484f, 0.022f}, {0.254f, 1.206f, 0.04f}, {0.328f, 0.998f, 0.01f},
                                    {0.105f, 0.92f, 0.0f},    {0.137f, 0.51f, 0.009f}, {0.161f, 0.13f, 0.012f}};
    auto& j = model.bindJoints;
    j[0] = {0.0f, 0.935f, 0.0f};
    j[1] = {0.0f, 1.162f, 0.0f};
    j[2] = {0.0f, female ? 1.56f : 1.59f, 0.0f};
    const Vec3 joints[6] = {side.shoulder, side.elbow, side.wrist, side.hip, side.knee, side.ankle};
    for (int i = 0; i < 6; ++i) {
        j[static_cast<std::size_t>(3 + i)] = joints[i];
        j[static_cast<std::size_t>(9 + i)] = {-joints[i].x, joints[i].y, joints[i].z};
    }
}

// Tests height bands from the top down, so each test relies on the earlier ones having failed.
// Needs female and bindJoints[2] filled in. A weight of 0 leaves the point on the first joint, 1
// on the second.
SkinBinding skinWeights(const TravellerModel& model, Vec3 p)
{
    const bool female = model.female != 0;
    const float y = p.y;
    const float e = std::fabs(p.x);
    const std::int32_t base = p.x > 0.0f ? 3 : 9;
    const std::int32_t shoulder = base, elbow = base + 1, wrist = base + 2, hip = base + 3, knee = base + 4,
                       ankle = base + 5;
    if (y > 1.5f)
        return {1, 2, S((y - model.bindJoints[2].y + 0.037f) / 0.07f)};
    if (y >= 1.2f) {
        // How far the point belongs to the arm: a ramp 0.052 m wide across the torso's side, which
        // moves outwards above y = 1.25, times a fade towards the top of the shoulder. At 0 the
        // point falls through to the torso bands.
        const float a = S((e - (0.12f * std::max(0.0f, y - 1.25f) + (female ? 0.12f : 0.15f)) + 0.026f) / 0.052f) *
                        S((1.53f - y) / 0.084f);
        if (a > 0.0f) {
            if (y > 1.27f || a < 1.0f)
                return {1, shoulder, a};
            // The same formula serves the arm band below y = 1.2, so the elbow blend runs on
            // across that border, where it is 0.5.
            return {shoulder, elbow, S((1.265f - y) / 0.13f)};
        }
    } else if (y > 0.78f && e > (female ? 0.246f : 0.261f) - 0.45f * std::max(0.0f, y - 0.929f)) {
        if (y > 1.055f)
            return {shoulder, elbow, S((1.265f - y) / 0.13f)};
        return {elbow, wrist, S((1.04f - y) / 0.076f)};
    }
    const float k = crotchHeight(female);
    if (y > 0.76f)
        return {0, 1, S((y - 0.96f) / 0.33f)};
    if (y > k - 0.064f) {
        // The hip's share t grows from 0 at y = 0.76 to its full size at the crotch, where it is
        // 0.12 on the midline and 0.78 from 0.136 m out. Below the crotch u raises the rest to 1
        // within 0.064 m.
        const float o = S((0.76f - y) / (0.76f - k));
        const float t = (0.66f * S(e / 0.136f) + 0.12f) * o;
        const float u = S((k - y) / 0.064f);
        return {0, hip, u * (1.0f - t) + t};
    }
    if (y > 0.24f)
        return {hip, knee, S((0.55f - y) * 8.0f)};
    return {knee, ankle, S((0.217f - y) / 0.105f)};
}

// The order of the tests decides: the visor also lies above 1.57 and the palm lies inside the arm
// zone, so both must be asked before the wider region.
int bodyRegion(const TravellerModel& model, Vec3 p)
{
    const bool female = model.female != 0;
    if (std::fabs(p.x) < 0.083f && std::fabs(p.y - model.eyeHeight) < 0.093f && p.z < -0.041f)
        return 2;
    if (p.y > 1.57f)
        return 3;
    const bool armZone = p.y > 0.78f && p.y < 1.055f && std::fabs(p.x) > 0.25f;
    if (female && armZone && p.x > 0.279f && p.x < 0.384f && p.y > 0.897f && p.y < 1.001f &&
        p.z > 0.15f * (p.y - 0.945f) - 0.4f * (p.x - 0.325f) - 0.053f)
        return 4;
    if (armZone)
        return 1;
    if (p.y < (female ? 0.6f : 0.535f))
        return 5;
    return 0;
}

// Needs the final vertices and triangles, with indices already checked.
void markEyeLevelTriangles(TravellerModel& model)
{
    std::vector<std::array<std::uint32_t, 3>> band;
    const float eye = model.eyeHeight;
    for (const auto& t : model.triangles) {
        const Vec3 a = model.vertices[t[0]].position, b = model.vertices[t[1]].position,
                   c = model.vertices[t[2]].position;
        // Tests the triangle's bounds, not its corners, so a large triangle that spans the eye
        // band is kept even with every corner outside it. Negative z is the front.
        if (std::min({a.y, b.y, c.y}) <= eye + 0.04f && std::max({a.y, b.y, c.y}) >= eye - 0.04f &&
            std::min({a.x, b.x, c.x}) <= 0.07f && std::max({a.x, b.x, c.x}) >= -0.07f &&
            std::min({a.z, b.z, c.z}) <= -0.04f)
            band.push_back(t);
    }
    // Keeps the vertex order, because the triangles in band still index the whole model.
    std::vector<Vec3> positions(model.vertices.size());
    for (std::size_t i = 0; i < positions.size(); ++i)
        positions[i] = model.vertices[i].position;
    for (int face = 0; face < visorExpressionCount; ++face) {
        VisorTarget target{positions, band, eye, &model.expressions[static_cast<std::size_t>(face)]};
        drawVisorExpression(face, target);
    }
}

void buildTravellerMesh(TravellerModel& model, bool female, float modelHeight, std::span<const float> positions,
                        std::span<const float> normals, std::span<const float> texcoords, std::uint32_t vertexCount,
                        std::span<const std::uint32_t> indices, std::uint32_t indexCount)
{
    // The 64-bit factors keep the products from wrapping for a huge vertexCount.
    if (positions.size() < 3ull * vertexCount || normals.size() < 3ull * vertexCount ||
        texcoords.size() < 2ull * vertexCount || indices.size() < indexCount)
        refuseLayout();
    // Sex and eye height come first: the bind pose, the skin weights and the visor band all depend
    // on them.
    model.female = female ? 1 : 0;
    model.eyeHeight = female ? 1.665f : 1.684f;
    modelBindPose(model);
    model.vertices.assign(vertexCount, TravellerModelVertex{});
    // One or two indices left over after the last whole triangle are ignored.
    model.triangles.assign(indexCount / 3, {});
    // A model authored at 1.8 m is scaled by 1.0333, so x = 0.1 becomes 0.10333.
    const float c = 1.86f / modelHeight;
    for (std::uint32_t i = 0; i < vertexCount; ++i) {
        TravellerModelVertex& v = model.vertices[i];
        const float* p = &positions[3 * i];
        const float* n = &normals[3 * i];
        v.position = {p[0] * c, p[1] * c, -p[2] * c};
        // Skinning and the visor strokes take a point of the figure's size: NaN fails the test too.
        if (!(std::fabs(v.position.x) <= maxVertexReach && std::fabs(v.position.y) <= maxVertexReach &&
              std::fabs(v.position.z) <= maxVertexReach))
            throw std::runtime_error("Invalid Traveller vertex");
        v.normal = {n[0], n[1], -n[2]};
        v.texcoord = packTexcoord(texcoords[2 * i], texcoords[2 * i + 1]);
        // The weights are bands in scaled metres, so this must follow the scaling.
        v.skin = skinWeights(model, v.position);
    }
    for (std::size_t t = 0; t < model.triangles.size(); ++t) {
        const std::uint32_t a = indices[3 * t], b = indices[3 * t + 1], cc = indices[3 * t + 2];
        if (a >= vertexCount || b >= vertexCount || cc >= vertexCount)
            throw std::runtime_error("Invalid Traveller vertex");
        // Negating z mirrors the mesh and would turn its triangles inside out; swapping two
        // corners restores the facing, so 0, 1, 2 becomes 0, 2, 1.
        model.triangles[t] = {a, cc, b};
    }
    // Building into a used model starts again from empty expression lists.
    for (VertexList& list : model.expressions)
        list.clear();
    markEyeLevelTriangles(model);
}

void skinTravellerModel(const TravellerModel& model, VertexList& out, const Skeleton& skeleton,
                        const Appearance& appearance, std::int32_t hairColour)
{
    // Kept between calls to save allocations, and one per thread so that figures can be skinned in
    // parallel.
    thread_local std::vector<Vertex> scratch;
    const bool female = model.female != 0;
    const float eye = model.eyeHeight;
    const float z0 = female ? 0.033f : -0.005f;
    const float k = crotchHeight(female);
    const float code = female ? 61.0f : 62.0f;
    // Hair and base get three bits each in the material fraction, so they are clamped to 0..7; a
    // larger value would spill into the next field.
    const int hair = std::clamp(hairColour, 0, 7);
    const int base = std::clamp(appearance.base, 0, 7);
    const auto& joints = skeleton.joints;
    const auto& rotations = skeleton.jointRotations;
    // The posed thigh vectors, hip to knee, on the +x and -x sides. Their z tells how far each
    // thigh swings forwards (negative) or back.
    const Vec3 dR = joints[7] - joints[6];
    const Vec3 dL = joints[13] - joints[12];
    scratch.resize(model.vertices.size());
    for (std::size_t i = 0; i < model.vertices.size(); ++i) {
        const TravellerModelVertex& mv = model.vertices[i];
        const std::size_t A = static_cast<std::size_t>(std::clamp(mv.skin.jointA, 0, 14));
        const std::size_t B = static_cast<std::size_t>(std::clamp(mv.skin.jointB, 0, 14));
        const float w = mv.skin.weight;
        Vec3 p = mv.position;
        // The model's own hands fold into its wrists; the figure's hands are built apart.
        if (B == 5 || B == 11) {
            // Runs from 0 at 9 mm above the wrist to 1 at 12 mm below it, where every vertex lands
            // on the wrist joint itself.
            const float h = S((model.bindJoints[B].y + 0.009f - p.y) / 0.021f);
            p = p + h * (model.bindJoints[B] - p);
        }
        // The head's sides and top are pulled in under the procedural hair.
        const float d = p.y - eye;
        if (d > -0.1f) {
            // Shrinks towards the head's centre to 0.56 at most. Points within 0.081 m of the
            // midline and under 0.044 m above the eyes keep m = 1, so the visor stays where the
            // expressions were drawn.
            const float m = 1.0f - 0.44f * std::max(S((d + 0.077f) / 0.066f) * S((std::fabs(p.x) - 0.081f) / 0.06f),
                                                    S((d - 0.044f) / 0.065f));
            p = {p.x * m, eye + d * m, z0 + (p.z - z0) * m};
        }
        // Each joint carries the point rigidly from its bind position, then the two results are
        // mixed. skeleton.bindJoints must match the model, or even the rest pose would shift.
        const Vec3 pA = joints[A] + rotate(rotations[A], p - skeleton.bindJoints[A]);
        const Vec3 pB = joints[B] + rotate(rotations[B], p - skeleton.bindJoints[B]);
        Vec3 position = pA + w * (pB - pA);
        const Vec3 nA = rotate(rotations[A], mv.normal);
        const Vec3 nB = rotate(rotations[B], mv.normal);
        const Vec3 normal = nA + w * (nB - nA);
        // Hips follow the thighs.
        if (A == 0 && p.y < 0.96f) {
            // Replaces the blend by the pelvis's rigid position plus an offset taken from the
            // thighs. g fades this out just below the crotch, and the offset is 0 at y = 0.96,
            // where the torso begins.
            const Vec3 rigid = joints[0] + rotate(rotations[0], p - skeleton.bindJoints[0]);
            const float g = S((p.y - k + 0.043f) / 0.037f);
            const float t = saturate((0.96f - p.y) / (0.96f - k));
            const float s = t * (0.49f * t + 0.51f);
            const float q = S((p.x + 0.16f) / 0.32f);
            const float r = dL.z + q * (dR.z - dL.z);
            const float f = S((p.z + 0.117f) / 0.246f);
            // The front follows thighs swung forwards, the back those swung backwards, with f
            // going from front to back. With dR.z = -0.2 and dL.z = 0, b is -0.2 at the far +x
            // side and -0.138 at the far -x side, while bI at the very back is 0.
            const float b = 0.31f * std::min(r, 0.0f) + 0.69f * std::min({dR.z, dL.z, 0.0f});
            const float bI = b + f * (0.45f * std::max({dR.z, dL.z, 0.0f}) + 0.28f * std::max(r, 0.0f) - b);
            const Vec3 offset{0.45f * s * (dL.x + q * (dR.x - dL.x) - 0.015f * (2.0f * q - 1.0f)),
                              s * s * (0.044f * std::fabs(r) + 0.321f * std::fabs(bI)), 0.73f * s * bI};
            position = position + g * (rigid + offset - position);
        }
        // Taken from the unposed position, so a vertex keeps its region in any pose.
        const int region = bodyRegion(model, mv.position);
        // The whole part of the material is the model's code and the fraction holds the fields:
        // region 4, hair 3 and base 2 give 282 / 512.
        scratch[i] =
            Vertex{position, normal, mv.texcoord, code + static_cast<float>(region * 64 + hair * 8 + base) / 512.0f};
    }

    // A negative face wraps to a huge index here, but it is used only after the range test below.
    // A face outside 0..19 adds no expression.
    const std::size_t face = static_cast<std::size_t>(appearance.face);
    const VertexList* expression =
        appearance.face >= 0 && appearance.face < visorExpressionCount ? &model.expressions[face] : nullptr;
    out.reserve(out.size() + model.triangles.size() * 3 + (expression ? expression->size() : 0));
    for (const auto& t : model.triangles) {
        out.push_back(scratch[t[0]]);
        out.push_back(scratch[t[1]]);
        out.push_back(scratch[t[2]]);
    }
    if (!expression)
        return;
    const std::size_t highlight = static_cast<std::size_t>(std::clamp(appearance.highlight, 0, 8));
    // The face moves rigidly with joint 2 and takes the highlight colour; its material stays as
    // drawn.
    for (const Vertex& v : *expression) {
        Vertex carried = v;
        carried.position = joints[2] + rotate(rotations[2], v.position - skeleton.bindJoints[2]);
        carried.normal = rotate(rotations[2], v.normal);
        carried.colour = highlightColours[highlight];
        out.push_back(carried);
    }
}

} // namespace talq
