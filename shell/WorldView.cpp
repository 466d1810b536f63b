/*
 * Turns the installed World tables and the live game state into plain inputs for the renderer and
 * the sound mix. makeWorldSource hands out loaders that work on the shared asset table, so a World
 * has to be installed before its landscape, districts or clips are read. sceneFromGame samples the
 * state once for a frame and adds callbacks that read the same state again when the renderer calls
 * them; addFigures runs behind one of these.
 */
#include "shell/WorldView.h"

#include "constructs/Install.h"
#include "constructs/Loading.h"
#include "constructs/SpatialQueries.h"
#include "constructs/Tables.h"
#include "gameplay/Bounceback.h"
#include "gameplay/CameraPose.h"
#include "gameplay/GameState.h"
#include "gameplay/OrbitPier.h"
#include "gameplay/Portals.h"
#include "gameplay/Step.h"
#include "gameplay/Vehicles.h"
#include "graphics/Graphics.h"
#include "geometry/Primitives.h"
#include "scenery/Scenery.h"
#include "traveller/Figure.h"
#include "traveller/OtherTravellers.h"

#include <cmath>
#include <utility>

namespace talq {

WorldLook worldLook(const ConstructDefinition& definition)
{
    WorldLook look;
    look.sky = definition.sky;
    look.top = definition.skyColours[0];
    look.low = definition.skyColours[1];
    look.fog = definition.skyColours[2];
    look.sun = definition.skyColours[3];
    look.fogDensity = definition.skyDensity;
    // Only the direction of the first three surface numbers counts, not their length: {0, 2, 0}
    // and {0, 1, 0} give the same result.
    look.sunDirection = normalise({definition.surface[0], definition.surface[1], definition.surface[2]});
    look.atlasScale = definition.surface[3];
    look.atlasIntensity = definition.surface[4];
    look.wetness = definition.surface[5];
    look.spawn = definition.spawn;
    look.danger = definition.danger;
    return look;
}

WorldSource makeWorldSource(const std::int32_t& replacedWorld)
{
    WorldSource source;
    // Captured by reference and read at each load, so the caller's variable must outlive the
    // returned source.
    source.load = [&replacedWorld](int index) {
        const World world = static_cast<World>(index);
        // Three cases: with nothing replaced, loadWorld does the work; with a replacement, the
        // other Worlds are read from their embedded packages; the replaced World itself is not
        // loaded at all and its table entry is used as it stands. With replacedWorld 2, index 3 is
        // installed here and index 2 is left alone.
        if (replacedWorld == noReplacedWorld) {
            loadWorld(world);
        } else if (index != replacedWorld) {
            WorldAssets assets;
            loadConstruct(assets, embeddedPackage(world), world);
            installWorld(world, std::move(assets));
        }
        WorldAssets& assets = assetTable()[static_cast<std::size_t>(index)];
        WorldRenderData data;
        data.look = worldLook(definitionOf(world));
        // The images are moved out, so the returned data owns them and the table entry can't be
        // relied on for them afterwards. The look is computed from the definition and takes
        // nothing away.
        data.surfaceImage = std::move(assets.surfaceJpeg);
        data.preview = std::move(assets.preview);
        return data;
    };
    // Batch workers only read the installed tables, which stay fixed after start-up.
    source.landscape = [](int index) { return assetTable()[static_cast<std::size_t>(index)].landscape.build(); };
    source.districts = [] {
        std::vector<Vec3> positions;
        for (const District& d : assetTable()[0].districts)
            positions.push_back({d.x, d.y, d.z});
        return positions;
    };
    // at() checks the index, so an i past the last model throws instead of reading beyond the
    // table.
    source.district = [](std::size_t i) { return assetTable()[0].districtModels.at(i).build(); };
    return source;
}

namespace {

// The own figure on a care bed: in a rapid-care pod, swaying, or lying in surgery.
void addBedFigure(VertexList& list, TravellerAvatar& avatar, const GameState& game)
{
    const float t = game.totalTime;
    const std::int32_t kind = avatar.animKind;
    const float phase = avatar.walkPhase;
    // The avatar is shared with the normal own figure, so its walking pose is cleared for this one
    // build and put back right after it.
    avatar.animKind = 0;
    avatar.walkPhase = 0.0f;
    // Remembers where this figure starts, so the transform below leaves the vertices already in
    // the list where they are.
    const std::size_t first = list.size();
    buildTraveller(list, avatar, &game, {});
    avatar.animKind = kind;
    avatar.walkPhase = phase;
    if (game.care.rapidCare) {
        // Swings up to 0.37 radians to either side of a half turn, once in about 1.6 seconds (2 pi
        // / 4).
        transformVertices(list, first, {0.0f, 0.225f, 5.364f}, yawFrame(pi + 0.37f * std::sin(4.0f * t)), 1.0f);
    } else {
        Basis onBack; // head along +z, front up
        // Each row is where one model axis ends up: y, the figure's height, goes to +z, and z goes
        // to -y.
        onBack.rows[0] = {1.0f, 0.0f, 0.0f};
        onBack.rows[1] = {0.0f, 0.0f, 1.0f};
        onBack.rows[2] = {0.0f, -1.0f, 0.0f};
        transformVertices(list, first, {22.91f, 1.338f + 0.01f * std::cos(3.0f * t), 20.0f}, onBack, 1.0f);
    }
}

} // namespace

void addFigures(Graphics& graphics, VertexList& list, const GameState& game, int world, const ViewCamera& view,
                bool portalView, bool capture)
{
    // Cleared before updateOwnMaterialise runs, so a set flag carries over from one call to the
    // next only while the shatter timer is above zero.
    if (game.shatterTimer <= 0.0f)
        graphics.ownMaterialise.built = false;
    const Camera camera{view.eye, view.yaw, view.pitch, view.viewAngle, view.right, view.forward};
    // Through a portal the own figure is not faded. The value only decides whether the figure is
    // added at all; it is not passed on.
    const float fade = portalView ? 1.0f : ownFigureFade(game, camera);

    /* Other Travellers of this World, unless one stands in the eye */
    if (game.online && world >= 0 && world < 7)
        for (const RemoteTraveller& r : game.remoteTravellers)
            if (r.world == world && std::hypot(r.position.x - view.eye.x, r.position.z - view.eye.z) > 0.61f)
                addRemoteTraveller(list, r, game.totalTime);

    // Other Travellers are already in the list here; without an avatar only the own figure is left
    // out.
    if (!graphics.avatar)
        return;
    TravellerAvatar& avatar = *graphics.avatar;
    if (!portalView && !capture && game.world == World::Bounceback &&
        game.care.careStage == CareStage::TreatmentRunning && (game.care.rapidCare || game.care.treatment == 2))
        addBedFigure(list, avatar, game);
    if (fade > 0.0f)
        updateOwnMaterialise(graphics.ownMaterialise, list, avatar, game, true);
}

bool firstPersonVisible(const GameState& game)
{
    // In Bounceback and Orbit Pier a camera override alone hides the hands; the default case does
    // not look at it.
    switch (game.world) {
    case World::Bounceback: return !game.cameraOverride && !careSceneRunning(game);
    case World::OrbitPier: return !seatedOnRide(game) && !game.cameraOverride;
    default: return true;
    }
}

SceneState sceneFromGame(const GameState& game, const Traveller* preview)
{
    SceneState scene;
    scene.world = static_cast<int>(game.world);
    const Camera camera = eyePose(game);
    scene.camera.eye = camera.eye;
    scene.camera.yaw = camera.yaw;
    scene.camera.pitch = camera.pitch;
    scene.camera.viewAngle = camera.viewAngle;
    scene.camera.right = camera.right;
    scene.camera.forward = camera.forward;

    const Portal& portal = game.portal;
    scene.portal.open = portal.open;
    scene.portal.world = static_cast<int>(portal.destination);
    scene.portal.home = portal.leadsHome;
    scene.portal.base = portal.position;
    scene.portal.yaw = portal.yaw;
    scene.portal.age = portal.age;
    scene.portal.openFade = portalOpenFade(game);
    scene.portal.destinationOffset = portal.exitOffset;

    scene.totalTime = game.totalTime;
    scene.damageTimer = game.hurtFlash;
    // 2 stands for the Palm, 1 for another open panel and 0 for none.
    scene.panel = game.openPanel == OpenPanel::Palm ? 2 : game.openPanel != OpenPanel::None ? 1 : 0;
    scene.panelTimer = game.panelClock;
    scene.ownFigureFade = ownFigureFade(game, camera);
    scene.shattered = game.shatterTimer > 0.0f;
    scene.materialiseTimer = game.materialiseTimer;
    scene.travellerY = game.position.y;
    scene.originFloorHeight = floorHeight(game.world, Vec3{});
    scene.firstPersonVisible = firstPersonVisible(game);
    // The scene lives within the frame, so the game state outlives every call.
    const GameState* state = &game;
    // The World and view come as arguments instead of from the state, so one callback serves both
    // the main view and the view through a portal.
    scene.buildDynamicGeometry = [state](std::vector<Vertex>& list, int world, const ViewCamera& view,
                                         bool portalView) {
        const Camera c{view.eye, view.yaw, view.pitch, view.viewAngle, view.right, view.forward};
        buildDynamicGeometry(list, static_cast<World>(world), c, *state, portalView);
    };
    scene.buildCreatorPreview = [state, preview](std::vector<Vertex>& list) {
        buildCreatorPreview(list, preview, *state);
    };
    scene.buildFigures = [state](Graphics& graphics, std::vector<Vertex>& list, int world, const ViewCamera& view,
                                 bool portalView, bool capture) {
        addFigures(graphics, list, *state, world, view, portalView, capture);
    };
    scene.drawFirstPersonView = [state](Graphics& graphics, const ViewCamera& view) {
        graphics.drawFirstPersonView(*state, view);
    };
    return scene;
}

MixInput mixFromGame(const GameState& game)
{
    MixInput mix;
    mix.currentWorld = static_cast<int>(game.world);
    mix.portalOpen = game.portal.open;
    mix.portalWorld = static_cast<int>(game.portal.destination);
    mix.portalHome = game.portal.leadsHome;
    // A full three-dimensional distance, worked out even while the portal is closed; portalOpen
    // tells the two cases apart.
    mix.portalDistance = vectorLength(game.position - game.portal.position);
    mix.onRide = seatedOnRide(game);
    mix.rideSpeed = mix.onRide ? rideSpeed(game) : 0.0f;
    return mix;
}

ClipSource installedClips()
{
    return [](int world, int sound) -> std::span<const std::int16_t> {
        // The check comes before the casts because a negative index would turn into a huge
        // unsigned one. The table is read at each call, so clips installed after this source was
        // made are found too.
        if (world < 0 || world >= static_cast<int>(worldCount) || sound < 0 || sound >= static_cast<int>(soundCount))
            return {};
        return assetTable()[static_cast<std::size_t>(world)].clips[static_cast<std::size_t>(sound)];
    };
}

} // namespace talq
