#!/usr/bin/env bash
# Checks, from Wine's trace in the app's log, that the app told UI Automation
# each status message once and in order: Wine 10 delivers no notification to a
# client, but with WINEDEBUG=fixme+uiautomation it writes a line for every
# UiaRaiseNotificationEvent the app makes. The log holds "journey step: NAME"
# lines between the steps (tests/windows/uia/uia_journey.sh).
# Usage: check_announcements.sh APP-LOG EXPECTED
#   EXPECTED: "[step]" lines, each followed by the messages that step must
#   raise, in order, each once; a message in parentheses is a busy notice that
#   the app may spare (a glob pattern: "(Sorting... */4 files)" stands for any
#   of the run's progress reports, each at most once). A line
#   "never back: GLOB" (before the first step) names the controls whose name
#   must never go back to an earlier value within a step, read from the name
#   changes the app raises (UiaRaiseAutomationPropertyChangedEvent of
#   UIA_NamePropertyId, 30005): a screen reader speaks those of the focused
#   control.
# Prints every step's notifications and those names; exits 1 on a fault.
set -euo pipefail
log=$1 expected=$2
[ -f "$log" ] || { echo "check_announcements: no log $log" >&2; exit 2; }

awk -v expected_file="$expected" '
  function unquote(s) {  # the text of a debugstr_w: L"..." with \" \\ \n
    gsub(/\\"/, "\001", s); gsub(/\\\\/, "\002", s); gsub(/\\n/, "\n", s)
    gsub(/\001/, "\"", s); gsub(/\002/, "\\", s)
    return s
  }
  function fault(text) { print "FAIL: " text; faults++ }
  function optional(e) { return e ~ /^\(.*\)$/ }
  function pattern(e,   p) {  # a glob of a parenthesised entry as a regular expression
    p = substr(e, 2, length(e) - 2)
    gsub(/[][\\.^$+?{}|()]/, "\\\\&", p)
    gsub(/\*/, ".*", p)
    return "^" p "$"
  }
  function check_names(step,   i, k, sequence, back) {
    if (!(step in names_count)) return
    for (i = 1; i <= names_count[step]; i++) {
      print "      name: \"" names[step, i] "\""
      sequence = sequence (i > 1 ? ", " : "") "\"" names[step, i] "\""
      for (k = 1; k < i - 1; k++)
        if (names[step, k] == names[step, i]) back = 1
    }
    if (back) fault("in step \"" step "\", the name went back and forth: " sequence)
  }
  function check_step(step,   n, j, i, r, e, matched, k, twice) {
    if (step == "") return
    n = expected_count[step] + 0
    print "   " step ":" (raised_count[step] || names_count[step] ? "" : " (none)")
    check_names(step)
    j = 1
    for (i = 1; i <= raised_count[step]; i++) {
      r = raised[step, i]
      print "      \"" r "\"" (how[r] != "" ? " (" how[r] ")" : "")
      twice = 0
      for (k = 1; k < i; k++) if (raised[step, k] == r) twice = 1
      if (twice) { fault("raised twice in step \"" step "\": \"" r "\""); continue }
      matched = 0
      while (j <= n) {
        e = expect[step, j]
        if (optional(e)) {
          if (r ~ pattern(e)) { matched = 1; break }
          j++
          continue
        }
        if (r == e) { matched = 1; j++ }
        break
      }
      if (!matched)
        fault("in step \"" step "\", \"" r "\" where " (j <= n ? "\"" expect[step, j] "\"" : "nothing more") " was due")
    }
    for (; j <= n; j++)
      if (!optional(expect[step, j])) fault("in step \"" step "\", never raised: \"" expect[step, j] "\"")
    done[step] = 1
  }
  BEGIN {
    split("ImportantAll ImportantMostRecent All MostRecent CurrentThenMostRecent", names_of, " ")
    for (i = 1; i <= 5; i++) processing_name[i - 1] = names_of[i]
    while ((getline line < expected_file) > 0) {
      if (line ~ /^#/ || line ~ /^[ \t]*$/) continue
      if (line ~ /^never back: /) { never_back = pattern("(" substr(line, 13) ")"); continue }
      if (line ~ /^\[.*\]$/) { s = substr(line, 2, length(line) - 2); order[++steps] = s; expected_count[s] += 0; continue }
      expect[s, ++expected_count[s]] = line
    }
  }
  /^journey step: / { check_step(step); step = substr($0, 15); next }
  /fixme:uiautomation:UiaRaiseNotificationEvent/ {
    if (!match($0, /L"([^"\\]|\\.)*"/)) next
    text = unquote(substr($0, RSTART + 2, RLENGTH - 3))
    # How the reader is asked to treat it: (provider, kind, processing, ...).
    split($0, argument, ", ")
    how[text] = processing_name[argument[3]]
    if (step == "") { fault("raised before the first step: \"" text "\""); next }
    raised[step, ++raised_count[step]] = text
    total++
  }
  /fixme:uiautomation:UiaRaiseAutomationPropertyChangedEvent \([0-9a-fA-F]+, 30005, / {
    if (never_back == "" || !match($0, /L"([^"\\]|\\.)*"[^"]*$/)) next
    text = $0
    sub(/^.*L"/, "", text)
    sub(/"[^"]*$/, "", text)
    text = unquote(text)
    if (text !~ never_back || step == "") next
    # One name after another as the trace has them; the same name raised
    # again in a row is no change.
    if (names_count[step] && names[step, names_count[step]] == text) next
    names[step, ++names_count[step]] = text
    next
  }
  END {
    check_step(step)
    for (i = 1; i <= steps; i++)
      if (!(order[i] in done)) fault("the log has no step \"" order[i] "\"")
    print "   " total + 0 " notifications raised, " faults + 0 " faults"
    exit faults > 0
  }
' "$log"
