/*
 * Builds the programs of the world shader on a real GL context and checks which exist after a
 * build, which appear only on request and what release leaves behind. Every test runs in the
 * fixture's headless context, since compiling and linking need a current one. Programs made on
 * demand depend on the source and vertex entries that buildPrograms stores, so the tests ask for
 * them before a build, after it and after release.
 */
#include "graphics/Shaders.h"

#include "platform/Window.h"

#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace talq {
namespace {

// gtest makes a new fixture for each test, so no GL object passes from one test to the next.
struct ShaderContext : ::testing::Test {
    NativeWindow* context = nullptr;
    void SetUp() override { context = createHeadlessContext(); }
    void TearDown() override { destroyWindow(context); }
};

TEST_F(ShaderContext, EveryEntryCompilesAndLinks)
{
    // One struct serves both rounds, so the release at the end of the first must leave it fit for
    // another build.
    ShaderPrograms programs;
    int afterVertex = 0;
    for (bool shadows : {false, true}) {
        buildPrograms(programs, worldShaderSource, shadows, [&] { ++afterVertex; });
        for (int v = 0; v < lookVariants; ++v) {
            EXPECT_NE(programs.world[v], 0u);
            EXPECT_NE(programs.portal[v], 0u);
            EXPECT_NE(programs.sky[v], 0u);
        }
        for (std::uint32_t p :
             {programs.glow, programs.blur, programs.finish, programs.shadow, programs.composite, programs.depth})
            EXPECT_NE(p, 0u);
        // A plain code's program is built once, when first asked for; out of range there is none.
        const std::uint32_t plain = plainCodeProgram(programs, 0, 13);
        EXPECT_NE(plain, 0u);
        EXPECT_EQ(plainCodeProgram(programs, 0, 13), plain);
        EXPECT_NE(plainCodeProgram(programs, lookVariants - 1, 0), 0u);
        // The refused pairs lie just outside each range: code 22 and -1, variant 8 and -1.
        for (auto [variant, code] : {std::pair{0, plainCodes}, {0, -1}, {lookVariants, 0}, {-1, 0}})
            EXPECT_EQ(plainCodeProgram(programs, variant, code), 0u) << variant << " " << code;
        releasePrograms(programs);
        EXPECT_EQ(programs.world[0], 0u);
        EXPECT_EQ(programs.plainCode[0][13], 0u);
        EXPECT_EQ(plainCodeProgram(programs, 0, 13), 0u); // nothing to build from after release
    }
    // The callback runs once per build, so two rounds give 2.
    EXPECT_EQ(afterVertex, 2);
    // The variant is the look's position in builtInLooks: 21 stands first and 28 seventh. A look
    // that isn't listed, such as -7, gets the shared last variant 7.
    EXPECT_EQ(lookVariant(21), 0);
    EXPECT_EQ(lookVariant(28), 6);
    EXPECT_EQ(lookVariant(-7), 7);
}

TEST_F(ShaderContext, LaterLooksAreBuiltWhenFirstAsked)
{
    ShaderPrograms programs;
    EXPECT_FALSE(lookPrograms(programs, 1)); // nothing to build from yet
    // With firstLooks 1 only variant 0 is built at once, and the empty callback has to be
    // accepted.
    buildPrograms(programs, worldShaderSource, false, nullptr, 1);
    EXPECT_NE(programs.world[0], 0u);
    EXPECT_NE(programs.sky[0], 0u);
    for (int v = 1; v < lookVariants; ++v)
        EXPECT_EQ(programs.world[v] | programs.portal[v] | programs.sky[v], 0u) << v;
    ASSERT_TRUE(lookPrograms(programs, 6));
    const std::uint32_t built[3] = {programs.world[6], programs.portal[6], programs.sky[6]};
    for (std::uint32_t p : built)
        EXPECT_NE(p, 0u);
    EXPECT_TRUE(lookPrograms(programs, 6));
    EXPECT_EQ(programs.world[6], built[0]); // once
    // Asking for variant 6 builds that one alone, not those before it.
    EXPECT_EQ(programs.world[5], 0u);
    EXPECT_FALSE(lookPrograms(programs, lookVariants));
    EXPECT_FALSE(lookPrograms(programs, -1));
    // A code from 22 up has a program of the full block narrowed to it, built once.
    const std::uint32_t figure = fullCodeProgram(programs, 0, 54);
    EXPECT_NE(figure, 0u);
    EXPECT_EQ(fullCodeProgram(programs, 0, 54), figure);
    EXPECT_NE(fullCodeProgram(programs, lookVariants - 1, materialCodes - 1), 0u);
    // Code 21 belongs to the plain programs and 64 is one past the last code.
    for (auto [variant, code] : {std::pair{0, plainCodes - 1}, {0, materialCodes}, {lookVariants, 30}, {-1, 30}})
        EXPECT_EQ(fullCodeProgram(programs, variant, code), 0u) << variant << " " << code;
    releasePrograms(programs);
    EXPECT_EQ(programs.world[6], 0u);
    // fullCode starts at code 22, so code 54 sits at index 32.
    EXPECT_EQ(programs.fullCode[0][54 - plainCodes], 0u);
    EXPECT_FALSE(lookPrograms(programs, 6));
}

TEST_F(ShaderContext, CompileErrorNamesTheEntry)
{
    // The undefined name is inside Lit's own block, so the text breaks for that entry only.
    std::string broken =
        std::string(worldShaderSource) + "\n#ifdef ENTRY_Lit\nvoid broken() { undefinedName(); }\n#endif\n";
    try {
        GLuint shader = compileEntry("Lit", GL_FRAGMENT_SHADER, broken.c_str());
        glDeleteShader(shader);
        FAIL() << "compiled";
    } catch (const std::runtime_error& e) {
        std::string text = e.what();
        // rfind from position 0 can match only at the start, which makes this a prefix test; the
        // next check wants some text after the four characters of "Lit ".
        EXPECT_EQ(text.rfind("Lit ", 0), 0u) << text;
        EXPECT_GT(text.size(), 4u);
    }
    // The other entries do not see Lit's block.
    GLuint sky = compileEntry("Sky", GL_FRAGMENT_SHADER, broken.c_str());
    EXPECT_NE(sky, 0u);
    glDeleteShader(sky);
}

} // namespace
} // namespace talq
