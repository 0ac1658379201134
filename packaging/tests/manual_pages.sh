#!/usr/bin/env bash
# The manual pages render without a warning, and each lists every option its program's help
# lists, with the sections a reader looks for.
#     manual_pages.sh MAN_DIR PROGRAM_DIR
set -euo pipefail
pages=$1
bin=$2

fail() {
    echo "FAIL: $*" >&2
    exit 1
}
if ! command -v man >/dev/null; then
    echo "SKIP: man is not installed"
    exit 77
fi

for program in folionic optwright; do
    page=$pages/$program.1
    [ -f "$page" ] || fail "$page was not made"
    warnings=$(MANWIDTH=100 LC_ALL=C.UTF-8 man --warnings -E UTF-8 -l "$page" 2>&1 >/dev/null)
    [ -z "$warnings" ] || fail "$program.1 renders with warnings: $warnings"
    text=$(MANWIDTH=100 LC_ALL=C.UTF-8 man -E UTF-8 -l "$page" 2>/dev/null | col -b)
    for section in NAME SYNOPSIS DESCRIPTION OPTIONS EXAMPLES "EXIT STATUS" FILES ENVIRONMENT; do
        grep -q "^$section" <<<"$text" || fail "$program.1 has no $section section"
    done
    cmp -s <(gzip -dc "$page.gz") "$page" || fail "$program.1.gz is not the page"
done

# Every long option of folionic --help, and every switch of optwright's usage, is in its page.
folionic_text=$(MANWIDTH=200 man -l "$pages/folionic.1" 2>/dev/null | col -b)
options=$("$bin/folionic" --help | grep -o -- '--[a-z_]*' | sort -u)
[ -n "$options" ] || fail "folionic --help lists no options"
for option in $options; do
    grep -q -- "$option" <<<"$folionic_text" || fail "folionic.1 does not list $option"
done
optwright_text=$(MANWIDTH=200 man -l "$pages/optwright.1" 2>/dev/null | col -b)
for switch in $("$bin/optwright" --help | grep -o -- '^  -[a-z]' | tr -d ' '); do
    grep -q -- "^ *$switch" <<<"$optwright_text" || fail "optwright.1 does not list $switch"
done
echo "PASS: folionic.1 and optwright.1 render and list every option"
