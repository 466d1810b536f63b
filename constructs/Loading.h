#pragma once
// Turns a package into a checked World: its entries in the fixed order of that World, every
// check of their content, the vertex budgets, and the sound clips.

#include "constructs/Package.h"
#include "constructs/Tables.h"
#include "constructs/World.h"
#include "geometry/Vertex.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace talq {

inline constexpr std::size_t landscapeVertexBudget = 16000000;
inline constexpr std::size_t modelVertexBudget = 800000;

// Reads and checks a whole package of the World into the record. On failure it throws
// std::runtime_error and leaves the record as it was; a checksum mismatch is the error reported
// whatever else is wrong after the header (the digest is computed on a worker meanwhile).
void loadConstruct(WorldAssets& out, std::span<const std::uint8_t> package, World world);

// "audio/" + the sound's name + ".wav".
std::string soundPath(Sound sound);

// The samples of a RIFF WAVE clip: mono, 44.1 kHz, 16-bit PCM, one data chunk filling the rest.
std::vector<std::int16_t> readWav(std::span<const std::uint8_t> clip);

// A model of at most 10,000 vertices from the model budget, built.
VertexList loadModel(PackageReader& reader, std::size_t& modelBudget, const std::string& name);

// A model of at most 82,000 vertices with smooth normals, built and appended to the record's models.
void loadSmoothModel(PackageReader& reader, std::size_t& modelBudget, WorldAssets& record, const std::string& name);

} // namespace talq
