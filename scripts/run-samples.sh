#!/usr/bin/env bash
# The main job: registers the freshly built options server for this user and converts the
# sample images in samples/ with the unattended converter, once in each mode. The PDFs land
# in out/.
set -euo pipefail
cd "$(dirname "$0")/.."
top=$PWD
bin=build/bin
out=$top/out
mkdir -p "$out"

"$bin/regsvr" "$top/$bin/libtallowray.so"

status=0
"$bin/folionic" -b -o "$out/samples.pdf" -r "$top/samples" || status=$?
"$bin/folionic" -e -o "$out/per-file" -r "$top/samples" || status=$?
"$bin/folionic" -d -o "$out/per-folder" -r "$top/samples" || status=$?

echo "Written:"
find "$out" -name '*.pdf' -newer "$bin/folionic" -print | sort
if command -v pdfinfo >/dev/null; then
    pdfinfo "$out/samples.pdf" | grep -E '^(Pages|Page size|PDF version)'
fi
if [ "$status" != 0 ]; then
    echo "Some inputs could not be converted; see $bin/logfile." >&2
fi
exit "$status"
