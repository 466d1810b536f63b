/*
 * Checks the renderer from its arithmetic up to its pixels. The pure rules run over tables of
 * cases without a GL context. The GraphicsContext tests make a headless context, set any switches,
 * call start and then inspect GL objects or read pixels back. SceneContext builds on it with a 64
 * x 48 scene in World 1: a test fills the main and portal vertex lists, drawWorld pulls them
 * through the dynamic-geometry callback, and the resolved float colours are read. Several tests
 * draw one scene by two routes and compare the results.
 */
#include "graphics/Graphics.h"

#include "geometry/Format.h"
#include "graphics/Images.h"
#include "graphics/SampleScene.h"
#include "platform/Window.h"

#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <thread>

namespace talq {
namespace {

// ---- pure rules -----------------------------------------------------------------------------

TEST(GraphicsRules, UiSizeFollowsTheClientShape)
{
    // The width follows the aspect at a height of 810 until it would drop below 1160. 1024 x 768
    // would give 810 x 4 / 3 = 1080, so the width becomes 1160 and the height 1160 x 3 / 4 = 870.
    // 1054 x 592 stays above the minimum with 1442.128.
    struct Case {
        std::uint32_t w, h;
        float uiW, uiH;
    } cases[] = {{1600, 900, 1440, 810}, {2560, 1080, 1920, 810}, {1024, 768, 1160, 870}, {1054, 592, 1442.128f, 810}};
    for (const Case& c : cases) {
        float w = 0, h = 0;
        uiSizeFor(c.w, c.h, w, h);
        EXPECT_NEAR(w, c.uiW, 0.01f) << c.w << "x" << c.h;
        EXPECT_NEAR(h, c.uiH, 0.01f) << c.w << "x" << c.h;
    }
}

TEST(GraphicsRules, MultisamplingChoice)
{
    // These stand in for the device's answer about a sample count, so the choice is tested without
    // GL. At 2560 x 1440, 4 samples make 14,745,600, above the limit of 9,950,000, while 2 make
    // 7,372,800 and fit. The last two cases sit on either side of the 600-pixel width rule for low
    // memory.
    auto all = [](std::uint32_t) { return true; };
    auto onlyFour = [](std::uint32_t s) { return s == 4; };
    struct Case {
        bool software, lowMemory;
        std::uint32_t w, h;
        bool fourOnly;
        std::uint32_t samples;
    } cases[] = {
        {false, false, 1920, 1080, false, 4}, // 8,294,400 samples, under the limit
        {false, false, 2560, 1440, false, 2}, // 4 samples exceed it
        {false, false, 2560, 1440, true, 1},  // and 2 is not offered
        {true, false, 1280, 720, false, 1},   {false, true, 601, 400, false, 1}, {false, true, 600, 400, false, 4},
    };
    for (const Case& c : cases) {
        std::uint32_t got = c.fourOnly ? chooseMsaa(c.software, c.lowMemory, c.w, c.h, onlyFour)
                                       : chooseMsaa(c.software, c.lowMemory, c.w, c.h, all);
        EXPECT_EQ(got, c.samples) << c.w << "x" << c.h << " software " << c.software << " low " << c.lowMemory;
    }
}

// A vertex takes 32 bytes and a new buffer gets 64 per vertex, so growth leaves room for twice the
// current need: 40,000 vertices need 1,280,000 bytes and get 2,560,000. The 1 MiB floor covers
// small lists.
TEST(GraphicsRules, DynamicBufferGrowsGeometrically)
{
    EXPECT_EQ(dynamicCapacity(0, 10), 1048576u);
    EXPECT_EQ(dynamicCapacity(1048576, 20000), 1048576u); // 640,000 bytes still fit
    EXPECT_EQ(dynamicCapacity(1048576, 40000), 2560000u); // 1,280,000 bytes do not
    EXPECT_EQ(dynamicCapacity(2560000, 10), 2560000u);    // never shrinks
}

TEST(GraphicsRules, BloomIsAThirdAndAtLeastOne)
{
    // The division drops the remainder: 1280 / 3 gives 426. For a client of 2 it would give 0, a
    // size no surface can have, so the result is raised to 1.
    EXPECT_EQ(bloomSize(5), 1u);
    EXPECT_EQ(bloomSize(2), 1u);
    EXPECT_EQ(bloomSize(1280), 426u);
}

TEST(GraphicsRules, SchematicDistrictsNearAndNotFarBehind)
{
    ViewCamera camera;
    // If the height counted, the first case would fail: 172.9 m ahead and 30 m down is about 175.5
    // m away, beyond the limit of 173. The last case is 140 m to the side, neither ahead nor
    // behind.
    camera.eye = {10.0f, 30.0f, 0.0f}; // height does not count
    struct Case {
        Vec3 position;
        bool visible;
    } cases[] = {{{10, 0, 172.9f}, true},
                 {{10, 0, 173.1f}, false},
                 {{10, 0, -57.9f}, true},
                 {{10, 0, -58.1f}, false},
                 {{150, 0, 0}, true}};
    for (const Case& c : cases)
        EXPECT_EQ(districtVisible(c.position, camera), c.visible) << c.position.x << " " << c.position.z;
}

TEST(GraphicsRules, SphereInViewKeepsWhatTheWindowCanShow)
{
    // Eye at the origin looking down +z, 90 degrees across both ways: x and y clip at |x| = z.
    Frame frame;
    // The w of rt and up holds the tangent of half the view angle across and up; 1 means 45
    // degrees to each side.
    frame.rt = {1.0f, 0.0f, 0.0f, 1.0f};
    frame.up = {0.0f, 1.0f, 0.0f, 1.0f};
    frame.fw = {0.0f, 0.0f, 1.0f, 0.0f};
    const std::array<float, 4> whole{-1.0f, -1.0f, 1.0f, 1.0f};
    // A left edge of 0 moves the left clip plane from x = -z to x = 0. The sphere at x = -5, 10 m
    // ahead, is inside the whole view but 5 m outside this window, more than its radius of 1.
    const std::array<float, 4> rightHalf{0.0f, -1.0f, 1.0f, 1.0f};
    struct Case {
        std::array<float, 4> window;
        Vec3 centre;
        float radius;
        bool seen;
    } cases[] = {
        {whole, {0, 0, 10}, 1, true},         {whole, {0, 0, -10}, 1, false}, // behind
        {whole, {0, 0, -0.5f}, 1, true},                                      // reaches past the eye
        {whole, {20, 0, 10}, 1, false},                                       // off to the right
        {whole, {11, 0, 10}, 1, true},                                        // 0.707 from the edge plane: straddles it
        {whole, {11.5f, 0, 10}, 1, false},                                    // 1.06 from it
        {whole, {0, -20, 10}, 1, false},                                      // below
        {rightHalf, {-5, 0, 10}, 1, false},                                   // left of the portal window
        {rightHalf, {-0.5f, 0, 10}, 1, true},                                 // straddles its left side
        {rightHalf, {5, 0, 10}, 1, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(sphereInView(frame, c.window, c.centre, c.radius), c.seen)
            << c.centre.x << " " << c.centre.y << " " << c.centre.z;
}

// The shared starting portal: open, 5 m ahead of the origin and facing it. openFade is left at its
// default, so a test that depends on the opening's progress sets it itself.
PortalView portalAhead()
{
    PortalView portal;
    portal.open = true;
    portal.world = 1;
    portal.base = {0.0f, 0.0f, 5.0f};
    portal.yaw = 0.0f; // a camera at the origin stands on the side it faces
    return portal;
}

TEST(GraphicsRules, PortalRectangle)
{
    ViewCamera camera;
    camera.eye = {0.0f, 1.6f, 0.0f};
    std::array<std::int32_t, 4> r{};
    PortalView portal = portalAhead();
    ASSERT_TRUE(portalScreenRectangle(camera, portal, 1280, 720, r));
    // The 2.32 m by 3.26 m opening 5 m ahead, plus 3 px, inside the client.
    float scale = 360.0f / (std::tan(0.595f) * 5.0f);
    // scale is pixels per metre at 5 m, about 106.4 for a half view angle of 0.595. The half width
    // of 1.16 m is then 123.4 pixels, which puts the left side near 640 - 123.4 - 3 = 513.6.
    // Vertically the eye at 1.6 m sees the top 1.64 m above it and the sill 1.62 m below.
    EXPECT_NEAR(r[0], 640.0f - 1.16f * scale - 3.0f, 1.5f);
    EXPECT_NEAR(r[2], 640.0f + 1.16f * scale + 3.0f, 1.5f);
    EXPECT_NEAR(r[1], 360.0f - 1.64f * scale - 3.0f, 1.5f);
    EXPECT_NEAR(r[3], 360.0f + 1.62f * scale + 3.0f, 1.5f);
    ViewCamera low = camera;
    low.pitch = 0.8f; // looking up: the sill leaves the view and is clamped
    ASSERT_TRUE(portalScreenRectangle(low, portal, 1280, 720, r));
    EXPECT_EQ(r[3], 720);

    PortalView behind = portal;
    behind.yaw = 3.14159265f; // the camera is on the side it does not face
    EXPECT_FALSE(portalScreenRectangle(camera, behind, 1280, 720, r));
    PortalView shut = portal;
    shut.open = false;
    EXPECT_FALSE(portalScreenRectangle(camera, shut, 1280, 720, r));

    ViewCamera close = camera;
    close.eye = {1.0f, 1.6f, 4.97f}; // a corner within 0.05 m in front
    ASSERT_TRUE(portalScreenRectangle(close, portal, 1280, 720, r));
    // The opening is 5 - 4.97 = 0.03 m ahead. Dividing by so small a depth gives no usable corner,
    // so the rectangle falls back to the whole client, which cuts nothing off the portal.
    EXPECT_EQ(r, (std::array<std::int32_t, 4>{0, 0, 1280, 720}));
}

TEST(GraphicsRules, PortalCameraLooksOutOfTheDestination)
{
    ViewCamera camera;
    camera.eye = {1.0f, 1.6f, 2.0f};
    camera.yaw = 0.3f;
    camera.forward = {0.0f, 0.0f, 1.0f};
    PortalView portal;
    portal.base = {1.0f, 0.0f, 5.0f};
    portal.yaw = 0.0f;
    portal.world = 1;
    portal.destinationOffset = {0.0f, 0.0f, 0.5f};
    // The eye stands at (0, 1.6, -3) from the portal's base. That offset is carried to the anchor
    // and the destination offset is added: z = 20 - 3 + 0.5 = 17.5 and y = 2 + 1.6 = 3.6.
    ViewCamera v = portalViewCamera(camera, portal, {10.0f, 2.0f, 20.0f});
    EXPECT_NEAR(v.eye.x, 10.0f, 1e-5f);
    EXPECT_NEAR(v.eye.y, 3.6f, 1e-5f);
    EXPECT_NEAR(v.eye.z, 17.5f, 1e-5f);
    EXPECT_FLOAT_EQ(v.yaw, 0.3f);
    EXPECT_EQ(v.forward, (Vec3{})); // follows yaw and pitch again

    portal.world = 3; // Orbit Pier: the offset turns 45 degrees and the yaw gains pi / 4
    ViewCamera pier = portalViewCamera(camera, portal, {0.0f, 0.0f, 0.0f});
    EXPECT_NEAR(pier.yaw, 0.3f + 0.785398f, 1e-5f);
    // Only the offset from the portal is turned: (0, -3) in x and z becomes (-2.121, -2.121). The
    // destination offset of 0.5 is added afterwards, unturned, to z alone.
    EXPECT_NEAR(pier.eye.x, 0.7071f * -3.0f, 1e-4f);
    EXPECT_NEAR(pier.eye.z, 0.7071f * -3.0f + 0.5f, 1e-4f);
}

// ---- Frame ----------------------------------------------------------------------------------

TEST(FrameRules, RowsFromStateAndLook)
{
    // The state mixes timers, a portal and an open panel so that one call fills many rows of the
    // frame. The same inputs are then used for a portal view and a mirrored view, which shows
    // which rows those views change.
    SceneState state;
    state.camera.yaw = 0.5f;
    state.camera.pitch = 0.2f;
    state.damageTimer = 0.8f;
    state.materialiseTimer = 2.0f;
    state.travellerY = 1.5f;
    state.portal.open = true;
    state.portal.openFade = 0.1f;
    state.panel = 2;
    state.panelTimer = 1.0f;
    WorldLook look;
    look.sky = 9;
    look.spawn = {0.0f, 0.0f, -12.0f};
    look.sunDirection = {0.3f, 0.8f, 0.2f};
    WorldLook destination;
    destination.danger = true;
    FrameView view;
    view.world = 1;
    view.camera = state.camera;
    view.width = 1280;
    view.height = 720;
    Frame f = worldFrame(state, view, look, destination);
    EXPECT_NEAR(f.rt.x, std::cos(0.5f), 1e-6f); // right from the yaw
    EXPECT_NEAR(f.rt.z, -std::sin(0.5f), 1e-6f);
    EXPECT_NEAR(f.up.w, std::tan(1.19f / 2.0f), 1e-6f);
    EXPECT_NEAR(f.rt.w, 1280.0f / 720.0f * std::tan(1.19f / 2.0f), 1e-5f);
    EXPECT_EQ(f.fw.w, 9.0f);
    // The w components carry unrelated scalars to save rows: the sky number travels with the
    // forward vector and the spawn point's z with the sun direction. Code that treats these rows
    // as plain vectors must leave w alone.
    EXPECT_EQ(f.sun.w, -12.0f);
    EXPECT_EQ(f.params.w, 1.0f); // clamp(2 x 0.8)
    // The avatar's formation front, as a world height: 1.1 / 2.12 x 2.85 - 0.61 is about 0.869
    // above the Traveller's feet, and adding travellerY of 1.5 gives about 2.369.
    EXPECT_NEAR(f.formation.x, (3.1f - 2.0f) / 2.12f * 2.85f - 0.61f + 1.5f, 1e-5f);
    // The portal's front is relative to its base: at openFade 0.1 it is 0.44 - 0.62 = -0.18, still
    // below the base, so portal-built surfaces above the base are not shown yet.
    EXPECT_NEAR(f.formation.y, 4.4f * 0.1f - 0.62f, 1e-6f);
    EXPECT_NEAR(f.low.w, 0.79f, 1e-6f);
    // The rim colour is split into channels from 0 to 1: 0xFF gives 1 and 0xB3 gives 179 / 255,
    // about 0.702.
    EXPECT_NEAR(f.edge.x, 1.0f, 1e-6f); // 0xFFB331 for a dangerous destination
    EXPECT_NEAR(f.edge.y, 0xB3 / 255.0f, 1e-6f);
    EXPECT_EQ(f.finishParams.w, 0.0f);
    EXPECT_EQ(portalRimColour(true, true), 0x64EADAu);
    EXPECT_EQ(portalRimColour(false, false), 0x39F68Bu);

    view.portalView = true;
    Frame portal = worldFrame(state, view, look, destination);
    EXPECT_EQ(portal.params.z, 1.0f);
    EXPECT_EQ(portal.low.w, 0.0f);  // no panel dim through the portal
    EXPECT_EQ(portal.door.w, 0.0f); // no opening glow in a portal view

    Frame mirror = mirrorFrame(f);
    // params.z tells the views apart: 1 for a portal view and -1 for the mirror. The mirror plane
    // lies at y = -0.4, so a height y is reflected to -0.8 - y, and the forward vector's y changes
    // sign with it.
    EXPECT_EQ(mirror.params.z, -1.0f);
    EXPECT_EQ(mirror.eye.y, -0.8f - f.eye.y);
    EXPECT_EQ(mirror.fw.y, -f.fw.y);
    EXPECT_EQ(mirror.focus.w, 0.0f);
}

TEST(FrameRules, ShadowCentreSnapsToTexels)
{
    Vec3 light = normalise({-0.3f, 0.85f, 0.4f});
    Vec3 lx = normalise(cross({0.0f, 1.0f, 0.0f}, light));
    Vec3 ly = cross(light, lx);
    // The shadow map has 30.72 texels per metre, so its 1536 texels span 50 m. Moving the centre
    // only by whole texels keeps a still object on the same texels while the camera moves;
    // otherwise its shadow edges would crawl.
    Vec3 c = snapShadowCentre({13.37f, 2.2f, -41.9f}, lx, ly, light);
    // Only the two axes across the light are checked, since the texel grid lies in that plane. The
    // tolerance of 0.02 texel allows for float rounding in the rebuilt centre.
    for (Vec3 a : {lx, ly}) {
        float texels = 30.72f * dot(c, a);
        EXPECT_NEAR(texels, std::nearbyint(texels), 0.02f);
    }
}

// ---- on the GL context ----------------------------------------------------------------------

struct GraphicsContext : ::testing::Test {
    NativeWindow* context = nullptr;
    Graphics graphics;
    std::vector<float> progress;

    // Makes only the context. Graphics is not initialised yet, so a test can still set
    // inlineTasks, forceFeatures or its world source before it calls start.
    void SetUp() override { context = createHeadlessContext(); }
    void TearDown() override
    {
        // The order matters: release deletes GL objects, so their context must be current and
        // still exist. The Graphics member is destroyed after TearDown, when the context is gone;
        // its objects have been released by then.
        makeCurrent(context);
        graphics.release();
        destroyWindow(context);
    }
    void start(std::uint32_t w, std::uint32_t h, bool deviceOnly = false)
    {
        graphics.initialise(context, w, h, false, deviceOnly, [this](float p) { progress.push_back(p); });
    }
};

TEST_F(GraphicsContext, StartsWithProgressAndCompleteSurfaces)
{
    start(1280, 720);
    // The test gives no districts, so the steps from 0.54 to 0.86 do not occur and 12 reports are
    // expected: three for the device, seven for the Worlds, then 0.51 and 0.87. With World i at
    // 0.34 + 0.16 i / 7, the last World reports about 0.477.
    std::vector<float> expected = {0.06f, 0.19f, 0.29f};
    for (int w = 0; w < 7; ++w)
        expected.push_back(0.34f + static_cast<float>(w) * 0.16f / 7.0f);
    expected.push_back(0.51f);
    expected.push_back(0.87f);
    ASSERT_EQ(progress.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_FLOAT_EQ(progress[i], expected[i]);
    EXPECT_TRUE(graphics.software); // llvmpipe
    EXPECT_EQ(graphics.msaaSamples, 1u);
    // msaaColour is left out because a single-sample renderer does not make it, and
    // reflectionDepth because it is made only when first needed.
    for (const RenderSurface* s : {&graphics.backBuffer, &graphics.sceneColour, &graphics.portalColour, &graphics.depth,
                                   &graphics.shadowMap, &graphics.bloomA, &graphics.bloomB})
        EXPECT_EQ(glCheckNamedFramebufferStatus(s->framebuffer, GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
    EXPECT_EQ(graphics.shadowMap.width, 1536u);
    EXPECT_EQ(graphics.bloomA.width, 426u);
    EXPECT_EQ(graphics.bloomA.height, 240u);
}

TEST_F(GraphicsContext, DeviceOnlyStopsBeforeTheWorlds)
{
    start(640, 360, true);
    // With deviceOnly the 0.29 report is not made either, yet the back buffer exists, which is
    // what ready tests. The tests that start this way can therefore draw at once.
    EXPECT_EQ(progress, (std::vector<float>{0.06f, 0.19f}));
    EXPECT_TRUE(graphics.ready());
}

TEST_F(GraphicsContext, ResizeRebuildsAndIgnoresZero)
{
    start(1280, 720, true);
    // A zero in either direction leaves every surface as it was; a minimised window may report
    // such a size. The 5 x 4 resize then reaches the one-texel minimum of the bloom surfaces,
    // since 5 / 3 and 4 / 3 both give 1.
    graphics.resize(0, 500);
    graphics.resize(500, 0);
    EXPECT_EQ(graphics.clientWidth, 1280u);
    graphics.resize(5, 4);
    EXPECT_EQ(graphics.bloomA.width, 1u);
    EXPECT_EQ(graphics.bloomB.height, 1u);
    EXPECT_EQ(graphics.backBuffer.width, 5u);
    graphics.resize(1024, 768);
    EXPECT_FLOAT_EQ(graphics.uiWidth, 1160.0f);
    EXPECT_FLOAT_EQ(graphics.uiHeight, 870.0f);
}

TEST_F(GraphicsContext, EveryLoadingFrameShowsTheOverlay)
{
    const std::uint32_t w = 64;
    const std::uint32_t h = 36;
    std::vector<std::uint8_t> white(w * h * 4, 0xFF);  // opaque, premultiplied
    std::vector<std::pair<float, std::uint8_t>> shown; // progress, red of the centre pixel
    // The callback draws from inside initialise, as a loading screen does, so the overlay and
    // read-back have to work from the first report at 0.06, before the Worlds or the remaining
    // states exist.
    graphics.initialise(context, w, h, false, true, [&](float p) {
        graphics.clearBackBuffer(0x000000);
        graphics.endUi(OverlayImage{white.data(), w, h, w * 4});
        const std::vector<std::uint8_t> pixels = graphics.readBackBuffer();
        // Read-back pixels are B, G, R, A, so red is byte 2 of the pixel at column 32, row 18. The
        // clear is black, so 255 can only come from the overlay.
        shown.emplace_back(p, pixels[(h / 2 * w + w / 2) * 4 + 2]);
    });
    ASSERT_EQ(shown.size(), 2u);
    for (const auto& [p, red] : shown)
        EXPECT_EQ(red, 255) << "progress " << p;
}

TEST_F(GraphicsContext, ASurfaceTooLargeToMakeFailsAsARenderSurface)
{
    start(640, 360, true);
    try {
        // 1 << 20 is 1,048,576 pixels. The failure has to surface as an exception that names the
        // render surface, not as an incomplete framebuffer that later draws into nothing.
        graphics.resize(1u << 20, 4); // wider than any texture the device can make
        ADD_FAILURE() << "resize succeeded";
    } catch (const std::runtime_error& e) {
        // rfind with start 0 matches only at the beginning of the text. The digits of the code are
        // left open, because the GL error may differ between drivers.
        EXPECT_EQ(std::string(e.what()).rfind("Render surface failed (0x", 0), 0u) << e.what();
    }
}

TEST(GlFailureCode, KeepsTheErrorsNumber)
{
    struct Case {
        std::uint32_t error;
        std::uint32_t code;
    } cases[] = {
        {0x0505, 0x8007000Eu}, // out of memory
        {0x0502, 0x88760502u}, // invalid operation
        {0x0506, 0x88760506u}, // invalid framebuffer operation
        {0, 0x887A0001u},      // no GL error: the window system refused the frame
    };
    // The GL error number stays readable in the low half: 0x0502 becomes 0x88760502. Out of memory
    // and no error at all have fixed codes of their own.
    for (const Case& c : cases)
        EXPECT_EQ(glFailureCode(c.error), c.code) << c.error;
    EXPECT_EQ(formatFailure("D3D", glFailureCode(0x0502)), "D3D failed (0x88760502)");
}

TEST_F(GraphicsContext, MultisamplingWhenForcedOnSoftware)
{
    // Set before start, since the sample count is chosen while the renderer comes up. 1280 x 720
    // at 4 samples is 3,686,400, well below the limit.
    graphics.forceFeatures = true;
    start(1280, 720, true);
    EXPECT_EQ(graphics.msaaSamples, 4u); // llvmpipe offers 4 only
    EXPECT_EQ(glCheckNamedFramebufferStatus(graphics.msaaColour.framebuffer, GL_FRAMEBUFFER),
              GLenum(GL_FRAMEBUFFER_COMPLETE));
    // Colour and depth bound together must have the same sample count, or the framebuffer is
    // incomplete.
    EXPECT_EQ(graphics.depth.samples, 4u);
}

TEST_F(GraphicsContext, DynamicUploadsGrowTheBuffer)
{
    start(64, 64, true);
    // Asks GL for the buffer's real size, so the test sees the storage itself and not just the
    // capacity that Batch records.
    auto sizeOf = [&] {
        GLint size = 0;
        glGetNamedBufferParameteriv(graphics.dynamicBuffer.buffer, GL_BUFFER_SIZE, &size);
        return size;
    };
    graphics.uploadVertices(graphics.dynamicBuffer, std::vector<Vertex>(10), false);
    EXPECT_EQ(sizeOf(), 1048576);
    std::uint32_t first = graphics.dynamicBuffer.buffer;
    graphics.uploadVertices(graphics.dynamicBuffer, std::vector<Vertex>(20000), false);
    // The same buffer name means that 20,000 vertices (640,000 bytes) were written into the
    // existing storage. Only the upload of 40,000 makes a larger buffer.
    EXPECT_EQ(graphics.dynamicBuffer.buffer, first);
    EXPECT_EQ(graphics.dynamicBuffer.count, 20000u);
    graphics.uploadVertices(graphics.dynamicBuffer, std::vector<Vertex>(40000), false);
    EXPECT_EQ(sizeOf(), 2560000);
    // An empty list sets the count to 0, so nothing stale is drawn, but keeps the storage for the
    // next frame.
    graphics.uploadVertices(graphics.dynamicBuffer, {}, false);
    EXPECT_EQ(graphics.dynamicBuffer.count, 0u);
    EXPECT_EQ(sizeOf(), 2560000);
}

TEST_F(GraphicsContext, PrepareNeverWaitsAndAnswersOnceUploaded)
{
    start(64, 64, true);
    // The builder runs on a worker while this thread polls, so the flag and the counter are
    // atomic. The flag holds the first build back, which makes the answer 0 certain while prepare
    // is timed.
    std::atomic<bool> release{false};
    std::atomic<int> builds{0};
    graphics.worldSource.landscape = [&](int world) {
        ++builds;
        while (!release)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (world == 4)
            return std::vector<Vertex>{};
        if (world == 5)
            throw std::runtime_error("bad model");
        return std::vector<Vertex>(3 * static_cast<std::size_t>(world + 1));
    };
    EXPECT_EQ(graphics.prepare(9), -1);
    EXPECT_EQ(graphics.prepare(-1), -1);
    for (int i = 0; i < 5; ++i) {
        auto before = std::chrono::steady_clock::now();
        EXPECT_EQ(graphics.prepare(2), 0);
        EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(200));
    }
    // At most one rather than exactly one: the worker may not have entered the builder yet when
    // the polls are over.
    EXPECT_LE(builds.load(), 1); // one task, polled
    release = true;
    // Polls as the frame loop would, sleeping 1 ms between answers of 0. After 2000 polls it gives
    // up and returns 0, so a stuck build fails the expectation instead of hanging the test.
    auto settle = [&](int world) {
        int answer = 0;
        for (int i = 0; i < 2000 && answer == 0; ++i) {
            answer = graphics.prepare(world);
            if (answer == 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return answer;
    };
    EXPECT_EQ(settle(2), 1);
    // The builder returns 3 x (world + 1) vertices, so World 2 has 9 and World 0 has 3; the counts
    // show whose result was uploaded.
    EXPECT_EQ(graphics.batches[2].count, 9u);
    EXPECT_EQ(graphics.prepare(2), 1);

    EXPECT_EQ(settle(4), -1); // empty landscape
    EXPECT_EQ(settle(5), -1); // the build threw
    int buildsAfterFailures = builds.load();
    EXPECT_EQ(graphics.prepare(4), -1); // failures stay: no rebuild per poll
    EXPECT_EQ(graphics.prepare(5), -1);
    EXPECT_EQ(builds.load(), buildsAfterFailures);

    EXPECT_EQ(settle(0), 1);
    // Keeps Worlds 1 and 6, neither of which was built, so World 2 loses its batch and the failure
    // marks of the others are cleared. World 0 survives although no argument names it.
    graphics.releaseIdleWorldBatches(1, 6);
    EXPECT_EQ(graphics.batches[2].count, 0u);
    EXPECT_EQ(graphics.batches[0].count, 3u); // The Schematic stays
    EXPECT_EQ(graphics.prepare(2), 0);        // a new task
    EXPECT_EQ(settle(2), 1);
    EXPECT_EQ(settle(4), -1); // released: tried once more
    // The three builds since the count was taken are World 0 for the first time, World 2 again
    // after its release, and World 4 again after its failure was cleared.
    EXPECT_EQ(builds.load(), buildsAfterFailures + 3);
}

// The inline switch: each build runs on the asking thread within prepare, which never answers 0,
// and a failure is still final until the World is released.
TEST_F(GraphicsContext, InlineTasksPrepareAtOnceOnTheCallingThread)
{
    graphics.inlineTasks = true;
    start(64, 64, true);
    const std::thread::id caller = std::this_thread::get_id();
    int builds = 0;
    bool onCaller = true;
    // Plain variables are enough here, because the builder runs inside prepare on this thread. A
    // build that strayed onto a worker would turn onCaller false.
    graphics.worldSource.landscape = [&](int world) {
        ++builds;
        onCaller = onCaller && std::this_thread::get_id() == caller;
        if (world == 5)
            throw std::runtime_error("bad model");
        return std::vector<Vertex>(3 * static_cast<std::size_t>(world + 1));
    };
    EXPECT_EQ(graphics.prepare(2), 1);
    EXPECT_EQ(graphics.batches[2].count, 9u);
    EXPECT_EQ(graphics.prepare(5), -1);
    EXPECT_EQ(graphics.prepare(5), -1);
    // One build for World 2 and one for World 5: the second prepare(5) answers from the recorded
    // failure. After the release, World 2 is built anew, which makes the third.
    EXPECT_EQ(builds, 2);
    EXPECT_TRUE(onCaller);
    graphics.releaseIdleWorldBatches(0, 6);
    EXPECT_EQ(graphics.prepare(2), 1);
    EXPECT_EQ(builds, 3);
}

// Dropping a task: a worker's is waited for, an inline one that never ran is not run for nothing.
TEST(TaskLaunch, SettleWaitsForWorkersAndDropsUnrunInlineTasks)
{
    bool ran = false;
    // A deferred task runs only when someone waits for it or takes its result. settleTask
    // therefore asks for the state with a zero timeout first and leaves a deferred task alone; a
    // plain wait would run the lambda here.
    std::future<int> inlineTask = std::async(taskLaunch(true), [&ran] {
        ran = true;
        return 1;
    });
    settleTask(inlineTask);
    EXPECT_FALSE(ran);
    std::future<int> worker = std::async(taskLaunch(false), [] { return 2; });
    settleTask(worker);
    EXPECT_EQ(worker.wait_for(std::chrono::seconds(0)), std::future_status::ready);
}

TEST_F(GraphicsContext, CapturesKeepRowOrderAndChannels)
{
    start(8, 6, true);
    graphics.clearBackBuffer(0x0000FF);
    // Red over the top half only: a scissored clear addresses rows from the top.
    graphics.setTarget(&graphics.backBuffer, nullptr, 8, 6);
    glDisable(GL_SCISSOR_TEST);
    // Covers rows 0 to 2 of 6. The back buffer keeps its top row at GL's y = 0, so the rectangle
    // needs no flip; with the usual bottom-up layout the red would end up in the lower half.
    glScissor(0, 0, 8, 3);
    glEnable(GL_SCISSOR_TEST);
    const float red[4] = {1.0f, 0.0f, 0.0f, 1.0f};
    glClearBufferfv(GL_COLOR, 0, red);
    std::vector<std::uint8_t> pixels = graphics.readBackBuffer();
    ASSERT_EQ(pixels.size(), 8u * 6u * 4u);
    EXPECT_EQ(pixels[0], 0);   // B
    EXPECT_EQ(pixels[2], 255); // R: row 0 is the top
    EXPECT_EQ(pixels[3], 255);
    // The first pixel of the bottom row: row 5 x 8 pixels x 4 bytes = 160.
    std::size_t last = (5 * 8) * 4;
    EXPECT_EQ(pixels[last], 255); // blue at the bottom
    EXPECT_EQ(pixels[last + 2], 0);

    std::filesystem::path file = std::filesystem::temp_directory_path() / "talq-capture-test.png";
    graphics.captureFrame(file);
    std::vector<std::uint8_t> bytes;
    {
        std::FILE* f = std::fopen(file.c_str(), "rb");
        ASSERT_NE(f, nullptr);
        std::uint8_t buffer[4096];
        std::size_t n = 0;
        while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
            bytes.insert(bytes.end(), buffer, buffer + n);
        std::fclose(f);
    }
    std::filesystem::remove(file);
    // The decoder returns R, G, B, A, while read-back gives B, G, R, A. Red is therefore expected
    // at byte 0 here and at byte 2 above; a capture that skipped the swap would show blue on top.
    DecodedImage image = decodeImage(bytes, false);
    EXPECT_EQ(image.width, 8u);
    EXPECT_EQ(image.height, 6u);
    EXPECT_EQ(image.rgba[0], 255); // RGBA: red first row
    EXPECT_EQ(image.rgba[2], 0);
    EXPECT_EQ(image.rgba[(5 * 8) * 4 + 2], 255);
}

TEST_F(GraphicsContext, OverlayIsLaidOverPremultiplied)
{
    start(4, 2, true);
    graphics.clearBackBuffer(0x0000FF);
    std::vector<std::uint8_t> overlay(4 * 2 * 4, 0); // transparent...
    overlay[0] = 0;                                  // ...but pixel 0: red at half alpha, premultiplied (B, G, R, A)
    overlay[1] = 0;
    overlay[2] = 128;
    overlay[3] = 128;
    // Premultiplied blending adds the source to what its alpha leaves of the back buffer. Blue
    // becomes 255 x (1 - 128 / 255) = 127 and red 128 + 0. Multiplying the source by its alpha
    // again would give a red of only about 64.
    graphics.endUi(OverlayImage{overlay.data(), 4, 2, 16});
    std::vector<std::uint8_t> pixels = graphics.readBackBuffer();
    EXPECT_NEAR(pixels[0], 127, 1); // blue halved
    EXPECT_NEAR(pixels[2], 128, 1); // plus the red
    EXPECT_EQ(pixels[3], 255);
    EXPECT_EQ(pixels[4], 255); // pixel 1 untouched
    EXPECT_EQ(pixels[6], 0);
    // A 2 x 2 image does not match the 4 x 2 back buffer, so it is refused instead of being
    // stretched or read past its end.
    EXPECT_THROW(graphics.endUi(OverlayImage{overlay.data(), 2, 2, 8}), std::runtime_error);
}

TEST(OverlayRules, CoverHoldsWhatWasDrawn)
{
    const std::uint32_t w = 40;
    const std::uint32_t h = 40;
    // 168 bytes per row, of which 160 are pixels, so stepping by the width instead of the stride
    // would go wrong from row 1 on. The 40 rows make bands 0..16, 16..32 and a short one 32..40.
    const std::uint32_t stride = w * 4 + 8; // rows padded
    struct Case {
        std::vector<std::array<std::uint32_t, 3>> pixels; // x, y, value
        std::vector<PixelRectangle> cover;
    } cases[] = {
        {{}, {}},
        {{{0, 0, 0x01000000u}}, {{0, 0, 1, 16}}},                        // alpha alone counts
        {{{39, 39, 0x00000001u}}, {{39, 32, 40, 40}}},                   // last band is short
        {{{3, 2, 0xFF0000FFu}, {20, 9, 0x80808080u}}, {{3, 0, 21, 16}}}, // one band, both columns
        {{{5, 1, 1u}, {5, 17, 1u}, {5, 33, 1u}}, {{5, 0, 6, 40}}},       // equal bands merge
        {{{5, 1, 1u}, {30, 17, 1u}}, {{5, 0, 6, 16}, {30, 16, 31, 32}}}, // unequal ones do not
        {{{12, 4, 1u}, {2, 6, 1u}, {17, 8, 1u}}, {{2, 0, 18, 16}}},      // extremes of any row
    };
    for (const Case& c : cases) {
        std::vector<std::uint8_t> image(stride * h, 0);
        for (std::size_t i = w * 4; i < image.size(); i += stride)
            image[i] = 0xEE; // padding is never read as pixels
        // Copies the value in memory order; on a little-endian machine 0x01000000 sets just the
        // alpha byte and 0x00000001 just the blue one. Either alone must count as drawn.
        for (const auto& [x, y, value] : c.pixels)
            std::memcpy(&image[y * stride + x * 4], &value, 4);
        const std::vector<PixelRectangle> cover = overlayCover(OverlayImage{image.data(), w, h, stride});
        ASSERT_EQ(cover.size(), c.cover.size()) << c.pixels.size();
        for (std::size_t i = 0; i < cover.size(); ++i) {
            EXPECT_EQ(cover[i].left, c.cover[i].left);
            EXPECT_EQ(cover[i].top, c.cover[i].top);
            EXPECT_EQ(cover[i].right, c.cover[i].right);
            EXPECT_EQ(cover[i].bottom, c.cover[i].bottom);
        }
    }
}

TEST_F(GraphicsContext, OverlayOfAnEarlierFrameIsNotLaidAgain)
{
    start(40, 40, true);
    std::vector<std::uint8_t> overlay(40 * 40 * 4, 0);
    overlay[(2 * 40 + 3) * 4 + 1] = 255; // frame 1: an opaque green pixel at (3, 2)
    overlay[(2 * 40 + 3) * 4 + 3] = 255;
    graphics.clearBackBuffer(0x0000FF);
    graphics.endUi(OverlayImage{overlay.data(), 40, 40, 160});
    std::vector<std::uint8_t> first = graphics.readBackBuffer();
    EXPECT_EQ(first[(2 * 40 + 3) * 4 + 1], 255);
    EXPECT_EQ(first[(2 * 40 + 3) * 4 + 0], 0);

    // The overlay texture outlives the frame, and only the cover is uploaded. Frame 2 covers
    // column 36 of rows 16..32, so the green texel at (3, 2) may still be in the texture; blending
    // the whole texture would bring it back.
    std::fill(overlay.begin(), overlay.end(), 0);
    overlay[(30 * 40 + 36) * 4 + 2] = 255; // frame 2: only an opaque red pixel at (36, 30)
    overlay[(30 * 40 + 36) * 4 + 3] = 255;
    graphics.clearBackBuffer(0x0000FF);
    graphics.endUi(OverlayImage{overlay.data(), 40, 40, 160});
    std::vector<std::uint8_t> second = graphics.readBackBuffer();
    // Checks the whole buffer, so that a wrongly placed cover or any leftover of frame 1 shows up
    // wherever it falls: all pixels but one must still be the clear's blue.
    for (std::size_t i = 0; i < second.size(); i += 4) {
        const bool red = i == (30 * 40 + 36) * 4;
        EXPECT_EQ(second[i + 0], red ? 0 : 255) << i / 4;
        EXPECT_EQ(second[i + 1], 0) << i / 4;
        EXPECT_EQ(second[i + 2], red ? 255 : 0) << i / 4;
    }
}

// ---- pixels of small scenes -----------------------------------------------------------------

// A quad facing -z at depth z, spanning x0..x1 and y0..y1.
void addWall(std::vector<Vertex>& list, float x0, float x1, float y0, float y1, float z, std::uint32_t colour,
             float material)
{
    Vec3 n{0.0f, 0.0f, -1.0f};
    Vec3 a{x0, y0, z}, b{x1, y0, z}, c{x1, y1, z}, d{x0, y1, z};
    // Two triangles, six vertices, wound so that their geometric normal agrees with n. Tests rely
    // on the six when they count vertices, fill blocks or step from wall to wall.
    for (Vec3 p : {a, c, b, a, d, c})
        list.push_back(Vertex{p, n, colour, material});
}

struct SceneContext : GraphicsContext {
    SceneState state;
    std::vector<Vertex> mainGeometry;
    std::vector<Vertex> portalGeometry;

    void SetUp() override
    {
        GraphicsContext::SetUp();
        // Device only: each World keeps an empty look and no batch unless the test supplies them,
        // so what is seen is the test's own walls and the sky.
        start(64, 48, true);
        state.world = 1;
        state.camera.eye = {0.0f, 1.0f, 0.0f};
        // Called while drawWorld runs, so a test can refill either list between draws. The
        // vertices are appended to the renderer's list, and portalView decides which of the two
        // scenes is added.
        state.buildDynamicGeometry = [this](std::vector<Vertex>& list, int, const ViewCamera&, bool portalView) {
            const std::vector<Vertex>& source = portalView ? portalGeometry : mainGeometry;
            list.insert(list.end(), source.begin(), source.end());
        };
    }
    // The resolved scene colour at a pixel (RGBA floats).
    std::array<float, 4> scene(const RenderSurface& surface, int x, int y)
    {
        std::vector<float> pixels(static_cast<std::size_t>(surface.width) * surface.height * 4);
        glGetTextureImage(surface.texture, 0, GL_RGBA, GL_FLOAT, static_cast<GLsizei>(pixels.size() * 4),
                          pixels.data());
        // Row 0 is the top of the picture, so a smaller y looks higher. The surface holds half
        // floats from before the final pass, so values may exceed 1.
        std::size_t i = (static_cast<std::size_t>(y) * surface.width + static_cast<std::size_t>(x)) * 4;
        return {pixels[i], pixels[i + 1], pixels[i + 2], pixels[i + 3]};
    }
    // The world frame of `state`, and its scene colour as RGBA floats.
    std::vector<float> sceneAfterDraw()
    {
        graphics.drawWorld(state, true);
        // The size is that of start in SetUp; a test that resizes must not use this helper.
        std::vector<float> pixels(64 * 48 * 4);
        glGetTextureImage(graphics.sceneColour.texture, 0, GL_RGBA, GL_FLOAT, static_cast<GLsizei>(pixels.size() * 4),
                          pixels.data());
        return pixels;
    }
};

TEST_F(SceneContext, NearerSurfacesWinWithReversedDepth)
{
    addWall(mainGeometry, -1, 1, 0, 2, 3.0f, 0x00FF00, 3.0f);  // near, drawn first
    addWall(mainGeometry, -6, 6, -3, 5, 6.0f, 0xFF0000, 3.0f); // far, drawn after
    graphics.drawWorld(state, true);
    auto centre = scene(graphics.sceneColour, 32, 24);
    EXPECT_GT(centre[1], 0.9f);
    EXPECT_LT(centre[0], 0.1f);
    // At column 12 the ray leaves the axis by about 0.55 m per metre. That is 1.65 m at the near
    // wall, past its half width of 1, and 3.3 m at the far one, within its 6.
    auto corner = scene(graphics.sceneColour, 12, 24); // outside the near wall, inside the far one
    EXPECT_GT(corner[0], 0.9f);
}

TEST_F(SceneContext, PortalViewClipsInFrontOfTheSpawnLine)
{
    // The portal is 5 m ahead, so with a spawn at z = 10 the portal camera stands at z = 5. The
    // red wall at 8 is in its view but before the spawn line and must be cut away, leaving the
    // green one at 13.
    state.portal = portalAhead();
    state.portal.world = 2;
    graphics.worlds[2].look.spawn = {0.0f, 0.0f, 10.0f};
    // The portal camera stands 5 m before the destination's spawn point, looking +z.
    addWall(portalGeometry, -3, 3, -2, 4, 8.0f, 0xFF0000, 3.0f);  // in front of the spawn line
    addWall(portalGeometry, -3, 3, -2, 4, 13.0f, 0x00FF00, 3.0f); // beyond it
    graphics.drawWorld(state, true);
    auto centre = scene(graphics.portalColour, 32, 24);
    EXPECT_LT(centre[0], 0.1f);
    EXPECT_GT(centre[1], 0.9f);
}

TEST_F(SceneContext, PortalBuiltGeometryShowsOnlyBelowTheFront)
{
    state.portal = portalAhead();
    state.portal.yaw = 3.14159265f;                // seen from behind: no portal view, only the flag matters
    // Solves 4.4 x openFade - 0.62 = 0.5 for the fade, which gives about 0.2545.
    state.portal.openFade = (0.5f + 0.62f) / 4.4f; // formation front 0.5 m above the base
    // Adding 64 to a material sets the portal-built flag without changing the material itself,
    // here 3. The wall reaches from y = -1 to 3, so the front at 0.5 passes through it.
    addWall(mainGeometry, -2, 2, -1, 3, 4.0f, 0xFFFFFF, 64.0f + 3.0f);
    graphics.drawWorld(state, true);
    // Camera at y 1 looking level: the top rows see y > 1, the bottom rows y < 0.
    auto high = scene(graphics.sceneColour, 32, 16); // y about 1.85
    auto low = scene(graphics.sceneColour, 32, 40);  // y about -0.87
    EXPECT_LT(high[0], 0.2f);                        // discarded: sky
    EXPECT_GT(low[0], 0.9f);
}

TEST_F(SceneContext, HologramAndInkMaterials)
{
    addWall(mainGeometry, -3, 3, -2, 4, 1.0f, 0xFFFFFF, 20.0f); // shown only near the eye's foot
    addWall(mainGeometry, -9, 9, -9, 9, 5.0f, 0x000000, 33.0f); // black ink behind
    graphics.drawWorld(state, true);
    // This pixel's ray passes about 0.86 m to the side at the hologram's depth of 1 m, so the
    // hologram is discarded there and the ink wall behind it decides the alpha.
    auto corner = scene(graphics.sceneColour, 1, 1); // beyond 0.62 m of the eye's projection
    EXPECT_EQ(corner[3], 0.0f);                      // the ink is fully transparent
    std::vector<std::uint8_t> out = graphics.readBackBuffer();
    EXPECT_EQ(out[3], 255); // the world view stays opaque
}

TEST_F(SceneContext, FoundryPourGlowsInItsOwnColour)
{
    state.world = 4;
    graphics.worlds[4].look = sample::look(4);
    struct Case {
        std::uint32_t colour;
        bool blue;
    } cases[] = {{0x28e4ff, true}, {0xffa030, false}};
    // The same wall and look with two vertex colours: if the material used a fixed glow colour,
    // one of the two comparisons between blue and red would fail.
    for (const Case& c : cases) {
        mainGeometry.clear();
        addWall(mainGeometry, -6, 6, -3, 5, 3.0f, c.colour, 21.0f);
        graphics.drawWorld(state, true);
        auto centre = scene(graphics.sceneColour, 32, 24);
        EXPECT_EQ(centre[2] > centre[0], c.blue) << std::hex << c.colour;
        EXPECT_GT(std::max(centre[0], centre[2]), 0.5f) << std::hex << c.colour; // it glows
    }
}

TEST_F(SceneContext, PortalSurfaceShowsTheDestinationOnlyFromTheFront)
{
    state.portal = portalAhead();
    state.portal.world = 2;
    state.portal.openFade = 1.0f;
    graphics.worlds[2].look.spawn = {0.0f, 0.0f, 0.0f};
    // The only green in the scene stands in the destination, and the portal's own quad is black,
    // so green at the centre must have come through the portal's image.
    addWall(portalGeometry, -50, 50, -50, 50, 20.0f, 0x00FF00, 3.0f);
    addWall(mainGeometry, -1.16f, 1.16f, 0.0f, 3.24f, 5.0f, 0x000000, 9.0f);
    graphics.drawWorld(state, true);
    EXPECT_GT(scene(graphics.sceneColour, 32, 24)[1], 0.9f);

    // The camera now looks at the same quad from its back. No portal view is drawn from there, and
    // the surface must not go on showing the image of the frame before.
    state.camera.eye = {0.0f, 1.0f, 10.0f}; // behind it, looking back at it
    state.camera.yaw = 3.14159265f;
    graphics.drawWorld(state, true);
    EXPECT_LT(scene(graphics.sceneColour, 32, 24)[1], 0.5f);
}

TEST(BatchRules, TrianglesAreOrderedByLitProgram)
{
    std::vector<Vertex> list;
    // Codes 3, 3, 1, 21 and 0 are plain, 9 and 8 portal, and 67, 20, 22 and 73 full. The last is
    // 64 + 9: the portal-built flag sends even a portal surface to the full program.
    for (float material : {3.0f, 9.0f, 3.0f, 1.0f, 64.0f + 3.0f, 20.0f, 21.0f, 22.0f, 8.0f, 0.0f, 64.0f + 9.0f})
        addWall(list, 0, 1, 0, 1, material, 0, material); // depth tags the source triangles
    // A single vertex after the last whole triangle. It must stay at the end, or the triangles
    // after it would be made of the wrong corners.
    Vertex stray;
    stray.material = 99.0f;
    list.push_back(stray);
    const LitOrder order = orderByLitProgram(list);
    EXPECT_EQ(order.plainCount, 5u * 6u);
    EXPECT_EQ(order.portalCount, 2u * 6u);
    std::vector<float> sequence;
    for (std::size_t i = 0; i + 1 < list.size(); i += 6) {
        // The depth was set to the material, so the two agree only if position and material moved
        // together when the triangles were reordered.
        EXPECT_EQ(list[i].position.z, list[i].material);
        sequence.push_back(list[i].material);
    }
    EXPECT_EQ(sequence, (std::vector<float>{3, 3, 1, 21, 0, 9, 8, 67, 20, 22, 73}));
    EXPECT_EQ(list.back().material, 99.0f);
    auto runsOf = [](const LitOrder& o) {
        std::vector<std::pair<std::uint32_t, std::uint32_t>> runs;
        for (const PlainRun& run : o.plainRuns)
            runs.emplace_back(run.code, run.count);
        return runs;
    };
    // The two walls of code 3 had a portal wall between them. Sorting takes it out, so they meet
    // and form one run of 12 vertices, which saves a draw.
    EXPECT_EQ(runsOf(order), (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{3, 12}, {1, 6}, {21, 6}, {0, 6}}));
    // The rest runs by material, flags included; the trailing partial triangle is in none.
    auto fullRunsOf = [](const LitOrder& o) {
        std::vector<std::pair<std::uint32_t, std::uint32_t>> runs;
        for (const PlainRun& run : o.fullRuns)
            runs.emplace_back(run.code, run.count);
        return runs;
    };
    EXPECT_EQ(fullRunsOf(order),
              (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{67, 6}, {20, 6}, {22, 6}, {73, 6}}));
    // An ordered list read back divides the same way.
    const LitOrder again = litOrderOf(list);
    EXPECT_EQ(again.plainCount, order.plainCount);
    EXPECT_EQ(again.portalCount, order.portalCount);
    EXPECT_EQ(runsOf(again), runsOf(order));
    EXPECT_EQ(fullRunsOf(again), fullRunsOf(order));
}

TEST(BatchRules, BlockBoundsHoldTheirVertices)
{
    // Counts around the block size of 256 triangles: 256 fill one block exactly, 257 open a second
    // for a single triangle, and 600 need three. An empty list has no blocks.
    for (std::size_t triangles : {0u, 1u, 256u, 257u, 600u}) {
        std::vector<Vertex> list;
        for (std::size_t t = 0; t < triangles; ++t)
            for (int k = 0; k < 3; ++k)
                list.push_back(Vertex{{static_cast<float>(t) * 0.5f, static_cast<float>(k), -static_cast<float>(t % 7)},
                                      {0.0f, 1.0f, 0.0f},
                                      0,
                                      3.0f});
        const std::vector<BlockBound> bounds = blockBounds(list);
        ASSERT_EQ(bounds.size(), (list.size() + blockVertices - 1) / blockVertices) << triangles;
        for (std::size_t i = 0; i < list.size(); ++i) {
            const BlockBound& b = bounds[i / blockVertices];
            // The factor allows for rounding in the radius. A bound that were really too small
            // would let a visible block be skipped.
            EXPECT_LE(vectorLength(list[i].position - b.centre), b.radius * 1.0001f) << triangles << " " << i;
        }
    }
}

// Blocks of a static batch outside the view are skipped: what is seen stays the same, including
// a block that reaches into the view from behind the camera and the portal's narrowed window.
TEST_F(SceneContext, BlocksOutOfViewLeaveThePictureAlone)
{
    std::vector<Vertex> walls;
    auto fill = [&](float z, std::uint32_t colour) { // one whole block of small walls
        // 128 walls of 6 vertices are 768, exactly blockVertices. All walls have material 3, so
        // ordering by program leaves each fill in its own block.
        for (int i = 0; i < 128; ++i)
            addWall(walls, -4.0f + 0.06f * static_cast<float>(i), -3.9f + 0.06f * static_cast<float>(i), -2, 4, z,
                    colour, 3.0f);
    };
    fill(-6.0f, 0xFF0000); // behind the camera
    fill(5.0f, 0x00FF00);  // ahead
    fill(-6.0f, 0x0000FF); // behind again
    // i / 6 numbers the walls, so whole walls alternate between z = 7 and z = -30. The block's
    // sphere spans both and has to be kept, although half of its walls lie behind the camera.
    for (std::size_t i = 2 * blockVertices; i < 3 * blockVertices; ++i)
        walls[i].position.z = (i / 6) % 2 == 0 ? 7.0f : -30.0f; // reaches from behind into view
    graphics.worldSource.landscape = [&](int) { return walls; };
    graphics.uploadWorldNow(1, {});
    Batch& batch = graphics.batches[1];
    ASSERT_EQ(batch.blocks.size(), 3u);
    const std::vector<float> culled = sceneAfterDraw();
    const std::vector<BlockBound> kept = batch.blocks;
    const std::array<float, 4> whole{-1.0f, -1.0f, 1.0f, 1.0f};
    // Confirms that the setup does what the comparison needs: the first block is skipped and the
    // mixed one is not. Without this the equal pictures could mean that nothing was culled at all.
    EXPECT_FALSE(sphereInView(graphics.frame, whole, kept[0].centre, kept[0].radius));
    EXPECT_TRUE(sphereInView(graphics.frame, whole, kept[2].centre, kept[2].radius));
    batch.blocks.clear(); // no bounds: everything drawn
    // Exact equality, not a tolerance: skipping blocks must not change a single value. The check
    // after it makes sure the two pictures are not equal merely because both are empty.
    EXPECT_EQ(sceneAfterDraw(), culled);
    EXPECT_GT(scene(graphics.sceneColour, 32, 24)[1], 0.5f);
    batch.blocks = kept;
}

// The short programs must shade their surfaces as the full one does, in every look. A static
// batch draws each surface with its own program; the same surface with the portal-built flag
// (its reveal front far above) is drawn by the full program.
TEST_F(SceneContext, ShortProgramsShadeAsTheFullOne)
{
    // Puts the reveal front at 4.4 x 100 - 0.62 = 439.38 m above the portal's base, so the flag
    // changes the program but discards no pixel of the walls.
    state.portal.openFade = 100.0f;
    std::vector<Vertex> staticWalls;
    graphics.worldSource.landscape = [&](int) { return staticWalls; };
    for (int world = 0; world < 7; ++world) {
        state.world = world;
        graphics.worlds[static_cast<std::size_t>(world)].look = sample::look(world);
        for (int code = 0; code <= 21; ++code) {
            const LitProgram program = litProgramFor(static_cast<float>(code));
            // Such a code has no short program, so there would be nothing to compare.
            if (program == LitProgram::Full)
                continue;
            std::vector<Vertex> walls;
            addWall(walls, -6, 6, -3, 5, 6.0f, 0x8866AA, static_cast<float>(code));
            for (Vertex& v : walls) // tilted, so that lighting and patterns vary over the view
                v.position.z += 0.3f * v.position.x + 0.2f * v.position.y;
            // A second, nearer wall of the same code covers part of the first, so the comparison
            // includes overlapping surfaces.
            addWall(walls, -0.5f, 1.5f, -1.0f, 0.5f, 3.0f, 0x44CC22, static_cast<float>(code));

            mainGeometry = walls;
            for (Vertex& v : mainGeometry)
                v.material += 64.0f;
            // The first picture has the walls only as flagged dynamic geometry, the second only as
            // the World's static batch. Both lists are reset in between, or the walls would be
            // drawn twice.
            staticWalls.clear();
            graphics.uploadWorldNow(world, {});
            const std::vector<float> full = sceneAfterDraw();

            mainGeometry.clear();
            staticWalls = walls;
            graphics.uploadWorldNow(world, {});
            const Batch& batch = graphics.batches[static_cast<std::size_t>(world)];
            // Proves that the static walls were sorted into the short program's part. If they had
            // landed in the full part, the test would compare the full program with itself.
            ASSERT_EQ(program == LitProgram::Plain ? batch.order.plainCount : batch.order.portalCount, walls.size());
            const std::vector<float> own = sceneAfterDraw();
            float worst = 0.0f;
            for (std::size_t i = 0; i < full.size(); ++i)
                worst = std::max(worst, std::abs(full[i] - own[i]));
            // The programs may round differently, so a small difference is allowed; a lighting
            // term missing from one of them would be expected to exceed it.
            EXPECT_LT(worst, 0.002f) << "world " << world << " material " << code;
        }
    }

    // A home portal's creator scene has a look of its own for every surface.
    state.world = 1;
    state.portal = portalAhead();
    state.portal.home = true;
    state.portal.openFade = 100.0f;
    std::vector<Vertex> preview;
    // Supplies the portal view's geometry for a home portal, in place of the destination's own
    // scene.
    state.buildCreatorPreview = [&](std::vector<Vertex>& list) {
        list.insert(list.end(), preview.begin(), preview.end());
    };
    auto portalAfterDraw = [&] {
        graphics.drawWorld(state, true);
        std::vector<float> pixels(64 * 48 * 4);
        glGetTextureImage(graphics.portalColour.texture, 0, GL_RGBA, GL_FLOAT, static_cast<GLsizei>(pixels.size() * 4),
                          pixels.data());
        return pixels;
    };
    // One plain and one portal code. The creator scene is drawn by the full program alone, so the
    // picture must be the same with and without the flag.
    for (float code : {1.0f, 9.0f}) {
        preview.clear();
        addWall(preview, -50, 50, -50, 50, 20.0f, 0x8866AA, code + 64.0f);
        const std::vector<float> full = portalAfterDraw();
        for (Vertex& v : preview)
            v.material = code;
        const std::vector<float> own = portalAfterDraw();
        float worst = 0.0f;
        for (std::size_t i = 0; i < full.size(); ++i)
            worst = std::max(worst, std::abs(full[i] - own[i]));
        EXPECT_LT(worst, 0.002f) << "creator scene, material " << code;
    }
}

// Every level of a texture, read back as RGBA.
std::vector<std::vector<std::uint8_t>> textureLevels(std::uint32_t texture, std::uint32_t width, std::uint32_t height)
{
    std::vector<std::vector<std::uint8_t>> levels;
    // Halves both sides down to 1 x 1 with a floor of 1, the usual mip chain: 32 x 4, 16 x 2, 8 x
    // 1, 4 x 1, 2 x 1, 1 x 1. The texture needs the whole chain, since a level it lacks raises a
    // GL error.
    for (GLint level = 0;; ++level) {
        levels.emplace_back(static_cast<std::size_t>(width) * height * 4);
        glGetTextureImage(texture, level, GL_RGBA, GL_UNSIGNED_BYTE, static_cast<GLsizei>(levels.back().size()),
                          levels.back().data());
        if (width == 1 && height == 1)
            return levels;
        width = std::max(1u, width / 2);
        height = std::max(1u, height / 2);
    }
}

TEST_F(GraphicsContext, MipLevelsMadeOnTheCpuAreTheDriversOwn)
{
    start(8, 8, true);
    struct Case {
        std::uint32_t width, height;
        // CPU levels are made only when both sides are powers of two and there is a level below
        // the first. For 6 x 3 and 1 x 1 mipLevels stays empty and uploadTexture lets the driver
        // do the work, so those cases compare two driver textures.
        bool cpuLevels;
    } cases[] = {
        {64, 64, true}, {32, 4, true}, {2, 16, true}, {1, 8, true}, {6, 3, false}, {1, 1, false},
    };
    std::uint32_t state = 12345u;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        DecodedImage made;
        made.width = c.width;
        made.height = c.height;
        made.rgba.resize(static_cast<std::size_t>(c.width) * c.height * 4);
        for (std::uint8_t& byte : made.rgba) {
            // A fixed seed gives the same image in every run. The top byte is taken because the
            // low bits of such a generator repeat after a few steps.
            state = state * 1664525u + 1013904223u;
            byte = static_cast<std::uint8_t>(state >> 24); // the full range: every rounding case
        }
        // Copied before the levels are added, so this one reaches uploadTexture without any and
        // gets the driver's.
        DecodedImage generated = made;
        addMipLevels(made);
        EXPECT_EQ(made.mipLevels.empty(), !c.cpuLevels);
        std::uint32_t cpuTexture = 0;
        std::uint32_t driverTexture = 0;
        graphics.uploadTexture(made, cpuTexture);
        graphics.uploadTexture(generated, driverTexture);
        const auto expected = textureLevels(driverTexture, c.width, c.height);
        const auto uploaded = textureLevels(cpuTexture, c.width, c.height);
        // Checked before the comparison: a failed read leaves the levels at zero, and two failed
        // reads would compare as equal.
        ASSERT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        // The slots are local variables, so the renderer does not own these textures and would not
        // release them.
        glDeleteTextures(1, &cpuTexture);
        glDeleteTextures(1, &driverTexture);
        ASSERT_EQ(uploaded.size(), expected.size());
        for (std::size_t level = 0; level < expected.size(); ++level) {
            if (graphics.software) { // the rasteriser whose rounding the CPU levels follow
                EXPECT_EQ(uploaded[level], expected[level]) << "level " << level;
                continue;
            }
            for (std::size_t i = 0; i < expected[level].size(); ++i)
                ASSERT_NEAR(uploaded[level][i], expected[level][i], 1) << "level " << level << " byte " << i;
        }
    }
}

// The bloom chain against its defining formula: the glow's four filtered taps of the scene, then
// 13 filtered taps 3.9 client pixels apart across and down, every sample clamped at the edges.
TEST_F(GraphicsContext, BloomIsTheGlowBlurredByFilteredTaps)
{
    struct Plane {
        int width = 0;
        int height = 0;
        std::vector<float> rgba;
        std::array<float, 3> at(int x, int y) const
        {
            const std::size_t i =
                4 * (static_cast<std::size_t>(std::clamp(y, 0, height - 1)) * static_cast<std::size_t>(width) +
                     static_cast<std::size_t>(std::clamp(x, 0, width - 1)));
            return {rgba[i], rgba[i + 1], rgba[i + 2]};
        }
        std::array<float, 3> filtered(double u, double v) const
        {
            // Texel centres lie at half positions, hence the 0.5. With a width of 4, u = 0.5 gives
            // fx = 1.5: texel 1 and a = 0.5, an equal blend of texels 1 and 2. floor, unlike a
            // cast, also rounds correctly left of the first centre.
            const double fx = u * width - 0.5;
            const double fy = v * height - 0.5;
            const int x = static_cast<int>(std::floor(fx));
            const int y = static_cast<int>(std::floor(fy));
            const auto a = static_cast<float>(fx - x);
            const auto b = static_cast<float>(fy - y);
            std::array<float, 3> c{};
            for (int k = 0; k < 3; ++k)
                c[k] = (1 - b) * ((1 - a) * at(x, y)[k] + a * at(x + 1, y)[k]) +
                       b * ((1 - a) * at(x, y + 1)[k] + a * at(x + 1, y + 1)[k]);
            return c;
        }
    };
    auto read = [](const RenderSurface& surface) {
        Plane p{static_cast<int>(surface.width), static_cast<int>(surface.height), {}};
        p.rgba.resize(static_cast<std::size_t>(p.width) * static_cast<std::size_t>(p.height) * 4);
        glGetTextureImage(surface.texture, 0, GL_RGBA, GL_FLOAT, static_cast<GLsizei>(p.rgba.size() * 4),
                          p.rgba.data());
        return p;
    };
    start(64, 48, true);
    // 64 x 48 (bloom 21 x 16) and 20 x 14 (6 x 4: most taps fall beyond an edge).
    for (auto [w, h] : {std::pair{64, 48}, std::pair{20, 14}}) {
        graphics.resize(static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h));
        Plane scene{w, h, std::vector<float>(static_cast<std::size_t>(w * h * 4), 1.0f)};
        std::uint32_t state = 7;
        for (std::size_t i = 0; i < scene.rgba.size(); ++i) {
            state = state * 1664525u + 1013904223u;
            // Shifting out the low 8 bits leaves 24, so the colours lie between 0 and 3. Alpha
            // stays 1.
            if (i % 4 != 3)
                scene.rgba[i] = 3.0f * static_cast<float>(state >> 8) / 16777216.0f; // many above the glow's knee
        }
        glTextureSubImage2D(graphics.sceneColour.texture, 0, 0, 0, w, h, GL_RGBA, GL_FLOAT, scene.rgba.data());
        // postProcess is called without a world frame before it, so the test supplies what the
        // passes read: the size of a client pixel in params, the frame's uniform buffer at binding
        // 0 and the linear sampler on both units.
        graphics.frame.params = {1.0f / static_cast<float>(w), 1.0f / static_cast<float>(h), 0.0f, 0.0f};
        glBindBufferBase(GL_UNIFORM_BUFFER, 0, graphics.frameBuffer);
        for (GLuint unit = 0; unit < 2; ++unit)
            glBindSampler(unit, graphics.linearClamp);
        graphics.postProcess();
        // bloomA holds the result after both blur directions; bloomB is only the step between
        // them.
        const Plane bloom = read(graphics.bloomA);
        ASSERT_EQ(glGetError(), GLenum(GL_NO_ERROR));

        Plane glow{bloom.width, bloom.height, std::vector<float>(bloom.rgba.size(), 1.0f)};
        Plane across = glow;
        Plane down = glow;
        auto each = [&](Plane& out, auto value) {
            for (int y = 0; y < out.height; ++y)
                for (int x = 0; x < out.width; ++x) {
                    const std::array<float, 3> c = value((x + 0.5) / out.width, (y + 0.5) / out.height);
                    std::copy(c.begin(), c.end(), out.rgba.begin() + 4 * (y * out.width + x));
                }
        };
        each(glow, [&](double u, double v) {
            std::array<float, 3> sum{};
            for (int i = 0; i < 4; ++i) {
                // The two low bits of i choose the signs, so the four taps sit 0.85 client pixels
                // off the centre, one towards each corner.
                const std::array<float, 3> c =
                    scene.filtered(u + ((i & 1) ? 0.85 : -0.85) / w, v + ((i & 2) ? 0.85 : -0.85) / h);
                // A smooth step on the brightest channel from 0.85 to 1.36. At 1.105, t is 0.5 and
                // the weight 0.25 x 2 = 0.5; at or below 0.85 a tap adds nothing.
                const float t = std::clamp((std::max({c[0], c[1], c[2]}) - 0.85f) / 0.51f, 0.0f, 1.0f);
                for (int k = 0; k < 3; ++k)
                    sum[k] += c[k] * t * t * (3.0f - 2.0f * t) / 4.0f;
            }
            return sum;
        });
        auto blurred = [](const Plane& from, double du, double dv) {
            return [&from, du, dv](double u, double v) {
                std::array<float, 3> sum{};
                // The 13 weights add up to about 0.998, so the blur spreads the glow almost
                // without dimming it.
                for (int j = -6; j <= 6; ++j) {
                    const std::array<float, 3> c = from.filtered(u + j * du, v + j * dv);
                    for (int k = 0; k < 3; ++k)
                        sum[k] += c[k] * 0.156f * std::exp(-0.075f * static_cast<float>(j * j));
                }
                return sum;
            };
        };
        // 3.9 client pixels are 3.9 x 21 / 64, about 1.28 bloom texels, at the larger size and
        // 1.17 at the smaller. There the outer taps reach 7 texels on a surface 6 wide, which
        // tests the folding onto the edges.
        each(across, blurred(glow, 3.9 / w, 0.0));
        // The second pass reads the result of the first, so the formula has to keep the order
        // across, then down.
        each(down, blurred(across, 0.0, 3.9 / h));
        for (std::size_t i = 0; i < down.rgba.size(); ++i) {
            if (i % 4 != 3) {
                // The tolerance has a fixed and a relative part, because the surfaces store half
                // floats, whose steps grow with the value. A bloom of 1 may differ by 0.008.
                ASSERT_NEAR(bloom.rgba[i], down.rgba[i], 0.004f + 0.004f * down.rgba[i])
                    << w << " x " << h << ", texel " << i / 4 << " channel " << i % 4;
            }
        }
    }
}

} // namespace
} // namespace talq
