#!/usr/bin/env python3
"""A blind user's journey through the real app, with Orca as the judge.

Drives the app from the keyboard alone, as a user of a screen reader would:
choose a folder in the dialog, dry run, walk the preview list, sort, read the
summary, unsort, switch auto-sort on and walk the frequency list, then sort a
folder of 20,000 files. Then checks what Orca spoke, taken from its own
debug record: each status result heard, and heard once; the disabled
controls said to be unavailable; the frequency items; the list's count and
positions; and no flood of events that made Orca drop some.

Usage: dbus-run-session -- orca_journey.py <varnel> [--transcript FILE] [--keep DIR]
Exit status 0 when every check holds, 1 when one fails, 77 when Orca is
missing (the test is then skipped).
"""

import argparse
import os
import re
import shutil
import signal
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from orca_session import FLOOD, OrcaSession, OtherScreenReader  # noqa: E402

SKIP = 77
BIG_FOLDER_FILES = 20000
# The first folder: 25 files of three categories, more than the 20 rows the
# preview shows.
SMALL_FOLDER = ([f"song{i:02}.mp3" for i in range(10)] + [f"photo{i:02}.jpg" for i in range(10)]
                + [f"report{i}.pdf" for i in range(5)])
SETTLE = 0.6
# Taken away after the scan, before the real sort: the sort leaves them.
GONE_BEFORE_SORT = [f"report{i}.pdf" for i in range(3)]
# The big folder's files by extension, and the summary rows they make.
BIG_FOLDER_EXTENSIONS = ("jpg", "pdf", "mp3", "zip", "mp4", "py", "xyz")
BIG_FOLDER_CATEGORIES = [(category, sum(1 for i in range(BIG_FOLDER_FILES) if i % 7 == position))
                         for position, category in enumerate(
                             ("Images", "Documents", "Audio", "Archives", "Videos", "Code", "Others"))]
# How often the app tells a run's progress at most.
PROGRESS_INTERVAL_S = 5


