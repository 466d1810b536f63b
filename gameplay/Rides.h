#pragma once
// The Orbit Pier rides live in OrbitPier.h.
#include "gameplay/OrbitPier.h"
