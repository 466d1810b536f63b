#pragma once
// The renderer: the GL context's render surfaces, the world shader's programs and states, the
// World batches and their background tasks, textures, the render passes and the frame's final
// image. Every target is a framebuffer object, so the same pixels exist with or without a
// window. Main thread only, except the batch tasks' builders (see WorldSource).

#include "geometry/Vertex.h"
#include "graphics/Frame.h"
#include "graphics/Images.h"
#include "graphics/Scene.h"
#include "graphics/ShaderWarmup.h"
#include "graphics/Shaders.h"
#include "scenery/Materialise.h"
#include "traveller/TravellerModel.h"
#include "traveller/TravellerRecords.h"

#include <array>
#include <chrono>
#include <ctime>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <future>
#include <span>
#include <string>
#include <vector>

namespace talq {

struct NativeWindow;

// A render target or readable surface: a texture (single-sample) or a renderbuffer
// (multisampled), and a framebuffer holding it alone for blits and read-back.
struct RenderSurface {
    std::uint32_t texture = 0;
    std::uint32_t renderbuffer = 0;
    std::uint32_t framebuffer = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t samples = 1;
    bool depth = false;
};

// A stretch of triangles of one plain code.
struct PlainRun {
    std::uint32_t code = 0;
    std::uint32_t count = 0; // vertices
};

// How a vertex list ordered by orderByLitProgram divides: the plain vertices in runs of one code,
// then the portal ones, then the rest in runs of one material (drawn by the full program, or by
// the code program of a material without effect flags).
struct LitOrder {
    std::vector<PlainRun> plainRuns;
    std::vector<PlainRun> fullRuns; // code: the material, effect flags included
    std::uint32_t plainCount = 0;   // their vertices
    std::uint32_t portalCount = 0;
};

// A sphere holding every vertex of one block of a static batch.
struct BlockBound {
    Vec3 centre;
    float radius = 0.0f;
};
// Vertices per block: whole triangles.
constexpr std::uint32_t blockVertices = 3 * 256;

// Uploaded geometry: a vertex buffer of `Vertex` records (32-byte stride) and its count.
// Plain record: Graphics creates and deletes the buffer (a context must be current).
struct Batch {
    std::uint32_t buffer = 0;   // 0: none
    std::uint32_t count = 0;    // vertices
    std::uint32_t capacity = 0; // bytes of the buffer
    LitOrder order;             // World and view geometry are ordered by Lit program
    // Static batches: the bound of each block of blockVertices vertices, in order, so that draws
    // skip the blocks outside the view while keeping the order of the rest.
    std::vector<BlockBound> blocks;
};

// The bounds of the blocks of a vertex list (the last block may be short).
std::vector<BlockBound> blockBounds(const std::vector<Vertex>& vertices);

// The one switch of every background task (the World batch builds, the hand images, the body
// models): inline, a task runs on the thread that takes its result, when it takes it, so tests
// and verification runs are deterministic and never poll; otherwise a worker runs it at once.
inline std::launch taskLaunch(bool inlineTasks) { return inlineTasks ? std::launch::deferred : std::launch::async; }
// Lets a task started with taskLaunch finish before its result is dropped; an inline task that
// has not run yet is dropped without running.
template <typename T>
void settleTask(std::future<T>& task)
{
    if (task.valid() && task.wait_for(std::chrono::seconds(0)) != std::future_status::deferred)
        task.wait();
}

// Which vertices of a batch a draw takes: all, or the part of the portal or the full Lit program
// (the plain part is drawn run by run, see drawLitBatches).
enum class BatchPart { All, Portal, Full };

// Orders the triangles by litProgramFor (plain, portal, full), each group in its own order, so
// that surfaces of equal depth cover each other as they did; a trailing partial triangle stays last.
LitOrder orderByLitProgram(std::vector<Vertex>& vertices);
// The LitOrder of a list orderByLitProgram ordered.
LitOrder litOrderOf(const std::vector<Vertex>& vertices);

// A World's background preparation: a worker builds the vertex list; the main thread uploads.
struct BatchTask {
    std::future<std::vector<Vertex>> future;
    bool started = false; // running, or finished with its result not yet taken
    bool failed = false;  // the last build failed or was empty; cleared when the World is released
};

struct DistrictChunk {
    Vec3 position; // metres
    Vec3 centre;   // of a sphere holding every vertex
    float radius = 0.0f;
    Batch batch;
};

// A premultiplied BGRA (Cairo ARGB32) image the size of the back buffer.
struct OverlayImage {
    const std::uint8_t* pixels = nullptr;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t stride = 0; // bytes per row
};

// Pixels [left, right) x rows [top, bottom) of an image, row 0 at the top.
struct PixelRectangle {
    std::uint32_t left = 0;
    std::uint32_t top = 0;
    std::uint32_t right = 0;
    std::uint32_t bottom = 0;
};

// What the overlay drew: per band of 16 rows, the columns from its first to its last pixel that
// is not transparent black (all four bytes zero), bands of equal columns merged, top first.
// Everything else lays nothing over the back buffer.
std::vector<PixelRectangle> overlayCover(const OverlayImage& image);

// One first-person hand model on the GPU; index count 0 draws nothing.
struct HandModel {
    std::uint32_t vertexBuffer = 0; // HandVertex records, 44-byte stride
    std::uint32_t indexBuffer = 0;  // u16
    std::uint32_t baseColour = 0;
    std::uint32_t normalMap = 0;
    std::uint32_t metalRoughness = 0;
    std::uint32_t indexCount = 0;
};

struct HandConstants;
struct HandPose;
struct GameState;

// Where a frame's time goes, for benchmarks: while Graphics::passProfile is set, each pass ends
// with glFinish and adds the process's CPU time (every thread, the rasteriser's included) since
// the previous pass to its slot. Overlay counts the 2D drawing and its composite.
struct PassProfile {
    enum Pass { Geometry, Shadow, Mirror, DepthPrePass, Lit, Sky, FirstPerson, Glow, Blur, Finish, Overlay, Count };
    static constexpr std::array<const char*, Count> names{"geometry", "shadow", "mirror", "depth",  "lit",    "sky",
                                                          "hands",    "glow",   "blur",   "finish", "overlay"};
    std::array<std::array<double, Count>, 2> seconds{}; // [0] the main view, [1] the portal view
    std::clock_t mark = 0;
};

// Draws of a World's own geometry (static batches and district chunks) and their vertices.
struct DrawCount {
    std::uint32_t draws = 0;
    std::uint64_t vertices = 0;
};

struct Graphics {
    NativeWindow* window = nullptr; // not owned; its context holds every object below
    ShaderPrograms programs;
    std::uint32_t vertexLayout = 0;    // vertex array of the `Vertex` layout
    std::uint32_t emptyLayout = 0;     // vertex array of the full-screen passes
    std::uint32_t linearClamp = 0;     // sampler s0
    std::uint32_t shadowSampler = 0;   // sampler s1 (comparison, less-or-equal)
    std::uint32_t frameBuffer = 0;     // the Frame uniform buffer, 288 bytes
    std::uint32_t passFramebuffer = 0; // the pass target: colour and depth bound by setTarget
    std::uint32_t overlayTexture = 0;  // the overlay's pixels, back-buffer size

