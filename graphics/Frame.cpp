/*
 * Computes the uniform block that the world shader reads for one view. worldFrame derives the
 * camera axes, colours, portal state and shadow axes from the scene, the view and the World's
 * look, packing an extra scalar into the w of most vectors. mirrorFrame then alters a finished
 * Frame for the reflection, so it has to run after worldFrame. Nothing here keeps state or calls
 * GL.
 */
#include "graphics/Frame.h"

#include <algorithm>
#include <cmath>

namespace talq {

Vec3 cameraForward(const ViewCamera& camera)
{
    // A squared length above 0.5 tells a filled-in unit vector from an unset zero one. Otherwise
    // the angles decide: yaw 0 and pitch 0 look along +z, and right is then +x.
    if (dot(camera.forward, camera.forward) > 0.5f)
        return camera.forward;
    return {std::sin(camera.yaw) * std::cos(camera.pitch), std::sin(camera.pitch),
            std::cos(camera.yaw) * std::cos(camera.pitch)};
}

Vec3 cameraRight(const ViewCamera& camera)
{
    if (dot(camera.right, camera.right) > 0.5f)
        return camera.right;
    return {std::cos(camera.yaw), 0.0f, -std::sin(camera.yaw)};
}

Vec3 cameraUp(const ViewCamera& camera) { return cross(cameraForward(camera), cameraRight(camera)); }

Float4 colourVector(std::uint32_t colour, float w)
{
    return {static_cast<float>((colour >> 16) & 0xFF) / 255.0f, static_cast<float>((colour >> 8) & 0xFF) / 255.0f,
            static_cast<float>(colour & 0xFF) / 255.0f, w};
}

std::uint32_t portalRimColour(bool home, bool danger) { return home ? homeRim : danger ? dangerRim : safeRim; }

float panelDim(int panel, float timer)
{
    // Any panel other than 1 or 2 gives no dimming. Panel 1 at a timer of 0.105 is halfway through
    // the fade and gives 0.24.
    float level = panel == 1 ? 0.48f : panel == 2 ? 0.79f : 0.0f;
    return level * smoothstep01(std::clamp(timer / 0.21f, 0.0f, 1.0f));
}

// 30.72 is the texels per metre of the shadow map: 1536 texels across twice the 25 m half-extent.
// It must change with either. The axes must be unit length and perpendicular, so that a shift
// along one leaves the others whole.
Vec3 snapShadowCentre(Vec3 c, Vec3 lx, Vec3 ly, Vec3 light)
{
    for (Vec3 a : {lx, ly, light}) {
        float d = dot(c, a);
        // With d = 1, 30.72 rounds to 31 and the centre moves by about 0.009 along the axis.
        c += a * (std::nearbyint(30.72f * d) / 30.72f - d);
    }
    return c;
}

namespace {

Float4 vector4(Vec3 v, float w) { return {v.x, v.y, v.z, w}; }

} // namespace

Frame worldFrame(const SceneState& state, const FrameView& view, const WorldLook& look, const WorldLook& destination)
{
    Frame f;
    const ViewCamera& camera = view.camera;
    // The shader gets the half-height of the view at distance 1, and the half-width as that times
    // the aspect ratio.
    float halfTan = std::tan(camera.viewAngle * 0.5f);
    float aspect = static_cast<float>(view.width) / static_cast<float>(view.height);
    Vec3 forward = cameraForward(camera);
    Vec3 right = cameraRight(camera);
    f.eye = vector4(camera.eye, state.totalTime);
    f.rt = vector4(right, aspect * halfTan);
    f.up = vector4(cameraUp(camera), halfTan);
    f.fw = vector4(forward, view.preview ? -8.0f : static_cast<float>(look.sky));
    f.top = colourVector(look.top, 0.0f);
    f.low = colourVector(look.low, view.portalView ? 0.0f : panelDim(state.panel, state.panelTimer));
    f.fog = colourVector(look.fog, look.fogDensity);
    f.sun = colourVector(look.sun, look.spawn.z);

    const PortalView& portal = state.portal;
    float openGlow = 0.0f;
    // The glow is complete at an openFade of 0.25. Inside a portal view it stays 0.
    if (!view.portalView && portal.open)
        openGlow = smoothstep01(std::clamp(4.0f * portal.openFade, 0.0f, 1.0f));
    f.door = vector4(portal.base, openGlow);
    f.axis = {std::cos(portal.yaw), 0.0f, -std::sin(portal.yaw), std::max(portal.age, 0.0f)};
    // The portal faces (sin phi, 0, cos phi); in front of it the destination shows.
    float side =
        (camera.eye.x - portal.base.x) * std::sin(portal.yaw) + (camera.eye.z - portal.base.z) * std::cos(portal.yaw);
    f.edge = colourVector(portalRimColour(portal.home, destination.danger), side < 0.0f ? 1.0f : -1.0f);
    f.params = {1.0f / static_cast<float>(view.width), 1.0f / static_cast<float>(view.height),
                view.portalView ? 1.0f : 0.0f, std::clamp(2.0f * state.damageTimer, 0.0f, 1.0f)};

    Vec3 sunDirection = normalise(look.sunDirection);
    float ownFade = state.shattered ? 1.0f : view.portalView ? 1.0f : state.ownFigureFade;
    f.light = vector4(sunDirection, ownFade);
    // The sun must not stand exactly vertical, as the cross product with the up axis would then be
    // zero.
    Vec3 lx = normalise(cross(Vec3{0.0f, 1.0f, 0.0f}, sunDirection));
    Vec3 ly = cross(sunDirection, lx);
    f.lx = vector4(lx, 25.0f);
    f.ly = vector4(ly, 0.0f);
    // Centred 8 m ahead of the eye, so that more of the map falls on what the camera sees.
    Vec3 centre = snapShadowCentre(camera.eye + forward * 8.0f, lx, ly, sunDirection);
    f.focus = vector4(centre, view.shadows ? 1.0f : 0.0f);

    float timer = state.materialiseTimer;
    // The cut rises as the timer falls: 3.1 gives -0.61, 2.04 gives 0.815 and 0.98 or less gives
    // 2.24, each above travellerY.
    f.formation = {std::clamp((3.1f - timer) / 2.12f, 0.0f, 1.0f) * 2.85f - 0.61f + state.travellerY,
                   4.4f * portal.openFade - 0.62f, state.travellerY, timer};
    f.finishParams = {look.atlasScale, look.atlasIntensity, look.wetness, view.world == 0 ? 1.0f : 0.0f};
    return f;
}

// An eye at y 1.6 moves to -2.4. Each w is kept except the one in focus, where 0 turns the shadows
// off.
Frame mirrorFrame(const Frame& frame)
{
    Frame f = frame;
    f.params.z = -1.0f;
    f.eye.y = -0.8f - f.eye.y;
    f.up.y = -f.up.y;
    f.rt.y = -f.rt.y;
    f.fw.y = -f.fw.y;
    f.focus.w = 0.0f;
    return f;
}

} // namespace talq
