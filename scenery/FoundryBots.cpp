/*
 * Poses three kinds of bot from rigid part models and draws the glowing shapes around them.
 * buildFoundryFigure turns the bot's timers and walk phase into a body lean, leg swings and arm
 * poses, then PartPlacer appends the turned parts, with lookColour adjusting their colours.
 * buildFoundryShots reads the same bot through attackProgress, so its glow keeps time with the
 * arms. Nothing is kept between calls. In model space +x is the bot's right, +y is up and +z is
 * forward; side is -1 for left and 1 for right.
 */
#include "scenery/FoundryScenery.h"

#include "constructs/Tables.h"
#include "gameplay/CameraPose.h"
#include "gameplay/Foundry.h"
#include "geometry/Materials.h"
#include "geometry/Primitives.h"
#include "scenery/SceneryInternal.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace talq {

namespace {

// A 3 x 3 matrix by columns: the images of the x, y and z axes.
struct Turn {
    Vec3 x{1.0f, 0.0f, 0.0f};
    Vec3 y{0.0f, 1.0f, 0.0f};
    Vec3 z{0.0f, 0.0f, 1.0f};

    Vec3 operator()(Vec3 v) const { return v.x * x + v.y * y + v.z * z; }
    // The right operand acts on the vector first: (a * b)(v) equals a(b(v)). Swapping the operands
    // changes the pose.
    Turn operator*(const Turn& after) const { return {(*this)(after.x), (*this)(after.y), (*this)(after.z)}; }
};

// About x, taking +y to (0, cos a, -sin a): tips an upright part backwards.
Turn pitchTurn(float a)
{
    const float c = std::cos(a);
    const float s = std::sin(a);
    return {{1.0f, 0.0f, 0.0f}, {0.0f, c, -s}, {0.0f, s, c}};
}

// About z, taking +x to (cos a, sin a, 0).
Turn rollTurn(float a)
{
    const float c = std::cos(a);
    const float s = std::sin(a);
    return {{c, s, 0.0f}, {-s, c, 0.0f}, {0.0f, 0.0f, 1.0f}};
}

// About y, taking +x to (cos a, 0, -sin a) and +z to (sin a, 0, cos a).
Turn yawTurn(float a)
{
    const float c = std::cos(a);
    const float s = std::sin(a);
    return {{c, 0.0f, -s}, {0.0f, 1.0f, 0.0f}, {s, 0.0f, c}};
}

// One set of pivots serves both sides, with x multiplied by side.
struct KindShape {
    float hip = 0.0f;      // hip height
    float hipX = 0.0f;     // hip offset across
    Vec3 shoulder;         // right shoulder; the left one mirrored
    float legSwing = 0.0f; // amplitude of the walk
};

// Indexed by kind, in the same order as the groups in botParts: 0 the sentry, 1 the ram, 2 the
// Warden.
constexpr std::array<KindShape, 3> kindShapes = {KindShape{0.87f, 0.139f, {0.287f, 1.392f, 0.0f}, 0.37f},
                                                 KindShape{0.66f, 0.346f, {0.68f, 1.25f, 0.0f}, 0.27f},
                                                 KindShape{3.05f, 0.526f, {1.28f, 4.85f, 0.0f}, 0.16f}};

// Offsets inside a kind's group of four models, so the Warden's leg is entry 2 * 4 + 3 = 11. The
// single leg model is placed once per side.
enum BotPart : std::size_t { bodyPart = 0, leftArmPart = 1, rightArmPart = 2, legPart = 3 };

// Clamping before easing lets callers pass values beyond 0 to 1; the result then stays flat, which
// holds a pose once its ramp has ended.
float ratio(float x) { return smoothstep01(std::clamp(x, 0.0f, 1.0f)); }

// What the colour effects need of the bot this frame.
struct FigureLook {
    bool effects = false;
    bool active = false;
    float hitFlash = 0.0f;
    float strike = 0.0f;
    float progress = 0.0f;
    float effectTimer = 0.0f;
};

// Returns the new colour and may rewrite the material. Materials 3 and 4 count as lights, the rest
// as hull: a hit flash changes only the hull, attack colours only the lights. The order of the
// tests is the precedence, so an inactive bot's lights stay dim even in an attack.
std::uint32_t lookColour(const FigureLook& look, std::uint32_t colour, std::int32_t& material, bool body,
                         bool highlighted)
{
    if (material != 3 && material != 4) {
        // The flash replaces the idle dimming rather than stacking with it: a full flash gives
        // 2.84 times the model colour, active or not.
        if (look.hitFlash > 0.1f) {
            return scaledColour(colour, 1.0f + 1.84f * look.hitFlash);
        }
        return look.active ? colour : scaledColour(colour, 0.8f);
    }
    if (!look.active) {
        material = material::glow;
        return scaledColour(colour, 0.46f);
    }
    if (body && look.effectTimer > 0.0f) {
        return 0x64fcff;
    }
    // strike passes 0.1 at a progress of about 0.09; the lights are then pale yellow, and red once
    // progress is above 0.62.
    if (highlighted && look.strike > 0.1f) {
        return look.progress > 0.62f ? 0xff4224u : 0xffe1a0u;
    }
    return colour;
}

struct PartPlacer {
    VertexList& list;
    Vec3 origin;
    Turn heading;
    const FigureLook& look;

