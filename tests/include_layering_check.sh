#!/usr/bin/env bash
# Checks the include-layering test against a small tree of its own: a clean tree passes, and
# each kind of wrong include, and a library that declares other libraries than it includes, is
# reported.
# Usage: include_layering_check.sh <include_layering.sh> <scratch folder>
set -u
check=$1
scratch=$2
rm -rf "$scratch"
mkdir -p "$scratch"/{geometry,gameplay,scenery,traveller,shell}
cd "$scratch" || exit 2
printf '#include "gameplay/Step.h"\n' > gameplay/Gameplay.h
printf '#pragma once\n#include <cmath>\n' > geometry/Maths.h
printf '#include "geometry/Maths.h"\n#include "gameplay/GameplayInternal.h"\n' > gameplay/Step.h
printf '#include "gameplay/Gameplay.h"\n#include "gameplay/Step.h"\n' > scenery/Scenery.cpp
printf '#include "scenery/Scenery.h"\n' > traveller/Figure.cpp
printf '#include "gameplay/TestWorlds.h"\n' > shell/Player_test.cpp
printf 'talq_library(scenery DEPS talq_gameplay\n             TEST_DEPS talq_geometry)\n' > scenery/CMakeLists.txt

status=0
out=$(bash "$check" "$scratch" 2>&1) || { echo "a clean tree fails:"; echo "$out"; status=1; }

expect() { # file line, expected text
  printf '%s\n' "$2" >> "$1"
  out=$(bash "$check" "$scratch" 2>&1)
  if [ $? -eq 0 ] || ! grep -qF "$3" <<<"$out"; then
    echo "not refused: $1 with $2 (output: $out)"
    status=1
  fi
  sed -i '$d' "$1"
}
expect geometry/Maths.h '#include "platform/Window.h"' 'geometry/Maths.h includes platform/Window.h'
expect gameplay/Step.h '#include "graphics/Graphics.h"' 'gameplay/Step.h includes graphics/Graphics.h'
expect scenery/Scenery.cpp '#include "traveller/Figure.h"' 'scenery/Scenery.cpp includes traveller/Figure.h'
expect scenery/Scenery.cpp '#include "gameplay/GameplayInternal.h"' 'internal to gameplay/'
expect scenery/Scenery.cpp '  #  include "gameplay/Movement.h"' 'not on the face gameplay/Gameplay.h'
expect traveller/Figure.cpp '#include "gameplay/TestWorlds.h"' 'test fixture'
expect shell/Player_test.cpp '#include "verification/Verification.h"' 'shell/Player_test.cpp includes verification/Verification.h'
expect scenery/Scenery.cpp '#include "geometry/Maths.h"' 'scenery/CMakeLists.txt declares [ gameplay ] but its sources include [ gameplay geometry ]'
[ $status -eq 0 ] && echo "include layering check: all cases behave"
exit $status
