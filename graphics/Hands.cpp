/*
 * Builds and draws the two first-person hands and loads the two textured traveller body models.
 * createHands compiles both stages from one shader source, replaces any earlier hand objects, then
 * reads meshes on the calling thread while workers decode images. The GPU objects stay in Graphics
 * members, which drawHand reads and releaseHands frees. Body models are split into a preparation
 * step that needs no Graphics object and an installation step that uploads textures and fills the
 * shared travellerModels, so preparation can run on another thread. Failures leave as
 * std::runtime_error, carrying either a shader log or a formatted code.
 */
#include "graphics/Graphics.h"
#include "graphics/Shaders.h"

#include "generated/TravellerLayout.h"
#include "geometry/Format.h"
#include "resources/Resources.h"
#include "traveller/HandModels.h"
#include "traveller/TravellerModel.h"

#include <epoxy/gl.h>

#include <future>
#include <stdexcept>
#include <string>
#include <utility>

namespace talq {
namespace {

constexpr std::uint32_t compileFailed = 0x80004005u;
constexpr std::uint32_t outOfMemory = 0x8007000Eu;
constexpr GLuint handBlockBinding = 1;
// A hand's three maps take consecutive units from here: 8, 9 and 10.
constexpr GLuint firstHandTextureUnit = 8;

// An empty log still gives a message, built from the general failure code.
[[noreturn]] void failWith(const std::string& log)
{
    throw std::runtime_error(log.empty() ? formatFailure("D3D", compileFailed) : log);
}

// Turns a pending GL error into an exception. The low bits carry the GL code, so
// GL_INVALID_OPERATION (0x0502) is reported as 0x88760502; running out of memory has its own code.
void checkD3d()
{
    GLenum error = glGetError();
    if (error == GL_NO_ERROR)
        return;
    // GL may hold several error flags. Draining them keeps a later check from blaming its own
    // calls for these.
    while (glGetError() != GL_NO_ERROR) {
    }
    throw std::runtime_error(formatFailure("D3D", error == GL_OUT_OF_MEMORY ? outOfMemory : 0x88760000u | error));
}

} // namespace

// Compiles one stage out of a source shared by both. The entry name becomes a macro, so "handVS"
// defines ENTRY_handVS and the source selects its code with #ifdef. The caller owns the returned
// shader; on failure it is deleted here and the compiler log is thrown.
std::uint32_t compileHandShader(std::span<const std::uint8_t> source, const char* entry, std::uint32_t stage)
{
    // The #line directive restarts numbering, so positions in the log refer to the source and not
    // to this header.
    const std::string header = std::string("#version 450 core\n#define ENTRY_") + entry + " 1\n#line 1\n";
    const char* parts[2] = {header.c_str(), reinterpret_cast<const char*>(source.data())};
    // Explicit lengths are needed because the source is a byte span with no terminating zero.
    const GLint lengths[2] = {static_cast<GLint>(header.size()), static_cast<GLint>(source.size())};
    GLuint shader = glCreateShader(stage);
    if (shader == 0)
        failWith("");
    glShaderSource(shader, 2, parts, lengths);
    glCompileShader(shader);
    GLint ok = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (ok != GL_TRUE) {
        std::string log = shaderInfoLog(shader, false);
        glDeleteShader(shader);
        failWith(log);
    }
    return shader;
}

// Frees what createHands made and zeroes each name, so it can be called repeatedly or after a
// partly failed creation. With handProgram at 0, drawHand returns early.
void Graphics::releaseHands()
{
    for (HandModel& hand : hands) {
        for (std::uint32_t* buffer : {&hand.vertexBuffer, &hand.indexBuffer})
            if (*buffer)
                glDeleteBuffers(1, buffer);
        for (std::uint32_t* texture : {&hand.baseColour, &hand.normalMap, &hand.metalRoughness})
            if (*texture)
                glDeleteTextures(1, texture);
        hand = HandModel{};
    }
    if (handProgram)
        glDeleteProgram(handProgram);
    handProgram = 0;
    if (handLayout)
        glDeleteVertexArrays(1, &handLayout);
    handLayout = 0;
    if (handBuffer)
        glDeleteBuffers(1, &handBuffer);
    handBuffer = 0;
}

std::span<const std::uint8_t> handShaderSource() { return loadResource(handShaderResource); }

void Graphics::createHands()
{
    std::span<const std::uint8_t> source = handShaderSource();
    GLuint vertex = compileHandShader(source, "handVS", GL_VERTEX_SHADER);
    GLuint pixel = 0;
    try {
        pixel = compileHandShader(source, "handPS", GL_FRAGMENT_SHADER);
    } catch (...) {
        glDeleteShader(vertex);
        throw;
    }
    GLuint program = glCreateProgram();
    glAttachShader(program, vertex);
    glAttachShader(program, pixel);
    glLinkProgram(program);
    // Attached shaders are only marked for deletion and go away with the program, so both the
    // success and failure paths below are covered.
    glDeleteShader(vertex);
    glDeleteShader(pixel);
    GLint linked = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (linked != GL_TRUE) {
        std::string log = shaderInfoLog(program, true);
        glDeleteProgram(program);
        failWith(log);
    }
    // The old hands are dropped only once the new program has linked, so a shader failure leaves
    // them usable.
    releaseHands();
    handProgram = program;

    handLayout = createHandLayout();
    glCreateBuffers(1, &handBuffer);
    glNamedBufferData(handBuffer, sizeof(HandConstants), nullptr, GL_DYNAMIC_DRAW);
    checkD3d();

    // The six images are decoded on workers while the meshes are read and uploaded.
    std::array<std::array<std::future<DecodedImage>, 3>, 2> decoded;
    try {
        for (std::size_t model = 0; model < 2; ++model) {
            std::span<const std::uint8_t> bytes = loadResource(static_cast<std::uint16_t>(handResourceBase + model));
            // Read and checked in full (sizes, rows and every index) before the GPU sees it.
            const HandMesh mesh = readHandModel(static_cast<int>(model), bytes);
            const std::span<const std::uint8_t> images[3] = {mesh.baseImage, mesh.normalImage, mesh.metalImage};
            // Each task copies its span, since mesh and images go out of scope at the end of this
            // iteration while the decoding may still run.
            for (std::size_t i = 0; i < 3; ++i)
                decoded[model][i] =
                    std::async(taskLaunch(inlineTasks), [image = images[i]] { return decodeTexture(image, false); });
            HandModel& hand = hands[model];
            glCreateBuffers(1, &hand.vertexBuffer);
            glNamedBufferStorage(hand.vertexBuffer, static_cast<GLsizeiptr>(mesh.vertices.size() * sizeof(HandVertex)),
                                 mesh.vertices.data(), 0);
            glCreateBuffers(1, &hand.indexBuffer);
            glNamedBufferStorage(hand.indexBuffer, static_cast<GLsizeiptr>(mesh.indices.size() * sizeof(std::uint16_t)),
                                 mesh.indices.data(), 0);
            checkD3d();
        }
        // Uploads stay on this thread, where the GL context is current. get() waits for the image
        // and rethrows a decoding failure.
        for (std::size_t model = 0; model < 2; ++model) {
            HandModel& hand = hands[model];
            uploadTexture(decoded[model][0].get(), hand.baseColour);
            uploadTexture(decoded[model][1].get(), hand.normalMap);
            uploadTexture(decoded[model][2].get(), hand.metalRoughness);
            // Byte length to 16-bit index count: 192000 bytes give 96000 indices. It is set last,
            // after the hand's buffers and textures exist, because drawHand skips a hand whose
            // count is 0.
            hand.indexCount = handLayouts[model].indices.length / 2;
        }
    } catch (...) {
        // No worker may outlive the resource views it decodes.
        for (auto& model : decoded)
            for (auto& image : model)
                settleTask(image);
        throw;
    }
}

void Graphics::drawHand(const GameState& game, int hand, const HandPose& pose, float aspect, float tanHalfFov)
{
    drawHand(hand, handConstants(game, hand, pose, aspect, tanHalfFov));
}

// Draws one hand into the current target and leaves its GL state set. An index other than 0 or 1,
// or hands not yet created, draws nothing.
void Graphics::drawHand(int hand, const HandConstants& constants)
{
    if (hand < 0 || hand > 1)
        return;
    const HandModel& model = hands[static_cast<std::size_t>(hand)];
    if (model.indexCount == 0 || handProgram == 0)
        return;
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_GEQUAL); // reversed depth
    glDepthMask(GL_TRUE);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDisable(GL_BLEND);
    // Both hands share this buffer. GL keeps commands in order, so an earlier draw still sees the
    // constants it was issued with.
    glNamedBufferSubData(handBuffer, 0, sizeof(HandConstants), &constants);
    glBindBufferBase(GL_UNIFORM_BUFFER, handBlockBinding, handBuffer);
    glUseProgram(handProgram);
    glBindVertexArray(handLayout);
    // One vertex array serves both hands; only the buffers attached to it change per draw.
    glVertexArrayVertexBuffer(handLayout, 0, model.vertexBuffer, 0, sizeof(HandVertex));
    glVertexArrayElementBuffer(handLayout, model.indexBuffer);
    const std::uint32_t textures[3] = {model.baseColour, model.normalMap, model.metalRoughness};
    for (GLuint i = 0; i < 3; ++i) {
        glBindTextureUnit(firstHandTextureUnit + i, textures[i]);
        glBindSampler(firstHandTextureUnit + i, linearClamp);
    }
    glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(model.indexCount), GL_UNSIGNED_SHORT, nullptr);
}

