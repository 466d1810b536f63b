/*
 * Draws each pickup as a figure flying along a bent path to the arrival point, with a trail of
 * small boxes behind it and a pulse where the first one lands. Path, size and pulse are worked out
 * afresh from the pickup's age, its place in the queue and the camera, so nothing is kept between
 * calls.
 */
#include "scenery/Scenery.h"

#include "scenery/SceneryInternal.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace talq {

void buildPickupStream(VertexList& list, const GameState& game, const Camera& camera, Vec3 arrival)
{
    const ViewAxes axes = viewAxes(camera);
    const Vec3 eye = camera.eye;
    for (std::size_t i = 0; i < game.voxPopups.size(); ++i) {
        const float age = game.voxPopups[i].age;
        Vec3 start = game.voxPopups[i].position;
        if (dot(axes.forward, start - eye) < 0.38f) {
            start = eye + axes.forward * 0.74f - axes.up * 0.59f; // behind the viewer or too close
        }
        // The path's lift grows with the start's depth: 6 m ahead gives 1.44, held to 0.66, and
        // the substitute start 0.74 m ahead gives 0.18, raised to 0.21.
        const float k = std::clamp(0.24f * dot(axes.forward, start - eye), 0.21f, 0.66f);
        // The flight runs from age 0.019 to 0.671. The pulse runs from 0.537 to 0.802, so it
        // outlasts the flight and has to be drawn before the loop skips arrived pickups.
        const float t = smoothstep01((age - 0.019f) / 0.652f);
        const float g = std::sin(pi * std::clamp((age - 0.537f) / 0.265f, 0.0f, 1.0f));
        // The remainders by 4 and 3 give twelve different bends before the pattern repeats, which
        // keeps neighbouring pickups apart.
        const Vec3 bend = axes.right * (0.81f * (0.075f - 0.096f * static_cast<float>(i % 4))) +
                          axes.up * (0.042f * static_cast<float>(i % 3) + k);
        // The sine is zero at both ends, so the bend moves neither the start nor the arrival.
        auto arc = [&](float p) { return start + (arrival - start) * p + bend * std::sin(pi * p); };

        if (i == 0 && g > 0.01f) {
            addArc(list, arrival, axes.right, axes.up, 0.044f * g, 0.002f * g, 24, 0xffbd4c, material::unlitGlow,
                   fullTurn, 0.0f);
            addPanel(list, arrival - axes.forward * 0.014f, axes.right, axes.up, 0.022f * g, 0xffedb9,
                     material::unlitGlow);
        }
        if (t >= 1.0f) {
            continue;
        }
        const float fade = 0.5f * (1.0f - smoothstep01((t - 0.74f) / 0.26f)) * 0.81f * 0.0018f;
        for (int n = 1; n <= 11; ++n) {
            const float p = t - 0.014f * static_cast<float>(n);
            // p only falls as n grows, so the remaining boxes would lie before the start too.
            if (p <= 0.0f) {
                break;
            }
            const float h = fade * static_cast<float>(12 - n);
            const float a = static_cast<float>(n) + game.totalTime;
            const std::uint32_t colour = n % 3 == 0 ? 0xfff4ca : t > 0.66f ? 0x63edf7 : 0xffbd4c;
            addBox(list, arc(p), Vec3{std::cos(a), 0.0f, -std::sin(a)} * h, {0.0f, h, 0.0f},
                   Vec3{std::sin(a), 0.0f, std::cos(a)} * h, colour, 24);
        }
        const float scale = 0.055f * (1.0f - 0.58f * smoothstep01(t)) * (1.0f - smoothstep01((t - 0.72f) / 0.28f));
        if (scale > 0.0008f) {
            addOrientedSolid(list, arc(t), camera.yaw + 0.63f + 4.0f * t, pi * t, scale, true, 1.0f, 1.0f);
        }
    }
}

} // namespace talq
