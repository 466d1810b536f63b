#include "traveller/HandModels.h"

#include <cstring>
#include <stdexcept>

namespace talq {

const std::array<std::array<std::array<Vec3, 3>, 5>, 2> handKnuckles = {{
    {{
        {{{-0.29f, 0.343f, 0.0f}, {-0.333f, 0.465f, 0.005f}, {-0.352f, 0.599f, 0.0f}}},
        {{{-0.185f, 0.394f, 0.01f}, {-0.2f, 0.57f, 0.01f}, {-0.21f, 0.727f, 0.01f}}},
        {{{-0.057f, 0.403f, 0.01f}, {-0.054f, 0.595f, 0.01f}, {-0.054f, 0.783f, 0.01f}}},
        {{{0.071f, 0.402f, 0.01f}, {0.086f, 0.573f, 0.012f}, {0.097f, 0.728f, 0.01f}}},
        {{{0.152f, 0.096f, 0.0f}, {0.218f, 0.175f, 0.0f}, {0.291f, 0.292f, -0.012f}}},
    }},
    {{
        {{{-0.288f, 0.329f, 0.01f}, {-0.342f, 0.459f, 0.0f}, {-0.367f, 0.591f, 0.0f}}},
        {{{-0.17f, 0.418f, 0.0f}, {-0.19f, 0.579f, 0.0f}, {-0.208f, 0.743f, 0.007f}}},
        {{{-0.047f, 0.432f, 0.0f}, {-0.041f, 0.605f, -0.01f}, {-0.04f, 0.775f, 0.0f}}},
        {{{0.093f, 0.424f, -0.012f}, {0.116f, 0.599f, -0.014f}, {0.123f, 0.751f, -0.01f}}},
        {{{0.133f, 0.08f, 0.069f}, {0.226f, 0.19f, 0.071f}, {0.302f, 0.329f, 0.061f}}},
    }},
}};

SkinBinding handSkinWeights(int model, Vec3 p)
{
    const bool right = model == 1;
    if (p.y < -0.065f)
        return {0, 1, smoothstep01((p.y + 0.23f) / 0.165f)};
    const float g = p.y - 0.4f;
    int finger = 3;
    if (p.x < -0.247f - 0.11f * g)
        finger = 0;
    else if (p.x < -0.122f - 0.045f * g)
        finger = 1;
    else if (p.x < 0.023f * g + (right ? 0.035f : 0.019f))
        finger = 2;
    if (p.x > 0.23f * (p.y - 0.17f) + 0.15f && p.y < 0.56f)
        finger = 4;
    const auto& knuckles = handKnuckles[right ? 1 : 0][static_cast<std::size_t>(finger)];
    std::int32_t previous = 1;
    for (int i = 0; i < 3; ++i) {
        const Vec3 k = knuckles[static_cast<std::size_t>(i)];
        float u = p.y - k.y;
        if (finger == 4) {
            u = 0.61f * (p.x - k.x) + 0.79f * (p.y - k.y);
            if (i == 0)
                u -= 0.018f;
        }
        const float v = right ? (i == 0 ? 0.076f : 0.052f) : (i == 0 ? 0.045f : 0.024f);
        const std::int32_t joint = 3 * finger + 2 + i;
        if (u < v)
            return {previous, joint, smoothstep01((u + v) / (2.0f * v))};
        previous = joint;
    }
    return {3 * finger + 4, 3 * finger + 4, 0.0f};
}

namespace {

[[noreturn]] void refuseLayout() { throw std::runtime_error("Rebuild hand layout for these GLBs"); }

bool inside(const ByteRange& range, std::size_t size, std::uint32_t unit)
{
    return range.length % unit == 0 && range.offset <= size && range.length <= size - range.offset;
}

template <class T>
void readArray(std::span<const std::uint8_t> bytes, const ByteRange& range, std::vector<T>& out)
{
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
        !inside(layout.texcoords, size, 8) || !inside(layout.indices, size, 2) || !inside(layout.normalImage, size, 1) ||
        !inside(layout.baseImage, size, 1) || !inside(layout.metalImage, size, 1))
        refuseLayout();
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
    auto image = [&](const ByteRange& r) { return resource.subspan(r.offset, r.length); };
    mesh.normalImage = image(layout.normalImage);
    mesh.baseImage = image(layout.baseImage);
    mesh.metalImage = image(layout.metalImage);
    return mesh;
}

} // namespace talq
