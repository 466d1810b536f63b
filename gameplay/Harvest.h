#pragma once
// Timberfall harvesting lives in Timberfall.h.
#include "gameplay/Timberfall.h"
