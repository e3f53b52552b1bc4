#!/usr/bin/env bash
# Every handler the tables name must be linked as an ordinary (strong)
# definition: a weak placeholder would silently win over a real handler
# written in a file of its own. Also refuses weak definitions in the sources.
# Usage: check_handlers_strong.sh VARNO_M_BINARY SOURCE_ROOT
set -u
bin=$1 root=$2
fail=0
weak_src=$(grep -rnE '__attribute__ *\(\( *weak|\[\[ *gnu::weak|#pragma +weak' \
  "$root"/platform "$root"/services "$root"/interp "$root"/engine "$root"/screen 2>/dev/null)
if [ -n "$weak_src" ]; then
  echo "weak definitions in the sources:"
  echo "$weak_src"
  fail=1
fi
names=$(grep -ohE '\b(cmd|func|op|clause|exec|set)_[a-z0-9_]+\b' \
  "$root"/interp/command_list.h "$root"/interp/clause_list.h "$root"/interp/handlers.h | sort -u)
symbols=$(nm -C "$bin")
for name in $names; do
  line=$(grep -E "^[0-9a-f]* [A-Za-z] $name\(" <<< "$symbols" | head -1)
  [ -z "$line" ] && continue  # a macro or parameter name, not a function
  kind=$(awk '{print $2}' <<< "$line")
  if [ "$kind" != T ]; then
    echo "$name is linked as '$kind', not as an ordinary definition"
    fail=1
  fi
done
exit $fail
