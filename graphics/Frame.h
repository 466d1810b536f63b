#pragma once
// The world shader's one uniform block and how a view fills it.

#include "graphics/Scene.h"

#include <cstdint>

namespace talq {

struct Float4 {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float w = 0.0f;
};

// std140 block of 18 vec4 at binding 0; the field order is the shader's.
struct Frame {
    Float4 eye;          // camera position; w total time (s)
    Float4 rt;           // right; w aspect x tan(fov / 2)
    Float4 up;           // up; w tan(fov / 2)
    Float4 fw;           // forward; w look index
    Float4 top;          // zenith colour; w 0
    Float4 low;          // horizon colour; w panel dim
    Float4 fog;          // fog colour; w fog density
    Float4 sun;          // sun colour; w clip plane (spawn z)
    Float4 door;         // portal base; w opening glow
    Float4 axis;         // portal across-vector; w portal age
    Float4 edge;         // portal rim colour; w camera side of the portal plane (+1 / -1)
    Float4 params;       // 1 / width, 1 / height; z 0 main, 1 portal view, -1 mirror; w damage flash
    Float4 light;        // unit sun direction; w own-body fade
    Float4 lx;           // shadow axis; w half-extent 25 m
    Float4 ly;           // shadow axis; w 0
    Float4 focus;        // shadow centre; w 1 with shadows
    Float4 formation;    // materialise cut, portal front, Traveller y; w materialise timer
    Float4 finishParams; // atlas scale, intensity, wetness; w 1 in The Schematic
};
static_assert(sizeof(Frame) == 288, "Frame is 18 vec4");

constexpr std::uint32_t homeRim = 0x64EADA;
constexpr std::uint32_t safeRim = 0x39F68B;
constexpr std::uint32_t dangerRim = 0xFFB331;

// The view a Frame describes.
struct FrameView {
    int world = 0; // the World drawn; above 6 for a home portal's creator scene
    ViewCamera camera;
    bool portalView = false;
    bool preview = false; // the creator scene through a home portal (look -8)
    bool shadows = false;
    std::uint32_t width = 1; // client size in pixels
    std::uint32_t height = 1;
};

// Colours 0xRRGGBB as 0..1 floats.
Float4 colourVector(std::uint32_t colour, float w);
std::uint32_t portalRimColour(bool home, bool danger);
// 0.48 (destinations or hands) or 0.79 (palm) times smoothstep(timer / 0.21).
float panelDim(int panel, float timer);
// Moves c along each shadow axis so that 30.72 x (c . a) is whole: the map snaps to texels.
Vec3 snapShadowCentre(Vec3 c, Vec3 lx, Vec3 ly, Vec3 light);
// Every row for one World view; `look` is the drawn World's, `destination` the portal's.
Frame worldFrame(const SceneState& state, const FrameView& view, const WorldLook& look, const WorldLook& destination);
// The mirror pass's variant of a filled Frame: eye reflected about y = -0.4, y axes negated,
// no shadows, params.z -1.
Frame mirrorFrame(const Frame& frame);

} // namespace talq