    RenderSurface backBuffer;   // RGBA8, row 0 at the top: final pass, overlay, read-back
    RenderSurface sceneColour;  // RGBA16F, the main view resolved
    RenderSurface portalColour; // RGBA16F, the portal view resolved
    RenderSurface msaaColour;   // RGBA16F multisampled, only with msaaSamples > 1
    RenderSurface depth;        // D32F, msaaSamples samples
    RenderSurface shadowMap;    // D32F 1536 x 1536
    RenderSurface bloomA;       // RGBA16F, a third of the client
    RenderSurface bloomB;
    RenderSurface reflectionDepth; // D32F, a third of the client, made when first needed

    std::array<Batch, 7> batches{};
    Batch dynamicBuffer; // the view's moving geometry, ordered by Lit program
    std::vector<DistrictChunk> schematicChunks;
    std::vector<Vertex> frameVertices;    // the dynamic geometry of the view being drawn
    std::vector<const Batch*> litBatches; // the batches drawLit draws
    Frame frame;

    std::uint32_t clientWidth = 0; // back-buffer size in pixels
    std::uint32_t clientHeight = 0;
    float uiWidth = 1440.0f; // overlay units
    float uiHeight = 810.0f;
    bool software = false;       // the GL renderer rasterises in software
    bool lowVideoMemory = false; // dedicated video memory below 768 MiB
    bool forceFeatures = false;  // tests: shadows and multisampling even on a software renderer
    bool inlineTasks = false;    // background tasks run inline (see taskLaunch); set before initialise
    bool warmShaders = false;    // set before initialise: on a software renderer, workers warm the shader cache
    std::array<std::int32_t, 4> portalScissor{}; // left, top, right, bottom in pixels
    // While set, district chunks and blocks of static batches outside `frame`'s view within
    // viewWindow are not drawn.
    bool cullToView = false;
    std::array<float, 4> viewWindow{-1.0f, -1.0f, 1.0f, 1.0f};
    std::uint32_t msaaSamples = 1;
    std::string adapterName;
    PassProfile* passProfile = nullptr; // not owned
    ShaderWarmup warmup;                // the shader cache's workers while warmShaders is set
    // What the Lit pass of each view drew of its World in the last world frame: [0] the main
    // view, [1] the portal view (nothing when it was not drawn).
    std::array<DrawCount, 2> worldDrawn{};
    DrawCount* counting = nullptr; // the count drawRange adds to, while set