class Journey:
    def __init__(self, session, app):
        self.s = session
        self.app = app
        # The role a button is spoken with: Orca 43 "Sort push button",
        # Orca 48 "Sort button".
        self.button = "push button" if session.orca_version <= 43 else "button"
        self.failures = []
        self.transcript = []
        self._step_mark = 0
        # Where in Orca's record the folder dialog was open.
        self.dialog_spans = []

    # --- what was heard ---------------------------------------------------

    def step(self, title):
        self._flush()
        self.transcript.append(f"== {title}")
        self._step_mark = self.s.mark()

    def _flush(self):
        for text in self.s.spoken()[self._step_mark:]:
            self.transcript.append(f"   {text}")
        self._step_mark = self.s.mark()

    def check(self, holds, what):
        self._flush()
        self.transcript.append(("   ok: " if holds else "   FAILED: ") + what)
        if not holds:
            self.failures.append(what)
        return holds

    def heard(self, since, fragment):
        return [text for text in self.s.spoken()[since:] if fragment in text]

    def hear_once(self, since, text, timeout, then=None):
        """Waits until the status result `text` is spoken (and for `then`, if
        given), then for Orca to fall quiet; checks it was spoken once."""
        self.s.wait_for_speech(lambda said: text in said, since, timeout=timeout)
        if then:
            then()
        self.s.wait_quiet(1.5)
        self.check_heard_once(since, text)

    def check_heard_once(self, since, text, exact=True):
        """The status result `text` was spoken exactly once since `since`."""
        times = [said for said in self.s.spoken()[since:]
                 if (self._status_text(said) == text if exact else text in said)]
        self.check(len(times) == 1, f'"{text}" heard once (heard {len(times)} times)')

    @staticmethod
    def _status_text(said):
        # An announcement comes as the message, or after the role Orca names.
        said = said.strip()
        for prefix in ("notification ", "Notification "):
            if said.startswith(prefix):
                said = said[len(prefix):]
        return said.rstrip(".") if not said.endswith("...") else said

    # --- keyboard ---------------------------------------------------------

    def press(self, *keys, settle=SETTLE):
        mark = self.s.mark()
        for key in keys:
            self.s.key(key)
            self.s.wait_quiet(settle)
        return self.s.spoken()[mark:]

    def press_hearing(self, key, fragments, what, timeout=20):
        """Presses `key` and checks that Orca then said something holding one
        of `fragments` (a text, a test of a text, or a tuple of them); returns
        what it said.
        What a key starts may end later on a loaded machine (a choice of the
        auto-sort settings is shown once it is stored): the answer is waited
        for, up to `timeout` seconds."""
        if isinstance(fragments, str) or callable(fragments):
            fragments = (fragments,)
        def holds(text):
            return any(fragment(text) if callable(fragment) else fragment in text for fragment in fragments)
        mark = self.s.mark()
        self.s.key(key)
        self.s.wait_for_speech(holds, mark, timeout=timeout)
        self.s.wait_quiet(SETTLE)
        said = self.s.spoken()[mark:]
        self.check(any(holds(text) for text in said), what)
        return said

    def tab_to(self, fragment, backwards=False, limit=16, quiet=False):
        """Moves the focus with Tab (or Shift+Tab) until Orca names a control
        holding `fragment`."""
        key = "shift+Tab" if backwards else "Tab"
        for _ in range(limit):
            said = self.press(key)
            if any(fragment in text for text in said):
                return True
        return False if quiet else self.check(False, f'"{fragment}" reached with {key}')

    def read_status_bar(self):
        """Orca's "read status bar": Orca+KP_Enter twice in quick succession."""
        mark = self.s.mark()
        self.s.key("Insert+KP_Enter", "Insert+KP_Enter")
        self.s.wait_quiet(SETTLE)
        return self.s.spoken()[mark:]

    def flat_review(self, lines=30):
        """Orca's flat review from the top of the window, each line's object
        in full (KP_Home to the top, then Orca+KP_Begin and KP_Page_Up, the
        next line); what was said, in order."""
        self.press("KP_Up", "KP_Home", "KP_Home", "KP_Home", settle=0.4)
        said = []
        for _ in range(lines):
            line = self.press("Insert+KP_Begin", settle=0.4)
            # The same line again: the review is at the bottom of the window.
            if said and line == said[-len(line):]:
                break
            said += line
            self.press("KP_Page_Up", settle=0.4)
        self.press("KP_Subtract")
        return said

    def choose_folder(self, folder):
        # The folder dialog is Qt's own widget dialog on Linux (Windows has
        # the system's): its flood of events while it opens is not the app's.
        dialog_start = len(self.s.record())
        mark = self.s.mark()
        self.press("Return")
        dialog = self.s.wait_for_speech(lambda text: "Directory" in text, mark, timeout=20)
        if not self.check(dialog is not None, "the folder dialog opened and was read"):
            return
        self.s.wait_quiet(SETTLE)
        self.s.type_text(folder)
        self.s.wait_quiet(SETTLE)
        self.s.key("Return")
        # The virtual X server has no window manager to give the keyboard
        # back to the main window once the dialog is gone.
        deadline = time.monotonic() + 20
        while time.monotonic() < deadline:
            found = self.s.xdotool("search", "--onlyvisible", "--name", "^Find Directory$")
            if not found.stdout.split():
                break
            time.sleep(0.1)
        self.s.focus_window("Varnel")
        self.s.wait_quiet(SETTLE)
        self.dialog_spans.append((dialog_start, len(self.s.record())))

    # --- the journey ------------------------------------------------------

    def run(self, small, big):
        s = self.s
        self.step("The window opens")
        s.start_app([self.app], "Varnel")
        s.wait_for_speech(lambda text: "Varnel" in text, 0, timeout=30)
        s.wait_quiet(1.0)
        self.check(bool(self.heard(self._step_mark, "Browse")), "focus starts on Browse")

        self.step("Review the window line by line: Orca's flat review, each line's object in full "
                  "(KP_Home to the top, then Orca+KP_Begin and KP_Page_Up, the next line)")
        mark = s.mark()
        said = self.flat_review(lines=10)
        review = " | ".join(said)
        # Orca 43 says "grayed" of a control that cannot be used, right
        # after its name and role or as the next utterance.
        def said_unusable(control):
            for i, line in enumerate(said):
                if control in line and any(word in " ".join(said[i:i + 2]) for word in ("grayed", "unavailable")):
                    return True
            return False
        self.check(said_unusable(f"Sort {self.button}"), "Sort is said to be unusable (grayed) before a folder is chosen")
        self.check(said_unusable("Enable Auto-Sort check box"),
                   "Enable Auto-Sort is said to be unusable (grayed) before a folder is chosen")
        self.check("/path/to/your/folder" not in review and "No folder chosen" in review,
                   "the path box says no folder is chosen, not its placeholder")
        # Orca 43 says the role with the name ("Varnel heading level 1"),
        # Orca 48 as the next utterance ("Varnel", "heading"), which may come
        # after the key that moves on to the next line.
        reviewed = s.spoken_since(mark)
        def said_heading(title):
            return any(title in line and "heading" in " ".join(reviewed[i:i + 2])
                       for i, line in enumerate(reviewed))
        self.check(said_heading("Varnel"), "the title is a heading")
        self.check(said_heading("Select Folder"), "the folder card's title is a heading")
        self.check(not self.heard(mark, "scroll bar"), "no scroll bar in the review")

        self.step("Choose the folder of 25 files with Browse, typing its path in the dialog")
        self.tab_to(f"Browse {self.button}", backwards=True)
        mark = s.mark()
        self.choose_folder(small)
        self.hear_once(mark, "25 files found", timeout=15)

        self.step("Dry run: Sort with Dry Run ticked")
        self.tab_to(f"Sort {self.button}")
        mark = s.mark()
        self.press("Return")
        dry = "Dry run completed - Preview 25 files to be sorted"
        self.hear_once(mark, dry, timeout=15)

        self.step("The preview list: enter it, ask where it is (KP_Enter), walk it to the end, ask again, "
                  "then on to the line below it")
        mark = s.mark()
        self.tab_to("Moving")
        self.check(bool(self.heard(mark, "List with 20 items")), 'the list says "List with 20 items"')
        self.press_hearing("KP_Enter", "1 of 20", 'the first row says "1 of 20"')
        said = self.press(*["Down"] * 19, settle=0.4)
        rows = [text for text in said if text.startswith("Moving ")]
        self.check(len(rows) == 19 and len(set(rows)) == 19,
                   f"each of the other 19 rows is spoken once as the focus moves ({len(rows)} heard)")
        names = [text for text in said if re.fullmatch(r"\s*\w+\d+\.\w+\.?\s*", text)]
        self.check(not names, f"no row's file name is spoken again on its own ({names})")
        said = self.press_hearing("KP_Enter", "20 of 20", 'the last row says "20 of 20"')
        self.check(not any("of 10" in text or "9 items" in text for text in said), "no wrong count of rows")
        self.press_hearing("Tab", "and 5 more files", '"... and 5 more files" is reached')

        self.step("A real sort, with three files taken away by another program before it: "
                  "untick Dry Run, then Sort")
        for name in GONE_BEFORE_SORT:
            os.remove(os.path.join(small, name))
        self.tab_to("Dry Run (Preview Only) check box", backwards=True)
        self.press_hearing("space", "not checked", "Dry Run is heard unticked")
        self.tab_to(f"Sort {self.button}")
        mark = s.mark()
        self.press("Return")
        partly = "Sorted 22 files, 3 failed"
        self.hear_once(mark, partly, timeout=20, then=lambda: self._wait_for_files_to_leave(small, timeout=20))

        self.step("Read the status bar (Orca+KP_Enter twice): the current status, once, and nothing older")
        said = " | ".join(self.read_status_bar())
        self.check(said.count(partly) == 1, f'the status bar gives "{partly}" once ({said.count(partly)} times)')
        old = [text for text in ("25 files found", "Dry run completed", "Folder selected") if text in said]
        self.check(not old, f"no older message is read with the status bar ({old})")

        self.step("The files left alone: Tab on to them, walk them with the arrows, ask where (KP_Enter)")
        mark = s.mark()
        self.tab_to("files not moved")
        self.check(bool(self.heard(mark, "3 files not moved: no longer there")),
                   'the list is named "3 files not moved: no longer there"')
        said = self.press("Down", "Down")
        walked = {name for name in GONE_BEFORE_SORT if self.heard(mark, f"{name}: no longer there")}
        self.check(walked == set(GONE_BEFORE_SORT), f"each file left is heard with its reason ({sorted(walked)})")
        self.press_hearing("KP_Enter", "3 of 3", 'the last file says "3 of 3"')

        self.step("Sort with nothing left to sort: Shift+Tab back to it, then press it")
        mark = s.mark()
        self.tab_to(f"Sort {self.button}", backwards=True)
        self.check(bool(self.heard(mark, "Nothing to sort")), 'Sort says "Nothing to sort"')
        said = self.press("Return")
        self.check(not any(partly in text for text in said), "the press tells no status again")

        self.step("The summary: Tab on from the buttons")
        mark = s.mark()
        self.press("Tab", "Tab", "Tab", "Tab", "Tab")
        for row in ("Audio: 10 files", "Images: 10 files", "Documents: 2 files"):
            self.check(bool(self.heard(mark, row)), f'the summary row "{row}" is reached')
        self.check(bool(self.heard(mark, partly)), "the summary's headline is reached")

        self.step("Unsort")
        self.tab_to(f"Unsort {self.button}", backwards=True)
        mark = s.mark()
        self.press("Return")
        back = "Successfully moved back 22 files!"
        self.hear_once(mark, back, timeout=20,
                       then=lambda: s.wait_for_speech(lambda text: "22 files found" in text, mark, timeout=10))
        done = "Successfully sorted 22 files!"

        self.step("Auto-sort: tick it, open the frequency list and walk it")
        self.tab_to("Enable Auto-Sort check box", backwards=True)
        self.press_hearing("space", lambda text: "checked" in text and "not checked" not in text,
                           "Enable Auto-Sort is heard ticked")
        self.press_hearing("Tab", "Every Hour", "the frequency box is reached, showing Every Hour")
        self.press_hearing("space", ("expanded", "Every Hour"),
                   "opening the frequency list is heard")
        said = self.press("Down", "Down", "Down")
        for item in ("Daily", "Once a Week", "On Every Login"):
            self.check(any(item in text for text in said), f'"{item}" is heard as the highlight moves')
        self.press_hearing("Return", "On Every Login", '"On Every Login" is heard chosen')

        self.step("Up on the closed box: Once a Week, which runs an automatic pass at once")
        self.press_hearing("Up", "Once a Week", '"Once a Week" is heard')
        self.hear_once(mark, done, timeout=20, then=lambda: self._wait_for_files_to_leave(small, timeout=20))
        self.tab_to("Enable Auto-Sort check box", backwards=True)
        self.press("space")

        self.step(f"A folder of {BIG_FOLDER_FILES} files: choose it and sort it")
        self.tab_to(f"Browse {self.button}", backwards=True)
        mark = s.mark()
        self.choose_folder(big)
        found = f"{BIG_FOLDER_FILES} files found"
        self.hear_once(mark, found, timeout=60)
        # Sort is passed over by Tab until the scan has ended.
        if not self.tab_to(f"Sort {self.button}", quiet=True):
            self.tab_to(f"Sort {self.button}")
        mark = s.mark()
        started = time.monotonic()
        self.press("Return", settle=0.1)
        big_done = f"Successfully sorted {BIG_FOLDER_FILES} files!"
        if s.wait_for_speech(lambda text: big_done in text, mark, timeout=180) is None:
            self._wait_for_files_to_leave(big, timeout=30)
        took = time.monotonic() - started
        s.wait_quiet(2.0)
        self.check_heard_once(mark, big_done)
        # Progress is told at most every few seconds: how many reports a
        # user hears follows from how long the sort took, whatever the load.
        progress = len(self.heard(mark, f"/{BIG_FOLDER_FILES} files"))
        self.transcript.append(f"   (the sort took {took:.1f} s)")
        most = int(took / PROGRESS_INTERVAL_S) + 1
        self.check(progress <= most, f"at most one progress report every {PROGRESS_INTERVAL_S} s "
                                     f"({progress} in {took:.0f} s)")
        if took >= PROGRESS_INTERVAL_S + 3:
            self.check(progress >= 1, f"a sort of {took:.0f} s tells its progress (heard {progress})")

        self.step("Review the summary line by line: Orca's flat review reaches every row")
        said = self.flat_review()
        rows = [f"{category}: {count} files" for category, count in BIG_FOLDER_CATEGORIES]
        missing = [row for row in rows if not any(row in line for line in said)]
        self.check(not missing, f"every row of the summary is read in flat review (missing: {missing})")

        self.step("The whole record")
        record = s.record()
        floods = [m.start() for m in re.finditer(re.escape(FLOOD), record)]
        in_dialog = [at for at in floods if any(start <= at <= end for start, end in self.dialog_spans)]
        self.check(len(floods) == len(in_dialog),
                   f'Orca never logged "{FLOOD}" for the app\'s own window '
                   f"({len(floods) - len(in_dialog)} times; {len(in_dialog)} while Qt's folder dialog opened)")
        # Where each flood came: what Orca had said last before it.
        for at in floods:
            if at not in in_dialog:
                said = [m.group(1) for m in re.finditer(r"SPEECH OUTPUT: '(.*)'", record[:at])]
                self.transcript.append(f"   (a flood after: {' | '.join(said[-3:])})")
        self._flush()

    def _wait_for_files_to_leave(self, folder, timeout):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if not any(entry.is_file() for entry in os.scandir(folder)):
                return True
            time.sleep(0.2)
        return False