// Under reversed depth 0 is the farthest value, so the GL_GEQUAL test in drawHand then accepts any
// hand fragment. Call it after the world is drawn and before the hands, or nearer world depth
// would hide them.
void Graphics::clearFirstPersonDepth()
{
    const float farthest = 0.0f;
    clearTarget(nullptr, &farthest);
}

PreparedTravellerModels prepareTravellerModels(bool inlineTasks)
{
    auto prepare = [](std::size_t slot) {
        std::span<const std::uint8_t> bytes =
            loadResource(static_cast<std::uint16_t>(travellerModelResourceBase + static_cast<int>(slot)));
        const TravellerLayout& row = travellerLayouts[slot];
        TravellerArrays arrays = readTravellerResource(bytes, row);
        std::pair<TravellerModel, DecodedImage> out;
        // Byte lengths become counts: 12 bytes of position per vertex and 4 per index, so 36 bytes
        // of positions make 3 vertices.
        buildTravellerMesh(out.first, slot == 0, row.modelHeight, arrays.positions, arrays.normals, arrays.texcoords,
                           row.positions.length / 12, arrays.indices, row.indices.length / 4);
        out.second = decodeTexture(arrays.image, false);
        return out;
    };
    // The Male model on a second worker; the Female model's failure is reported first.
    std::future<std::pair<TravellerModel, DecodedImage>> male = std::async(taskLaunch(inlineTasks), prepare, 1);
    PreparedTravellerModels prepared;
    try {
        // Slot 0 is built on the calling thread while slot 1 may run beside it.
        auto female = prepare(0);
        prepared.models[0] = std::move(female.first);
        prepared.images[0] = std::move(female.second);
    } catch (...) {
        settleTask(male);
        throw;
    }
    auto second = male.get();
    prepared.models[1] = std::move(second.first);
    prepared.images[1] = std::move(second.second);
    return prepared;
}

// Must run where the GL context is current, because it uploads textures. The prepared models are
// moved from, and the switch to the loaded models comes only after both slots are filled.
void installTravellerModels(Graphics& graphics, PreparedTravellerModels&& prepared)
{
    for (std::size_t slot = 0; slot < 2; ++slot) {
        graphics.uploadTexture(prepared.images[slot], graphics.travellerTextures[slot]);
        travellerModels[slot] = std::move(prepared.models[slot]);
    }
    useLoadedTravellerModels();
}

void loadTravellerModels(Graphics& graphics)
{
    installTravellerModels(graphics, prepareTravellerModels(graphics.inlineTasks));
}

} // namespace talq
