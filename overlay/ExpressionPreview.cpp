// The visor faces drawn flat on the ID card's face buttons.

#include "overlay/IdCard.h"

#include "overlay/Overlay.h"
#include "overlay/Palette.h"
#include "traveller/VisorExpressions.h"

#include <algorithm>

namespace talq {

// Draws the face's strokes around (cx, cy) at 9 overlay units per face unit. Face y points up and
// overlay y down, hence the minus signs.
void drawExpressionPreview(std::int32_t face, const ExpressionPreview& preview)
{
    if (preview.overlay == nullptr)
        return;
    // Selection wins over hover. The clamp keeps the highlight index within 0 to 8.
    const std::uint32_t colour =
        preview.selected  ? highlightColours[static_cast<std::size_t>(std::clamp(preview.look.highlight, 0, 8))]
        : preview.hovered ? palette::text
                          : 0xC5D3ECu;
    const FaceStrokes strokes = faceStrokes(face);
    for (const FaceStroke& s : strokes.view()) {
        // Strokes thinner than about 0.156 are raised to 1.4 to stay visible.
        const float width = s.bar ? 1.89f : std::max(1.4f, 9.0f * s.width);
        preview.overlay->drawLine(preview.cx + 9.0f * s.x0, preview.cy - 9.0f * s.y0, preview.cx + 9.0f * s.x1,
                                  preview.cy - 9.0f * s.y1, colour, width, 1.0f);
    }
}

} // namespace talq