    WorldSource worldSource;               // set before initialise
    std::array<WorldRenderData, 7> worlds; // looks, atlases and previews of the seven Worlds
    std::int32_t replacedWorld = 7;        // the World a command-line Construct file replaced; 7 none

    std::uint32_t posters = 0;                        // texture array of the seven previews (t3)
    std::array<std::uint32_t, 7> worldTextures{};     // material atlases (t4), made on first use
    std::uint32_t characterTexture = 0;               // alloy / character texture (t5)
    std::array<std::uint32_t, 2> travellerTextures{}; // female, male (t6, t7)
    std::uint32_t plainTexture = 0;                   // 1 x 1 mid-grey: stands in for a missing texture
    std::array<BatchTask, 7> batchTasks;
    std::array<HandModel, 2> hands{};        // 0 left, 1 right
    std::uint32_t handProgram = 0;           // handVS + handPS
    std::uint32_t handLayout = 0;            // vertex array of the HandVertex layout
    std::uint32_t handBuffer = 0;            // the "Hand" uniform block, 896 bytes, binding 1
    std::vector<Vertex> firstPersonVertices; // the first-person view's geometry, refilled each frame
    Batch firstPersonBatch;
    // Overlay points of the palm lenses (0 left, 1 right) and of the palm-inventory figure's
    // module spots (2..8), written by the first-person view; kept while it is not drawn.
    std::array<Vec3, 9> palmPoints{};
    TravellerAvatar* avatar = nullptr;           // the own avatar for the world view; set each frame, not owned
    const Traveller* previewTraveller = nullptr; // shown by a home portal's creator scene; not owned
    MaterialiseCloud ownMaterialise;             // the own avatar's arrival and dissolve
    MaterialiseCloud previewMaterialise;         // the ID card figure's reveal

    Graphics() = default;
    Graphics(const Graphics&) = delete;
    Graphics& operator=(const Graphics&) = delete;
    ~Graphics();
    // Waits for running batch tasks and releases every GL object; the context must be current
    // when anything was created. Safe to call twice.
    void release();

