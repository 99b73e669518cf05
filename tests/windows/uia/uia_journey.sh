# UI Automation at the steps of the driven window (tests/windows/drive_window.sh):
# at each step varnel-uia reads the window's tree and follows the focus through
# every Tab stop, as a Windows screen reader would, and writes what it read to
# the transcript (and the check's log). Sourced by drive_window.sh after
# wine_desktop.sh; does nothing unless VARNEL_UIA_CLIENT names varnel-uia.exe.
# VARNEL_UIA_TRANSCRIPT is where the transcript goes.
uia_client=${VARNEL_UIA_CLIENT:-}
uia_transcript=${VARNEL_UIA_TRANSCRIPT:-/dev/null}
uia_faults=0

uia_on() { [ -n "$uia_client" ]; }

# The app's own trace of what it raises through UI Automation (Wine writes a
# "fixme:uiautomation" line for every notification), in its log.
uia_app_debug() {
  if uia_on; then echo "-all,fixme+uiautomation"; else echo "-all"; fi
}

if uia_on; then
  : >"$uia_transcript"
fi

uia_say() {
  printf '%s\n' "$*" | tee -a "$uia_transcript" >&2
}

# Runs varnel-uia with ARGS; its report goes to the transcript. A failed check
# is counted, and the journey goes on, so that the transcript shows every step.
uia_run() {  # what args...
  local what=$1 status
  shift
  uia_say "== UI Automation, $what"
  set +e
  "$wine" "$uia_client" "$@" 2>&1 | tr -d '\r' | tee -a "$uia_transcript" >&2
  status=${PIPESTATUS[0]}
  set -e
  if [ "$status" -ne 0 ]; then
    uia_faults=$(( uia_faults + 1 ))
    uia_say "   ($what: varnel-uia ended with status $status)"
  fi
}

# The tree of the window at this step: names, control types, states,
# descriptions. Extra arguments: --expect TEXT, --absent TEXT.
uia_tree() {  # step [--expect TEXT]...
  uia_on || return 0
  local step=$1
  shift
  uia_run "the tree, $step" tree --title Varnel "$@"
}

# Tab round from where the focus is, back to it.
uia_tabs() {  # step
  uia_on || return 0
  uia_run "the focus at every Tab stop, $1" tabs --title Varnel
}

# The key pressed through varnel-uia, which reads the frequency drop-down's
# name meanwhile; without the client, pressed as any other key.
uia_press_watching_name() {  # key
  if uia_on; then
    uia_run "the frequency drop-down's name as $1 chooses" watch-name --title Varnel --type ComboBox --key "$1" --ms 3000
  else
    press "$1"
  fi
}

# A line in the app's log between the steps, so that each traced notification
# is known by the step that raised it.
# The announcer spaces its messages out by up to 4 s: the step begins once the
# log has been still for 6 s, so that every message is known by its step.
uia_mark_step() {  # app-log step
  uia_on || return 0
  touch -a "$1"
  for _ in $(seq 1 120); do
    [ $(( $(date +%s) - $(stat -c %Y "$1") )) -ge 6 ] && break
    sleep 0.5
  done
  printf 'journey step: %s\n' "$2" >>"$1"
}

# Fails the journey when any check above failed; then the announcements.
uia_finish() {  # app-log expected-announcements
  uia_on || return 0
  if [ "${VARNEL_UIA_ANNOUNCEMENTS:-}" = off ]; then
    uia_say "== UI Automation, the announcements: not checked (this Qt raises no UI Automation notifications)"
  else
    uia_say "== UI Automation, the announcements the app raised (Wine's trace)"
    set +e
    "$(dirname "${BASH_SOURCE[0]}")/check_announcements.sh" "$1" "$2" 2>&1 | tee -a "$uia_transcript" >&2
    [ "${PIPESTATUS[0]}" -eq 0 ] || uia_faults=$(( uia_faults + 1 ))
    set -e
  fi
  [ "$uia_faults" -eq 0 ] || fail "UI Automation: $uia_faults checks failed (transcript: $uia_transcript)"
  uia_say "== UI Automation: every check held"
}
