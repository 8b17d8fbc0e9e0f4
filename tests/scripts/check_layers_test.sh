#!/usr/bin/env bash
# scripts/check-layers on small trees: a clean one passes; an include that runs
# up and a loop between features are each caught.
set -euo pipefail
check="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0
passes=0

tree() { # tree NAME: a tree that keeps the layers
  local t="$work/$1"
  mkdir -p "$t/core" "$t/common/widgets" "$t/features/notes/models" "$t/features/board/views" "$t/app" "$t/router"
  printf '#include "core/json.h"\n' >"$t/core/text.h"
  printf '#include "core/text.h"\n' >"$t/common/widgets/label.h"
  printf '#include "common/widgets/label.h"\n#include "router/route_paths.h"\n' >"$t/features/notes/models/note.h"
  printf '#include "features/notes/models/note.h"\n' >"$t/features/board/views/post.h"
  printf '#include "features/board/views/post.h"\n#include "router/routes.h"\n' >"$t/app/shell.h"
  echo "$t"
}

expect() { # expect WANTED-STATUS PATTERN DESCRIPTION -- ARGS...
  local wanted="$1" pattern="$2" what="$3"
  shift 4
  local output status=0
  output="$("$check" "$@" 2>&1)" || status=$?
  if [ "$status" -ne "$wanted" ] || ! grep -q -- "$pattern" <<<"$output"; then
    echo "FAIL: $what (status $status): $output"
    failures=$((failures + 1))
  else
    echo "PASS: $what"
    passes=$((passes + 1))
  fi
}

clean="$(tree clean)"
expect 0 '' "a tree that keeps the layers passes" -- "$clean"

up="$(tree up)"
printf '#include "app/shell.h"\n' >>"$up/features/notes/models/note.h"
expect 1 'features/notes/models/note.h:3: feature includes shell (app/shell.h)' "a feature including the shell" -- "$up"

down="$(tree down)"
printf '#include "features/notes/models/note.h"\n' >"$down/common/widgets/card.cpp"
expect 1 'common/widgets/card.cpp:1: common includes feature' "common including a feature" -- "$down"

router="$(tree router)"
printf '#include "router/app_router.h"\n' >"$router/common/widgets/back.cpp"
expect 1 'common/widgets/back.cpp:1: common includes shell (router/app_router.h)' "common including the application's router" -- "$router"

core="$(tree core)"
printf '#include "platform/http/http_call.h"\n' >>"$core/core/text.h"
expect 1 'core/text.h:2: core includes platform' "core including platform" -- "$core"

loop="$(tree loop)"
printf '#include "features/board/views/post.h"\n' >>"$loop/features/notes/models/note.h"
expect 1 'features in a loop (board, notes)' "two features including each other" -- "$loop"

echo "$passes passed, $failures failed"
[ "$failures" -eq 0 ]
