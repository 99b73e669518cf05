"""A private desktop with a real screen reader in it.

Starts, each in a private home and runtime folder: a virtual X server, the
accessibility bus with its registry, a speech server whose voice speaks into
a null audio device, and Orca writing its debug record. What Orca spoke is
read back from that record. Everything started here is ended by `close()`,
also when the test fails or is interrupted.

Must run inside a private D-Bus session (dbus-run-session), which ends the
session bus and what it activated.
"""

import fcntl
import os
import re
import shutil
import signal
import subprocess
import tempfile
import time

# "12:00:00.000000 - SPEECH OUTPUT: 'Browse push button.'{'established': False}"
SPOKEN = re.compile(r"SPEECH OUTPUT: '(.*)'\s*(?:voice=\w+)?\s*(?:\[?\{.*\}\]?)?\s*$")
FLOOD = "Pruning event queue due to flood"


class StartFailure(Exception):
    pass


class OtherScreenReader(Exception):
    """Orca runs once per user: another one (not a test's) is running."""


# Orca refuses to start while another Orca of the same user runs (and
# --replace would kill it): test sessions on one machine take turns.
LOCK_FILE = os.path.join(tempfile.gettempdir(), "varnel-orca-test.lock")
LOCK_WAIT_S = 600


def orca_version():
    """Orca's major version: 43 on Debian 12 ("43.1"), 48 on Debian 13
    ("Orca version 48.1, AT-SPI2 version: 2.56.2")."""
    # Asked outside the test's D-Bus session, which it would otherwise start
    # an accessibility bus in.
    answer = subprocess.run(["orca", "--version"], capture_output=True, text=True,
                            env={"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "NO_AT_BRIDGE": "1"})
    found = re.search(r"(\d+)\.\d+", answer.stdout)
    if not found:
        raise StartFailure("orca --version says no version: " + answer.stdout + answer.stderr)
    return int(found.group(1))


class OrcaSession:
    def __init__(self, keep_dir=None):
        self.orca_version = orca_version()
        self.root = tempfile.mkdtemp(prefix="varnel-orca-")
        self.keep_dir = keep_dir
        self.processes = []
        self.home = os.path.join(self.root, "home")
        runtime = os.path.join(self.root, "run")
        for folder in (self.home, runtime):
            os.makedirs(folder, mode=0o700)
        self.debug_file = os.path.join(self.root, "orca-debug.out")
        self.env = dict(os.environ)
        for name in ("QT_QPA_PLATFORM", "QT_QUICK_BACKEND", "WAYLAND_DISPLAY", "SPEECHD_ADDRESS"):
            self.env.pop(name, None)
        self.env.update({
            "HOME": self.home,
            "XDG_CONFIG_HOME": os.path.join(self.home, ".config"),
            "XDG_DATA_HOME": os.path.join(self.home, ".local", "share"),
            "XDG_CACHE_HOME": os.path.join(self.home, ".cache"),
            "XDG_RUNTIME_DIR": runtime,
            "GTK_MODULES": "",
            "NO_AT_BRIDGE": "0",
            "LANG": "C.UTF-8",
        })

    # --- processes -------------------------------------------------------

    def _start(self, args, log_name, env=None):
        log = open(os.path.join(self.root, log_name), "w")
        process = subprocess.Popen(args, env=env or self.env, stdout=log, stderr=subprocess.STDOUT,
                                   stdin=subprocess.DEVNULL, start_new_session=True)
        self.processes.append(process)
        return process

    def start(self):
        self._take_turn()
        self._start_x_server()
        self._start_accessibility_bus()
        self._start_speech_server()
        self._start_orca()

    def _take_turn(self):
        self._lock = open(LOCK_FILE, "w")
        deadline = time.monotonic() + LOCK_WAIT_S
        while True:
            try:
                fcntl.flock(self._lock, fcntl.LOCK_EX | fcntl.LOCK_NB)
                break
            except BlockingIOError:
                if time.monotonic() > deadline:
                    raise StartFailure("another Orca test session held the machine for too long")
                time.sleep(0.5)
        others = subprocess.run(["pgrep", "-u", str(os.getuid()), "-x", "orca"], capture_output=True, text=True)
        if others.stdout.split():
            raise OtherScreenReader("another Orca runs for this user (pids " + " ".join(others.stdout.split()) + ")")

    def _start_x_server(self):
        read_end, write_end = os.pipe()
        process = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1280x1024x24",
                                    "-nolisten", "tcp"], pass_fds=(write_end,),
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)
        self.processes.append(process)
        os.close(write_end)
        with os.fdopen(read_end) as reader:
            display = reader.readline().strip()
        if not display:
            raise StartFailure("the X server did not start")
        self.env["DISPLAY"] = ":" + display

    def _start_accessibility_bus(self):
        self._start(["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"], "at-spi-bus.log")
        # The bus is up once its address is on the session bus.
        deadline = time.monotonic() + 20
        while time.monotonic() < deadline:
            answer = subprocess.run(["dbus-send", "--session", "--print-reply", "--dest=org.a11y.Bus",
                                     "/org/a11y/bus", "org.a11y.Bus.GetAddress"],
                                    env=self.env, capture_output=True, text=True)
            if answer.returncode == 0 and "unix:" in answer.stdout:
                return
            time.sleep(0.1)
        raise StartFailure("the accessibility bus did not start")

    def _start_speech_server(self):
        # espeak-ng speaks into libao's null device: real synthesis, no sound.
        config = os.path.join(self.root, "speechd")
        os.makedirs(os.path.join(config, "modules"))
        shutil.copy("/etc/speech-dispatcher/modules/espeak-ng.conf", os.path.join(config, "modules"))
        with open(os.path.join(config, "speechd.conf"), "w") as conf:
            conf.write('AudioOutputMethod "libao"\n'
                       'AddModule "espeak-ng" "sd_espeak-ng" "espeak-ng.conf"\n'
                       'DefaultModule espeak-ng\n'
                       'DefaultLanguage "en"\n'
                       'LogLevel 1\n')
        with open(os.path.join(self.home, ".libao"), "w") as ao:
            ao.write("default_driver=null\n")
        socket = os.path.join(self.root, "speechd.sock")
        self._start(["speech-dispatcher", "-s", "-t", "0", "-C", config, "-S", socket,
                     "-L", self.root], "speech-dispatcher.log")
        self.env["SPEECHD_ADDRESS"] = "unix_socket:" + socket
        deadline = time.monotonic() + 20
        while not os.path.exists(socket):
            if time.monotonic() > deadline:
                raise StartFailure("the speech server did not start")
            time.sleep(0.1)

    def _start_orca(self):
        prefs = os.path.join(self.root, "orca-prefs")
        os.makedirs(prefs)
        # Orca writes its record through a block buffer: line by line instead,
        # so that what it said can be read as soon as it said it.
        with open(os.path.join(prefs, "orca-customizations.py"), "w") as custom:
            custom.write("import orca.debug\n"
                         "if orca.debug.debugFile:\n"
                         "    orca.debug.debugFile.reconfigure(line_buffering=True)\n"
                         # Keys are not echoed: the record holds what the app said.
                         "import orca.settings\n"
                         "orca.settings.enableKeyEcho = False\n")
        self._start(["orca", "--disable", "braille", "-u", prefs, "--debug-file", self.debug_file], "orca.log")
        # Orca greets the user once it listens.
        self.wait_for_speech(lambda text: "Screen reader on" in text, timeout=60,
                             what="Orca's greeting")
        self.wait_quiet()

    def start_app(self, args, window_name, log_name="app.log"):
        """Starts the app and gives its window the keyboard, as a window
        manager would (the virtual X server has none)."""
        env = dict(self.env)
        env.update({"QT_QPA_PLATFORM": "xcb", "QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1",
                    "QT_ACCESSIBILITY": "1"})
        process = self._start(args, log_name, env=env)
        self.focus_window(window_name)
        return process

    def focus_window(self, window_name, timeout=60):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            found = self.xdotool("search", "--onlyvisible", "--name", "^" + re.escape(window_name) + "$")
            windows = found.stdout.split()
            if windows:
                self.xdotool("windowfocus", "--sync", windows[-1])
                return windows[-1]
            time.sleep(0.1)
        raise StartFailure("no window named " + window_name)

    def close(self):
        for process in reversed(self.processes):
            if process.poll() is None:
                try:
                    os.killpg(process.pid, signal.SIGTERM)
                except ProcessLookupError:
                    pass
        for process in reversed(self.processes):
            try:
                process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                try:
                    os.killpg(process.pid, signal.SIGKILL)
                except ProcessLookupError:
                    pass
                process.wait()
        if self.keep_dir:
            os.makedirs(self.keep_dir, exist_ok=True)
            for name in os.listdir(self.root):
                path = os.path.join(self.root, name)
                if os.path.isfile(path):
                    shutil.copy(path, self.keep_dir)
        shutil.rmtree(self.root, ignore_errors=True)
        lock = getattr(self, "_lock", None)
        if lock:
            lock.close()

    # --- keyboard --------------------------------------------------------

    def xdotool(self, *args):
        return subprocess.run(["xdotool", *args], env=self.env, capture_output=True, text=True)

    def key(self, *keys):
        for key in keys:
            self.xdotool("key", "--clearmodifiers", key)

    def type_text(self, text):
        self.xdotool("type", "--delay", "20", text)

    # --- Orca's record ---------------------------------------------------

    def record(self):
        try:
            with open(self.debug_file, encoding="utf-8", errors="replace") as record:
                return record.read()
        except FileNotFoundError:
            return ""

    def spoken(self):
        """Every utterance so far, in order."""
        lines = []
        for line in self.record().splitlines():
            match = SPOKEN.search(line)
            if match:
                lines.append(match.group(1))
        return lines

    def mark(self):
        return len(self.spoken())

    def spoken_since(self, mark):
        return self.spoken()[mark:]

    def wait_for_speech(self, predicate, since=0, timeout=20, what="speech"):
        """Waits until an utterance after `since` satisfies `predicate`;
        returns it, or None when none came in time."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            for text in self.spoken()[since:]:
                if predicate(text):
                    return text
            time.sleep(0.1)
        return None

    def wait_quiet(self, quiet_for=1.0, timeout=60):
        """Waits until Orca's record has not grown for `quiet_for` seconds."""
        deadline = time.monotonic() + timeout
        size = -1
        still_since = time.monotonic()
        while time.monotonic() < deadline:
            try:
                now = os.path.getsize(self.debug_file)
            except FileNotFoundError:
                now = -1
            if now != size:
                size = now
                still_since = time.monotonic()
            elif time.monotonic() - still_since >= quiet_for:
                return True
            time.sleep(0.1)
        return False