    // Brings the renderer up on the window's current context, reporting loading progress:
    // 0.06 surfaces, 0.19 vertex entries, 0.29 pixel entries and states, 0.34 + 0.16 i / 7 per
    // World, 0.51, 0.54..0.86 The Schematic's districts, 0.87. deviceOnly stops before the Worlds.
    void initialise(NativeWindow* window, std::uint32_t width, std::uint32_t height, bool forceSoftware,
                    bool deviceOnly, const std::function<void(float)>& progress);
    // Rebuilds every size-dependent surface; nothing without a device or with a zero size.
    void resize(std::uint32_t width, std::uint32_t height);
    // (Re)makes a surface: RGBA16F colour or D32F depth, RGBA8 for the back buffer.
    void createRenderSurface(RenderSurface& surface, std::uint32_t width, std::uint32_t height, std::uint32_t samples,
                             bool depthSurface, bool isBackBuffer);
    // The overlay's transform: overlay units to pixels.
    float uiScale() const { return static_cast<float>(clientWidth) / uiWidth; }
    // Ends the frame's 2D drawing; with an image, lays it (premultiplied) over the back buffer,
    // uploading and blending only its overlayCover.
    // A wrong image size or a GL failure throws "End UI failed (0x%08x)".
    void endUi();
    void endUi(const OverlayImage& image);
    // Copies the back buffer to the window, flipped, and shows it. Nothing without a window.
    // A failure throws "<failureSubject> failed (0x%08x)" with the GL error's code.
    void present(int interval, const char* failureSubject);
    // Clears the back buffer to a 0xRRGGBB colour, alpha 1.
    void clearBackBuffer(std::uint32_t colour);
    // The back buffer's pixels, B, G, R, A, top row first, no padding.
    std::vector<std::uint8_t> readBackBuffer() const;
    // The back buffer as a PNG at the fast compression level.
    void captureFrame(const std::filesystem::path& path) const;

    // World batches. prepare: -1 for a World above 6, a failed or empty build; 0 while the
    // task runs; 1 when uploaded. Never waits, except that with inlineTasks it builds the World
    // then and there, so it never answers 0.
    int prepare(int world);
    void uploadWorldNow(int world, const std::function<void(float)>& progress);
    void releaseIdleWorldBatches(int current, int keep);
    void drawBatch(const Batch& batch, BatchPart part = BatchPart::All);
    // The vertices [first, end) of a batch, but for its blocks outside the view while cullToView
    // is set; nothing for an empty range or a batch without buffer.
    void drawRange(const Batch& batch, std::uint32_t first, std::uint32_t end);
    void uploadVertices(Batch& batch, const std::vector<Vertex>& vertices, bool immutable);
    // Orders the list by Lit program and uploads it with its order; an immutable (static) batch
    // also gets its block bounds.
    void uploadOrdered(Batch& batch, std::vector<Vertex>& vertices, bool immutable);
    // A static World batch: ordered by Lit program, uploaded immutable.
    void uploadStaticBatch(Batch& batch, std::vector<Vertex> vertices) { uploadOrdered(batch, vertices, true); }
    void createBuffer(Batch& batch, std::uint32_t bytes, const void* data);
    void releaseBatch(Batch& batch);

