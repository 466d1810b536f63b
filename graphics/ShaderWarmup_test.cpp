/*
 * Runs real workers on the world shader source in headless contexts and checks which program names
 * end up finished: after a mixed batch, after a mismatched renderer and after a cleared queue.
 * Each of these tests starts a ShaderWarmup, adds programs and waits by name before it looks at
 * the results, since the workers run at their own pace. The last test checks textureShape alone,
 * on two textures it creates.
 */
#include "graphics/ShaderWarmup.h"

#include "graphics/Shaders.h"
#include "platform/Window.h"

#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace talq {
namespace {

// The renderer name is read from a context made the same way as the workers', so that they accept
// it and stay. The context has to exist before glGetString is called.
struct WarmupContext : ::testing::Test {
    NativeWindow* context = nullptr;
    std::string renderer;
    void SetUp() override
    {
        context = createHeadlessContext();
        renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    }
    void TearDown() override { destroyWindow(context); }
};

WarmState fullScreenState(std::uint32_t format)
{
    WarmState state;
    state.colourFormat = format;
    state.depth = false;
    state.mesh = false;
    state.units[0] = {GL_TEXTURE_2D, GL_RGBA16F, false, false, true, false};
    return state;
}

TEST_F(WarmupContext, WarmsEveryNamedProgramEvenWhenOneCannotBuild)
{
    ShaderWarmup warmup;
    warmup.start(worldShaderSource, 2, renderer);
    const std::string defines = entryDefines(false, -1);
    // Depth and mesh keep their defaults of true. The colour target is attached but masked, which
    // is a different state from having none.
    WarmState depthPass;
    depthPass.colourFormat = GL_RGBA16F;
    depthPass.colourWrites = false;
    depthPass.units[4] = {GL_TEXTURE_2D, GL_RGBA8, true, true, true, true};
    // The shadow entry has no fragment stage and no states, which covers the path that only
    // compiles and links.
    warmup.add({{"finish", "Full", defines, "Finish", defines, {fullScreenState(GL_RGBA8)}},
                {"broken", "Full", defines, "NoSuchEntry", defines, {fullScreenState(GL_RGBA8)}},
                {"depth", "MeshVS", defines, "Depth", defines, {depthPass}},
                {"shadow", "Shadow", defines, nullptr, "", {}}},
               false);
    warmup.add({{"glow", "Full", defines, "Glow", defines, {fullScreenState(GL_RGBA16F)}}}, true);
    std::vector<float> shares;
    // Returns only if the broken program is recorded as finished too, because all five names must
    // be counted.
    warmup.wait({"finish", "broken", "depth", "shadow", "glow"}, [&](float share) { shares.push_back(share); });
    for (const char* name : {"finish", "broken", "depth", "shadow", "glow"})
        EXPECT_TRUE(warmup.finishedProgram(name)) << name;
    EXPECT_FALSE(warmup.finishedProgram("lit"));
    // A tick follows a count that fell short of five, so the highest share possible is 4 / 5 =
    // 0.8.
    for (float share : shares) {
        EXPECT_GE(share, 0.0f);
        EXPECT_LT(share, 1.0f);
    }
    warmup.stop();
    EXPECT_FALSE(warmup.running());
}

TEST_F(WarmupContext, WorkersOfAnotherRendererTakeNothing)
{
    ShaderWarmup warmup;
    // The altered name matches no context, so both workers leave before taking a program.
    warmup.start(worldShaderSource, 2, renderer + " (another)");
    const std::string defines = entryDefines(false, -1);
    warmup.add({{"glow", "Full", defines, "Glow", defines, {fullScreenState(GL_RGBA16F)}}}, false);
    warmup.wait({"glow"}, nullptr); // returns once both workers have left
    EXPECT_FALSE(warmup.finishedProgram("glow"));
}

TEST_F(WarmupContext, ClearedProgramsAreNotWarmed)
{
    ShaderWarmup warmup;
    warmup.start(worldShaderSource, 1, renderer);
    const std::string defines = entryDefines(false, -1);
    std::vector<WarmProgram> many;
    for (int code = 0; code < plainCodes; ++code)
        many.push_back({"plain " + std::to_string(code),
                        "MeshVS",
                        defines,
                        "Lit",
                        entryDefines(false, 21, LitProgram::Plain, code),
                        {}});
    warmup.add(many, false);
    warmup.clear();
    warmup.add({{"glow", "Full", defines, "Glow", defines, {}}}, false);
    // The only worker handles one program at a time, so once this one is finished, any program
    // taken before it is finished too and the count below is final.
    warmup.wait({"glow"}, nullptr);
    int warmed = 0;
    for (int code = 0; code < plainCodes; ++code)
        warmed += warmup.finishedProgram("plain " + std::to_string(code)) ? 1 : 0;
    EXPECT_LE(warmed, 1); // at most the one the worker had taken before the queue was cleared
}

TEST(TextureShapes, TellTheDrawsShaderCodeApart)
{
    NativeWindow* context = createHeadlessContext();
    GLuint textures[2] = {};
    glCreateTextures(GL_TEXTURE_2D, 1, &textures[0]);
    // 8 by 4 are both powers of two, with three levels. The array below mixes them: width 6 and 7
    // layers are not, height 8 is.
    glTextureStorage2D(textures[0], 3, GL_RGBA8, 8, 4);
    glCreateTextures(GL_TEXTURE_2D_ARRAY, 1, &textures[1]);
    glTextureStorage3D(textures[1], 1, GL_RGBA16F, 6, 8, 7);
    const TextureShape mipmapped = textureShape(textures[0], GL_TEXTURE_2D);
    EXPECT_EQ(mipmapped.target, static_cast<std::uint32_t>(GL_TEXTURE_2D));
    EXPECT_EQ(mipmapped.format, static_cast<std::uint32_t>(GL_RGBA8));
    EXPECT_TRUE(mipmapped.potWidth && mipmapped.potHeight && mipmapped.mipmapped);
    const TextureShape array = textureShape(textures[1], GL_TEXTURE_2D_ARRAY);
    EXPECT_EQ(array.format, static_cast<std::uint32_t>(GL_RGBA16F));
    EXPECT_FALSE(array.potWidth);
    EXPECT_TRUE(array.potHeight);
    EXPECT_FALSE(array.potLayers);
    EXPECT_FALSE(array.mipmapped);
    // Texture 0 gives the empty shape, whatever target is passed with it.
    EXPECT_EQ(textureShape(0, GL_TEXTURE_2D).target, 0u);
    glDeleteTextures(2, textures);
    destroyWindow(context);
}

} // namespace
} // namespace talq
