#!/usr/bin/env bash
# The executable's run path names absolute folders only: an empty or relative entry
# makes the loader look in the folder the tool is started from.
set -euo pipefail
TOOL="$1"
paths="$(readelf -d "$TOOL" | sed -n 's/.*(R\(UN\)\{0,1\}PATH).*\[\(.*\)\]/\2/p')"
[ -n "$paths" ] || { echo "no run path at all (the office's libraries would not be found)"; exit 1; }
IFS=':' read -r -a entries <<< "$paths:"
for e in "${entries[@]}"; do
    case "$e" in
        /*) ;;
        *) echo "run path entry '$e' is not an absolute folder: $paths"; exit 1 ;;
    esac
done
# A trailing ':' is an empty entry too.
case "$paths" in *: | :* | *::*) echo "run path has an empty entry: $paths"; exit 1 ;; esac
echo "run path: $paths"
