/*
 * Appends one posed Traveller to a vertex list, as a textured model or as the Classic figure.
 * buildTraveller decodes the appearance, chooses the model, resets the bind joints, poses the
 * skeleton and then hands over to one of two builders. They work in model space: parts made around
 * their own origin are carried onto a posed joint, using the offset from that joint's bind
 * position. The last step turns and moves just the vertices added by this call, so the order bind,
 * pose, build, place must hold.
 */
#include "traveller/Figure.h"

#include "gameplay/GameState.h"
#include "geometry/Primitives.h"
#include "traveller/ArmPose.h"
#include "traveller/ClassicFigure.h"
#include "traveller/Hair.h"
#include "traveller/MotionPose.h"
#include "traveller/Skeleton.h"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace talq {

namespace {

std::atomic<const TexturedTravellerModels*> installedModels{nullptr};

float S(float x) { return smoothstep01(x); }

// Hair built head-local is carried onto a textured head and pushed off the back of the chest.
void placeTexturedHair(VertexList& out, std::size_t first, const Skeleton& sk, float eyeHeight, bool female)
{
    // The hair is resized to the textured head and hung at its eye height; z0 shifts it along the
    // depth axis. Both values depend on the model's sex.
    const float k = female ? 1.03f : 0.91f;
    const float z0 = female ? 0.033f : -0.005f;
    const Basis& H = sk.jointRotations[2];
    const Basis& C = sk.jointRotations[1];
    const Vec3 b2 = sk.bindJoints[2];
    // Takes the model-space point (0, eyeHeight, z0) relative to the bind head joint, then turns
    // and moves it with the posed head.
    const Vec3 offset = sk.joints[2] + applyRows(H, {-b2.x, eyeHeight - b2.y, z0 - b2.z});
    for (std::size_t i = first; i < out.size(); ++i) {
        Vertex& v = out[i];
        Vec3 p = offset + applyRows(H, v.position * k);
        v.normal = applyRows(H, v.normal);
        const Vec3 d = p - sk.joints[1];
        // Weight a grows from 0 to 1 as a point sinks from 0.39 to 0.31 above the chest joint, so
        // hair on the head stays put. Weight b grows with sideways distance from 0.115 to 0.205
        // and raises the required depth from 0.171 to 0.197.
        const float a = S((0.39f - dot(d, C.rows[1])) / 0.08f);
        const float b = S((std::fabs(dot(d, C.rows[0])) - 0.115f) / 0.09f);
        // Hair is pushed backwards but not pulled in: low on the centre line, a point at depth 0.1
        // moves by 0.071, and one at 0.2 stays.
        p += C.rows[2] * (std::max(0.0f, 0.171f + 0.026f * b - dot(d, C.rows[2])) * a);
        v.position = p;
    }
}

void buildClassicFigure(VertexList& out, TravellerAvatar& avatar, const GameState* state, const Appearance& look,
                        const BodyColours& colours, float clock, float motion)
{
    Skeleton& sk = avatar.traveller.skeleton;
    const std::int32_t kind = avatar.animKind;
    // In the air motion is 0, so the fixed 0.56 alone lifts the coat and sways the hair. Walking
    // gets at most 0.61 and running the full motion.
    const float bob = (kind == poseRun ? 1.0f : 0.61f) * motion + (kind == poseAirborne ? 0.56f : 0.0f);

    addLimbSegment(out, sk, 12);
    addLimbSegment(out, sk, 6);

    const Basis& chest = sk.jointRotations[1];
    // The coat hangs from model-space height 1.03, carried along by the posed chest.
    const Vec3 origin = sk.joints[1] + applyRows(chest, Vec3{0.0f, 1.03f, 0.0f} - sk.bindJoints[1]);
    for (float side : {-1.0f, 1.0f}) {
        CoatParams p;
        p.flare = bob;
        p.stepWave = std::sin(2.0f * pi * avatar.walkPhase);
        p.side = side;
        p.origin = origin;
        p.skeleton = &sk;
        p.kneeOffset = sk.joints[side < 0.0f ? 13 : 7] - origin;
        // Both halves receive the rearmost knee of the two, so the back of the coat moves as one
        // piece. Knees in front of the origin give 0.
        p.rearKnee = std::max(0.0f, std::max(sk.joints[7].z, sk.joints[13].z) - origin.z);
        buildCoatSurface(out, p, colours.coat, 50, false, true);
    }

    // An index is kept instead of an iterator because the list may reallocate while it grows.
    // Transforming at once, before the arms are added, keeps the arms out: they are built from
    // joints that are already posed.
    const std::size_t torso = out.size();
    addClassicTorso(out, colours);
    transformVertices(out, torso, sk.joints[1] - applyRows(chest, sk.bindJoints[1]), chest, 1.0f);

    addTravellerArm(out, avatar, 3, colours, state);
    addTravellerArm(out, avatar, 9, colours, state);

    const std::size_t head = out.size();
    buildHead(out, look, 0.012f * bob * std::sin(5.0f * clock), avatar.traveller.hairStyle,
              avatar.traveller.hairColour);
    const Basis& H = sk.jointRotations[2];
    const Vec3 b2 = sk.bindJoints[2];
    // Puts the head's own origin at model-space (0, 1.636, -0.014) and lets it follow the head
    // joint.
    transformVertices(out, head, sk.joints[2] + applyRows(H, {-b2.x, 1.636f - b2.y, -0.014f - b2.z}), H, 1.0f);
}

void buildTexturedFigure(VertexList& out, TravellerAvatar& avatar, const GameState* state, const Appearance& look,
                         const BodyColours& colours, const TexturedTravellerModels& models, int slot, float clock,
                         float motion)
{
    const ArmHandBuilder hands = [&colours](VertexList& list, const ArmHand& hand) {
        HandFrame frame;
        frame.position = hand.position;
        frame.rotation = hand.rotation;
        frame.glove = hand.glove ? 1 : 0;
        frame.scale = hand.scale;
        addClassicHand(list, frame, colours, hand.closure, hand.time);
    };
    // Must run before the skin call, which reads the posed skeleton, while the avatar is still
    // open to change here.
    poseArmsAndTrail(avatar, state, colours.model, out, hands);
    const Skeleton& sk = avatar.traveller.skeleton;
    models.skin(slot, out, sk, look, avatar.traveller.hairColour);

    const bool female = models.female(slot);
    const std::size_t hair = out.size();
    // The first wave fades out with the motion; the second leaves a slow sway of up to 0.006 when
    // standing.
    const float sway = 0.023f * motion * std::sin(5.0f * clock) + 0.006f * std::sin(2.11f * clock);
    buildHair(out, sway, avatar.traveller.hairStyle, avatar.traveller.hairColour, female);
    placeTexturedHair(out, hair, sk, models.eyeHeight(slot), female);
}

} // namespace