def make_folders(root):
    small = os.path.join(root, "folder")
    os.makedirs(small)
    for name in SMALL_FOLDER:
        with open(os.path.join(small, name), "wb") as file:
            file.write(b"x" * 1300)
    big = os.path.join(root, "many")
    os.makedirs(big)
    extensions = BIG_FOLDER_EXTENSIONS
    for i in range(BIG_FOLDER_FILES):
        open(os.path.join(big, f"file{i:05}.{extensions[i % len(extensions)]}"), "wb").close()
    return small, big


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("app")
    parser.add_argument("--transcript")
    parser.add_argument("--keep")
    args = parser.parse_args()
    for program in ("orca", "speech-dispatcher", "Xvfb", "xdotool", "/usr/libexec/at-spi-bus-launcher"):
        if not shutil.which(program) and not os.path.exists(program):
            print(f"SKIP: {program} is not installed (scripts/setup.sh installs it)")
            return SKIP
    if "DBUS_SESSION_BUS_ADDRESS" not in os.environ:
        print("FAIL: run inside dbus-run-session")
        return 1

    # Stopped from outside (the test's time limit): end what was started.
    def stop(signum, frame):
        raise SystemExit(f"stopped by signal {signum}")
    for signum in (signal.SIGTERM, signal.SIGHUP, signal.SIGINT):
        signal.signal(signum, stop)

    session = OrcaSession(keep_dir=args.keep)
    journey = Journey(session, os.path.abspath(args.app))
    started = time.monotonic()
    try:
        session.start()
        small, big = make_folders(session.root)
        journey.run(small, big)
    except OtherScreenReader as error:
        session.close()
        print(f"SKIP: {error}")
        return SKIP
    except Exception as error:  # a failure to start or to drive is a failure
        journey.failures.append(f"the journey broke off: {error!r}")
        journey.transcript.append(f"   BROKE OFF: {error!r}")
    finally:
        journey._flush()
        session.close()

    lines = journey.transcript + [f"== {len(journey.failures)} failed checks, "
                                  f"{time.monotonic() - started:.0f} s"]
    text = "\n".join(lines) + "\n"
    print(text)
    if args.transcript:
        with open(args.transcript, "w") as out:
            out.write(text)
    if journey.failures:
        print("FAIL:\n  " + "\n  ".join(journey.failures))
        return 1
    print("PASS: Orca heard the whole journey")
    return 0


if __name__ == "__main__":
    sys.exit(main())
