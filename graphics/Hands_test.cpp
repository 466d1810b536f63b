#include "graphics/Graphics.h"

#include "platform/Window.h"
#include "resources/Resources.h"
#include "traveller/HandModels.h"
#include "traveller/TravellerModel.h"

#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <string>

namespace talq {
namespace {

struct HandContext : ::testing::Test {
    NativeWindow* context = nullptr;
    Graphics graphics;

    void SetUp() override
    {
        context = createHeadlessContext();
        graphics.initialise(context, 64, 48, false, true, nullptr);
    }
    void TearDown() override
    {
        makeCurrent(context);
        graphics.release();
        destroyWindow(context);
    }
    std::vector<float> pixels(const RenderSurface& surface)
    {
        std::vector<float> out(static_cast<std::size_t>(surface.width) * surface.height * 4);
        glGetTextureImage(surface.texture, 0, GL_RGBA, GL_FLOAT, static_cast<GLsizei>(out.size() * 4), out.data());
        return out;
    }
};

// Every joint at rest: identity axes about the pivot, scaled by 0.25 and placed at `offset`.
HandConstants restHand(int hand, Vec3 offset, float aspect, float tanHalfFov)
{
    HandConstants c;
    const float s = 0.25f;
    const float pivot[3] = {0.058f, 0.174f, 0.0f};
    const float o[3] = {offset.x, offset.y, offset.z};
    for (std::size_t j = 0; j < 17; ++j)
        for (std::size_t r = 0; r < 3; ++r) {
            std::array<float, 4>& row = c.bones[3 * j + r];
            row = {0.0f, 0.0f, 0.0f, s * pivot[r] + o[r]};
            row[r] = s;
        }
    c.viewport = {1.0f / (aspect * tanHalfFov), 1.0f / tanHalfFov, s, static_cast<float>(hand)};
    c.palm = {-0.071f, 0.147f, 0.057f, 0.66f};
    c.axis = {1.0f, 0.0f, 0.0f, 0.0f};
    return c;
}

TEST_F(HandContext, CreatesBothHandsFromTheEmbeddedModels)
{
    graphics.createHands();
    EXPECT_NE(graphics.handProgram, 0u);
    for (const HandModel& hand : graphics.hands) {
        EXPECT_EQ(hand.indexCount, 96000u);
        EXPECT_NE(hand.baseColour, 0u);
        EXPECT_NE(hand.normalMap, 0u);
        EXPECT_NE(hand.metalRoughness, 0u);
    }
    GLint size = 0;
    glGetNamedBufferParameteriv(graphics.hands[1].vertexBuffer, GL_BUFFER_SIZE, &size);
    EXPECT_EQ(size, 18723 * 44);
}

TEST_F(HandContext, DrawsTheRightHandWhereItStands)
{
    graphics.createHands();
    graphics.setTarget(&graphics.sceneColour, &graphics.depth, 64, 48);
    const float clear[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    const float nearest = 1.0f; // left by a world pass: nothing could be drawn over it
    glDisable(GL_SCISSOR_TEST);
    glClearBufferfv(GL_COLOR, 0, clear);
    glClearBufferfv(GL_DEPTH, 0, &nearest);
    glEnable(GL_SCISSOR_TEST);
    glDepthMask(GL_FALSE); // a mask left off must not keep the clear either
    glScissor(0, 0, 4, 4); // a small scissor must not keep the depth clear from the whole target
    graphics.clearFirstPersonDepth();
    glScissor(0, 0, 64, 48);
    // The palm centre (model (-0.05, 0.15)) lands at camera (0.102, 0.036, 0.5): right of the
    // centre and a little above it.
    graphics.drawHand(1, restHand(1, {0.1f, -0.045f, 0.5f}, 64.0f / 48.0f, 0.6f));
    ASSERT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    std::vector<float> image = pixels(graphics.sceneColour);
    auto alpha = [&](int x, int y) {
        return image[(static_cast<std::size_t>(y) * 64 + static_cast<std::size_t>(x)) * 4 + 3];
    };
    // Camera (0.102, 0.036) at depth 0.5: x = 32 + 32 * 0.102 * 1.25 / 0.5, row 24 - 24 * 0.036 * 1.667 / 0.5.
    EXPECT_EQ(alpha(40, 21), 1.0f);
    EXPECT_EQ(alpha(3, 3), 0.0f);   // top left, far from the glove
    EXPECT_EQ(alpha(60, 45), 0.0f); // bottom right corner
    int covered = 0;
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x)
            covered += alpha(x, y) > 0.5f ? (x >= 24 ? 1 : -1000) : 0;
    EXPECT_GT(covered, 200); // the glove, all of it right of x 24
}

TEST_F(HandContext, NothingIsDrawnBeforeTheHandsExist)
{
    graphics.setTarget(&graphics.sceneColour, &graphics.depth, 64, 48);
    graphics.drawHand(1, restHand(1, {0.0f, 0.0f, 0.5f}, 1.0f, 0.6f));
    graphics.drawHand(7, restHand(1, {0.0f, 0.0f, 0.5f}, 1.0f, 0.6f));
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// The lighting's tangent frame assumes screen derivatives along window rows downwards (the
// top-left clip control): a value that grows up the screen has a negative dFdy.
TEST_F(HandContext, ScreenDerivativesRunDownTheRows)
{
    const std::string probe = R"(
#ifdef ENTRY_handVS
out float height;
void main()
{
    vec2 corner = vec2(gl_VertexID == 1 ? 3.0 : -1.0, gl_VertexID == 2 ? 3.0 : -1.0);
    height = corner.y;
    gl_Position = vec4(corner, 0.5, 1.0);
}
#endif
#ifdef ENTRY_handPS
in float height;
layout(location = 0) out vec4 colour;
void main() { colour = vec4(dFdy(height) < 0.0 ? 1.0 : 0.0, gl_FragCoord.y < 24.0 ? 1.0 : 0.0, height, 1.0); }
#endif
)";
    std::span<const std::uint8_t> source(reinterpret_cast<const std::uint8_t*>(probe.data()), probe.size());
    GLuint program = glCreateProgram();
    glAttachShader(program, compileHandShader(source, "handVS", GL_VERTEX_SHADER));
    glAttachShader(program, compileHandShader(source, "handPS", GL_FRAGMENT_SHADER));
    glLinkProgram(program);
    graphics.setTarget(&graphics.sceneColour, nullptr, 64, 48);
    glDisable(GL_DEPTH_TEST);
    glUseProgram(program);
    glBindVertexArray(graphics.emptyLayout);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    std::vector<float> image = pixels(graphics.sceneColour);
    glDeleteProgram(program);
    auto at = [&](int x, int y, int c) {
        return image[(static_cast<std::size_t>(y) * 64 + static_cast<std::size_t>(x)) * 4 + c];
    };
    EXPECT_EQ(at(32, 5, 0), 1.0f);   // dFdy < 0
    EXPECT_EQ(at(32, 5, 1), 1.0f);   // row 5 is window y 5: the top rows come first
    EXPECT_GT(at(32, 5, 2), 0.5f);   // and show the top of the view
    EXPECT_LT(at(32, 40, 2), -0.5f); // the bottom rows its bottom
}

TEST_F(HandContext, ShaderFailuresReportTheCompilerAlone)
{
    const std::string broken = "void main() { undefinedCall(); }\n";
    std::span<const std::uint8_t> source(reinterpret_cast<const std::uint8_t*>(broken.data()), broken.size());
    try {
        compileHandShader(source, "handPS", GL_FRAGMENT_SHADER);
        FAIL();
    } catch (const std::runtime_error& e) {
        std::string text = e.what();
        EXPECT_NE(text.find("undefinedCall"), std::string::npos) << text;
        EXPECT_NE(text.rfind("handPS", 0), 0u) << text;
    }
}

TEST_F(HandContext, LoadsBothTravellerModelsWithTheirChecks)
{
    loadTravellerModels(graphics);
    for (std::size_t slot = 0; slot < 2; ++slot) {
        const TravellerModel& model = travellerModels[slot];
        EXPECT_NE(graphics.travellerTextures[slot], 0u);
        EXPECT_GT(model.triangles.size(), 30000u);
        for (const VertexList& e : model.expressions)
            EXPECT_FALSE(e.empty());
        int wrists[2] = {0, 0};
        for (const TravellerModelVertex& v : model.vertices) {
            const Vec3 p = v.position;
            if (p.y > 0.76f && p.y < 0.96f && std::fabs(p.x) < 0.24f) {
                EXPECT_EQ(v.skin.jointB, 1) << "coat";
            }
            for (int side = 0; side < 2; ++side) {
                if ((side == 0 ? p.x : -p.x) > 0.25f && p.y > 0.76f && p.y < 0.955f) {
                    EXPECT_EQ(v.skin.jointB, side == 0 ? 5 : 11);
                    EXPECT_GT(v.skin.weight, 0.999f);
                    ++wrists[side];
                }
            }
        }
        EXPECT_GT(wrists[0], 300);
        EXPECT_GT(wrists[1], 300);
    }
}

} // namespace
} // namespace talq
