#!/usr/bin/env bash
# include_layering.sh ROOT: fails when a folder's sources include a project header outside the
# folder's allowed list, a folder's internal header from outside the folder, or a gameplay/
# header that its face does not list, and when a folder's talq_library() declares other project
# libraries than its own sources include. Prints one line per fault.
#
# Lower layers first. gameplay, geometry, constructs, scenery and traveller stay headless (no
# platform/ or graphics/); traveller may use scenery, never the reverse. Tests (*_test.*,
# *_bench.cpp, *_fuzz.cpp) may also use the folders in their extra list.
set -uo pipefail
root=${1:?usage: include_layering.sh ROOT}
cd "$root" || exit 2

declare -A allowed=(
  [geometry]="geometry"
  [resources]="resources"
  [platform]="platform geometry resources"
  [constructs]="constructs geometry resources"
  [gameplay]="gameplay constructs geometry resources"
  [scenery]="scenery gameplay constructs geometry resources"
  [traveller]="traveller scenery gameplay constructs geometry resources"
  [audio]="audio geometry resources"
  [online]="online traveller gameplay constructs geometry resources platform"
  [graphics]="graphics scenery traveller geometry resources platform generated"
  [overlay]="overlay traveller gameplay constructs geometry resources"
  [server]="server gameplay constructs geometry resources"
  [shell]="shell audio overlay online graphics scenery traveller gameplay constructs geometry resources platform"
  [verification]="verification shell audio overlay online graphics scenery traveller gameplay constructs geometry resources platform server"
  [app]="app verification shell audio overlay online graphics scenery traveller gameplay constructs geometry resources platform"
  [tools]="tools"
  [tools/artwork]="tools"
  [tools/content]="tools constructs geometry resources"
  [tools/models]="tools traveller scenery gameplay constructs geometry resources"
  [tools/views]="tools verification shell gameplay constructs geometry resources"
)
declare -A test_extra=(
  [online]="server"
  [shell]="server"
  [server]="online"
)

status=0
refuse() {
  echo "$1 includes $2 ($3)"
  status=1
}

# The other folders reach gameplay/ only through the headers its face lists.
face=$(grep -oE '^#include "gameplay/[A-Za-z]+\.h"' gameplay/Gameplay.h | sed 's/#include "//;s/"$//')
if [ -z "$face" ]; then
  echo "gameplay/Gameplay.h lists no headers"
  exit 1
fi

for folder in "${!allowed[@]}"; do
  [ -d "$folder" ] || continue
  own=${folder%%/*}
  while IFS= read -r file; do
    base=${file##*/}
    list=${allowed[$folder]}
    case $base in
      *_test.cpp | *_test.h | *_bench.cpp | *_fuzz.cpp | *TestWorlds.h) list="$list ${test_extra[$folder]:-}" ;;
    esac
    while IFS= read -r header; do
      top=${header%%/*}
      [ "$top" = "$header" ] && continue # a system or local header
      case " $list " in
        *" $top "*) ;;
        *) refuse "$file" "$header" "allowed: $list" ;;
      esac
      if [ "$top" != "$own" ]; then
        case $header in
          *Internal.h) refuse "$file" "$header" "internal to $top/" ;;
        esac
        if [ "$top" = gameplay ]; then
          case $header in
            gameplay/Gameplay.h) ;;
            gameplay/TestWorlds.h)
              case $base in
                *_test.cpp | *_test.h | *_bench.cpp | *_fuzz.cpp | *TestWorlds.h) ;;
                *) refuse "$file" "$header" "test fixture" ;;
              esac ;;
            *) grep -qxF "$header" <<<"$face" || refuse "$file" "$header" "not on the face gameplay/Gameplay.h" ;;
          esac
        fi
      fi
    done < <(sed -nE 's/^[[:space:]]*#[[:space:]]*include[[:space:]]+"([^"]+)".*/\1/p' "$file")
  done < <(find "$folder" -maxdepth 1 -type f \( -name '*.cpp' -o -name '*.h' \) | sort)
done
# A folder's library declares exactly the project libraries its own sources include.
for cmake in */CMakeLists.txt; do
  folder=${cmake%/CMakeLists.txt}
  call=$(tr '\n' ' ' < "$cmake" | grep -oE "talq_library\($folder [^)]*\)") || continue
  declared=$(sed -E 's/ TEST_DEPS .*//; s/ EXCLUDE .*//' <<<"$call" | grep -oE 'talq_[a-z]+' | grep -vx "talq_library" |
             sed 's/^talq_//' | sort -u | tr '\n' ' ')
  excluded=$(grep -oE ' EXCLUDE [^)]*' <<<"$call" | sed 's/ EXCLUDE //')
  included=$(find "$folder" -maxdepth 1 -type f \( -name '*.cpp' -o -name '*.h' \) ! -name '*_test.*' ! -name '*_bench.cpp' \
               ! -name '*_fuzz.cpp' ! -name '*TestWorlds.h' | while IFS= read -r file; do
               case " $excluded " in *" ${file##*/} "*) continue ;; esac
               sed -nE 's/^[[:space:]]*#[[:space:]]*include[[:space:]]+"([a-z]+)\/[^"]+".*/\1/p' "$file"
             done | grep -vx -e "$folder" -e generated | sort -u | tr '\n' ' ')
  if [ "$declared" != "$included" ]; then
    echo "$cmake declares [ $declared] but its sources include [ $included]"
    status=1
  fi
done
exit $status
