#pragma once
// Collision and ride records as stored in a package: little-endian, packed, 32-bit floats.
// Each is trivially copyable with the stored size, so entries are copied in with memcpy.

#include "geometry/Maths.h"

#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace talq {

// 12 bytes: the origin of one Schematic district model.
struct District {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
};

// 16 bytes: a circular obstacle, metres.
struct Obstacle {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float radius = 0.0f;
};

// 40 bytes: one Schematic deck surface.
struct DeckTriangle {
    Vec3 a;
    Vec3 b;
    Vec3 c;
    float thickness = 0.0f; // of the deck slab below the surface
};

// 20 bytes: a vertical post of The Schematic's gardens.
struct GardenPost {
    Vec3 base;
    float radius = 0.0f;
    float height = 0.0f;
};

// 24 bytes: an axis-aligned box (Big Market hall volumes, Starberry machines).
struct VolumeBox {
    Vec3 centre;
    Vec3 halfSize;
};

// 28 bytes: a Crown Foundry floor box.
struct FoundryFloor {
    float x0 = 0.0f;
    float z0 = 0.0f;
    float x1 = 0.0f;
    float z1 = 0.0f;
    float height = 0.0f;
    float slope = 0.0f;     // slope term
    std::uint32_t kind = 0; // 0 flat, 1 stairs along x, 2 stairs along z
};

// 24 bytes: a Crown Foundry solid box.
struct FoundrySolid {
    float x0 = 0.0f;
    float z0 = 0.0f;
    float x1 = 0.0f;
    float z1 = 0.0f;
    float base = 0.0f; // base height
    float height = 0.0f;
};

// 24 bytes: a Starberry Works gallery floor, rising over z0..z1.
struct GalleryRamp {
    float x0 = 0.0f;
    float z0 = 0.0f;
    float x1 = 0.0f;
    float z1 = 0.0f;
    float base = 0.0f; // base height
    float rise = 0.0f; // over z0..z1
};

// 16 bytes: a Bounceback wall.
struct ClinicPartition {
    float centreX = 0.0f;
    float centreZ = 0.0f;
    float halfX = 0.0f;
    float halfZ = 0.0f;
};

// 44 bytes: one sample of the Orbit Pier ride track.
struct TrackPoint {
    Vec3 position;
    Vec3 tangent;          // unit
    Vec3 up;               // unit
    float distance = 0.0f; // metres along the track
    float time = 0.0f;     // seconds along the ride
};

template <typename Record, std::size_t Size>
inline constexpr bool
    isStoredRecord = sizeof(Record) == Size&& std::is_trivially_copyable_v<Record>&& std::is_standard_layout_v<Record>;

static_assert(isStoredRecord<District, 12>);
static_assert(isStoredRecord<Obstacle, 16>);
static_assert(isStoredRecord<DeckTriangle, 40>);
static_assert(isStoredRecord<GardenPost, 20>);
static_assert(isStoredRecord<VolumeBox, 24>);
static_assert(isStoredRecord<FoundryFloor, 28>);
static_assert(isStoredRecord<FoundrySolid, 24>);
static_assert(isStoredRecord<GalleryRamp, 24>);
static_assert(isStoredRecord<ClinicPartition, 16>);
static_assert(isStoredRecord<TrackPoint, 44>);

} // namespace talq
