#!/usr/bin/env bash
# manuals_match_help.sh QUENBSL_CLI QUENBSL_SIM PAGES_FOLDER
# The manual pages against the programs' own --help: every command of
# quenbsl-cli has its section, holding every option and word of the
# command's --help (the options every command takes under OPTIONS); the page
# has no section for a command the program lacks, and lists each exit status
# of --help. Every option and fault of quenbsl-sim --help is on its page. And
# man reads every page without a warning.
set -euo pipefail
cli=$1
sim=$2
pages=$3
failures=0
fail() {
    echo "FAILED: $*"
    failures=$((failures + 1))
}

# The page's text as the source has it, with \- made a plain hyphen.
page_text() {
    sed 's/\\-/-/g' "$pages/$1.1"
}
# section PAGE MACRO NAME: the lines of ".MACRO NAME" up to the next .SS or .SH.
section() {
    page_text "$1" | awk -v head=".$2 $3" '
        $0 == head { inside = 1; next }
        /^\.S[SH] / { inside = 0 }
        inside { print }'
}
# has TEXT WORD: WORD stands in TEXT as a word of its own.
has() {
    grep -Eq -- "(^|[^A-Za-z0-9-])$2([^A-Za-z0-9-]|$)" <<<"$1"
}
# first_column: the first column of the help's option lines ("  -q, --quiet  ..."),
# one word a line: -q, --quiet.
first_column() {
    sed -n 's/^  \([^ ].*\)$/\1/p' | sed 's/   .*//' | tr ',' '\n' | awk '{ print $1 }'
}

commands=$("$cli" --help | sed -n '/^Commands:/,/^$/p' | sed -n 's/^  \([a-z-]*\) .*/\1/p')
common=$(section quenbsl-cli SH OPTIONS)
for command in $commands; do
    text=$(section quenbsl-cli SS "$command")
    [ -n "$text" ] || fail "quenbsl-cli.1 has no section for $command"
    for word in $("$cli" "$command" --help | sed -n '/^Options:/,/^$/p' | first_column); do
        has "$text"$'\n'"$common" "$word" || fail "quenbsl-cli.1 lacks $word of $command"
    done
done
for documented in $(page_text quenbsl-cli | sed -n 's/^\.SS \([a-z-]*\)$/\1/p'); do
    grep -qx -- "$documented" <<<"$commands" || fail "quenbsl-cli.1 documents $documented, which quenbsl-cli lacks"
done
for word in --help --version; do
    has "$common" "$word" || fail "quenbsl-cli.1 lacks $word under OPTIONS"
done
exits=$(section quenbsl-cli SH "EXIT STATUS")
for status in $("$cli" --help | sed -n '/^Exit status:/,$p' | grep -oE '(^| |\()[0-9]+' | tr -d ' ('); do
    has "$exits" "$status" || fail "quenbsl-cli.1 lacks exit status $status"
done

sim_help=$("$sim" --help)
sim_options=$(section quenbsl-sim SH OPTIONS)
for option in $(sed -n 's/^  \(--[a-z-]*\).*/\1/p' <<<"$sim_help"); do
    has "$sim_options" "$option" || fail "quenbsl-sim.1 lacks $option"
done
faults=$(section quenbsl-sim SH FAULTS)
for fault in $(sed -n '/^Faults/,$p' <<<"$sim_help" | sed -n 's/^  \([a-z][a-z-]*\).*/\1/p'); do
    has "$faults" "$fault" || fail "quenbsl-sim.1 lacks the fault $fault"
done

for page in "$pages"/*.1; do
    warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$page" 2>&1 >/dev/null)
    [ -z "$warnings" ] || fail "man warns about $(basename "$page"): $warnings"
done

[ "$failures" -eq 0 ] || exit 1
echo "The manual pages hold every command, option, fault and exit status of --help."
