#!/usr/bin/env bash
# scripts/run builds only what the run needs (scripts/test builds the rest)
# and hands the application a profile folder inside the data folder. Run with
# cmake and the application stood in for, each noting what it was asked and
# given, over the real cluster and devserver; both stop with the application.
set -euo pipefail
devserver_bin="$1"
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"

work="$(mktemp -d /tmp/vantorel-run-script.XXXXXX)"
chmod 755 "$work"
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

mkdir -p "$work/bin" "$work/build/devserver" "$work/build/src"
ln -s "$devserver_bin" "$work/build/devserver/devserver"
cat >"$work/bin/cmake" <<STUB
#!/usr/bin/env bash
echo "\$*" >>"$work/cmake.calls"
STUB
cat >"$work/build/src/vantorel" <<STUB
#!/usr/bin/env bash
{ echo "profile=\${VANTOREL_PROFILE_DIR:-}"; echo "args=\$*"; } >"$work/app.seen"
STUB
chmod +x "$work/bin/cmake" "$work/build/src/vantorel"

PATH="$work/bin:$PATH" VANTOREL_BUILD_DIR="$work/build" VANTOREL_DEV_DIR="$work/dev" \
  "$root/scripts/run" --url=vantorel://x >"$work/run.log" 2>&1 || { cat "$work/run.log" >&2; fail "scripts/run failed"; }

builds="$(grep -- '--build' "$work/cmake.calls" || true)"
[ -n "$builds" ] || fail "nothing was built: $(cat "$work/cmake.calls")"
while read -r line; do
  [[ " $line " == *" --target vantorel devserver "* ]] || fail "a build of more than the run needs: $line"
done <<<"$builds"

[ -f "$work/app.seen" ] || fail "the application did not start"
grep -qx "profile=$work/dev/profile" "$work/app.seen" || fail "the profile folder is not in the data folder: $(cat "$work/app.seen")"
grep -qx "args=--url=vantorel://x" "$work/app.seen" || fail "the arguments did not reach the application"
[ "$(stat -c %a "$work/dev/profile")" = 700 ] || fail "the profile folder is not owner-only"
[ ! -f "$work/dev/pg/data/postmaster.pid" ] || fail "the cluster still runs after the application ended"
echo "PASS"
