#pragma once
// The care visit lives in Bounceback.h.
#include "gameplay/Bounceback.h"
