/*
 * Turns a hand resource into GPU-ready vertices, and a posed hand into the shader's constants. The
 * resource is checked against its layout before arrays are copied out, then each vertex gets a
 * two-joint binding computed from its position alone. The same binding drives the fist
 * measurement, which skins positions on the CPU with the joints of a HandPose. No state is kept
 * between calls.
 */
#include "traveller/HandModels.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

namespace talq {

// Joint 0 is the wrist and 1 the palm; digit d, little finger first, owns 3d + 2 to 3d + 4.
// handPose fills its joints in the same order, so the two must agree.
SkinBinding handSkinWeights(int model, Vec3 p)
{
    const bool right = model == 1;
    if (p.y < -0.065f)
        return {0, 1, smoothstep01((p.y + 0.23f) / 0.165f)};
    const float g = p.y - 0.4f;
    int finger = 3;
    // The borders between fingers lean with height. At y = 0.4, g is zero and those of model 0
    // stand at x = -0.247, -0.122 and 0.019.
    if (p.x < -0.247f - 0.11f * g)
        finger = 0;
    else if (p.x < -0.122f - 0.045f * g)
        finger = 1;
    else if (p.x < 0.023f * g + (right ? 0.035f : 0.019f))
        finger = 2;
    // Tested last so that the thumb overrides the finger picked above; from y = 0.56 up the same x
    // stays with finger 3.
    if (p.x > 0.23f * (p.y - 0.17f) + 0.15f && p.y < 0.56f)
        finger = 4;
    const auto& knuckles = handKnuckles[right ? 1 : 0][static_cast<std::size_t>(finger)];
    std::int32_t previous = 1;
    for (int i = 0; i < 3; ++i) {
        const Vec3 k = knuckles[static_cast<std::size_t>(i)];
        float u = p.y - k.y;
        if (finger == 4) {
            // The thumb grows sideways, so the distance past its knuckles is taken along the
            // slanted direction (0.61, 0.79), which is nearly unit length.
            u = 0.61f * (p.x - k.x) + 0.79f * (p.y - k.y);
            if (i == 0)
                u -= 0.018f;
        }
        const float v = right ? (i == 0 ? 0.076f : 0.052f) : (i == 0 ? 0.045f : 0.024f);
        const std::int32_t joint = 3 * finger + 2 + i;
        // The first knuckle whose zone ends beyond the point decides, and the weight goes from 0
        // to 1 as u goes from -v to v. On the middle knuckle of model 0, u = 0 gives joints 1 and
        // 8 at 0.5.
        if (u < v)
            return {previous, joint, smoothstep01((u + v) / (2.0f * v))};
        previous = joint;
    }
    return {3 * finger + 4, 3 * finger + 4, 0.0f};
}

FingerWrap fingerWrapDistances(std::span<const Vec3> positions, const HandPose& pose)
{
    auto world = [&](std::size_t joint, Vec3 p) {
        return pose.offset + pose.scale * applyFrame(pose.joints[joint], p);
    };
    const Basis item = tiltedFrame(pose);
    const Vec3 axis = item.rows[1];
    const Vec3 grip = world(1, {-0.087f, 0.339f, 0.182f});
    FingerWrap wrap;
    for (const Vec3& v : positions) {
        if (v.y < -0.065f)
            continue;
        const SkinBinding skin = handSkinWeights(1, v);
        // At weight zero no digit moves the vertex, although jointB still names one. Without this
        // test the palm's own skin would count as a finger.
        if ((skin.jointA == 0 || skin.jointA == 1) && skin.weight == 0.0f)
            continue;
        const Vec3 a = world(static_cast<std::size_t>(skin.jointA), v);
        const Vec3 b = world(static_cast<std::size_t>(skin.jointB), v);
        const Vec3 d = (1.0f - skin.weight) * a + skin.weight * b - grip;
        const float t = dot(d, axis);
        if (t > -0.09f && t < 0.093f) {
            const std::int32_t digit = (skin.jointB - 2) / 3;
            const std::int32_t last = 3 * digit + 4;
            const float distance = vectorLength(d - t * axis);
            const auto k = static_cast<std::size_t>(digit);
            wrap.whole[k] = std::min(wrap.whole[k], distance);
            // A vertex counted here has already lowered whole, so tip cannot be the smaller. The
            // weight test drops vertices that name the last joint without moving with it.
            if (skin.jointA == last || (skin.jointB == last && skin.weight > 0.0f))
                wrap.tip[k] = std::min(wrap.tip[k], distance);
        }
    }
    return wrap;
}

HandConstants handConstants(const GameState& game, int hand, const HandPose& pose, float aspect, float tanHalfFov)
{
    HandConstants c;
    const bool right = hand == 1;
    const float s = pose.scale;
    const Vec3 o = pose.offset;
    for (std::size_t j = 0; j < pose.joints.size(); ++j) {
        const JointFrame& f = pose.joints[j];
        const float X[3] = {f.x.x, f.x.y, f.x.z}, Y[3] = {f.y.x, f.y.y, f.y.z}, Z[3] = {f.z.x, f.z.y, f.z.z};
        const float T[3] = {f.origin.x, f.origin.y, f.origin.z}, O[3] = {o.x, o.y, o.z};
        // The axes run down the columns, so row r times (p, 1) is component r of s * applyFrame(f,
        // p) + o.
        for (std::size_t r = 0; r < 3; ++r)
            c.bones[3 * j + r] = {s * X[r], s * Y[r], s * Z[r], s * T[r] + O[r]};
    }
    c.viewport = {1.0f / (aspect * tanHalfFov), 1.0f / tanHalfFov, s, right ? 1.0f : 0.0f};
    const float t = pose.heldRaise;
    // The lens dims as the item rises: half is left at heldRaise 0.3 and nothing from 0.6, where
    // the contact strength below becomes full.
    const float brightness =
        (0.12f * std::sin(4.0f * game.totalTime) + 1.17f * pose.palmGlow + 0.66f) * (1.0f - smoothstep01(t / 0.6f));
    c.palm = right ? std::array<float, 4>{-0.071f, 0.147f, 0.057f, brightness}
                   : std::array<float, 4>{-0.085f, 0.12f, 0.09f, brightness};
    const JointFrame& palm = pose.joints[1];
    const Vec3 handle = s * applyFrame(palm, {-0.087f, 0.339f, 0.182f}) + o;
    c.handle = {handle.x, handle.y, handle.z, right ? smoothstep01((t - 0.39f) / 0.21f) : 0.0f};
    const Vec3 axis = tiltedFrame(pose).rows[1];
    c.axis = {axis.x, axis.y, axis.z, 0.0f};
    const Vec3 light = s * applyFrame(palm, right ? Vec3{-0.071f, 0.147f, 0.129f} : Vec3{-0.085f, 0.12f, 0.13f}) + o;
    float strength = 0.0f;
    if (right) {
        strength = game.hands.gloveActiveBlend;
        // A popup lights the palm between ages 0.38 and 0.85, with its peak at 0.615. The maximum
        // keeps overlapping popups from adding up past 1.
        for (const VoxPopup& popup : game.voxPopups)
            strength = std::max(strength, std::sin(pi * saturate((popup.age - 0.38f) / 0.47f)));
    } else {
        strength = std::max(game.hands.summonBlend, game.target.index >= 0 ? smoothstep01(game.reach) : 0.0f);
    }
    c.light = {light.x, light.y, light.z, strength};
    return c;
}

HandPose fullGripPose()
{
    GameState game;
    game.shownItem = 11;
    game.itemRaise = 1.0f;
    game.hands.gloveReadyBlend = 0.0f;
    return handPose(game, 1, 16.0f / 9.0f, std::tan(0.595f));
}

namespace {

[[noreturn]] void refuseLayout() { throw std::runtime_error("Rebuild hand layout for these GLBs"); }

bool inside(const ByteRange& range, std::size_t size, std::uint32_t unit)
{
    // The offset is tested first because the unsigned subtraction would otherwise wrap. With 132
    // bytes, offset 128 and length 8 fail, since 4 remain.
    return range.length % unit == 0 && range.offset <= size && range.length <= size - range.offset;
}

template <class T>
void readArray(std::span<const std::uint8_t> bytes, const ByteRange& range, std::vector<T>& out)
{
    // The range must have passed inside. Copying bytes avoids reading T at a misaligned address.
    out.resize(range.length / sizeof(T));
    if (!out.empty())
        std::memcpy(out.data(), bytes.data() + range.offset, out.size() * sizeof(T));
}

} // namespace

HandMesh readHandModel(int model, std::span<const std::uint8_t> resource, const HandLayout& layout)
{
    if (resource.size() != layout.fileSize || resource.size() < 4 || std::memcmp(resource.data(), "glTF", 4) != 0)
        refuseLayout();
    const std::size_t size = resource.size();
    if (!inside(layout.positions, size, 12) || !inside(layout.normals, size, 12) ||
        !inside(layout.texcoords, size, 8) || !inside(layout.indices, size, 2) ||
        !inside(layout.normalImage, size, 1) || !inside(layout.baseImage, size, 1) ||
        !inside(layout.metalImage, size, 1))
        refuseLayout();
    // The 16-bit indices can address no more than 65536 vertices.
    const std::size_t count = layout.positions.length / 12;
    if (layout.normals.length / 12 != count || layout.texcoords.length / 8 != count || count > 65536)
        refuseLayout();

    std::vector<Vec3> positions, normals;
    std::vector<float> texcoords;
    readArray(resource, layout.positions, positions);
    readArray(resource, layout.normals, normals);
    readArray(resource, layout.texcoords, texcoords);
    HandMesh mesh;
    readArray(resource, layout.indices, mesh.indices);
    // GL fetches past the buffer are undefined: every index is checked before upload.
    for (std::uint16_t index : mesh.indices)
        if (index >= count)
            refuseLayout();
    mesh.vertices.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
        HandVertex& v = mesh.vertices[i];
        v.position = positions[i];
        v.normal = normals[i];
        v.u = texcoords[2 * i];
        v.v = texcoords[2 * i + 1];
        const SkinBinding skin = handSkinWeights(model, v.position);
        v.skin[0] = static_cast<float>(skin.jointA);
        v.skin[1] = static_cast<float>(skin.jointB);
        v.skin[2] = skin.weight;
    }
    // These are views, so the resource bytes must outlive the mesh.
    auto image = [&](const ByteRange& r) { return resource.subspan(r.offset, r.length); };
    mesh.normalImage = image(layout.normalImage);
    mesh.baseImage = image(layout.baseImage);
    mesh.metalImage = image(layout.metalImage);
    return mesh;
}

} // namespace talq
