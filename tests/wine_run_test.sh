#!/usr/bin/env bash
# scripts/wine-run with a stand-in for Wine that plays given runs of a program: a program that
# fails before printing anything is started once more; every other result stands after one run.
set -euo pipefail
wine_run=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Each call plays the next line of $work/runs: "status|standard output|standard error".
cat >"$work/wine" <<'STAND_IN'
#!/usr/bin/env bash
calls=$(($(cat "$WORK/calls") + 1))
echo "$calls" >"$WORK/calls"
IFS='|' read -r status out err < <(sed -n "${calls}p" "$WORK/runs")
[ -z "$out" ] || printf '%s\r\n' "$out"
[ -z "$err" ] || printf '%s\n' "$err" >&2
exit "$status"
STAND_IN
chmod +x "$work/wine"

failures=0
check() {
    local what=$1 status=$2 calls=$3 output=$4
    shift 4
    printf '%s\n' "$@" >"$work/runs"
    echo 0 >"$work/calls"
    local seen=0
    local printed
    printed=$(PATH="$work:$PATH" WORK=$work "$wine_run" program.exe 2>/dev/null) || seen=$?
    local result="status $seen, $(cat "$work/calls") run(s), output '$printed'"
    local wanted="status $status, $calls run(s), output '$output'"
    if [ "$result" = "$wanted" ]; then
        echo "ok: $what"
    else
        echo "FAILED: $what: $result; wanted $wanted"
        failures=$((failures + 1))
    fi
}

check "a program Wine failed to start runs once more" 0 2 "[  PASSED  ]" \
    "1||" "0|[  PASSED  ]|"
check "a failing test fails at once" 1 1 "[  FAILED  ]" "1|[  FAILED  ]|" "0|[  PASSED  ]|"
check "a crash that printed only an error fails at once" 3 1 "" "3||crash" "0|[  PASSED  ]|"
check "a second silent failure stands" 1 2 "" "1||" "1||"
check "a silent success stands" 0 1 "" "0||"
[ "$failures" -eq 0 ]
