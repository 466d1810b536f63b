/*
 * Draws a frame of the World, seen directly and through an open portal, or a traveller on a
 * preview card, and finishes either with glow and blur into the back buffer. drawWorld renders the
 * portal view first, because the main view samples its image, then the main view, then
 * postProcess. Each view goes through geometry, constants, shadow map, mirror, depth pre-pass, lit
 * surfaces, sky and hands. The passes share one framebuffer object, the litBatches list and the
 * frame member, whose changes reach the shaders only through uploadFrame. View passes use reversed
 * depth, where the greater value is nearer; the shadow map does not.
 */
#include "graphics/Graphics.h"

#include "geometry/Format.h"
#include "geometry/Primitives.h"
#include "platform/Window.h"
#include "traveller/Figure.h"
#include "traveller/FirstPerson.h"
#include "traveller/OtherTravellers.h"
#include "traveller/Skeleton.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <utility>

namespace talq {
namespace {

// The value is pi / 4, or 45 degrees. It must match the 0.7071 factors in portalViewCamera, which
// turn the eye's position by the same angle.
constexpr float quarterTurn = 0.785398163f;

// Which pipeline a pass runs; each sets its whole depth and clip state.
enum class Pipeline { World, Shadow, FullScreen };

} // namespace

// The eye's height is left out, so climbing does not make districts vanish. 29929 is 173 squared,
// which saves a square root, and the second test keeps chunks up to 58 units behind the eye, since
// a chunk reaches beyond its position: one 50 behind stays, one 60 behind goes.
bool districtVisible(Vec3 position, const ViewCamera& camera)
{
    Vec3 offset = position - Vec3{camera.eye.x, 0.0f, camera.eye.z};
    return dot(offset, offset) < 29929.0f && dot(offset, cameraForward(camera)) > -58.0f;
}

// The window holds least x, least y, greatest x and greatest y in clip units after the divide. The
// test may keep a sphere that lies just outside a corner, but does not drop one that reaches into
// the window.
bool sphereInView(const Frame& frame, const std::array<float, 4>& window, Vec3 centre, float radius)
{
    // Clip coordinates are x = a.rt / rt.w, y = a.up / up.w, w = a.fw for a = p - eye; each side
    // of the window is a plane through the eye.
    Vec3 a = centre - Vec3{frame.eye.x, frame.eye.y, frame.eye.z};
    Vec3 forward{frame.fw.x, frame.fw.y, frame.fw.z};
    Vec3 right = Vec3{frame.rt.x, frame.rt.y, frame.rt.z} / frame.rt.w;
    Vec3 up = Vec3{frame.up.x, frame.up.y, frame.up.z} / frame.up.w;
    // The plane normals are not unit length, so the radius is scaled by the normal's length
    // instead. A centre 5 units behind the forward plane with radius 6 gives -5 < -6, which is
    // false, so the sphere is kept.
    auto outside = [&](Vec3 n) { return dot(a, n) < -radius * std::sqrt(dot(n, n)); };
    return !outside(forward) && !outside(right - forward * window[0]) && !outside(forward * window[2] - right) &&
           !outside(up - forward * window[1]) && !outside(forward * window[3] - up);
}

// Gives the portal's pixel bounds as left, top, right, bottom, the last two exclusive. False means
// there is nothing to draw through the portal: it is closed, seen from behind or edge on, or off
// the screen. With yaw 0 it shows only to an eye whose z is less than the portal's.
bool portalScreenRectangle(const ViewCamera& camera, const PortalView& portal, std::uint32_t width,
                           std::uint32_t height, std::array<std::int32_t, 4>& rectangle)
{
    if (!portal.open)
        return false;
    float s = std::sin(portal.yaw);
    float c = std::cos(portal.yaw);
    if ((camera.eye.x - portal.base.x) * s + (camera.eye.z - portal.base.z) * c >= 0.0f)
        return false;
    Vec3 across{c, 0.0f, -s};
    Vec3 forward = cameraForward(camera);
    Vec3 right = cameraRight(camera);
    Vec3 up = cameraUp(camera);
    float halfTan = std::tan(camera.viewAngle * 0.5f);
    float cx = static_cast<float>(width) * 0.5f;
    float cy = static_cast<float>(height) * 0.5f;
    float left = std::numeric_limits<float>::max();
    float top = left;
    float rightEdge = -left;
    float bottom = -left;
    for (float a : {-1.16f, 1.16f}) {
        for (float h : {-0.02f, 3.24f}) {
            Vec3 d = portal.base + across * a + Vec3{0.0f, h, 0.0f} - camera.eye;
            float depth = dot(d, forward);
            // A corner at or behind the eye has no usable projection, as dividing by a tiny or
            // negative depth would throw it far off or flip it. The whole client area is then
            // used, which is larger than needed but never cuts the portal.
            if (depth <= 0.05f) {
                rectangle = {0, 0, static_cast<std::int32_t>(width), static_cast<std::int32_t>(height)};
                return true;
            }
            // Pixels per unit at this depth, from the vertical view angle and used for both axes.
            // With height 720, halfTan 0.5 and depth 4 it is 360 / 2 = 180.
            float scale = cy / (halfTan * depth);
            float x = cx + dot(d, right) * scale;
            float y = cy - dot(d, up) * scale;
            left = std::min(left, x);
            rightEdge = std::max(rightEdge, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    }
    auto clampTo = [](float v, std::uint32_t limit) {
        return static_cast<std::int32_t>(std::clamp(v, 0.0f, static_cast<float>(limit)));
    };
    // The 3 pixel margin keeps the portal's edge inside the scissor. Clamping happens before the
    // cast, so a huge float cannot overflow the integer. A portal from 1300 to 1400 on a 1280 wide
    // client clamps to 1280 on both sides, is empty and returns false.
    rectangle = {clampTo(std::floor(left) - 3.0f, width), clampTo(std::floor(top) - 3.0f, height),
                 clampTo(std::ceil(rightEdge) + 3.0f, width), clampTo(std::ceil(bottom) + 3.0f, height)};
    return rectangle[2] > rectangle[0] && rectangle[3] > rectangle[1];
}

ViewCamera portalViewCamera(const ViewCamera& camera, const PortalView& portal, Vec3 anchor)
{
    float s = std::sin(portal.yaw);
    float c = std::cos(portal.yaw);
    Vec3 d = camera.eye - portal.base;
    // The eye in the portal's own axes: x across, z along its normal. With yaw 0 an eye at (0,
    // 1.6, -4) from the base keeps those numbers, and so stands 4 units before the destination
    // point.
    Vec3 local{d.x * c - d.z * s, d.y, d.x * s + d.z * c};
    ViewCamera view = camera;
    view.yaw = camera.yaw - portal.yaw;
    if (portal.world == 3) {
        // World 3 is entered at 45 degrees, so position and yaw turn together; turning only one
        // would make the view slide as the viewer moves. A local (0, 1.6, -4) becomes about
        // (-2.83, 1.6, -2.83).
        local = {0.7071f * (local.x + local.z), local.y, 0.7071f * (local.z - local.x)};
        view.yaw += quarterTurn;
    }
    view.eye = anchor + portal.destinationOffset + local;
    // The copied axes belong to the viewer's direction and were not turned with the yaw, so they
    // are reset.
    view.right = {};
    view.forward = {};
    return view;
}

bool Graphics::portalRectangle(const ViewCamera& camera, const PortalView& portal)
{
    // The result stays in portalScissor, which renderWorldView reads for its scissor and culling
    // window; this must therefore run before a portal view is rendered.
    return portalScreenRectangle(camera, portal, clientWidth, clientHeight, portalScissor);
}

ViewCamera Graphics::portalCamera(const ViewCamera& camera, const PortalView& portal, float originFloorHeight) const
{
    // A home portal looks into the creator scene, which stands about the origin.
    Vec3 anchor = portal.home                              ? Vec3{}
                  : portal.world >= 0 && portal.world <= 6 ? worlds[static_cast<std::size_t>(portal.world)].look.spawn
                                                           : Vec3{0.0f, originFloorHeight, 0.0f};
    return portalViewCamera(camera, portal, anchor);
}

void Graphics::endPass(PassProfile::Pass pass, bool portalView)
{
    if (passProfile == nullptr)
        return;
    // glFinish waits for the GL work issued so far, so its time is charged to this pass and not to
    // a later one. Each call moves the mark, so the passes split the time without gaps; the cost
    // of waiting is paid only while profiling.
    glFinish();
    const std::clock_t now = std::clock();
    passProfile->seconds[portalView ? 1 : 0][pass] +=
        static_cast<double>(now - passProfile->mark) / static_cast<double>(CLOCKS_PER_SEC);
    passProfile->mark = now;
}

void Graphics::uploadFrame() { glNamedBufferData(frameBuffer, sizeof(Frame), &frame, GL_STREAM_DRAW); }

void Graphics::setTarget(const RenderSurface* colour, const RenderSurface* depthSurface, std::uint32_t width,
                         std::uint32_t height)
{
    // A surface being drawn to must not be read in the same pass.
    for (GLuint unit = 0; unit < 3; ++unit)
        glBindTextureUnit(unit, 0);
    // The framebuffer object is reused from pass to pass, so a null surface must detach whatever
    // the previous pass attached. Otherwise a depth-only pass would keep the old colour surface.
    auto attach = [&](GLenum attachment, const RenderSurface* surface) {
        if (surface == nullptr)
            glNamedFramebufferTexture(passFramebuffer, attachment, 0, 0);
        else if (surface->renderbuffer)
            glNamedFramebufferRenderbuffer(passFramebuffer, attachment, GL_RENDERBUFFER, surface->renderbuffer);
        else
            glNamedFramebufferTexture(passFramebuffer, attachment, surface->texture, 0);
    };
    attach(GL_COLOR_ATTACHMENT0, colour);
    attach(GL_DEPTH_ATTACHMENT, depthSurface);
    glNamedFramebufferDrawBuffer(passFramebuffer, colour ? GL_COLOR_ATTACHMENT0 : GL_NONE);
    glBindFramebuffer(GL_FRAMEBUFFER, passFramebuffer);
    glViewport(0, 0, static_cast<GLsizei>(width), static_cast<GLsizei>(height));
    glDepthRangef(0.0f, 1.0f);
    glEnable(GL_SCISSOR_TEST);
    // The scissor is reset to the whole target here, so a caller that wants a smaller one, as the
    // portal view does, must set it after this call.
    glScissor(0, 0, static_cast<GLsizei>(width), static_cast<GLsizei>(height));
}

// Clears the bound target whole: GL clears obey the scissor and the write masks.
void Graphics::clearTarget(const float* colour, const float* depthValue)
{
    // The caller's scissor box is put back at the end, so a narrowed portal scissor outlives the
    // clear. A null colour or depth pointer leaves that part of the target untouched; the write
    // masks used stay on.
    GLint box[4];
    glGetIntegerv(GL_SCISSOR_BOX, box);
    glDisable(GL_SCISSOR_TEST);
    if (colour) {
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glClearBufferfv(GL_COLOR, 0, colour);
    }
    if (depthValue) {
        glDepthMask(GL_TRUE);
        glClearBufferfv(GL_DEPTH, 0, depthValue);
    }
    glEnable(GL_SCISSOR_TEST);
    glScissor(box[0], box[1], box[2], box[3]);
}

namespace {

void usePipeline(Pipeline pipeline, bool reversedDepth)
{
    glDisable(GL_BLEND);
    if (pipeline == Pipeline::FullScreen && !reversedDepth) {
        glDisable(GL_DEPTH_TEST);
    } else {
        glEnable(GL_DEPTH_TEST);
        glDepthMask(GL_TRUE);
        // Reversed depth is cleared to 0 and keeps the greater value. The equal case must pass
        // too: the lit pass redraws surfaces at exactly the depth the pre-pass stored, and the sky
        // at 0 meets the cleared 0.
        glDepthFunc(reversedDepth ? GL_GEQUAL : GL_LESS);
    }
    // Only MeshVS writes a clip distance.
    if (pipeline == Pipeline::World)
        glEnable(GL_CLIP_DISTANCE0);
    else
        glDisable(GL_CLIP_DISTANCE0);
}

} // namespace

// The texture is loaded at the first view that needs it and kept in worldTextures. A world outside
// 0 to 6, or one that has no image, gets the plain texture, so the binding is never left at 0 for
// want of an atlas.
std::uint32_t Graphics::worldAtlas(int world)
{
    if (world < 0 || world > 6)
        return plainTexture;
    auto w = static_cast<std::size_t>(world);
    if (worldTextures[w] == 0 && !worlds[w].surfaceImage.empty())
        loadTexture(worlds[w].surfaceImage, worldTextures[w], true);
    return worldTextures[w] ? worldTextures[w] : plainTexture;
}

// Appends without clearing the list. Only world 0 has separate chunks: distance always limits
// them, and the exact window test applies only while cullToView is set. That test reads the frame
// member, so frame must then hold the constants of the view being drawn.
void Graphics::collectWorldBatches(int world, const ViewCamera& camera, std::vector<const Batch*>& list) const
{
    if (world < 0 || world > 6)
        return;
    list.push_back(&batches[static_cast<std::size_t>(world)]);
    if (world != 0)
        return;
    for (const DistrictChunk& chunk : schematicChunks)
        if (districtVisible(chunk.position, camera) &&
            (!cullToView || sphereInView(frame, viewWindow, chunk.centre, chunk.radius)))
            list.push_back(&chunk.batch);
}

void Graphics::drawWorldBatches(int world, const ViewCamera& camera)
{
    litBatches.clear();
    collectWorldBatches(world, camera, litBatches);
    for (const Batch* batch : litBatches)
        drawBatch(*batch);
}

// The returned reference is to litBatches itself, so the next call of this method or of
// drawWorldBatches changes the list under it. Use it up before asking for another.
const std::vector<const Batch*>& Graphics::viewBatches(int world, const ViewCamera& camera, bool withWorld)
{
    litBatches.clear();
    if (withWorld)
        collectWorldBatches(world, camera, litBatches);
    litBatches.push_back(&dynamicBuffer);
    return litBatches;
}

// Writes depth alone, with the colour mask off, and turns the mask on again for the lit pass. The
// caller must have chosen the pipeline first.
void Graphics::drawDepthPrePass(const std::vector<const Batch*>& list)
{
    glBindVertexArray(vertexLayout);
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    glUseProgram(programs.depth);
    for (const Batch* batch : list)
        drawBatch(*batch);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
}

void Graphics::drawLit(const std::vector<const Batch*>& list, int variant, bool preview)
{
    if (!preview) {
        drawLitBatches(list, variant);
        return;
    }
    // The creator scene's look shades every surface its own way: the full program alone.
    lookPrograms(programs, variant);
    glBindVertexArray(vertexLayout);
    glUseProgram(programs.world[variant]);
    for (const Batch* batch : list)
        drawBatch(*batch);
}

// A batch's vertices lie in three stretches: plain runs, portal part, full runs. With plain runs
// of 300 and 120 and a portal part of 6, the draws cover 0 to 300, 300 to 420, 420 to 426 and then
// the rest. The loops go by stretch and not by batch, so that programs change less often.
void Graphics::drawLitBatches(const std::vector<const Batch*>& list, int variant)
{
    lookPrograms(programs, variant);
    glBindVertexArray(vertexLayout);
    std::uint32_t bound = 0;
    for (const Batch* batch : list) {
        std::uint32_t first = 0;
        for (const PlainRun& run : batch->order.plainRuns) {
            const std::uint32_t program = plainCodeProgram(programs, variant, static_cast<int>(run.code));
            if (program != bound)
                glUseProgram(program);
            bound = program;
            drawRange(*batch, first, first + run.count);
            first += run.count;
        }
    }
    glUseProgram(programs.portal[variant]);
    for (const Batch* batch : list)
        drawBatch(*batch, BatchPart::Portal);
    bound = 0;
    for (const Batch* batch : list) {
        // The minimum keeps the start from passing the end of the batch. A batch without full runs
        // draws its remainder in one go with the full world program, and a run whose code has no
        // program of its own falls back to that program as well.
        std::uint32_t first = std::min(batch->order.plainCount + batch->order.portalCount, batch->count);
        if (batch->order.fullRuns.empty()) {
            glUseProgram(bound = programs.world[variant]);
            drawRange(*batch, first, batch->count);
            continue;
        }
        for (const PlainRun& run : batch->order.fullRuns) {
            std::uint32_t program = fullCodeProgram(programs, variant, static_cast<int>(run.code));
            if (program == 0)
                program = programs.world[variant];
            if (program != bound)
                glUseProgram(program);
            bound = program;
            drawRange(*batch, first, first + run.count);
            first += run.count;
        }
    }
}

void Graphics::drawWorld(const SceneState& state, bool capture)
{
    if (!ready())
        return;
    makeCurrent(window);
    glBindBufferBase(GL_UNIFORM_BUFFER, 0, frameBuffer);
    for (GLuint unit = 0; unit < 8; ++unit)
        glBindSampler(unit, unit == 2 ? shadowSampler : linearClamp);
    const ViewCamera& camera = state.camera;
    // Waiting here and setting the mark keeps work done before this frame out of the first pass's
    // time.
    if (passProfile) {
        glFinish();
        passProfile->mark = std::clock();
    }
    worldDrawn = {};
    if (portalRectangle(camera, state.portal))
        renderWorldView(state, state.portal.world, portalCamera(camera, state.portal, state.originFloorHeight), true,
                        false);
    renderWorldView(state, state.world, camera, false, capture);
    postProcess();
}

void Graphics::renderWorldView(const SceneState& state, int world, const ViewCamera& camera, bool portalView,
                               bool capture)
{
    // Geometry of the view.
    bool preview = portalView && state.portal.home;
    frameVertices.clear();
    if (preview) {
        if (state.buildCreatorPreview)
            state.buildCreatorPreview(frameVertices);
    } else if (state.buildDynamicGeometry) {
        state.buildDynamicGeometry(frameVertices, world, camera, portalView);
    }
    if (!preview && state.buildFigures)
        state.buildFigures(*this, frameVertices, world, camera, portalView, capture);
    // Both callbacks append to frameVertices, so the upload has to follow the figures. The shadow,
    // mirror, pre-pass and lit draws of this view then share this one buffer.
    uploadOrdered(dynamicBuffer, frameVertices, false);
    endPass(PassProfile::Geometry, portalView);

    // Constants.
    static const WorldLook noLook;
    bool known = world >= 0 && world <= 6;
    const WorldLook& look = known ? worlds[static_cast<std::size_t>(world)].look : noLook;
    int destination = state.portal.world;
    const WorldLook& destinationLook =
        destination >= 0 && destination <= 6 ? worlds[static_cast<std::size_t>(destination)].look : noLook;
    // The software renderer goes without shadows unless features are forced, and a portal view
    // goes without them when video memory is low. The flag also goes into FrameView, so the
    // constants are built from the same choice.
    bool shadows = !preview && (!software || forceFeatures) && !(portalView && lowVideoMemory);
    FrameView view{world, camera, portalView, preview, shadows, clientWidth, clientHeight};
    frame = worldFrame(state, view, look, destinationLook);
    glBindTextureUnit(4, worldAtlas(world));
    glBindTextureUnit(5, characterTexture ? characterTexture : plainTexture);
    uploadFrame();

    // Sun shadow map.
    if (shadows) {
        setTarget(nullptr, &shadowMap, shadowMap.width, shadowMap.height);
        // The shadow map uses ordinary depth: cleared to 1, the farthest value, and keeping the
        // lesser. cullToView is still false, so chunks outside the picture can throw shadows into
        // it.
        const float far = 1.0f;
        clearTarget(nullptr, &far);
        usePipeline(Pipeline::Shadow, false);
        glUseProgram(programs.shadow);
        glBindVertexArray(vertexLayout);
        if (!preview)
            drawWorldBatches(world, camera);
        drawBatch(dynamicBuffer);
        endPass(PassProfile::Shadow, portalView);
    }

    auto bindTravellerTextures = [&] {
        glBindTextureUnit(6, travellerTextures[0] ? travellerTextures[0] : plainTexture);
        glBindTextureUnit(7, travellerTextures[1] ? travellerTextures[1] : plainTexture);
    };

    // Orbit Pier's mirrored reflection into bloomA, with a depth pre-pass of its own.
    bool mirror = world == 3 && !preview;
    if (mirror) {
        // frame is replaced by its mirrored form for this pass and must be restored afterwards,
        // since the culling and the main pass read it. bloomA is free to hold the reflection
        // because postProcess overwrites it only once the views are finished.
        Frame kept = frame;
        if (reflectionDepth.framebuffer == 0)
            createRenderSurface(reflectionDepth, bloomSize(clientWidth), bloomSize(clientHeight), 1, true, false);
        frame = mirrorFrame(frame);
        uploadFrame();
        setTarget(&bloomA, &reflectionDepth, bloomA.width, bloomA.height);
        const float sea[4] = {0.01f, 0.04f, 0.1f, 1.0f};
        const float nearest = 0.0f;
        clearTarget(sea, &nearest);
        usePipeline(Pipeline::World, true);
        const std::vector<const Batch*>& list = viewBatches(world, camera, true);
        drawDepthPrePass(list);
        bindTravellerTextures();
        drawLit(list, lookVariant(static_cast<int>(frame.fw.w)), false);
        frame = kept;
        endPass(PassProfile::Mirror, portalView);
    }

    // Main pass: the World and its moving geometry, then the sky where nothing was drawn.
    const RenderSurface* colour = msaaSamples > 1 ? &msaaColour : portalView ? &portalColour : &sceneColour;
    // With multisampling both views draw into msaaColour and are resolved at the end; otherwise
    // they draw straight into their final surface.
    setTarget(colour, &depth, clientWidth, clientHeight);
    if (portalView)
        glScissor(portalScissor[0], portalScissor[1], portalScissor[2] - portalScissor[0],
                  portalScissor[3] - portalScissor[1]);
    // With reversed depth this 0 is the farthest value. Colour is not cleared, because the World
    // and then the sky between them cover the scissored area.
    const float nearest = 0.0f;
    clearTarget(nullptr, &nearest);
    uploadFrame();
    int variant = lookVariant(static_cast<int>(frame.fw.w));

    // Chunks wholly outside the view (the portal's scissor in a portal view) are not drawn.
    cullToView = true;
    viewWindow = {-1.0f, -1.0f, 1.0f, 1.0f};
    if (portalView) {
        auto ndc = [](std::int32_t pixel, std::uint32_t size) {
            return 2.0f * static_cast<float>(pixel) / static_cast<float>(size) - 1.0f;
        };
        // Pixels become clip units from -1 to 1: pixel 640 of 1280 gives 0 and pixel 960 gives
        // 0.5.
        viewWindow = {ndc(portalScissor[0], clientWidth), ndc(portalScissor[1], clientHeight),
                      ndc(portalScissor[2], clientWidth), ndc(portalScissor[3], clientHeight)};
    }

    // Depth pre-pass: with the nearest opaque depth known, the Lit pass shades only what is seen.
    usePipeline(Pipeline::World, true);
    const std::vector<const Batch*>& list = viewBatches(world, camera, !preview);
    drawDepthPrePass(list);
    endPass(PassProfile::DepthPrePass, portalView);

    // Each surface runs the shortest Lit program that shades it.
    if (!portalView && state.portal.open)
        glBindTextureUnit(0, portalColour.texture);
    if (mirror)
        glBindTextureUnit(1, bloomA.texture);
    if (shadows)
        glBindTextureUnit(2, shadowMap.texture);
    glBindTextureUnit(3, posters);
    bindTravellerTextures();
    counting = &worldDrawn[portalView ? 1 : 0];
    drawLit(list, variant, preview);
    // Both are reset before the next view, whose shadow and mirror passes must again take chunks
    // that this window would drop. counting is set only around the lit draws, so the pre-pass does
    // not count the same geometry twice.
    counting = nullptr;
    cullToView = false;
    endPass(PassProfile::Lit, portalView);

    // The sky lies at depth 0, where the cleared depth still is: it shades only uncovered pixels.
    // It must come before the first-person view, which clears the depth again.
    usePipeline(Pipeline::FullScreen, true);
    lookPrograms(programs, variant);
    glUseProgram(programs.sky[variant]);
    glBindVertexArray(emptyLayout);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    endPass(PassProfile::Sky, portalView);

    if (!portalView && !capture && !state.shattered && state.firstPersonVisible && state.drawFirstPersonView)
        state.drawFirstPersonView(*this, camera);
    endPass(PassProfile::FirstPerson, portalView);

    // Resolve.
    for (GLuint unit = 0; unit < 3; ++unit)
        glBindTextureUnit(unit, 0);
    if (msaaSamples > 1) {
        const RenderSurface& resolved = portalView ? portalColour : sceneColour;
        // A blit obeys the scissor, which may still be the portal's rectangle, so it is switched
        // off while the whole surface is resolved.
        glDisable(GL_SCISSOR_TEST);
        glBlitNamedFramebuffer(msaaColour.framebuffer, resolved.framebuffer, 0, 0, static_cast<GLint>(clientWidth),
                               static_cast<GLint>(clientHeight), 0, 0, static_cast<GLint>(clientWidth),
                               static_cast<GLint>(clientHeight), GL_COLOR_BUFFER_BIT, GL_NEAREST);
        glEnable(GL_SCISSOR_TEST);
    }
    GLenum error = glGetError();
    // The GL code goes into the low half of the number: GL_INVALID_OPERATION, 0x0502, is reported
    // as 0x88760502. The check runs once per view, so an error may come from any earlier GL call.
    if (error != GL_NO_ERROR)
        throw std::runtime_error(formatFailure("D3D", 0x88760000u | error));
}

// Draws into the target, with the textures and constants, that the main view has left in place, so
// it must run before the resolve. When the builder returns false, nothing changes, not even the
// depth.
void Graphics::drawFirstPersonView(const GameState& game, const ViewCamera& view)
{
    FirstPersonInput input;
    input.game = &game;
    input.camera = Camera{view.eye, view.yaw, view.pitch, view.viewAngle, view.right, view.forward};
    input.tanHalfFov = std::tan(view.viewAngle * 0.5f);
    input.aspect = static_cast<float>(clientWidth) / static_cast<float>(std::max(clientHeight, 1u));
    input.uiWidth = uiWidth;
    input.uiHeight = uiHeight;
    input.ownAvatar = avatar;
    FirstPersonFrame hands;
    if (!buildFirstPersonView(firstPersonVertices, palmPoints, hands, input))
        return;

    // Everything of the hands draws over the World, even with an empty list.
    clearFirstPersonDepth();
    if (!firstPersonVertices.empty()) {
        uploadOrdered(firstPersonBatch, firstPersonVertices, false);
        // The change stays in frame until worldFrame builds the next one, so later uploads carry
        // it too.
        frame.low.w = 0.0f; // no behind-glove dimming on the hands' own geometry
        uploadFrame();
        // Depth first, as in the World pass: each pixel of the list is shaded once. The hands are
        // bound by their triangle count, so a depth pass of their own costs what it saves.
        usePipeline(Pipeline::World, true);
        drawDepthPrePass({&firstPersonBatch});
        drawLitBatches({&firstPersonBatch}, lookVariant(static_cast<int>(frame.fw.w)));
    }
    for (int hand = 0; hand < 2; ++hand)
        drawHand(game, hand, hands.hands[static_cast<std::size_t>(hand)], input.aspect, input.tanHalfFov);
    // Puts the frame constants back at binding 0 after the hands, since postProcess uploads to
    // that buffer without binding it.
    glBindBufferBase(GL_UNIFORM_BUFFER, 0, frameBuffer);
}

void Graphics::drawTravellerPreview(TravellerAvatar& avatar, bool capture, const GameState* state,
                                    bool keepOnlyMaterial53)
{
    if (!ready())
        return;
    makeCurrent(window);

    /* The figure, built facing the viewer, then turned */
    const float turn = avatar.yaw;
    const std::array<Vec3, 2> sockets = avatar.handPoints; // a preview leaves them as they were
    // The avatar is built at yaw 0 and its vertices are turned afterwards. Its yaw and hand points
    // are put back, so showing a preview does not disturb the avatar.
    avatar.yaw = 0.0f;
    frameVertices.clear();
    if (state)
        buildTraveller(frameVertices, avatar, state, {});
    else
        buildMaterialisingAvatar(previewMaterialise, frameVertices, avatar);
    avatar.handPoints = sockets;
    // The low six bits of material are the code, so 117 counts as 53. Asked for 53 alone, only
    // those triangles stay; a capture with a state drops 53 and 57, and a capture without one
    // drops only 57.
    const bool filterHair = keepOnlyMaterial53 || (state && capture);
    if (filterHair || capture) {
        std::size_t kept = 0;
        for (std::size_t i = 0; i + 2 < frameVertices.size(); i += 3) {
            const int code = static_cast<int>(frameVertices[i].material) & 63;
            if (filterHair && (code == 53) != keepOnlyMaterial53)
                continue;
            if (capture && code == 57)
                continue;
            // Triangles are packed towards the front in place. kept never passes i, so no vertex
            // is overwritten before it has been read.
            for (std::size_t k = 0; k < 3; ++k)
                frameVertices[kept++] = frameVertices[i + k];
        }
        frameVertices.resize(kept);
    }
    avatar.yaw = turn;
    const Basis turning = yawFrame(turn);
    if (turn != 0.0f)
        transformVertices(frameVertices, 0, {}, turning, 1.0f);
    uploadVertices(dynamicBuffer, frameVertices, false);

    /* Constants: an orthographic view of the card */
    const float s = capture ? 0.465f * uiHeight : 231.0f;
    frame = Frame{};
    frame.eye = {0.0f, 0.973f, -5.0f, avatar.time};
    frame.rt = {1.0f, 0.0f, 0.0f, 2.0f * s / uiWidth};
    frame.up = {0.0f, 1.0f, 0.0f, 2.0f * s / uiHeight};
    frame.fw = {0.0f, 0.0f, 1.0f, -7.0f};
    if (capture)
        frame.edge = {0.0f, -0.006f, 0.0f, 0.0f};
    else
        frame.edge = {(uiWidth / 2.0f + 253.0f) * 2.0f / uiWidth - 1.0f,
                      1.0f - (uiHeight / 2.0f + 11.0f) * 2.0f / uiHeight, 0.0f, 0.0f};
    const std::int32_t highlight = std::clamp(decodeAppearance(avatar.traveller.appearanceCode).highlight, 0, 8);
    frame.sun = colourVector(highlightColours[static_cast<std::size_t>(highlight)], capture ? 1.0f : 0.0f);
    if (avatar.arrivalTimer > 0.0f) {
        const float v = std::clamp(avatar.arrivalTimer / 1.28f, 0.0f, 1.0f);
        // The height moves with the timer: with s at 231, a timer of 1.28 gives -245 / 231 +
        // 0.973, about -0.09, and as it nears 0 the height nears 2.03.
        frame.formation = {(245.0f - 490.0f * smoothstep01(v)) / s + 0.973f, 0.0f, 0.0f, 1.0f};
    }
    // The joints were posed at yaw 0, so they need the same turn as the vertices to stay under the
    // figure.
    const Vec3 bootA = applyRows(turning, avatar.traveller.skeleton.joints[8]);
    const Vec3 bootB = applyRows(turning, avatar.traveller.skeleton.joints[14]);
    frame.lx = {bootA.x, bootA.y, bootA.z, 0.0f};
    frame.ly = {bootB.x, bootB.y, bootB.z, 0.0f};
    frame.params = {1.0f / static_cast<float>(clientWidth), 1.0f / static_cast<float>(clientHeight), 0.0f, 0.0f};

    /* Card backdrop, then the figure */
    glBindBufferBase(GL_UNIFORM_BUFFER, 0, frameBuffer);
    for (GLuint unit = 0; unit < 8; ++unit)
        glBindSampler(unit, unit == 2 ? shadowSampler : linearClamp);
    const RenderSurface* colour = msaaSamples > 1 ? &msaaColour : &sceneColour;
    setTarget(colour, &depth, clientWidth, clientHeight);
    const float nearest = 0.0f;
    clearTarget(nullptr, &nearest);
    uploadFrame();
    const int variant = lookVariant(-7);
    lookPrograms(programs, variant);
    for (GLuint unit = 0; unit < 3; ++unit)
        glBindTextureUnit(unit, 0);
    // The backdrop comes first here, at depth 0, and the figure then draws over it because its
    // greater depth passes the test.
    usePipeline(Pipeline::FullScreen, true);
    glUseProgram(programs.sky[variant]);
    glBindVertexArray(emptyLayout);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    usePipeline(Pipeline::World, true);
    glUseProgram(programs.world[variant]);
    glBindVertexArray(vertexLayout);
    glBindTextureUnit(3, posters);
    glBindTextureUnit(4, plainTexture);
    glBindTextureUnit(5, characterTexture ? characterTexture : plainTexture);
    glBindTextureUnit(6, travellerTextures[0] ? travellerTextures[0] : plainTexture);
    glBindTextureUnit(7, travellerTextures[1] ? travellerTextures[1] : plainTexture);
    // uploadVertices was used and not uploadOrdered, so the batch is drawn whole with the full
    // world program instead of by runs.
    drawBatch(dynamicBuffer);

    if (msaaSamples > 1) {
        glDisable(GL_SCISSOR_TEST);
        glBlitNamedFramebuffer(msaaColour.framebuffer, sceneColour.framebuffer, 0, 0, static_cast<GLint>(clientWidth),
                               static_cast<GLint>(clientHeight), 0, 0, static_cast<GLint>(clientWidth),
                               static_cast<GLint>(clientHeight), GL_COLOR_BUFFER_BIT, GL_NEAREST);
        glEnable(GL_SCISSOR_TEST);
    }
    postProcess();
    GLenum error = glGetError();
    if (error != GL_NO_ERROR)
        throw std::runtime_error(formatFailure("D3D", 0x88760000u | error));
}

void Graphics::postProcess()
{
    std::uint32_t a = bloomSize(clientWidth);
    std::uint32_t b = bloomSize(clientHeight);
    usePipeline(Pipeline::FullScreen, false);
    glBindVertexArray(emptyLayout);

    setTarget(&bloomA, nullptr, a, b);
    uploadFrame();
    glBindTextureUnit(0, sceneColour.texture);
    glUseProgram(programs.glow);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    endPass(PassProfile::Glow);

    // Across, bloomA into bloomB, then down, back into bloomA; taps 3.9 client pixels apart.
    glUseProgram(programs.blur);
    auto blur = [&](const RenderSurface& from, const RenderSurface& to, bool across) {
        setTarget(&to, nullptr, a, b);
        const std::uint32_t texels = across ? a : b;
        // The step of 3.9 client pixels is converted to bloom texels: a bloom 640 wide for a 1280
        // client steps by 1.95. The 17 weights are then merged into 9 taps, whose offsets are
        // divided by the size to give texture coordinates.
        const std::array<float, 17> kernel = blurKernel(
            3.9f * static_cast<float>(texels) / static_cast<float>(across ? clientWidth : clientHeight), texels);
        const std::array<BlurTap, 9> pairs = blurTaps(kernel);
        std::array<Float4, 9> taps;
        for (std::size_t i = 0; i < taps.size(); ++i) {
            const float offset = pairs[i].offset / static_cast<float>(texels);
            taps[i] = {across ? offset : 0.0f, across ? 0.0f : offset, pairs[i].weight, 0.0f};
        }
        glProgramUniform4fv(programs.blur, 0, static_cast<GLsizei>(taps.size()), &taps[0].x);
        // The source must be bound after setTarget, which clears units 0 to 2.
        glBindTextureUnit(0, from.texture);
        glDrawArrays(GL_TRIANGLES, 0, 3);
    };
    // Two passes, so that the finished blur ends in bloomA, which the last pass reads.
    blur(bloomA, bloomB, true);
    blur(bloomB, bloomA, false);
    endPass(PassProfile::Blur);

    setTarget(&backBuffer, nullptr, clientWidth, clientHeight);
    uploadFrame();
    glBindTextureUnit(0, sceneColour.texture);
    glBindTextureUnit(1, bloomA.texture);
    glUseProgram(programs.finish);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    // Leaves the scene and bloom surfaces unbound, so the next frame can draw into them.
    for (GLuint unit = 0; unit < 3; ++unit)
        glBindTextureUnit(unit, 0);
    endPass(PassProfile::Finish);
}

} // namespace talq
