#!/usr/bin/env bash
# completion_matches_help.sh QUENBSL_CLI COMPLETION
# The bash completion of quenbsl-cli against the program: the first word
# completes to the commands of --help; after "-" each command offers exactly
# the options of its --help; --firmware and image offer folders and TI-Text
# files (names with blanks among them), --port device paths that exist, and
# the words with fixed choices their choices.
set -euo pipefail
cli=$1
source "$2"
failures=0

# completes EXPECTED WORD...: completing the last WORD after quenbsl-cli
# offers EXPECTED (sorted, one per line).
completes() {
    local expected=$1
    shift
    COMP_WORDS=(quenbsl-cli "$@")
    COMP_CWORD=$#
    COMPREPLY=()
    _quenbsl_cli
    local got
    got=$(printf '%s\n' "${COMPREPLY[@]}" | LC_ALL=C sort | sed '/^$/d')
    if [ "$got" != "$expected" ]; then
        echo "FAILED: quenbsl-cli $*<Tab>"
        diff <(echo "$expected") <(echo "$got") | sed 's/^/    /'
        failures=$((failures + 1))
    fi
}
sorted() {
    tr ' ' '\n' | sed '/^$/d' | LC_ALL=C sort
}

commands=$("$cli" --help | sed -n '/^Commands:/,/^$/p' | sed -n 's/^  \([a-z-]*\) .*/\1/p')
completes "$( (echo "$commands"; echo --help --version) | sorted)" ""
for command in $commands; do
    options=$("$cli" "$command" --help | sed -n '/^Options:/,/^$/p' |
        sed -n 's/^  \(-[^ ].*\)$/\1/p' | sed 's/   .*//' | tr ',' '\n' | awk '{ print $1 }')
    completes "$(sorted <<<"$options")" "$command" -
done

folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
cd "$folder"
mkdir images
touch "TCD 1-04.txt" "VS4 2-00.TXT" notes.md
completes "$(printf '%s\n' "TCD 1-04.txt" "VS4 2-00.TXT" images)" update --port /dev/ttyUSB0 --firmware ""
completes "TCD 1-04.txt" flash --firmware T
completes "$(printf '%s\n' "TCD 1-04.txt" "VS4 2-00.TXT" images)" image ""
completes "$(printf '%s\n' 115200 19200 38400 57600)" identify --baud ""
completes "$(printf '%s\n' 4TR TX-TM)" update --sensor --sensor-type ""
completes "$(printf '%s\n' history restore save show)" settings ""
completes "" update --serial ""

COMP_WORDS=(quenbsl-cli identify --port "")
COMP_CWORD=3
_quenbsl_cli
for port in "${COMPREPLY[@]}"; do
    if [[ $port != /dev/* ]] || ! [ -e "$port" ]; then
        echo "FAILED: --port offers $port, which is no device"
        failures=$((failures + 1))
    fi
done

[ "$failures" -eq 0 ] || exit 1
echo "The completion offers the commands and options of --help, and files and ports where asked."
