#pragma once
// What the renderer reads to draw a World: its look (from the definition's sky and surface
// lines), the camera, the portal and the few game values a frame shows. The game fills these
// records each frame; the renderer keeps nothing of them between frames.

#include "geometry/Maths.h"
#include "geometry/Vertex.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace talq {

struct Graphics;

// A World's look: the sky line (look number, four colours, fog density), the surface line
// (sun direction, atlas scale, intensity, wetness), its spawn point and danger flag.
struct WorldLook {
    int sky = 0;           // look index
    std::uint32_t top = 0; // zenith, 0xRRGGBB
    std::uint32_t low = 0; // horizon
    std::uint32_t fog = 0;
    std::uint32_t sun = 0;
    float fogDensity = 0.0f;
    Vec3 sunDirection{0.0f, 1.0f, 0.0f}; // unit
    float atlasScale = 1.0f;
    float atlasIntensity = 0.0f;
    float wetness = 0.0f;
    Vec3 spawn; // metres; spawn z is the portal view's clip plane
    bool danger = false;
};

// What the renderer keeps of a loaded World.
struct WorldRenderData {
    WorldLook look;
    std::vector<std::uint8_t> surfaceImage; // the JPEG material atlas, decoded on first draw
    std::vector<std::uint8_t> preview;      // 400 x 196 BGRA, 313,600 bytes
};

// Where the renderer gets its Worlds. Set before `Graphics::initialise`; every callable may be
// empty (no World data: the renderer then draws looks without geometry).
struct WorldSource {
    // Loads and installs World w (called for 0..6 in order at start-up; a World that a
    // Construct file replaced is already installed and only gives its render data).
    std::function<WorldRenderData(int world)> load;
    // World w's static landscape triangles. Runs on a worker thread: it may read only tables
    // that are written before start-up ends, and must not touch GL.
    std::function<std::vector<Vertex>(int world)> landscape;
    // The Schematic's districts: their positions, and the triangles of district i.
    std::function<std::vector<Vec3>()> districts;
    std::function<std::vector<Vertex>(std::size_t district)> district;
};

// The view: eye, yaw (0 looks along +z, positive toward +x), pitch (up positive), vertical
// view angle; explicit right and forward vectors count when their squared length is above 0.5.
struct ViewCamera {
    Vec3 eye;
    float yaw = 0.0f;        // radians
    float pitch = 0.0f;      // radians
    float viewAngle = 1.19f; // radians
    Vec3 right;
    Vec3 forward;
};

Vec3 cameraForward(const ViewCamera& camera);
Vec3 cameraRight(const ViewCamera& camera);
Vec3 cameraUp(const ViewCamera& camera); // forward x right

// The open portal, if any.
struct PortalView {
    bool open = false;
    int world = 7;     // destination World; 7 and above: none of the seven
    bool home = false; // leads home: the view shows the creator scene
    Vec3 base;         // base position, metres
    float yaw = 0.0f;  // phi: across is (cos phi, 0, -sin phi)
    float age = 0.0f;  // seconds since it opened
    float openFade = 0.0f;
    Vec3 destinationOffset;
};

// One world frame's inputs from the game state.
struct SceneState {
    int world = 0;     // the current World
    ViewCamera camera; // the eye pose
    PortalView portal;
    float totalTime = 0.0f; // s
    float damageTimer = 0.0f;
    int panel = 0;                 // 0 none, 1 destinations or hands, 2 palm
    float panelTimer = 0.0f;       // s since the panel opened
    float ownFigureFade = 1.0f;    // at the camera, main view
    bool shattered = false;        // the shatter timer runs
    float materialiseTimer = 0.0f; // s left of the arrival materialise
    float travellerY = 0.0f;
    float originFloorHeight = 0.0f;  // floor under the origin: a destination above 6 opens there
    bool firstPersonVisible = false; // the first-person view is drawn in the main view

    // Appends the frame's moving geometry of World w seen from the camera.
    std::function<void(std::vector<Vertex>&, int world, const ViewCamera&, bool portalView)> buildDynamicGeometry;
    // Appends the creator scene shown through a home portal.
    std::function<void(std::vector<Vertex>&)> buildCreatorPreview;
    // Appends the Travellers of the view of World w (own arrival or dissolve, the own figure on a
    // care bed, other Travellers); capture leaves out what a capture must not show.
    std::function<void(Graphics&, std::vector<Vertex>&, int world, const ViewCamera&, bool portalView, bool capture)>
        buildFigures;
    // Draws the first-person view inside the main pass (its own pipeline; restores none).
    std::function<void(Graphics&, const ViewCamera&)> drawFirstPersonView;
};

} // namespace talq