    // The first-person hand pipeline: shader 403, models 401 and 402 with their textures.
    // Throws "Character resource missing", "Rebuild hand layout for these GLBs", the compiler's
    // log, or "D3D failed (0x%08x)".
    void createHands();
    // Draws hand 0 or 1 in its pose into the bound target (depth-tested, no culling); aspect and
    // tanHalfFov are the world camera's. Nothing for a hand without indices.
    void drawHand(const GameState& game, int hand, const HandPose& pose, float aspect, float tanHalfFov);
    void drawHand(int hand, const HandConstants& constants);
    void releaseHands();
    // The first-person view: both hands, their palm points and everything they carry, drawn
    // over the World after a depth clear. Nothing while the arrival materialise runs.
    void drawFirstPersonView(const GameState& game, const ViewCamera& camera);
    // The ID card's Traveller on its card backdrop (orthographic), then the post chain. With a
    // game state the figure is posed by it, else it is revealed by its arrivalProgress. capture:
    // transparent background at capture scale, no visor face; keepOnlyMaterial53 keeps the hair
    // alone (a capture with a state keeps everything else). The socket points stay as they were.
    void drawTravellerPreview(TravellerAvatar& avatar, bool capture, const GameState* state, bool keepOnlyMaterial53);
    // Clears the bound target's depth to the farthest value (0) over the whole target, whatever
    // the scissor and depth mask: the first-person list and the hands are drawn after it.
    void clearFirstPersonDepth();

    // Decodes an image into a mipmapped RGBA8 texture in `slot` (the old one released first).
    void loadTexture(std::span<const std::uint8_t> bytes, std::uint32_t& slot, bool atlasCheck);
    // The image's own mip levels when it has them all, else the driver generates them.
    void uploadTexture(const DecodedImage& image, std::uint32_t& slot);

    // The world frame: the portal view (when the portal faces the camera), the current World,
    // then the post chain into the back buffer.
    void drawWorld(const SceneState& state, bool capture);
    void renderWorldView(const SceneState& state, int world, const ViewCamera& camera, bool portalView, bool capture);
    bool portalRectangle(const ViewCamera& camera, const PortalView& portal);
    ViewCamera portalCamera(const ViewCamera& camera, const PortalView& portal, float originFloorHeight) const;
    // The World's static batch and its district chunks in view.
    void collectWorldBatches(int world, const ViewCamera& camera, std::vector<const Batch*>& list) const;
    void drawWorldBatches(int world, const ViewCamera& camera);
    // The batches of a view (in litBatches): with withWorld the World's batches in view, then the
    // dynamic geometry.
    const std::vector<const Batch*>& viewBatches(int world, const ViewCamera& camera, bool withWorld);
    // The Lit draws of a view's batches (drawLitBatches); a home portal's creator scene (preview)
    // on the full program alone.
    void drawLit(const std::vector<const Batch*>& list, int variant, bool preview);
    // Batches ordered by Lit program, each part with its program: the plain runs in order, each
    // with its code's program (built on first use), then the portal part, then the full one.
    void drawLitBatches(const std::vector<const Batch*>& list, int variant);
    // The depth of every surface whose Lit block never discards (see the Depth entry), colour
    // writes off: the Lit pass after it shades only the nearest surface of each pixel.
    void drawDepthPrePass(const std::vector<const Batch*>& list);
    void setTarget(const RenderSurface* colour, const RenderSurface* depthSurface, std::uint32_t width,
                   std::uint32_t height);
    void postProcess();
    // Closes `pass` of the main or the portal view in passProfile; nothing without one.
    void endPass(PassProfile::Pass pass, bool portalView = false);

    bool ready() const { return backBuffer.framebuffer != 0; }

