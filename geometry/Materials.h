#pragma once
// Material codes: the integer part of Vertex::material, chosen by every geometry builder and
// shaded by the world shader's surfaceColour (graphics/ShaderSource.cpp names them in its
// comments). Codes not listed below 22 are plain lit surfaces; 23, 26..29, 34, 38, 39, 47..49,
// 60 and 63 are studio-lit props. A name gives a code's generic look; a World's own shading
// block may restyle it (Big Market shades its code 5 its own way). Keep in sync with the shader.

#include <cstdint>

namespace talq::material {

inline constexpr std::int32_t plain = 0;
inline constexpr std::int32_t floorGrid = 1;  // floor with grid lines
inline constexpr std::int32_t edgeLit = 2;    // brightens toward the triangle edges
inline constexpr std::int32_t glow = 3;       // emissive, x 1.03
inline constexpr std::int32_t brightGlow = 4; // emissive, x 2.02
inline constexpr std::int32_t molten = 5;
inline constexpr std::int32_t liquid = 6;        // water and other liquids: no atlas
inline constexpr std::int32_t metal = 7;         // atlas mixed with the alloy texture
inline constexpr std::int32_t portalFrame = 8;   // no atlas
inline constexpr std::int32_t portalSurface = 9; // the destination view; no atlas
inline constexpr std::int32_t windowWall = 10;   // lit window panes on vertical faces
inline constexpr std::int32_t ground = 11;
inline constexpr std::int32_t noisy = 12;
inline constexpr std::int32_t stone = 13;
inline constexpr std::int32_t dimEdgeLit = 14;
inline constexpr std::int32_t vegetation = 15;
inline constexpr std::int32_t fineStone = 18;
inline constexpr std::int32_t stripedFloor = 19;
inline constexpr std::int32_t hologram = 20; // grid near the eye's projection; no atlas
inline constexpr std::int32_t windSwept = 21;
inline constexpr std::int32_t unlitTranslucent = 22; // unlit, alpha 0.99
inline constexpr std::int32_t unlitGlow = 24;        // x 1.78 + 0.018
inline constexpr std::int32_t draftingPaper = 25;
inline constexpr std::int32_t darkGloss = 30;
inline constexpr std::int32_t enamel = 31;
inline constexpr std::int32_t gold = 32;
inline constexpr std::int32_t voxInk = 33;      // alpha 0 where the colour is black
inline constexpr std::int32_t grainedMatt = 35; // and 36
inline constexpr std::int32_t risingGloss = 37; // brightens with height above the portal base
inline constexpr std::int32_t firstPoster = 40; // 40..46: the poster of World code - 40
inline constexpr std::int32_t matteCloth = 50;  // 50..58: the Classic Traveller's parts
inline constexpr std::int32_t coolGloss = 51;
inline constexpr std::int32_t brass = 52;
inline constexpr std::int32_t litContour = 53; // hair
inline constexpr std::int32_t satinLeather = 54;
inline constexpr std::int32_t darkGlass = 55; // the visor
inline constexpr std::int32_t suitGlow = 56;
inline constexpr std::int32_t suitBrightGlow = 57;
inline constexpr std::int32_t unlit = 59; // brightened where red is above 0.8
inline constexpr std::int32_t texturedFemale = 61;
inline constexpr std::int32_t texturedMale = 62;

// Effect flags added to a base code.
inline constexpr std::int32_t portalRevealFlag = 64;
inline constexpr std::int32_t travellerRevealFlag = 128;
inline constexpr std::int32_t dissolveFlag = 256;

} // namespace talq::material
