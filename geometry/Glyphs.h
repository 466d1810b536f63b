#pragma once
// The stroke font: every printable character is a few open polylines on a 9 x 11 point grid.
// Shared by the overlay text, the layout-plan digits and the world-space signs, so it is plain
// data and code with no drawing calls.

#include <cstdint>
#include <string>
#include <string_view>

namespace talq {

// Grid of a glyph cell: columns 0..8 left to right, rows 0..10 top to bottom.
inline constexpr int glyphColumns = 8;
inline constexpr int glyphRows = 10;

// The glyph string of the low 8 bits of `code`: runs of two-character points (column, row; digits
// "0".."9" or "A" for 10) separated by spaces, each run an open polyline. Empty for codes with no
// glyph (below 33, lower case, above 127). "O" shares the strokes of "0"; 127 is the bullet.
std::string_view glyphStrokes(int code);

// Grid value of one point character: "0".."9" give 0..9, "A" gives 10.
inline int glyphGridValue(char c) { return c == 'A' ? 10 : c - '0'; }

// Walks a glyph string point by point: visit(column, row, continuesRun), where continuesRun is
// false for the first point of each polyline. A lone trailing character is no point.
template <typename Visit>
void forEachGlyphPoint(std::string_view strokes, Visit&& visit)
{
    bool inRun = false;
    for (std::size_t i = 0; i < strokes.size();) {
        if (strokes[i] == ' ') {
            inRun = false;
            ++i;
            continue;
        }
        if (i + 1 >= strokes.size())
            break;
        visit(glyphGridValue(strokes[i]), glyphGridValue(strokes[i + 1]), inRun);
        inRun = true;
        i += 2;
    }
}

// One UTF-16 unit folded to the font's 7-bit code: lower case to capitals, a few typographic
// marks to their plain forms, anything else the font cannot show to "?".
int fontCode(char16_t unit);

// Relative width of a font code in proportional text: narrow marks 0.43, space 0.54,
// "(" ")" "1" "I" 0.81, everything else 1.
float glyphAdvance(int code);

// UTF-8 to UTF-16: each ill-formed part of a sequence becomes one U+FFFD, characters above the
// Basic Multilingual Plane become surrogate pairs.
std::u16string utf8ToUtf16(std::string_view text);

} // namespace talq
