#!/usr/bin/env bash
# The rooms' order (README, Layout): a room includes and links only rooms below
# it, never a room beside it. Fails on every
# - #include "x.h" whose header lives in a higher room, or in another room of
#   the same rank (the meter commands beside one another, readings beside sim);
# - library of a room that links a library of such a room (target_link_libraries
#   in the room's CMakeLists.txt, PUBLIC and PRIVATE alike).
# The room of a header is the folder it lives in. launcher/ stands apart: it
# includes and links only itself, and no room includes it.
#
# usage: tests/rooms_check.sh [SOURCE_DIR]
set -uo pipefail

root=${1:-$(cd "$(dirname "$0")/.." && pwd)}
cd "$root" || exit 2

# Rank of each room, from the bottom up; rooms of one rank do not see each other.
declare -A rank=(
    [link]=0
    [sim]=1 [readings]=1
    [panel]=2
    [lists]=3
    [settings]=4 [controlpanel]=4 [memory]=4 [measure]=4
    [plots]=5 [help]=6 [records]=7 [standards]=8 [report]=9
    [app]=10 [cli]=10
)
rooms=("${!rank[@]}" launcher)

# Where each header lives.
declare -A home
problems=0
for room in "${rooms[@]}"; do
    [ -d "$room" ] || continue
    while IFS= read -r header; do
        name=${header##*/}
        if [ -n "${home[$name]:-}" ] && [ "${home[$name]}" != "$room" ]; then
            echo "$name lives in both ${home[$name]}/ and $room/: a room's header must be unique"
            problems=$((problems + 1))
        fi
        home[$name]=$room
    done < <(find "$room" -name '*.h' -not -path '*/build*')
done

# May a room use (include or link) another?
may_use() {
    local from=$1 to=$2
    [ "$from" = "$to" ] && return 0
    [ "$from" = launcher ] || [ "$to" = launcher ] && return 1
    [ -n "${rank[$to]:-}" ] && [ -n "${rank[$from]:-}" ] && ((rank[$to] < rank[$from]))
}

for room in "${rooms[@]}"; do
    [ -d "$room" ] || continue
    while IFS= read -r file; do
        while IFS=: read -r line header; do
            to=${home[$header]:-}
            [ -z "$to" ] && continue # Qt's, the system's, or generated (version.h)
            if ! may_use "$room" "$to"; then
                echo "$file:$line includes \"$header\" from $to/, which $room/ may not use"
                problems=$((problems + 1))
            fi
        done < <(grep -n '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$file" |
                     sed 's/^\([0-9]*\):[^"]*"\([^"]*\)".*/\1:\2/')
    done < <(find "$room" \( -name '*.h' -o -name '*.cpp' \) -not -path '*/build*')

    # The libraries the room's own libraries link.
    cmake="$room/CMakeLists.txt"
    [ -f "$cmake" ] || continue
    while IFS= read -r library; do
        to=${library%_*}
        [ -d "$to" ] || continue
        if ! may_use "$room" "$to"; then
            echo "$cmake links $library from $to/, which $room/ may not use"
            problems=$((problems + 1))
        fi
    done < <(awk '/target_link_libraries\(/ { on = 1 } on { print } on && /\)/ { on = 0 }' "$cmake" |
                 grep -o '\b[a-z]*_\(core\|ui\|qt\|lib\)\b' | sort -u)
done

# The windows that need only the line stand on their own: the settings window,
# the control panel and the guide link neither the lists nor the simulated
# meter, also not through the libraries they link.
declare -A links
while read -r target dep; do
    links[$target]+=" $dep"
done < <(for room in "${rooms[@]}"; do [ -f "$room/CMakeLists.txt" ] && cat "$room/CMakeLists.txt"; done |
             awk '/target_link_libraries\(/ { on = 1; text = "" }
                  on { text = text " " $0 }
                  on && /\)/ { on = 0
                      sub(/.*target_link_libraries\(/, "", text); sub(/\).*/, "", text)
                      n = split(text, w, /[ \t]+/); t = ""
                      for (i = 1; i <= n; i++) {
                          if (w[i] == "" || w[i] ~ /^(PUBLIC|PRIVATE|INTERFACE)$/) continue
                          if (t == "") { t = w[i]; continue }
                          print t, w[i] } }')
reaches() { # the libraries a library links, directly or through others
    local -A seen=()
    local queue=("$1") next dep
    while ((${#queue[@]})); do
        next=${queue[0]}
        queue=("${queue[@]:1}")
        for dep in ${links[$next]:-}; do
            [ -n "${seen[$dep]:-}" ] && continue
            seen[$dep]=1
            queue+=("$dep")
        done
    done
    printf '%s\n' "${!seen[@]}"
}
for library in settings_ui controlpanel_ui help_ui; do
    for dep in $(reaches "$library"); do
        case $dep in
        lists_* | sim_*)
            echo "$library links $dep: it must stand without the lists and the simulated meter"
            problems=$((problems + 1))
            ;;
        esac
    done
done

if ((problems)); then
    echo "$problems use(s) across the rooms' order"
    exit 1
fi
echo "rooms in order: every include and link reaches only lower rooms"
