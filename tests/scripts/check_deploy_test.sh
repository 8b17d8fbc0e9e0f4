#!/usr/bin/env bash
# scripts/check-deploy refuses a migration that a hosted project refuses (one
# that alters, recreates or adds to the platform's tables, or a stand-in of the
# platform put back among the project's files) and names it; it takes policies
# on storage.objects and rows in storage.buckets; and its tests run against
# the hosted-shaped database (a row policy dropped there fails them).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/lib.sh"

work="$(mktemp -d /tmp/vantorel-check-deploy-test.XXXXXX)"
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

allowed="insert into storage.buckets (id, name, public) values ('extra', 'extra', false);
create policy extra_read on storage.objects for select to authenticated
  using (bucket_id = 'extra' and (storage.foldername(name))[1] = auth.uid()::text);"

# check CASE [FILE=CONTENT...]: runs the check, without tests, over a folder of these files; its output in $work/CASE.out.
check() {
  local name="$1" dir="$work/$1"
  shift
  mkdir -p "$dir"
  for entry in "$@"; do printf '%s\n' "${entry#*=}" >"$dir/${entry%%=*}"; done
  "$root/scripts/check-deploy" --no-tests --migrations "$dir" >"$work/$name.out" 2>&1
}

check allowed "0100_allowed.sql=$allowed" || { cat "$work/allowed.out"; fail "a policy on storage.objects and a bucket row were refused"; }

refused=(
  "row-security=alter table storage.objects enable row level security;"
  "column=alter table auth.users add column nickname text;"
  "recreated=drop table storage.buckets cascade; create table storage.buckets (id text primary key, name text);"
  "index=create index objects_owner_idx on storage.objects (owner);"
  "function=create or replace function storage.filename(name text) returns text language sql as \$\$ select name \$\$;"
  "stand-in=$(cat "$root/devserver/platform/0003_storage.sql")"
)
for entry in "${refused[@]}"; do
  name="${entry%%=*}"
  if check "$name" "0100_allowed.sql=$allowed" "0200_planted.sql=${entry#*=}"; then
    fail "$name: the check passed"
  fi
  grep -q '^check-deploy: 0200_planted.sql does not apply' "$work/$name.out" || { cat "$work/$name.out"; fail "$name: the planted file is not named"; }
  grep -q -E 'must be owner|permission denied' "$work/$name.out" || { cat "$work/$name.out"; fail "$name: no refusal of the platform's owner"; }
done

# The whole check over the project's migrations and one that drops a row policy: the tests see it.
mkdir "$work/broken-rule"
cp "$root"/supabase/migrations/*.sql "$work/broken-rule/"
echo "drop policy users_read on public.users;" >"$work/broken-rule/9999_planted.sql"
if "$root/scripts/check-deploy" --migrations "$work/broken-rule" >"$work/broken-rule.out" 2>&1; then
  fail "a dropped row policy passed the check's tests"
fi
grep -q '^check-deploy: schema_accounts_access_test fails' "$work/broken-rule.out" || { cat "$work/broken-rule.out"; fail "the accounts test did not fail"; }
echo "check-deploy: refuses what a hosted project refuses"