    // Appends the part with each vertex at origin + heading(offset + m v); squatTo above 0
    // first raises every vertex below it towards it by the factor squat.
    void place(const VertexList& part, const Turn& m, Vec3 offset, bool body, bool highlighted, float squat = 0.0f,
               float squatTo = 0.0f) const
    {
        // Works on a copy, because the part is the shared model that later figures are built from.
        for (Vertex v : part) {
            // With squat 0.5 and squatTo 4, a vertex at height 2 moves to 3, while one at 4 or
            // above stays.
            if (squat > 0.0f && v.position.y < squatTo) {
                v.position.y += squat * (squatTo - v.position.y);
            }
            Vertex out = v;
            out.position = origin + heading(offset + m(v.position));
            // Normals take the turns but no offset.
            out.normal = heading(m(v.normal));
            if (look.effects) {
                auto material = static_cast<std::int32_t>(v.material);
                out.colour = lookColour(look, v.colour, material, body, highlighted);
                out.material = static_cast<float>(material);
            }
            list.push_back(out);
        }
    }
};

// The Warden's leg bent at the knee while its pulse squats the body; model colours kept.
void placeBentLeg(VertexList& list, const VertexList& leg, Vec3 origin, const Turn& heading, Vec3 hip, float side,
                  float swing, float envelope)
{
    const Vec3 knee{0.0f, -1.38f, 0.31f};
    // At envelope 0 this is the same turn the straight leg gets in buildFoundryFigure, so changing
    // between the two paths causes no jump.
    const Turn thigh =
        pitchTurn((1.0f - envelope) * swing - 1.15f * envelope) * rollTurn(side * (0.105f + 0.44f * envelope));
    // Equals thigh at envelope 0 and is pitched 0.51 further at 1, which bends the knee.
    const Turn shin =
        pitchTurn((1.0f - envelope) * swing - 1.66f * envelope) * rollTurn(side * (0.105f + 0.25f * envelope));
    const Vec3 kneePoint = hip + thigh(knee);
    for (const Vertex& v : leg) {
        // Weight of the shin: 0 down to y = -1.19, 1 from y = -1.57, and (1.38 - 1.19) / 0.38 =
        // 0.5 at the knee. Blending across this band keeps the joint closed.
        const float w = ratio((-v.position.y - 1.19f) / 0.38f);
        Vec3 local = (1.0f - w) * (hip + thigh(v.position)) + w * (kneePoint + shin(v.position - knee));
        local.y = std::max(local.y, 0.016f);
        Vertex out = v;
        out.position = origin + heading(local);
        // Picks the segment with the larger weight, since a blend of two differently turned
        // normals would lose length.
        out.normal = heading(w >= 0.5f ? shin(v.normal) : thigh(v.normal));
        list.push_back(out);
    }
}

// Radians; a positive pitch swings a hanging arm forward.
struct ArmPose {
    float pitch = 0.0f;
    float roll = 0.0f;
    float yaw = 0.0f;
};

// Starts from the walk, where the arm swings against the leg on its own side at 0.72 of the angle,
// then lets the attack replace that or add to it. strike eases the arm into its raised pose, and
// progress drives the blow late in the windup.
ArmPose armPose(std::int32_t kind, const FoundryBot& bot, float side, float legSwing, float progress, float strike,
                float envelope, float effectTimer)
{
    ArmPose pose{-0.72f * legSwing, 0.0f, 0.0f};
    const std::int32_t attack = bot.attack;
    if (kind == 0) {
        if (side > 0.0f) {
            if (attack == attackVolley) {
                // The second shot adds 0.17 of pitch at a windup of 0.24 or more, eased away by
                // 0.11.
                pose.pitch = 0.913f + 0.17f * (bot.secondStrike ? ratio((bot.windup - 0.11f) / 0.13f) : 0.0f);
                pose.yaw = -0.19f;
            } else if (attack == attackElbow) {
                pose.pitch = 1.66f * strike;
                // Holds 0.61 until progress 0.61, then swings through to 0.61 - 1.38 = -0.77.
                pose.yaw = (0.61f - 1.38f * ratio((progress - 0.61f) / 0.39f)) * strike;
            } else if (bot.active) {
                pose.pitch = 0.54f + 0.31f * std::clamp(bot.staggerTimer / 0.28f, 0.0f, 1.0f);
            }
        }
    } else if (kind == 1) {
        if (attack == attackSlam) {
            // Raises the arm by up to 2.38, above the shoulder, then from progress 0.78 brings it
            // down to 2.38 - 2.95 = -0.57.
            pose.pitch += (2.38f - 2.95f * ratio((progress - 0.78f) / 0.22f)) * strike;
        } else if (attack == attackRush) {
            pose.pitch += 0.86f * strike;
        } else {
            pose.pitch += 0.06f;
        }
        pose.roll = 0.3f * side * strike;
    } else {
        // The right arm sweeps first and the left on the second strike. buildFoundryFigure repeats
        // this choice for the highlight, so change both together.
        const float sweeping = bot.secondStrike ? -1.0f : 1.0f;
        if (attack == attackSweep && side == sweeping) {
            // Over the last 26 percent of the windup the yaw goes from 0.88 to -1.09 and the pitch
            // from 1.49 to 0.58.
            const float m = ratio((progress - 0.74f) / 0.26f);
            pose.yaw = (0.88f - 1.97f * m) * side * strike;
            pose.pitch = (1.49f - 0.91f * m) * strike;
        } else if (attack == attackLance) {
            pose.pitch = 0.93f * strike;
            pose.yaw = -0.54f * side * strike;
        } else if (attack == attackPulse) {
            pose.roll = 1.36f * side * strike;
        }
        if (effectTimer > 0.0f) {
            pose.roll = 0.64f * side * envelope;
            pose.pitch = 1.21f * envelope;
        }
    }
    return pose;
}

// Fraction of the windup already spent: 0.2 left of 1.0 gives 0.8.
float attackProgress(const FoundryBot& bot)
{
    // Written as a negation so that a NaN is caught along with zero, before the division.
    if (bot.attack == 0 || !(bot.windupShown > 0.0f)) {
        return 0.0f;
    }
    return std::clamp(1.0f - bot.windup / bot.windupShown, 0.0f, 1.0f);
}

} // namespace

