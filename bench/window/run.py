#!/usr/bin/env python3
"""The window at scale, against --list of the same folder in the same run.

A folder of 20,000 small pictures is registered in the shown window (from the
process's start until every row is shown and the program is idle), then all
its rows are selected and deleted (from the confirmation's OK until the
program is idle). Both are given as ratios to `velloquin --list` of the same
folder. The window runs on a private X server (Xvfb) and is driven with real
X input (xdotool). Idle means no processor time used for half a second; the
time counted ends at the last tick used. Each figure is the fastest of three.

Usage: bench/window/run.py [VELLOQUIN]   (default: a Release build in build-bench)
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
FILES = 20000
RUNS = 3
TICK = os.sysconf("SC_CLK_TCK")


def executable():
    if len(sys.argv) > 1:
        return os.path.abspath(sys.argv[1])
    build = os.path.join(ROOT, "build-bench")
    subprocess.run(["cmake", "-S", ROOT, "-B", build, "-G", "Ninja", "-DCMAKE_BUILD_TYPE=Release",
                    "-DVELLOQUIN_TESTS=OFF"], check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", build, "--target", "velloquin", "-j1"], check=True)
    return os.path.join(build, "bin", "velloquin")


def processor_ticks(pid):
    with open(f"/proc/{pid}/stat") as stat:
        fields = stat.read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])


def wait_until_idle(pid, quiet=0.5, limit=600):
    """The moment the process last used processor time, once it has been quiet for `quiet` seconds."""
    last_ticks = processor_ticks(pid)
    last_change = time.monotonic()
    deadline = last_change + limit
    while time.monotonic() < deadline:
        time.sleep(0.02)
        ticks = processor_ticks(pid)
        now = time.monotonic()
        if ticks != last_ticks:
            last_ticks, last_change = ticks, now
        elif now - last_change >= quiet:
            return last_change
    raise RuntimeError("the program did not become idle")


def xdotool(display, *arguments):
    return subprocess.run(["xdotool", *arguments], env={**os.environ, "DISPLAY": display}, check=True,
                          capture_output=True, text=True).stdout


def main():
    velloquin = executable()
    work = tempfile.mkdtemp(prefix="velloquin-bench-")
    xvfb = None
    try:
        folder = os.path.join(work, "photos")
        os.makedirs(folder)
        picture = os.path.join(ROOT, "samples", "glass.png")
        data = open(picture, "rb").read()
        for index in range(FILES):
            with open(os.path.join(folder, f"photo{index:05d}.png"), "wb") as out:
                out.write(data)
        os.environ.update(HOME=os.path.join(work, "home"), XDG_CONFIG_HOME=os.path.join(work, "config"),
                          XDG_RUNTIME_DIR=os.path.join(work, "runtime"), LANG="C.UTF-8")
        for name in ("home", "config", "runtime"):
            os.makedirs(os.path.join(work, name), mode=0o700)

        listing = []
        for _ in range(RUNS):
            start = time.monotonic()
            subprocess.run([velloquin, "--list", folder], check=True, stdout=subprocess.DEVNULL)
            listing.append(time.monotonic() - start)

        display_file = os.path.join(work, "display")
        with open(display_file, "w") as out:
            xvfb = subprocess.Popen(["Xvfb", "-displayfd", "3", "-screen", "0", "1280x1024x24", "-nolisten", "tcp"],
                                    pass_fds=(3,) if out.fileno() == 3 else (), stdout=subprocess.DEVNULL,
                                    stderr=subprocess.DEVNULL, preexec_fn=lambda: os.dup2(out.fileno(), 3))
            for _ in range(100):
                if os.path.getsize(display_file) > 0:
                    break
                time.sleep(0.1)
        display = ":" + open(display_file).read().strip()

        registering, deleting = [], []
        for _ in range(RUNS):
            start = time.monotonic()
            app = subprocess.Popen([velloquin, folder], env={**os.environ, "DISPLAY": display},
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            registering.append(wait_until_idle(app.pid) - start)
            window = xdotool(display, "search", "--onlyvisible", "--class", "velloquin").split()[0]
            xdotool(display, "windowfocus", "--sync", window)
            xdotool(display, "key", "ctrl+a")
            wait_until_idle(app.pid, quiet=0.3)
            xdotool(display, "key", "Delete")
            xdotool(display, "search", "--sync", "--onlyvisible", "--name", "確認")
            wait_until_idle(app.pid, quiet=0.3)
            start = time.monotonic()
            xdotool(display, "key", "Return")
            deleting.append(wait_until_idle(app.pid) - start)
            app.terminate()
            app.wait(timeout=30)

        best_list, best_register, best_delete = min(listing), min(registering), min(deleting)
        print(f"{FILES} files, fastest of {RUNS}:")
        print(f"  --list of the folder                 {best_list:6.2f} s")
        print(f"  registering them in the shown window {best_register:6.2f} s  ({best_register / best_list:.2f}x --list)")
        print(f"  deleting all 20,000 selected rows    {best_delete:6.2f} s  ({best_delete / best_list:.2f}x --list)")
    finally:
        if xvfb:
            xvfb.terminate()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
