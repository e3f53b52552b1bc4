"""Small tmux driver for the terminal tests.

Each Tmux runs one program on a private tmux server in an 80 x 25 window;
the server's socket lies in the helper's own temporary folder, so no two
servers ever share one, even while an earlier one is still going down. The program's side channel (VARNO_WAIT_FILE) tells when it blocks
for a key, so tests wait on that instead of sleeping.
"""
import os
import shutil
import subprocess
import tempfile
import time


class Tmux:
    def __init__(self, width=80, height=25):
        self.width, self.height = width, height
        self.dir = tempfile.mkdtemp(prefix="varno_tmux_")
        self.socket = os.path.join(self.dir, "tmux")
        self.wait_file = os.path.join(self.dir, "waits")
        open(self.wait_file, "w").close()

    def tmux(self, *args, check=True):
        return subprocess.run(["tmux", "-S", self.socket, "-f", "/dev/null"] + list(args),
                              check=check, capture_output=True, text=True)

    def start(self, argv, env=None, cwd=None):
        """Starts argv (a list) in the window with the side channel set."""
        env_args = []
        full_env = {"VARNO_WAIT_FILE": self.wait_file, "LANG": "C.UTF-8"}
        full_env.update(env or {})
        for k, v in full_env.items():
            env_args.append("%s=%s" % (k, v))
        command = " ".join(_quote(a) for a in ["env"] + env_args + list(argv))
        if cwd:
            command = "cd %s && exec %s" % (_quote(cwd), command)
        self.tmux("new-session", "-d", "-x", str(self.width), "-y", str(self.height),
                  "-s", "t", command)
        self.tmux("set-option", "-t", "t", "remain-on-exit", "on")

    def waits(self):
        with open(self.wait_file) as f:
            return f.read().count("wait\n")

    def helds(self):
        """Notes of keys the terminal holds back (its window too small)."""
        with open(self.wait_file) as f:
            return f.read().count("held\n")

    def wait_for_held(self, count, timeout=10.0):
        end = time.time() + timeout
        while time.time() < end:
            if self.helds() >= count:
                return
            time.sleep(0.02)
        raise AssertionError("no keys held (%d of %d)" % (self.helds(), count))

    def wait_for_key_wait(self, count=None, timeout=10.0):
        """Waits until the program has blocked for a key `count` times in all
        (default: once more than now) and returns the new count."""
        target = count if count is not None else self.waits() + 1
        end = time.time() + timeout
        while time.time() < end:
            n = self.waits()
            if n >= target:
                return n
            time.sleep(0.02)
        raise AssertionError("program did not wait for a key (%d of %d waits)\n%s"
                             % (self.waits(), target, "\n".join(self.capture())))

    def send_keys(self, *keys, literal=False):
        """tmux key names ("F1", "Up", "M-x", "Enter"), or text with literal."""
        args = ["send-keys", "-t", "t"] + (["-l"] if literal else []) + list(keys)
        self.tmux(*args)

    def send_bytes(self, data):
        """Raw bytes as the terminal would send them."""
        self.tmux("send-keys", "-t", "t", "-H", *["%02x" % b for b in data])

    def capture(self, colours=False):
        args = ["capture-pane", "-p", "-t", "t"] + (["-e"] if colours else [])
        return self.tmux(*args).stdout.split("\n")[: self.height]

    def wait_for_text(self, text, timeout=10.0):
        end = time.time() + timeout
        while time.time() < end:
            if any(text in line for line in self.capture()):
                return
            time.sleep(0.05)
        raise AssertionError("text %r not on screen:\n%s" % (text, "\n".join(self.capture())))

    def is_dead(self):
        r = self.tmux("display-message", "-p", "-t", "t", "#{pane_dead}", check=False)
        return r.stdout.strip() == "1"

    def wait_for_exit(self, timeout=10.0):
        end = time.time() + timeout
        while time.time() < end:
            if self.is_dead():
                return
            time.sleep(0.05)
        raise AssertionError("program did not end")

    def close(self):
        self.tmux("kill-server", check=False)
        shutil.rmtree(self.dir, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


def _quote(s):
    s = str(s)
    if s and all(c.isalnum() or c in "-_./=:@%+," for c in s):
        return s
    return "'" + s.replace("'", "'\\''") + "'"