// The smaller of two ramps decides: up over the first 0.26, down over the last 0.29 before 1.8. A
// timer of 0.13 gives 0.5, and past 1.8 the falling ramp is negative and clamps to 0.
float botPulseEnvelope(float effectTimer)
{
    if (!(effectTimer > 0.0f)) {
        return 0.0f;
    }
    return ratio(std::min(effectTimer / 0.26f, (1.8f - effectTimer) / 0.29f));
}

float botEffectTimer(const FoundryBot&) { return 0.0f; }

// Appends body, left leg, left arm, right leg, right arm; the tests index vertices by this order.
// The figure stands at origin, not at bot.position, and a kind outside 0 to 2 appends nothing.
void buildFoundryFigure(VertexList& list, std::size_t index, std::int32_t kind, const FoundryBot& bot, float t,
                        Vec3 origin, float heading, bool colourEffects)
{
    if (kind < 0 || kind > 2) {
        return;
    }
    const auto& parts = assetTable()[worldIndex(World::CrownFoundry)].botParts;
    const auto part = [&](std::size_t p) -> const VertexList& { return parts[static_cast<std::size_t>(kind) * 4 + p]; };
    const KindShape& shape = kindShapes[static_cast<std::size_t>(kind)];

    const float progress = attackProgress(bot);
    // Reaches 1 at progress 1 / 2.25, about 0.44, so the raised pose is held from there on.
    const float strike = ratio(2.25f * progress);
    // Zero without colour effects, which also removes the lean and dip of a hit.
    const float hitFlash = colourEffects ? std::clamp(bot.hitFlash / 0.16f, 0.0f, 1.0f) : 0.0f;
    const float effectTimer = botEffectTimer(bot);
    const float envelope = kind == 2 ? botPulseEnvelope(effectTimer) : 0.0f;
    const float swing = std::sin(bot.walkPhase);
    const FigureLook look{colourEffects, bot.active, hitFlash, strike, progress, effectTimer};

    // Body: leans about the hip, bobs while active, crouches before a rush and squats in a pulse.
    const float lean = bot.lunging ? -0.175f : 0.085f * hitFlash;
    const float crouch = kind == 1 && bot.attack == attackRush && !bot.lunging ? 0.1f * strike : 0.0f;
    // Adding index to the phase keeps neighbouring bots from bobbing in step.
    const float bob = bot.active ? 0.012f * std::sin(3.2f * t + static_cast<float>(index)) : 0.0f;
    const float dy = bob - 0.056f * hitFlash - crouch - 3.42f * envelope;
    const Turn leanTurn = pitchTurn(lean);
    const Vec3 hip{0.0f, shape.hip, 0.0f};
    // place computes offset + lean(v), so hip - lean(hip) makes the body pivot on the hip instead
    // of the feet.
    const Vec3 bodyOffset = hip - leanTurn(hip) + Vec3{0.0f, dy, 0.0f};
    const PartPlacer placer{list, origin, yawTurn(heading), look};
    const bool attacking = bot.attack != 0;
    // In an attack the ram's and the Warden's bodies glow too, except in the Warden's sweep.
    const bool bodyHighlighted = attacking && (kind == 1 || (kind == 2 && bot.attack != attackSweep));
    placer.place(part(bodyPart), leanTurn, bodyOffset, true, bodyHighlighted,
                 kind == 2 && envelope > 0.0f ? 0.78f * envelope : 0.0f, 4.05f);

    for (float side : {-1.0f, 1.0f}) {
        const float legSwing = side * swing * shape.legSwing;
        // Leaves out bodyOffset, so the legs do not bob or lean with the body.
        const Vec3 hipPoint{side * shape.hipX, shape.hip, 0.0f};
        if (envelope <= 0.0001f) {
            const float roll = kind == 2 ? 0.105f * side : 0.0f;
            placer.place(part(legPart), pitchTurn(legSwing) * rollTurn(roll), hipPoint, false, false);
        } else {
            placeBentLeg(list, part(legPart), origin, placer.heading, hipPoint - Vec3{0.0f, 2.15f * envelope, 0.0f},
                         side, legSwing, envelope);
        }

        const ArmPose pose = armPose(kind, bot, side, legSwing, progress, strike, envelope, effectTimer);
        // Read from the right: pitch, roll and yaw about the shoulder, then the body's lean.
        const Turn arm = leanTurn * yawTurn(pose.yaw) * rollTurn(pose.roll) * pitchTurn(pose.pitch);
        const Vec3 shoulder{side * shape.shoulder.x, shape.shoulder.y, 0.0f};
        bool highlighted = attacking;
        if (kind == 0) {
            highlighted = attacking && side > 0.0f;
        } else if (kind == 2 && bot.attack == attackSweep) {
            highlighted = side == (bot.secondStrike ? -1.0f : 1.0f);
        }
        // Carrying the shoulder through the lean and offset keeps the arm attached to the body.
        placer.place(part(side < 0.0f ? leftArmPart : rightArmPart), arm, bodyOffset + leanTurn(shoulder), false,
                     highlighted);
    }
}

