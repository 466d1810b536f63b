/*
 * Creates, resizes and releases the GL objects of the renderer and carries finished pictures to
 * the window. initialise makes the context current and sets up the targets, programs, samplers,
 * textures and Worlds in an order that later steps depend on; resize remakes whatever depends on
 * the client size. Pictures are composed in backBuffer with row 0 at the top, endUi blends the
 * overlay onto it, and present flips it into the window. GL failures are thrown as runtime errors,
 * and release may run more than once because it resets each handle it deletes.
 */
#include "graphics/Graphics.h"

#include "geometry/Format.h"
#include "graphics/Images.h"
#include "platform/Window.h"
#include "resources/Resources.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

namespace talq {
namespace {

constexpr std::uint32_t invalidCall = 0x887A0001u;
constexpr std::uint32_t noDevice = 0x887A0004u;
constexpr std::uint32_t incomplete = 0x80070057u;
constexpr std::uint32_t outOfMemory = 0x8007000Eu;
constexpr std::uint32_t shadowMapSize = 1536;
constexpr std::uint32_t previewWidth = 400;
constexpr std::uint32_t previewHeight = 196;
constexpr std::size_t previewBytes = previewWidth * previewHeight * 4;

// Looks for the names of Mesa's software rasterisers anywhere in the renderer string. The match is
// case-sensitive, and a null string counts as hardware.
bool namesSoftwareRenderer(const char* renderer)
{
    if (!renderer)
        return false;
    return std::strstr(renderer, "llvmpipe") || std::strstr(renderer, "softpipe") || std::strstr(renderer, "swrast");
}

// A GL error since the last check, as a failure of `subject`.
void checkGl(const char* subject)
{
    GLenum error = glGetError();
    if (error == GL_NO_ERROR)
        return;
    // GL can hold several error flags at once. The first one is reported and the rest are cleared,
    // so that they are not blamed on the next subject.
    while (glGetError() != GL_NO_ERROR) {
    }
    throw std::runtime_error(formatFailure(subject, glFailureCode(error)));
}

} // namespace

// Packs a GL error into the low bits of a failure code: GL_INVALID_OPERATION, 0x0502, becomes
// 0x88760502. present also calls this without an error when the window was not shown.
std::uint32_t glFailureCode(std::uint32_t error)
{
    if (error == GL_NO_ERROR)
        return invalidCall; // the window system refused the frame
    return error == GL_OUT_OF_MEMORY ? outOfMemory : 0x88760000u | error;
}

namespace {

// Asks for the number of supported sample counts and then for the counts themselves. The match is
// exact: a format that offers 4 and 8 does not have 2.
bool formatHasSamples(GLenum format, std::uint32_t samples)
{
    GLint count = 0;
    glGetInternalformativ(GL_RENDERBUFFER, format, GL_NUM_SAMPLE_COUNTS, 1, &count);
    if (count <= 0)
        return false;
    std::vector<GLint> counts(static_cast<std::size_t>(count));
    glGetInternalformativ(GL_RENDERBUFFER, format, GL_SAMPLES, count, counts.data());
    return std::find(counts.begin(), counts.end(), static_cast<GLint>(samples)) != counts.end();
}

// Dedicated video memory from the one extension that reports it; unknown counts as enough.
bool videoMemoryIsLow()
{
    if (!epoxy_has_gl_extension("GL_NVX_gpu_memory_info"))
        return false;
    GLint kilobytes = 0;
    glGetIntegerv(0x9047, &kilobytes); // GPU_MEMORY_INFO_DEDICATED_VIDMEM_NVX
    // The limit is 768 MiB, or 786432 in the reported kilobytes. The product is taken in 64 bits
    // because 4 GiB would overflow 32.
    return kilobytes > 0 && static_cast<std::uint64_t>(kilobytes) * 1024 < 0x30000000ull;
}

// Halves the longer side until it reaches 1: 1024 gives 11 levels, and 400 x 196 gives 9.
std::uint32_t mipLevels(std::uint32_t width, std::uint32_t height)
{
    std::uint32_t levels = 1;
    for (std::uint32_t size = std::max(width, height); size > 1; size >>= 1)
        ++levels;
    return levels;
}

} // namespace

// The interface is 810 units high unless that would make it narrower than 1160; then the width is
// fixed and the height grows. 1920 x 1080 gives 1440 x 810, and a square window gives 1160 x 1160.
void uiSizeFor(std::uint32_t width, std::uint32_t height, float& uiWidth, float& uiHeight)
{
    uiWidth = std::max(810.0f * static_cast<float>(width) / static_cast<float>(height), 1160.0f);
    uiHeight = uiWidth * static_cast<float>(height) / static_cast<float>(width);
}

std::uint32_t bloomSize(std::uint32_t clientSize) { return std::max(1u, clientSize / 3); }

// Spreads 13 Gaussian samples, `step` texels apart, over whole-texel offsets from -8 to 8, where
// index 8 is the centre. A sample between two texels is split as linear filtering would do: at
// 1.25, offset 1 gets 0.75 of the weight and offset 2 gets 0.25.
std::array<float, 17> blurKernel(float step, std::uint32_t texels)
{
    std::array<float, 17> kernel{};
    // An offset beyond texels - 1 reads the edge texel from every pixel, as does texels - 1.
    const int reach = static_cast<int>(std::min<std::uint32_t>(std::max(texels, 1u) - 1, 8));
    auto add = [&](int offset, float weight) {
        // Offsets out of reach add to the outermost slot, so the total weight is kept.
        kernel[static_cast<std::size_t>(std::clamp(offset, -reach, reach) + 8)] += weight;
    };
    for (int j = -6; j <= 6; ++j) {
        const float t = static_cast<float>(j) * step;
        // floor, not truncation, is needed for the negative side: -1.25 lies between -2 and -1,
        // with 0.75 of its weight on -1.
        const float below = std::floor(t);
        const float f = t - below;
        const float weight = 0.156f * std::exp(-0.075f * static_cast<float>(j * j));
        add(static_cast<int>(below), weight * (1.0f - f));
        add(static_cast<int>(below) + 1, weight * f);
    }
    return kernel;
}

// Merges neighbouring kernel entries into one linearly filtered fetch, placed between the two
// texels in proportion to their weights. Weights 0.1 and 0.3 at offsets -8 and -7 become one tap
// at -7.25 with weight 0.4. The last entry has no partner and stays on its texel.
std::array<BlurTap, 9> blurTaps(const std::array<float, 17>& kernel)
{
    std::array<BlurTap, 9> taps{};
    for (std::size_t i = 0; i < taps.size(); ++i) {
        const float near = kernel[2 * i];
        const float far = 2 * i + 1 < kernel.size() ? kernel[2 * i + 1] : 0.0f;
        const float sum = near + far;
        // A pair without weight would divide by zero, so it keeps the whole offset.
        taps[i] = {static_cast<float>(2 * static_cast<int>(i) - 8) + (sum > 0.0f ? far / sum : 0.0f), sum};
    }
    return taps;
}

// Tries 4 samples before 2 and falls back to 1. The limit is on the total samples: 1920 x 1080
// passes at 4 with 8294400, 2560 x 1440 passes only at 2 with 7372800, and 3840 x 2160 gets 1.
std::uint32_t chooseMsaa(bool software, bool lowVideoMemory, std::uint32_t width, std::uint32_t height,
                         const std::function<bool(std::uint32_t)>& supported)
{
    for (std::uint32_t samples : {4u, 2u}) {
        if (software || (lowVideoMemory && width > 600) ||
            static_cast<std::uint64_t>(width) * height * samples > 9950000ull)
            continue;
        if (supported(samples))
            return samples;
    }
    return 1;
}

Graphics::~Graphics() { release(); }

// Deletes whichever handles are set and resets the record, so it also serves for a surface that
// was only partly made or not at all.
void Graphics::releaseSurface(RenderSurface& surface)
{
    if (surface.framebuffer)
        glDeleteFramebuffers(1, &surface.framebuffer);
    if (surface.texture)
        glDeleteTextures(1, &surface.texture);
    if (surface.renderbuffer)
        glDeleteRenderbuffers(1, &surface.renderbuffer);
    surface = RenderSurface{};
}

// Stops the background work first and deletes the GL objects afterwards. The destructor calls it
// too, so it has to work after an earlier release.
void Graphics::release()
{
    warmup.stop();
    // Tasks first: a future of std::async waits for its task when it goes.
    for (BatchTask& task : batchTasks) {
        settleTask(task.future);
        task = BatchTask{};
    }
    // Without a window there was no context to create objects in, or they are gone already, and GL
    // must not be called.
    if (window == nullptr)
        return;
    for (std::uint32_t* texture :
         {&posters, &characterTexture, &plainTexture, &overlayTexture, &travellerTextures[0], &travellerTextures[1]}) {
        if (*texture)
            glDeleteTextures(1, texture);
        *texture = 0;
    }
    for (std::uint32_t& texture : worldTextures) {
        if (texture)
            glDeleteTextures(1, &texture);
        texture = 0;
    }
    for (Batch& batch : batches)
        releaseBatch(batch);
    releaseBatch(dynamicBuffer);
    releaseBatch(firstPersonBatch);
    for (DistrictChunk& chunk : schematicChunks)
        releaseBatch(chunk.batch);
    schematicChunks.clear();
    for (RenderSurface* s : {&reflectionDepth, &bloomB, &bloomA, &shadowMap, &depth, &msaaColour, &portalColour,
                             &sceneColour, &backBuffer})
        releaseSurface(*s);
    for (std::uint32_t* framebuffer : {&passFramebuffer}) {
        if (*framebuffer)
            glDeleteFramebuffers(1, framebuffer);
        *framebuffer = 0;
    }
    if (frameBuffer)
        glDeleteBuffers(1, &frameBuffer);
    frameBuffer = 0;
    for (std::uint32_t* sampler : {&shadowSampler, &linearClamp}) {
        if (*sampler)
            glDeleteSamplers(1, sampler);
        *sampler = 0;
    }
    for (std::uint32_t* layout : {&emptyLayout, &vertexLayout}) {
        if (*layout)
            glDeleteVertexArrays(1, layout);
        *layout = 0;
    }
    releaseHands();
    releasePrograms(programs);
    // Cleared last: a later call then stops at the window check above.
    window = nullptr;
}

// Brings the renderer up from nothing. deviceOnly stops once the device objects and the shadow map
// exist, without Worlds, posters or models. progress may be empty and receives rising values up to
// 0.87. Failures are thrown, with the objects made so far left for release.
void Graphics::initialise(NativeWindow* target, std::uint32_t width, std::uint32_t height, bool forceSoftware,
                          bool deviceOnly, const std::function<void(float)>& progress)
{
    auto report = [&](float value) {
        if (progress)
            progress(value);
    };
    window = target;
    makeCurrent(window);
    const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    // A null renderer string means that no usable context is current.
    if (!renderer)
        throw std::runtime_error(formatFailure("Graphics device", noDevice));
    adapterName.assign(renderer, std::min<std::size_t>(std::strlen(renderer), 511));
    software = forceSoftware || namesSoftwareRenderer(renderer);
    lowVideoMemory = videoMemoryIsLow();
    // The rasteriser state of every pass: no dithering, no culling, scissor and multisampling on.
    glDisable(GL_DITHER);
    glDisable(GL_CULL_FACE);
    glDisable(GL_FRAMEBUFFER_SRGB);
    glEnable(GL_SCISSOR_TEST);
    glEnable(GL_MULTISAMPLE);
    glCreateFramebuffers(1, &passFramebuffer);
    // The overlay's program and its empty vertex layout come first: every loading frame shows.
    glCreateVertexArrays(1, &emptyLayout);
    buildCompositeProgram(programs, worldShaderSource);
    resize(width, height);
    report(0.06f);

    // With a cold shader cache most of the first start goes into compiling programs and, on a
    // software rasteriser, into the code it generates at each program's first draw. Workers warm
    // the cache (see ShaderWarmup) while this thread loads: first what the first frame in The
    // Schematic draws, then the other looks' programs, so the builds here mostly load.
    const bool warming = warmShaders && software && !deviceOnly;
    std::vector<WarmProgram> expected;
    if (warming) {
        // A quarter of the hardware threads, between 1 and 4: 8 threads give 2 workers. An unknown
        // count reads as 0 and gives 1.
        const int workers = std::clamp(static_cast<int>(std::thread::hardware_concurrency()) / 4, 1, 4);
        warmup.start(worldShaderSource, workers, adapterName);
        // The same condition goes to buildPrograms below. Were they to differ, the warmed programs
        // would have other defines than the ones built.
        const bool shadows = !software || forceFeatures;
        const std::string plain = entryDefines(shadows, -1);
        // Describes a pass without depth that draws to the given format. Units 0 to 2 are emptied
        // before the given surfaces are entered, while the other units keep what the World pass
        // binds.
        auto fullScreen = [&](std::uint32_t format, std::initializer_list<std::pair<int, const RenderSurface*>> units) {
            WarmState state = worldPassState(0, false, true, false);
            state.colourFormat = format;
            state.depth = false;
            for (int unit : {0, 1, 2})
                state.units[static_cast<std::size_t>(unit)] = {};
            for (const auto& [unit, surface] : units)
                state.units[static_cast<std::size_t>(unit)] = textureShape(surface->texture, GL_TEXTURE_2D);
            return std::vector<WarmState>{state};
        };
        std::vector<WarmProgram> first{
            {"depth", "MeshVS", plain, "Depth", plain, {worldPassState(0, false, false, true)}},
            {"glow", "Full", plain, "Glow", plain, fullScreen(GL_RGBA16F, {{0, &sceneColour}})},
            {"blur", "Full", plain, "Blur", plain, fullScreen(GL_RGBA16F, {{0, &bloomA}})},
            {"finish", "Full", plain, "Finish", plain, fullScreen(GL_RGBA8, {{0, &sceneColour}, {1, &bloomA}})},
            {"shadow", "Shadow", plain, nullptr, "", {}},
        };
        // The World pass's programs of the first World, with the textures about to be loaded.
        expected = worldWarmPrograms(0, false);
        // The first three entries are the lit, portal and sky programs, in the order
        // worldWarmPrograms lists them. They go in front of the post-processing chain.
        first.insert(first.begin(), expected.begin(), expected.begin() + 3);
        warmup.add(std::move(first), false);
    }
    // The body models are read and their images decoded on a worker while the hands are made; the
    // hands' failures still come first. Their textures are loaded ahead of the programs, so that
    // the warm-up draws with textures of their shapes.
    std::future<PreparedTravellerModels> bodies;
    if (!deviceOnly && worldSource.load) {
        bodies = std::async(taskLaunch(inlineTasks), prepareTravellerModels, inlineTasks);
        try {
            createHands();
        } catch (...) {
            // The body models may still be loading when the hands fail, so that task is settled
            // before the exception goes on.
            settleTask(bodies);
            throw;
        }
        // get() waits for the worker and rethrows its failure here. The GL work of installing
        // happens on this thread, where the context is current.
        installTravellerModels(*this, bodies.get());
        std::span<const std::uint8_t> character = loadResource(413);
        loadTexture(character, characterTexture, false);
    }
    // Positions matter: entries 4 to 6 are the lit, portal and sky programs that may be renamed
    // below, and the material programs are appended from index 8 on.
    std::vector<std::string> needed{"depth", "glow", "blur", "finish", "lit 0", "portal 0", "sky 0", "hands"};
    if (warming) {
        // The World pass's programs were queued with the textures expected; where the loaded ones
        // differ in shape, they are warmed again with them. The plain ones wait to be promoted.
        std::vector<WarmProgram> looks = worldWarmPrograms(0, false);
        for (std::size_t i = 0; i < 3; ++i)
            if (!sameStates(looks[i].states, expected[i].states)) {
                // The new name keeps this request apart from the earlier one, and needed is
                // changed with it so that the wait below is for the right one.
                looks[i].name += " loaded";
                needed[4 + i] = looks[i].name;
                warmup.add({looks[i]}, true);
            }
        warmup.add(std::vector<WarmProgram>(looks.begin() + 3, looks.end()), false);
        // The hands, both in their textures, after the first-person list's World pipeline and
        // after the sky's.
        WarmProgram hand{"hands", nullptr, "", nullptr, "", {}, true};
        // Gathers the distinct texture states of the hands with and without the clip plane. States
        // that are already listed are skipped, so models with textures of equal shape are warmed
        // once.
        for (const HandModel& model : hands)
            for (bool clip : {true, false}) {
                WarmState state = worldPassState(0, false, true, clip);
                const std::uint32_t textures[3] = {model.baseColour, model.normalMap, model.metalRoughness};
                // A hand's three textures occupy units 8 to 10, after the World pass's own.
                for (std::size_t i = 0; i < 3; ++i)
                    state.units[8 + i] = textureShape(textures[i], GL_TEXTURE_2D);
                if (std::none_of(hand.states.begin(), hand.states.end(),
                                 [&](const WarmState& known) { return sameState(known, state); }))
                    hand.states.push_back(state);
            }
        warmup.add({hand}, true);
    }

    // The first World's looks now, the others when first drawn.
    buildPrograms(
        programs, worldShaderSource, !software || forceFeatures, [&] { report(0.19f); }, 1);

    glCreateBuffers(1, &frameBuffer);
    // Sized for one Frame and mutable, with no contents yet.
    glNamedBufferData(frameBuffer, sizeof(Frame), nullptr, GL_STREAM_DRAW);
    // One layout serves every batch. Formats and offsets repeat the Vertex struct, and all four
    // attributes read binding 0, to which drawRange attaches the batch's buffer.
    glCreateVertexArrays(1, &vertexLayout);
    glEnableVertexArrayAttrib(vertexLayout, 0);
    glEnableVertexArrayAttrib(vertexLayout, 1);
    glEnableVertexArrayAttrib(vertexLayout, 2);
    glEnableVertexArrayAttrib(vertexLayout, 3);
    glVertexArrayAttribFormat(vertexLayout, 0, 3, GL_FLOAT, GL_FALSE, 0);
    glVertexArrayAttribFormat(vertexLayout, 1, 3, GL_FLOAT, GL_FALSE, 12);
    // Four normalised bytes in memory order (blue, green, red, 0); the shader swizzles back.
    glVertexArrayAttribFormat(vertexLayout, 2, 4, GL_UNSIGNED_BYTE, GL_TRUE, 24);
    glVertexArrayAttribFormat(vertexLayout, 3, 1, GL_FLOAT, GL_FALSE, 28);
    for (GLuint a = 0; a < 4; ++a)
        glVertexArrayAttribBinding(vertexLayout, a, 0);

    glCreateSamplers(1, &linearClamp);
    glSamplerParameteri(linearClamp, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    glSamplerParameteri(linearClamp, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    for (GLenum wrap : {GL_TEXTURE_WRAP_S, GL_TEXTURE_WRAP_T, GL_TEXTURE_WRAP_R})
        glSamplerParameteri(linearClamp, wrap, GL_CLAMP_TO_EDGE);
    glCreateSamplers(1, &shadowSampler);
    glSamplerParameteri(shadowSampler, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glSamplerParameteri(shadowSampler, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    // With compare mode on, a lookup returns the result of testing a reference depth against the
    // map, passing where it is less than or equal. Linear filtering then blends the test results,
    // not the depths.
    glSamplerParameteri(shadowSampler, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
    glSamplerParameteri(shadowSampler, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
    for (GLenum wrap : {GL_TEXTURE_WRAP_S, GL_TEXTURE_WRAP_T, GL_TEXTURE_WRAP_R})
        glSamplerParameteri(shadowSampler, wrap, GL_CLAMP_TO_EDGE);

    // A single mid-grey texel that can stand in where a real texture is absent.
    const std::uint8_t grey[4] = {128, 128, 128, 255};
    glCreateTextures(GL_TEXTURE_2D, 1, &plainTexture);
    glTextureStorage2D(plainTexture, 1, GL_RGBA8, 1, 1);
    glTextureSubImage2D(plainTexture, 0, 0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, grey);
    checkGl("D3D");

    createRenderSurface(shadowMap, shadowMapSize, shadowMapSize, 1, true, false);
    if (deviceOnly) {
        resize(width, height);
        return;
    }

    report(0.29f);
    for (int w = 0; w < 7; ++w) {
        report(0.34f + static_cast<float>(w) * 0.16f / 7.0f);
        // The source installs every World but the one a Construct file already replaced, and
        // hands back the render data of each.
        if (worldSource.load)
            worlds[static_cast<std::size_t>(w)] = worldSource.load(w);
    }
    report(0.51f);
    // The Schematic is always uploaded here. A replaced World from 1 to 6 is uploaded too, while
    // the remaining ones are left to prepare.
    if (worldSource.landscape) {
        uploadWorldNow(0, progress);
        if (replacedWorld >= 1 && replacedWorld <= 6)
            uploadWorldNow(replacedWorld, nullptr);
    }
    // Has to follow the loading loop, which fills in the previews it copies.
    makePosters();
    if (warming) {
        // The first frame waits for what it draws: the World pass's programs, the post chain and
        // the plain programs of the codes the Schematic's batches hold.
        std::vector<bool> seen(materialCodes, false);
        std::vector<int> codes;
        auto codesOf = [&](const Batch& batch) {
            // Portal triangles have no runs in a LitOrder; the portal program already in needed
            // covers them.
            for (const auto* runs : {&batch.order.plainRuns, &batch.order.fullRuns})
                for (const PlainRun& run : *runs)
                    if (run.code < materialCodes && !seen[run.code]) {
                        seen[run.code] = true;
                        codes.push_back(static_cast<int>(run.code));
                        needed.push_back("plain 0 " + std::to_string(run.code));
                    }
        };
        // The runs exist only after uploadWorldNow above has ordered and uploaded the batches.
        codesOf(batches[0]);
        for (const DistrictChunk& chunk : schematicChunks)
            codesOf(chunk.batch);
        // The plain codes are queued already; the code programs of the others are queued now.
        std::vector<WarmProgram> listed = worldWarmPrograms(0, false, codes); // the look's three, then the codes
        std::vector<WarmProgram> others;
        // With no portal open, three programs come before the codes, so the program of codes[i] is
        // at 3 + i.
        for (std::size_t i = 0; i < codes.size(); ++i)
            if (codes[i] >= plainCodes)
                others.push_back(std::move(listed[3 + i]));
        warmup.add(std::move(others), true);
        // Skips the eight fixed names and promotes the material programs appended after them.
        warmup.promote(std::vector<std::string>(needed.begin() + 8, needed.end()));
        warmup.wait(needed, [&](float share) { report(0.86f + 0.01f * share); });
        // Then, behind the first frames of a player, a portal opening in The Schematic and the other
        // Worlds. Test mode only starts: it takes nothing more.
        warmup.clear();
        if (!inlineTasks) {
            warmup.add(worldWarmPrograms(0, true), false);
            for (int v = 1; v < 7; ++v)
                warmup.add(worldWarmPrograms(v, false), false);
        }
    }
    report(0.87f);
}

// Describes the targets and texture units a World pass will have, so that a warm-up draw matches
// the real one. Textures that are not loaded yet are given the shape they are expected to have;
// initialise compares the states again after loading.
WarmState Graphics::worldPassState(int world, bool portalOpen, bool colourWrites, bool mesh) const
{
    // True for powers of two: 256 & 255 is 0, while 400 & 399 is not.
    auto pot = [](std::uint32_t size) { return (size & (size - 1)) == 0; };
    const TextureShape plain{GL_TEXTURE_2D, GL_RGBA8, true, true, true, false}; // plainTexture, 1 x 1
    // Before the character and body textures are loaded, images of 1024 x 1024 with every level
    // are expected for them too.
    const TextureShape image{GL_TEXTURE_2D, GL_RGBA8, true, true, true, true};
    const bool expecting = worldSource.load && characterTexture == 0;
    auto bound = [&](std::uint32_t texture) {
        return texture ? textureShape(texture, GL_TEXTURE_2D) : expecting ? image : plain;
    };
    WarmState state;
    state.colourFormat = GL_RGBA16F;
    state.colourWrites = colourWrites;
    state.mesh = mesh;
    if (portalOpen)
        state.units[0] = textureShape(portalColour.texture, GL_TEXTURE_2D);
    state.units[3] = {GL_TEXTURE_2D_ARRAY, GL_RGBA8, pot(previewWidth), pot(previewHeight), pot(7), false};
    // A World's atlas is 1024 x 1024 with every level; until its data is loaded one is expected.
    const auto w = static_cast<std::size_t>(std::clamp(world, 0, 6));
    // A filled preview serves as the sign that this World's data has arrived.
    const bool loaded = !worlds[w].preview.empty();
    // A loaded texture is described as it is. If the data has not arrived or holds an image, a
    // full atlas is expected; otherwise the World uses the plain texture.
    if (worldTextures[w])
        state.units[4] = textureShape(worldTextures[w], GL_TEXTURE_2D);
    else if (!loaded || !worlds[w].surfaceImage.empty())
        state.units[4] = image;
    else
        state.units[4] = plain;
    state.units[5] = bound(characterTexture);
    state.units[6] = bound(travellerTextures[0]);
    state.units[7] = bound(travellerTextures[1]);
    return state;
}

// Lists the programs of one look: lit, portal, sky unless a portal is open, then one per code.
// Callers index into this order. Without codes it lists every code below plainCodes.
std::vector<WarmProgram> Graphics::worldWarmPrograms(int variant, bool portalOpen, std::vector<int> codes) const
{
    if (codes.empty())
        for (int code = 0; code < plainCodes; ++code)
            codes.push_back(code);
    const bool shadows = !software || forceFeatures;
    // Variants from 7 on have no built-in look; they use look -1 and take the texture state of
    // World 0.
    const int look = variant < 7 ? builtInLooks[variant] : -1;
    const int world = variant < 7 ? variant : 0;
    const std::string meshDefines = entryDefines(shadows, -1);
    const std::vector<WarmState> lit{worldPassState(world, portalOpen, true, true)};
    const std::string suffix = " " + std::to_string(variant) + (portalOpen ? " portal open" : "");
    std::vector<WarmProgram> list{
        {"lit" + suffix, "MeshVS", meshDefines, "Lit", entryDefines(shadows, look), lit},
        {"portal" + suffix, "MeshVS", meshDefines, "Lit", entryDefines(shadows, look, LitProgram::Portal), lit},
    };
    if (!portalOpen)
        list.push_back({"sky" + suffix,
                        "Full",
                        meshDefines,
                        "Sky",
                        entryDefines(shadows, look),
                        {worldPassState(world, false, true, false)}});
    // Codes from plainCodes on use the Full program but are still named "plain", and the names
    // collected in initialise depend on that.
    for (int code : codes)
        list.push_back({"plain" + suffix + " " + std::to_string(code), "MeshVS", meshDefines, "Lit",
                        entryDefines(shadows, look, code < plainCodes ? LitProgram::Plain : LitProgram::Full, code),
                        lit});
    return list;
}

// Builds one array texture with a layer per World, replacing any earlier one. Layer w is World w,
// and the pixels are read as blue, green, red, alpha.
void Graphics::makePosters()
{
    if (posters)
        glDeleteTextures(1, &posters);
    glCreateTextures(GL_TEXTURE_2D_ARRAY, 1, &posters);
    glTextureStorage3D(posters, 1, GL_RGBA8, previewWidth, previewHeight, 7);
    std::vector<std::uint8_t> black(previewBytes, 0);
    for (int w = 0; w < 7; ++w) {
        const std::vector<std::uint8_t>& preview = worlds[static_cast<std::size_t>(w)].preview;
        // A preview of any other size is never read: its layer stays black.
        const std::uint8_t* pixels = preview.size() == previewBytes ? preview.data() : black.data();
        glTextureSubImage3D(posters, 0, 0, 0, w, previewWidth, previewHeight, 1, GL_BGRA, GL_UNSIGNED_BYTE, pixels);
    }
    checkGl("D3D");
}

// Makes a framebuffer with one attachment: a renderbuffer when multisampled, otherwise a texture
// that later passes can sample. Whatever the surface held before is released first.
void Graphics::createRenderSurface(RenderSurface& surface, std::uint32_t width, std::uint32_t height,
                                   std::uint32_t samples, bool depthSurface, bool isBackBuffer)
{
    releaseSurface(surface);
    GLenum format = isBackBuffer ? GL_RGBA8 : depthSurface ? GL_DEPTH_COMPONENT32F : GL_RGBA16F;
    GLenum attachment = depthSurface ? GL_DEPTH_ATTACHMENT : GL_COLOR_ATTACHMENT0;
    auto w = static_cast<GLsizei>(width);
    auto h = static_cast<GLsizei>(height);
    glCreateFramebuffers(1, &surface.framebuffer);
    if (samples > 1) {
        glCreateRenderbuffers(1, &surface.renderbuffer);
        glNamedRenderbufferStorageMultisample(surface.renderbuffer, static_cast<GLsizei>(samples), format, w, h);
        // The driver may give more samples than requested, so the actual number is recorded.
        GLint actual = 0;
        glGetNamedRenderbufferParameteriv(surface.renderbuffer, GL_RENDERBUFFER_SAMPLES, &actual);
        surface.samples = static_cast<std::uint32_t>(actual);
        glNamedFramebufferRenderbuffer(surface.framebuffer, attachment, GL_RENDERBUFFER, surface.renderbuffer);
    } else {
        glCreateTextures(GL_TEXTURE_2D, 1, &surface.texture);
        glTextureStorage2D(surface.texture, 1, format, w, h);
        glTextureParameteri(surface.texture, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTextureParameteri(surface.texture, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTextureParameteri(surface.texture, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTextureParameteri(surface.texture, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glNamedFramebufferTexture(surface.framebuffer, attachment, surface.texture, 0);
        surface.samples = 1;
    }
    // A depth surface has no colour attachment, so drawing to and reading from colour are turned
    // off.
    if (depthSurface) {
        glNamedFramebufferDrawBuffer(surface.framebuffer, GL_NONE);
        glNamedFramebufferReadBuffer(surface.framebuffer, GL_NONE);
    }
    surface.width = width;
    surface.height = height;
    surface.depth = depthSurface;
    GLenum status = glCheckNamedFramebufferStatus(surface.framebuffer, GL_FRAMEBUFFER);
    // A half-made surface is released before throwing, so the record never points to an incomplete
    // framebuffer.
    if (glGetError() != GL_NO_ERROR || status != GL_FRAMEBUFFER_COMPLETE) {
        releaseSurface(surface);
        throw std::runtime_error(formatFailure("Render surface", incomplete));
    }
}

void Graphics::resize(std::uint32_t width, std::uint32_t height)
{
    // A zero size, as a minimised window reports, keeps the present surfaces.
    if (window == nullptr || width == 0 || height == 0)
        return;
    makeCurrent(window);
    // All old surfaces go before new ones are made, so memory never has to hold both sizes at
    // once.
    for (RenderSurface* s : {&backBuffer, &depth, &sceneColour, &portalColour, &msaaColour, &bloomA, &bloomB})
        releaseSurface(*s);
    if (overlayTexture)
        glDeleteTextures(1, &overlayTexture);
    overlayTexture = 0;
    clientWidth = width;
    clientHeight = height;
    uiSizeFor(width, height, uiWidth, uiHeight);
    // A surface that cannot be made fails with its own text, "Render surface failed (...)".
    createRenderSurface(backBuffer, width, height, 1, false, true);
    createRenderSurface(sceneColour, width, height, 1, false, false);
    createRenderSurface(portalColour, width, height, 1, false, false);
    createRenderSurface(bloomA, bloomSize(width), bloomSize(height), 1, false, false);
    createRenderSurface(bloomB, bloomSize(width), bloomSize(height), 1, false, false);
    // Colour and depth are drawn together, so both formats have to support the sample count.
    msaaSamples = chooseMsaa(software && !forceFeatures, lowVideoMemory, width, height, [](std::uint32_t samples) {
        return formatHasSamples(GL_DEPTH_COMPONENT32F, samples) && formatHasSamples(GL_RGBA16F, samples);
    });
    if (msaaSamples > 1) {
        createRenderSurface(msaaColour, width, height, msaaSamples, false, false);
        // Depth takes the count the colour surface really got, because attachments with different
        // counts make a framebuffer incomplete.
        msaaSamples = msaaColour.samples;
    }
    createRenderSurface(depth, width, height, msaaSamples, true, false);
    releaseSurface(reflectionDepth);
    glCreateTextures(GL_TEXTURE_2D, 1, &overlayTexture);
    glTextureStorage2D(overlayTexture, 1, GL_RGBA8, static_cast<GLsizei>(width), static_cast<GLsizei>(height));
    glTextureParameteri(overlayTexture, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTextureParameteri(overlayTexture, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    if (glGetError() != GL_NO_ERROR)
        throw std::runtime_error(formatFailure("UI", outOfMemory));
}

// Returns rectangles that contain every non-zero pixel, so that endUi handles as little as it can.
// The image is cut into bands of 16 rows, each narrowed to the columns drawn in it. A pixel at (5,
// 3) and one at (90, 10) give columns 5 to 91 of rows 0 to 16.
std::vector<PixelRectangle> overlayCover(const OverlayImage& image)
{
    constexpr std::uint32_t band = 16;
    std::vector<PixelRectangle> cover;
    for (std::uint32_t top = 0; top < image.height; top += band) {
        const std::uint32_t bottom = std::min(image.height, top + band);
        // Starts as an empty range, with left at the far edge and right at 0; each row can only
        // widen it.
        std::uint32_t left = image.width;
        std::uint32_t right = 0;
        for (std::uint32_t y = top; y < bottom; ++y) {
            const std::uint8_t* row = image.pixels + static_cast<std::size_t>(y) * image.stride;
            auto drawn = [row](std::uint32_t x) {
                std::uint32_t pixel = 0;
                std::memcpy(&pixel, row + 4 * static_cast<std::size_t>(x), 4);
                return pixel != 0;
            };
            std::uint32_t x = 0;
            // Blank runs are skipped eight pixels at a time.
            while (x < left) {
                // Eight pixels are 32 bytes, or four 64-bit words. The block is tested only if it
                // ends at or before left, since columns from left on are already included.
                if (x + 8 <= left) {
                    std::uint64_t word[4];
                    std::memcpy(word, row + 4 * static_cast<std::size_t>(x), 32);
                    if ((word[0] | word[1] | word[2] | word[3]) == 0) {
                        x += 8;
                        continue;
                    }
                }
                if (drawn(x))
                    break;
                ++x;
            }
            if (x < left)
                left = x;
            if (left == image.width)
                continue; // nothing in this row, nor before it in the band
            std::uint32_t end = image.width;
            // Scans back from the right edge but stops at the known right, as nothing further left
            // can widen the band.
            while (end > right && end > 0 && !drawn(end - 1))
                --end;
            right = std::max(right, end);
        }
        if (left >= right)
            continue;
        // A band with the same columns directly below the last rectangle extends it, so a tall
        // panel becomes one rectangle and one draw.
        if (!cover.empty() && cover.back().bottom == top && cover.back().left == left && cover.back().right == right)
            cover.back().bottom = bottom;
        else
            cover.push_back({left, top, right, bottom});
    }
    return cover;
}

void Graphics::endUi() {}

// Lays the finished overlay image over the back buffer. The image must have exactly the client
// size, otherwise this throws; before the renderer is ready it does nothing.
void Graphics::endUi(const OverlayImage& image)
{
    if (!ready() || programs.composite == 0)
        return;
    // The stride has to be a multiple of 4 because GL takes the row length in pixels, not bytes.
    if (image.pixels == nullptr || image.width != clientWidth || image.height != clientHeight ||
        image.stride < image.width * 4 || image.stride % 4 != 0)
        throw std::runtime_error(formatFailure("End UI", incomplete));
    // Transparent pixels leave the back buffer as it is: only what was drawn is uploaded and laid.
    const std::vector<PixelRectangle> cover = overlayCover(image);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, static_cast<GLint>(image.stride / 4));
    // Cairo's ARGB32 is B, G, R, A in memory on this byte order. Uploaded unconverted as R, G, B, A
    // (a BGRA upload is converted pixel by pixel); the composite program swaps red and blue.
    for (const PixelRectangle& r : cover) {
        // Skips make GL read the rectangle from inside the full image, so the pixel pointer stays
        // the same for each one.
        glPixelStorei(GL_UNPACK_SKIP_PIXELS, static_cast<GLint>(r.left));
        glPixelStorei(GL_UNPACK_SKIP_ROWS, static_cast<GLint>(r.top));
        glTextureSubImage2D(overlayTexture, 0, static_cast<GLint>(r.left), static_cast<GLint>(r.top),
                            static_cast<GLsizei>(r.right - r.left), static_cast<GLsizei>(r.bottom - r.top), GL_RGBA,
                            GL_UNSIGNED_BYTE, image.pixels);
    }
    // Unpack settings belong to the context, so they are reset before another texture upload
    // relies on them.
    glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
    glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    setTarget(&backBuffer, nullptr, clientWidth, clientHeight);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CLIP_DISTANCE0);
    glEnable(GL_BLEND);
    // Cairo's colours are already multiplied by alpha, so the source factor is one; using alpha
    // again would darken soft edges.
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glUseProgram(programs.composite);
    glBindVertexArray(emptyLayout);
    glBindTextureUnit(0, overlayTexture);
    // Without a sampler object the texture's own nearest filtering applies, which keeps the
    // overlay's pixels sharp.
    glBindSampler(0, 0);
    // Each rectangle draws the same three vertices, with the scissor limiting the result to it.
    // The rectangles do not overlap, so no pixel is blended twice.
    for (const PixelRectangle& r : cover) {
        glScissor(static_cast<GLint>(r.left), static_cast<GLint>(r.top), static_cast<GLsizei>(r.right - r.left),
                  static_cast<GLsizei>(r.bottom - r.top));
        glDrawArrays(GL_TRIANGLES, 0, 3);
    }
    glScissor(0, 0, static_cast<GLsizei>(clientWidth), static_cast<GLsizei>(clientHeight));
    glDisable(GL_BLEND);
    glBindTextureUnit(0, 0);
    endPass(PassProfile::Overlay);
    GLenum error = glGetError();
    if (error != GL_NO_ERROR)
        throw std::runtime_error(formatFailure("End UI", 0x88760000u | error));
}

// Copies the back buffer to the window, scaled to its present size, and shows it. Failures carry
// the caller's subject.
void Graphics::present(int interval, const char* failureSubject)
{
    if (!hasWindow(window) || !ready())
        return;
    int w = 0;
    int h = 0;
    clientSize(window, w, h);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    // The scissor would cut both the clear and the blit. It is turned on again below, as the other
    // passes expect it.
    glDisable(GL_SCISSOR_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    // Row 0 of the back buffer is the top of the picture; the window's row 0 is its bottom.
    glBlitNamedFramebuffer(backBuffer.framebuffer, 0, 0, 0, static_cast<GLint>(clientWidth),
                           static_cast<GLint>(clientHeight), 0, h, w, 0, GL_COLOR_BUFFER_BIT, GL_LINEAR);
    glEnable(GL_SCISSOR_TEST);
    const bool shown = presentWindow(window, interval);
    const GLenum error = glGetError();
    // A refused frame without a GL error counts as a failure as well, and glFailureCode gives it a
    // code of its own.
    if (!shown || error != GL_NO_ERROR)
        throw std::runtime_error(formatFailure(failureSubject, glFailureCode(error)));
}

void Graphics::clearBackBuffer(std::uint32_t colour)
{
    if (!ready())
        return;
    setTarget(&backBuffer, nullptr, clientWidth, clientHeight);
    Float4 c = colourVector(colour, 1.0f);
    const float value[4] = {c.x, c.y, c.z, 1.0f};
    clearTarget(value, nullptr);
}

// Returns the picture as tightly packed rows of blue, green, red and alpha, top row first. Before
// the renderer is ready, the pixels are all zero.
std::vector<std::uint8_t> Graphics::readBackBuffer() const
{
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(clientWidth) * clientHeight * 4);
    if (!ready())
        return pixels;
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    // With the upper-left origin, row 0 of the surface is the top of the picture.
    glGetTextureImage(backBuffer.texture, 0, GL_BGRA, GL_UNSIGNED_BYTE, static_cast<GLsizei>(pixels.size()),
                      pixels.data());
    if (glGetError() != GL_NO_ERROR)
        throw std::runtime_error(formatFailure("D3D", invalidCall));
    return pixels;
}

void Graphics::captureFrame(const std::filesystem::path& path) const
{
    writePng(path, readBackBuffer(), clientWidth, clientHeight, pngFastCompression);
}

void Graphics::loadTexture(std::span<const std::uint8_t> bytes, std::uint32_t& slot, bool atlasCheck)
{
    if (slot)
        glDeleteTextures(1, &slot);
    // Reset before decoding, so an image that cannot be decoded leaves 0 and not the name of a
    // deleted texture.
    slot = 0;
    uploadTexture(decodeTexture(bytes, atlasCheck), slot);
}

// Uploads the base image and the complete chain of smaller levels. slot receives the texture only
// after every call has succeeded, and stays 0 on failure.
void Graphics::uploadTexture(const DecodedImage& image, std::uint32_t& slot)
{
    if (slot)
        glDeleteTextures(1, &slot);
    slot = 0;
    const std::uint32_t levels = mipLevels(image.width, image.height);
    GLuint texture = 0;
    glCreateTextures(GL_TEXTURE_2D, 1, &texture);
    glTextureStorage2D(texture, static_cast<GLsizei>(levels), GL_RGBA8, static_cast<GLsizei>(image.width),
                       static_cast<GLsizei>(image.height));
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glTextureSubImage2D(texture, 0, 0, 0, static_cast<GLsizei>(image.width), static_cast<GLsizei>(image.height),
                        GL_RGBA, GL_UNSIGNED_BYTE, image.rgba.data());
    // Levels made on the CPU are uploaded as they are; the driver's own generation costs far more
    // (its first call in a context compiles its blit programs).
    std::uint32_t uploaded = 1;
    // The smaller levels lie one after another, each half the size of the last and at least 1 wide
    // and high. For 1024 x 1024 the first takes 512 x 512 x 4 = 1048576 bytes.
    std::size_t offset = 0;
    for (std::uint32_t width = image.width, height = image.height; uploaded < levels; ++uploaded) {
        width = std::max(1u, width / 2);
        height = std::max(1u, height / 2);
        const std::size_t bytes = static_cast<std::size_t>(width) * height * 4;
        // Stops at the first level that is not completely there, so the read never passes the end
        // of the data.
        if (offset + bytes > image.mipLevels.size())
            break;
        glTextureSubImage2D(texture, static_cast<GLint>(uploaded), 0, 0, static_cast<GLsizei>(width),
                            static_cast<GLsizei>(height), GL_RGBA, GL_UNSIGNED_BYTE, image.mipLevels.data() + offset);
        offset += bytes;
    }
    // If any level was missing, the driver makes the whole chain from the base image, including
    // those uploaded above.
    if (uploaded < levels)
        glGenerateTextureMipmap(texture);
    if (glGetError() != GL_NO_ERROR) {
        glDeleteTextures(1, &texture);
        throw std::runtime_error(formatFailure("D3D", outOfMemory));
    }
    slot = texture;
}

} // namespace talq
