#!/usr/bin/env bash
# Runs one Windows test program under Wine and shows its Qt Test report.
# CTest calls this for every test of the Windows cross-build (see
# scripts/windows-check.sh, which sets it as the build's emulator).
# Usage: scripts/wine-run.sh WINEPREFIX QT-DLL-FOLDER PROGRAM.exe [ARGS...]
set -uo pipefail
wine=/usr/lib/wine/wine64
export WINEPREFIX=$1
# Qt's DLLs and mingw's runtime DLLs, found through Wine's PATH.
gcc_runtime=$(dirname "$(x86_64-w64-mingw32-g++-posix -print-file-name=libstdc++-6.dll)")
export WINEPATH="$2;$gcc_runtime;/usr/x86_64-w64-mingw32/lib"
export WINEDEBUG=-all
# Wine hands no QT_* variable to the program, but strips WINE from WINEQT_*:
# each QT_* that CTest sets for a test (QT_QPA_PLATFORM=offscreen, say) goes
# through that way.
while IFS='=' read -r name value; do
  export "WINE$name=$value"
done < <(env | grep -E '^QT_[A-Z0-9_]*=' || true)
# Qt's offscreen platform on Windows reads fonts only from Qt's own fonts
# folder, which a Qt build does not ship: without fonts every glyph is drawn
# as a box a whole em wide, and texts and layouts come out far wider than on
# any real screen. Debian's DejaVu (installed by windows-check.sh) stands in.
if [ "${QT_QPA_PLATFORM:-}" = offscreen ] && [ -z "${QT_QPA_FONTDIR:-}" ]; then
  export WINEQT_QPA_FONTDIR=Z:/usr/share/fonts/truetype/dejavu
fi
# The program's own warnings go to stderr instead of the debugger.
export WINEQT_FORCE_STDERR_LOGGING=1
program=$3
shift 3
[ -f "$program" ] || { echo "wine-run: no such program: $program" >&2; exit 2; }

# Without a console, Qt Test writes its report to the debugger: into a file
# instead, shown line by line as it is written, so that a program that hangs
# until CTest stops it still shows how far it came.
report=$(mktemp)
trap 'rm -f "$report"' EXIT
"$wine" "$program" -o "Z:$report,txt" "$@" &
program_pid=$!
# Ends once the program has ended and its last lines are shown.
tail -n +1 -f -s 0.1 --pid="$program_pid" "$report"
wait "$program_pid"
status=$?
if [ "$status" -eq 53 ]; then
  # Windows' loader gave up before main(): name the DLL it could not find.
  echo "wine-run: $program did not start (exit code 53): a DLL is missing" >&2
  WINEDEBUG=err+module "$wine" "$program" -o "Z:$report,txt" "$@" 2>&1 | grep -i 'not found' >&2
fi
exit "$status"
