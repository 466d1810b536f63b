#pragma once
// The first-person hand models and the textured body models as the generator authors them.

#include "tools/models/ModelKit.h"
#include "traveller/TravellerModel.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace talq::models {

// Per-digit (little to thumb) thickening of the palm side, tuned so every digit closes on the
// handle at the grip distance.
using DigitPads = std::array<double, 5>;

// The binary glTF of hand model 0 or 1, byte for byte in the client's fixed layout.
std::vector<std::uint8_t> buildHandGlb(int model, const DigitPads& pads);
// The surface points of a hand (no padding), for tuning.
std::vector<Vec3> handSurfacePositions(int model, const DigitPads& pads);

// The binary glTF of body slot 0 (Female) or 1 (Male) and its layout row.
std::vector<std::uint8_t> buildBodyGlb(int slot, TravellerLayout& row);

// The header the client reads the body rows from.
std::string travellerLayoutHeader(const std::array<TravellerLayout, 2>& rows);

// Decoded RGB of a JPEG or PNG image (for the self-checks).
Image decodeImage(const std::uint8_t* bytes, std::size_t size);

} // namespace talq::models
