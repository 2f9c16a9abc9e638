"""The receiving end's cost, two builds side by side: lines a second through rtc-reader.

Each run starts a manager (Tolvane at 100 kHz, its console fed by a pipe) and one rtc-reader
of the given subscription, waits until the reader prints a sync line, then writes --lines
lines at once and times them until the reader has printed the last. The builds take turns, run by
run, so that the machine's load falls on both alike. Prints each run and, per build and
subscription, the median and its ratio to the first build's.

    python3 bench/receive_path.py --build NAME=DIR [--build NAME=DIR ...] [--runs N] [--lines N]
"""

import argparse
import os
import selectors
import statistics
import subprocess
import sys
import time

WAIT_S = 30


def free_port():
    import socket
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Output:
    """What a process printed so far, read without blocking."""

    def __init__(self, process):
        self.process = process
        self.text = b""
        os.set_blocking(process.stdout.fileno(), False)

    def wait_for(self, needle, deadline, feed=None):
        selector = selectors.DefaultSelector()
        selector.register(self.process.stdout, selectors.EVENT_READ)
        while needle not in self.text:
            if time.monotonic() > deadline:
                raise RuntimeError(f"no {needle!r} within {WAIT_S} s")
            if feed:
                feed()
            for _ in selector.select(0.05):
                chunk = self.process.stdout.read()
                if chunk:
                    self.text += chunk
        selector.close()


def run_once(build, subscription, count):
    port = free_port()
    manager = subprocess.Popen(
        [f"{build}/bin/rtc-manager", "-o", f"manager.modules.load_path: {build}/lib",
         "-o", "manager.modules.preload: Tolvane.so", "-o", "manager.components.precreate: Tolvane",
         "-o", "exec_cxt.periodic.rate: 100000", "-o", "manager.shutdown_on_idle: NO",
         "-o", f"corba.endpoint: 127.0.0.1:{port}"],
        stdin=subprocess.PIPE, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    reader = subprocess.Popen(
        [f"{build}/bin/rtc-reader", "--subscription", subscription,
         f"corbaloc::127.0.0.1:{port}/Tolvane0.OutString"],
        stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    try:
        printed = Output(reader)
        deadline = time.monotonic() + WAIT_S
        syncs = iter(range(1_000_000))

        def sync():
            manager.stdin.write(f"sync-{next(syncs)}\n".encode())
            manager.stdin.flush()
            time.sleep(0.02)

        printed.wait_for(b"\tsync-", deadline, sync)
        lines = "".join(f"line-{i}\n" for i in range(count)).encode()
        start = time.monotonic()
        manager.stdin.write(lines)
        manager.stdin.flush()
        printed.wait_for(f"\tline-{count - 1}\n".encode(), start + WAIT_S)
        return count / (time.monotonic() - start)
    finally:
        for process in (reader, manager):
            process.kill()
            process.wait()


def main():
    options = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    options.add_argument("--build", action="append", required=True, help="NAME=DIR")
    options.add_argument("--runs", type=int, default=7)
    options.add_argument("--subscriptions", default="queue,pull")
    options.add_argument("--lines", type=int, default=3000)
    args = options.parse_args()
    builds = [entry.split("=", 1) for entry in args.build]
    rates = {}
    for run in range(args.runs):
        for subscription in args.subscriptions.split(","):
            for name, directory in builds:
                rate = run_once(directory, subscription, args.lines)
                rates.setdefault((name, subscription), []).append(rate)
                print(f"run {run + 1} {subscription} {name}: {rate:.0f} lines/s", flush=True)
    for subscription in args.subscriptions.split(","):
        base = statistics.median(rates[(builds[0][0], subscription)])
        for name, _ in builds:
            median = statistics.median(rates[(name, subscription)])
            print(f"{subscription} {name}: median {median:.0f} lines/s over {args.runs} runs, "
                  f"{median / base:.2f}x {builds[0][0]}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