    // The pipeline state of the World pass's draws in a World (see renderWorldView): the portal's
    // image on unit 0 while one is open; colour writes off for the depth pre-pass; the full-screen
    // triangle for the sky.
    WarmState worldPassState(int world, bool portalOpen, bool colourWrites, bool mesh) const;
    // The programs of look variant `variant` the first frames in a World draw, each in its states:
    // the full, portal and sky programs, then the code programs of `codes` (none: the plain codes).
    std::vector<WarmProgram> worldWarmPrograms(int variant, bool portalOpen, std::vector<int> codes = {}) const;

private:
    void uploadFrame();
    void clearTarget(const float* colour, const float* depthValue);
    std::uint32_t worldAtlas(int world);
    void makePosters();
    void releaseSurface(RenderSurface& surface);
};

// Both body models read from resources 411 and 412, with their images decoded: no GL, so it
// may run on a worker. Throws "Character resource missing", "Rebuild Traveller layout for these
// GLBs", "Invalid Traveller vertex" or "Traveller display is outside the visor".
struct PreparedTravellerModels {
    std::array<TravellerModel, 2> models;
    std::array<DecodedImage, 2> images;
};
PreparedTravellerModels prepareTravellerModels(bool inlineTasks);
// Moves prepared models into the two slots and uploads their textures (t6, t7). Main thread.
void installTravellerModels(Graphics& graphics, PreparedTravellerModels&& prepared);
// Fills both Traveller model slots and textures: prepare, then install.
void loadTravellerModels(Graphics& graphics);

// Compiles one entry of the hand shader source for `stage`; a failure throws the compiler's log
// alone, or "D3D failed (0x%08x)" without one.
std::uint32_t compileHandShader(std::span<const std::uint8_t> source, const char* entry, std::uint32_t stage);

// Overlay size for a client size: width max(810 w / h, 1160) in float, height keeping the aspect.
void uiSizeFor(std::uint32_t width, std::uint32_t height, float& uiWidth, float& uiHeight);
// Bloom and reflection size: a third of the client, at least 1.
std::uint32_t bloomSize(std::uint32_t clientSize);
// One bloom blur pass along an axis of `texels` texels: 13 taps j = -6..6 spaced `step` texels,
// weighted 0.156 exp(-0.075 j^2), each a linear blend of the two texels beside it (clamped at the
// edges). Every output pixel sits on a texel centre, so the blends are the same everywhere and the
// pass is a fixed kernel over the texels at offsets -8..8 (index o + 8). Taps beyond the far edge
// fold onto the edge texel they clamp to. `step` is at most 1.3 (a bloom surface of a client size).
std::array<float, 17> blurKernel(float step, std::uint32_t texels);
// The kernel as nine filtered samples: texels o and o + 1 (o = -8, -6, .. 6; then 8 alone) read
// by one linear sample `offset` texels from the pixel's own, with the pair's summed weight.
struct BlurTap {
    float offset = 0.0f;
    float weight = 0.0f;
};
std::array<BlurTap, 9> blurTaps(const std::array<float, 17>& kernel);

// The failure code of a GL error: out of memory as 0x8007000e, others as 0x8876xxxx with the
// error's number; no error (the window system refused the frame) as 0x887a0001.
std::uint32_t glFailureCode(std::uint32_t glError);
// Multisampling: 4, then 2, skipping a count on software, on low memory above 600 pixels of
// width, or above 9,950,000 samples; a count is taken when `supported` says so.
std::uint32_t chooseMsaa(bool software, bool lowVideoMemory, std::uint32_t width, std::uint32_t height,
                         const std::function<bool(std::uint32_t)>& supported);
// The dynamic buffer's size for `count` vertices: the current one when it fits, else
// max(count x 64, 1 MiB) bytes.
std::uint32_t dynamicCapacity(std::uint32_t current, std::size_t count);
// A Schematic district is drawn within 173 m horizontally and not more than 58 m behind.
bool districtVisible(Vec3 position, const ViewCamera& camera);
// False only when the sphere lies wholly outside the frame's view narrowed to `window`, the
// normalised device rectangle (x0, y0, x1, y1); (-1, -1, 1, 1) is the whole view.
bool sphereInView(const Frame& frame, const std::array<float, 4>& window, Vec3 centre, float radius);
// The portal opening's screen rectangle (left, top, right, bottom); false when the portal is
// shut, the camera stands behind it, or the rectangle is empty.
bool portalScreenRectangle(const ViewCamera& camera, const PortalView& portal, std::uint32_t width,
                           std::uint32_t height, std::array<std::int32_t, 4>& rectangle);
// The camera looking out of the destination side, placed at `anchor`; Orbit Pier (World 3)
// turns the offset and the yaw by 45 degrees.
ViewCamera portalViewCamera(const ViewCamera& camera, const PortalView& portal, Vec3 anchor);

} // namespace talq