void setTexturedTravellerModels(const TexturedTravellerModels* models) { installedModels.store(models); }

const TexturedTravellerModels* texturedTravellerModels() { return installedModels.load(); }

/* ==== buildTraveller ==== */
void buildTraveller(VertexList& out, TravellerAvatar& avatar, const GameState* state, Vec3 position)
{
    const std::size_t start = out.size();
    const Appearance look = decodeAppearance(avatar.traveller.appearanceCode);
    const int slot = look.model == 1 ? 1 : 0;
    // Read once, so one figure uses the same set of models throughout even if another is installed
    // meanwhile.
    const TexturedTravellerModels* models = texturedTravellerModels();
    const bool textured = look.model != 0 && models != nullptr && models->hasModel(slot);

    Skeleton& sk = avatar.traveller.skeleton;
    // Set anew on each call because the avatar may have changed models since the last one, and the
    // part offsets subtract these joints.
    sk.bindJoints = textured ? models->bindJoints(slot) : defaultSkeleton();

    const std::int32_t kind = avatar.animKind;
    const float clock = state != nullptr ? state->totalTime : avatar.time;
    const bool moving = kind == poseWalk || kind == poseRun;
    const float motion = moving ? (state != nullptr ? state->walkBlend : 1.0f) : 0.0f;

    if (textured && state != nullptr) {
        poseFromMotion(sk, *state, models->female(slot));
    } else {
        float forward = 1.0f, lateral = 0.0f, speed = 1.0f;
        if (state != nullptr) {
            // The lower limit prevents a division by zero; at rest both direction parts come out
            // as 0.
            const float length = std::max(
                std::sqrt(state->velocity.x * state->velocity.x + state->velocity.z * state->velocity.z), 0.00001f);
            const float gx = state->velocity.x / length;
            const float gz = state->velocity.z / length;
            // Splits the travel direction along and across the facing. At yaw 0, a velocity of (1,
            // 0, 2) gives forward 0.894 and lateral 0.447.
            forward = std::sin(state->yaw) * gx + std::cos(state->yaw) * gz;
            lateral = std::cos(state->yaw) * gx - std::sin(state->yaw) * gz;
            speed = state->walkBlend;
        }
        animateSkeleton(sk, kind, avatar.walkPhase, speed, forward, lateral, state != nullptr);
    }
    // Added after the pose, which would otherwise overwrite it, and before the builders read the
    // head rotation. The clamp limits the tilt to 0.384 radians.
    if (state != nullptr)
        sk.jointRotations[2] =
            multiply(rotationX(-0.32f * std::clamp(state->pitch, -1.2f, 1.2f)), sk.jointRotations[2]);

    const BodyColours colours = makeBodyColours(look);
    if (textured)
        buildTexturedFigure(out, avatar, state, look, colours, *models, slot, clock, motion);
    else
        buildClassicFigure(out, avatar, state, look, colours, clock, motion);

    avatar.triangleCount = static_cast<std::int32_t>((out.size() - start) / 3);
    // Skipped when it would change nothing. The skeleton itself stays in model space; only
    // vertices are moved.
    if (avatar.yaw != 0.0f || !(position == Vec3{}))
        transformVertices(out, start, position, yawMatrix(avatar.yaw), 1.0f);
}

} // namespace talq
