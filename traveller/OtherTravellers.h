#pragma once
// Figures that are not simply built where they stand: other Travellers smoothed from the
// session's sparse records, the own Traveller arriving or dissolving in points, the ID card's
// materialising figure and the creator scene a home portal shows.

#include "gameplay/GameState.h"
#include "gameplay/RemoteTraveller.h"
#include "geometry/Vertex.h"
#include "scenery/Materialise.h"
#include "traveller/TravellerRecords.h"

#include <cstdint>

namespace talq {

// The smoothed motion this thread keeps of the one other Traveller it last drew.
struct RemoteSmoothing {
    GameState proxy; // position, velocity, yaw, totalTime and the motion blends
    MaterialiseCloud cloud;
    std::int32_t world = -2; // the followed Traveller's World; -2 none yet
    std::int32_t key = -1;   // its appearance key
};
// This thread's cache (made on first use).
RemoteSmoothing& remoteSmoothing();

// Appends one other Traveller at `now` (the own game state's total time): smoothed, materialising
// or dissolving as its record says.
void addRemoteTraveller(VertexList& out, const RemoteTraveller& remote, float now);

// A state-driven figure: arriving (materialiseTimer), present, or dissolving (shatter timer).
// mark raises the body's materials by 128.
void updateOwnMaterialise(MaterialiseCloud& cloud, VertexList& out, TravellerAvatar& avatar, const GameState& state,
                          bool mark);

// The ID card figure revealed by the avatar's arrivalProgress, its previewFocus part first.
void buildMaterialisingAvatar(MaterialiseCloud& cloud, VertexList& out, TravellerAvatar& avatar);

// The creator scene of a home portal: the Traveller (preview, or the default one; the wallet's
// appearance code) on a pedestal with rings and floating motes. Appends to list.
void buildCreatorPreview(VertexList& list, const Traveller* preview, const GameState& state);

// Clears out and builds one figure at the origin.
void rebuildTravellerMesh(VertexList& out, TravellerAvatar& avatar, const GameState* state);

} // namespace talq
