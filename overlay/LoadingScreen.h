#pragma once
// The loading and connection screen, and the cell dissolve that uncovers the ID card screen.

#include "geometry/Random.h"
#include "overlay/Overlay.h"

#include <cmath>
#include <cstdint>

namespace talq {

// Columns and rows of the dissolve grid.
inline constexpr int dissolveColumns = 68;
inline constexpr int dissolveRows = 39;
// Seconds the dissolve runs; a timer at or above this draws nothing.
inline constexpr float dissolveDuration = 1.56f;

// Seconds after the dissolve starts at which a cell opens: cells near the centre first, with a
// per-cell jitter of up to 0.31 s.
float cellThreshold(int column, int row);

// Draws the dissolve at `dissolveTimer` seconds over the current frame.
void drawScreenDissolve(Overlay& overlay, float dissolveTimer);

// The starfield of a UI size: the same stars on every frame, `emit(index, x, y, size)` for each
// star outside the clear box around the title.
template <typename Emit>
void forEachLoadingStar(float width, float height, Emit&& emit)
{
    const float cx = width / 2.0f, cy = height / 2.0f - 19.0f;
    std::uint32_t s = 4234u;
    for (int i = 0; i < 196; ++i) {
        const std::uint32_t s1 = lcgNext(s), s2 = lcgNext(s1), s3 = lcgNext(s2);
        const float x = lcgUnit(s1) * width, y = lcgUnit(s2) * height;
        if (std::fabs(x - cx) < 278.0f && std::fabs(y - cy) < 158.0f) {
            s = s2;
            continue;
        }
        s = s3;
        emit(i, x, y, lcgUnit(s3) * 1.7f + 1.0f);
    }
}

} // namespace talq
