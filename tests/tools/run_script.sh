#!/usr/bin/env bash
# Runs one script test: BASE.in is standard input of varno_m, BASE.out the
# transcript it must print. Optional: BASE.files/ (copied into a fresh current
# folder), BASE.args (command-line arguments, one line), BASE.env (KEY=VALUE
# lines), BASE.status (expected exit status, default 0), BASE.after (a shell
# snippet run in the folder afterwards; its output is appended to the transcript),
# BASE.err (what standard error must hold; without it, nothing).
# VARNO_UPDATE=1 copies the actual transcript into BASE.out (then read the diff).
set -u
bin=$1 base=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
[ -d "$base.files" ] && cp -r "$base.files/." "$work/"
args=()
[ -f "$base.args" ] && read -r -a args < "$base.args"
envs=(VARNO_TEST_CLOCK="2026-12-21 10:30:00" LANG=C.UTF-8)
if [ -f "$base.env" ]; then
  while IFS= read -r line; do [ -n "$line" ] && envs+=("$line"); done < "$base.env"
fi
want_status=0
[ -f "$base.status" ] && want_status=$(cat "$base.status")
cd "$work"
env "${envs[@]}" timeout -k 5 60 "$bin" "${args[@]}" < "$base.in" > "$work/.actual" 2> "$work/.stderr"
status=$?
if [ -f "$base.after" ]; then
  bash "$base.after" >> "$work/.actual" 2>&1
fi
if [ "${VARNO_UPDATE:-}" = 1 ]; then
  cp "$work/.actual" "$base.out"
fi
fail=0
if ! diff -u "$base.out" "$work/.actual" > "$work/.diff"; then
  echo "transcript differs from $base.out (--- expected, +++ actual):"
  cat "$work/.diff"
  fail=1
fi
if [ "$status" != "$want_status" ]; then
  echo "exit status $status, expected $want_status"
  fail=1
fi
want_err=/dev/null
[ -f "$base.err" ] && want_err="$base.err"
if ! diff -u "$want_err" "$work/.stderr" > "$work/.diff"; then
  echo "standard error differs from $want_err (--- expected, +++ actual):"
  head -50 "$work/.diff"
  fail=1
fi
exit $fail