// Works in world space from bot.position. The Warden's arcs are drawn with or without an attack,
// the ram's trail only in a rush and the sentry's glow only in a volley.
void buildFoundryShots(VertexList& list, const FoundryBot& bot, std::int32_t kind, float t, const Camera& camera)
{
    const Vec3 f = bot.facing;
    // Facing (0, 0, 1) gives (1, 0, 0), the side that model +x turns to.
    const Vec3 r{f.z, 0.0f, -f.x};
    const Vec3 p0 = bot.position;
    const float progress = attackProgress(bot);
    const float strike = ratio(2.25f * progress);
    if (kind == 2) {
        const bool pulse = bot.attack == attackPulse;
        const float envelope = botPulseEnvelope(botEffectTimer(bot));
        // A pulse closes the ring from 2.03 to 0.92; otherwise the radius wavers by 0.06.
        const float shrink = pulse ? 1.11f * ratio(progress) : 0.06f * std::sin(2.0f * t);
        const float radius = 2.03f - shrink;
        const Vec3 centre = p0 + Vec3{0.0f, 5.18f - 3.42f * envelope, 0.0f} - 0.71f * f;
        const float spin = pulse ? 2.0f : 0.42f * static_cast<float>(bot.phase);
        const Vec3 up{0.0f, 1.0f, 0.0f};
        for (int j = 0; j < 3; ++j) {
            const float sigma = spin * t + fullTurn * static_cast<float>(j) / 3.0f;
            addArc(list, centre, r, up, radius, 0.044f, 31, pulse ? 0xff4224u : 0xffb43bu, material::brightGlow, 1.75f,
                   sigma);
            // Shares the arc's centre, axes, radius and angle, so the spike sits on the ring.
            const Vec3 tip = centre + radius * (r * std::cos(sigma) + Vec3{0.0f, std::sin(sigma), 0.0f});
            const Vec3 half{0.0f, 0.12f, 0.0f};
            addTube(list, tip - half, tip, 0.0f, 0.072f, 5, 0xffb43b, material::brightGlow, 0.28f, false);
            addTube(list, tip, tip + half, 0.072f, 0.0f, 5, 0xffb43b, material::brightGlow, 0.28f, false);
        }
    } else if (kind == 1 && bot.attack == attackRush) {
        const Vec3 right = cameraRight(camera);
        const Vec3 up = cameraUp(camera);
        for (int j = 0; j < 16; ++j) {
            // Each panel loops through a life u from 0 to 1, drifting back and up as it shrinks
            // from 0.126 to 0.026.
            const float u = std::fmod(2.55f * t + 0.11f * static_cast<float>(j), 1.0f);
            const Vec3 at =
                p0 + (-0.27f - 0.32f * u) * f + (j % 2 == 1 ? 0.37f : -0.37f) * r + Vec3{0.0f, 1.79f + 0.88f * u, 0.0f};
            addPanel(list, at, right, up, (0.126f - 0.1f * u) * strike, 0xffb43b, material::brightGlow);
        }
    } else if (kind == 0 && bot.attack == attackVolley) {
        // The size at progress 0.5 is 0.12 + 0.08 * 0.25 = 0.14, growing to 0.2 at the end.
        addPanel(list, p0 + 0.665f * f + 0.29f * r + Vec3{0.0f, 1.23f, 0.0f}, cameraRight(camera), cameraUp(camera),
                 0.12f * strike + 0.08f * progress * progress, 0x9dfaff, material::brightGlow);
    }
}

} // namespace talq
