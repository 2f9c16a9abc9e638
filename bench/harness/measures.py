"""The one way every system is measured: start it, send probe lines until one comes out (it is
then connected end to end), feed numbered lines '<seq> <CLOCK_MONOTONIC ns when written>',
note when each comes out of the system's output, and end every process it started."""

import os
import select
import subprocess
import threading
import time
from dataclasses import dataclass
from typing import Optional

from processes import BenchError, Run, monotonic_ns

PROBE = b"probe"
PROBE_INTERVAL_S = 0.001
CONNECT_TIMEOUT_S = 60
EXIT_TIMEOUT_S = 30
COUNTED_EXIT_TIMEOUT_S = 120  # valgrind writes its profile as the program exits
SLOWEST_LINES_PER_S = 100  # bounds a feed: slower than this is a hang, even under valgrind


@dataclass
class Delivery:
    count: int
    start_ns: int  # when the first line was written
    received: list  # (seq, sent ns, arrival ns) in order of arrival

    def lines_per_s(self):
        return self.count * 1e9 / (self.received[-1][2] - self.start_ns)

    def latencies_us(self):
        return [(arrival - sent) / 1e3 for _, sent, arrival in self.received]

    def lost(self):
        return self.count - len({seq for seq, _, _ in self.received})

    def check_in_order(self, name):
        seqs = [seq for seq, _, _ in self.received]
        if seqs == list(range(self.count)):
            return
        first_wrong = next((at for at, seq in enumerate(seqs) if seq != at), len(seqs))
        raise BenchError(f"{name} lost {self.lost()} of {self.count} lines and repeated "
                         f"{len(seqs) - len(set(seqs))}; the first wrong one is at position "
                         f"{first_wrong}: {seqs[first_wrong:first_wrong + 5]}")


@dataclass
class Measurement:
    fed: str  # the name of the process fed with lines
    delivery: Delivery
    launch_ns: int  # when the system's start began
    connected_ns: int  # when the first probe came out
    first_output_ns: Optional[int]  # the fed process's first output: its prompt
    peak_rss_kib: dict  # VmHWM of each process at the end, by process name
    cpu_s: dict  # CPU time of each process at the end, by process name
    sleeps: dict  # voluntary context switches of each process's threads at the end, by name
    commands: list
    counted: Optional[int] = None  # the counter's total for the fed process
    profile: Optional[str] = None  # the counter's view of where that went


class Writer(threading.Thread):
    """Writes the numbered lines into fd: at rate lines/s, each stamped as it is written, or
    with no rate all in one write, stamped alike."""

    def __init__(self, fd, count, rate):
        super().__init__(daemon=True)
        self.fd, self.count, self.rate = fd, count, rate
        self.start_ns = None
        self.error = None

    def run(self):
        try:
            self._paced() if self.rate else self._at_once()
        except OSError as error:
            self.error = error

    def _at_once(self):
        stamp = monotonic_ns()
        data = memoryview(b"".join(b"%d %d\n" % (seq, stamp) for seq in range(self.count)))
        self.start_ns = monotonic_ns()
        while data:
            data = data[os.write(self.fd, data):]

    def _paced(self):
        period_ns = 1e9 / self.rate
        self.start_ns = monotonic_ns()
        for seq in range(self.count):
            delay_ns = self.start_ns + seq * period_ns - monotonic_ns()
            if delay_ns > 0:
                time.sleep(delay_ns / 1e9)
            os.write(self.fd, b"%d %d\n" % (seq, monotonic_ns()))


def connect(publisher, output):
    """Writes a probe line every millisecond until one comes out; returns when it did."""
    cursor = len(output.lines)
    deadline = time.monotonic() + CONNECT_TIMEOUT_S
    sent = 0
    while time.monotonic() < deadline:
        publisher.check_running()
        if select.select([], [publisher.stdin_fd], [], PROBE_INTERVAL_S)[1]:
            os.write(publisher.stdin_fd, b"%s %d\n" % (PROBE, sent))
            sent += 1
        arrival = output.wait_payload(lambda payload: payload.startswith(PROBE),
                                      PROBE_INTERVAL_S, cursor)
        if arrival is not None:
            return arrival
    raise BenchError(f"none of {sent} probe lines came out of {output.name} within "
                     f"{CONNECT_TIMEOUT_S} s" + publisher.stderr_tail())


def feed(publisher, output, count, rate):
    """Feeds count lines and waits for the last to come out; returns what came out."""
    cursor = len(output.lines)
    writer = Writer(publisher.stdin_fd, count, rate)
    writer.start()
    timeout_s = CONNECT_TIMEOUT_S + count / SLOWEST_LINES_PER_S
    last = b"%d " % (count - 1)
    arrival = output.wait_payload(lambda payload: payload.startswith(last), timeout_s, cursor)
    writer.join(CONNECT_TIMEOUT_S)
    if writer.error:
        raise BenchError(f"{publisher.name} stopped reading its input: {writer.error}"
                         + publisher.stderr_tail())
    received = [(*parse_line(payload, output.name), arrival_ns)
                for arrival_ns, payload in output.payloads(cursor)
                if not payload.startswith(PROBE)]
    if arrival is None:
        publisher.check_running()
        raise BenchError(f"the last of {count} lines did not come out of {output.name} within "
                         f"{timeout_s:.0f} s; {len(received)} did" + publisher.stderr_tail())
    return Delivery(count, writer.start_ns, received)


def parse_line(payload, source):
    try:
        seq, sent_ns = payload.split(b" ")
        return int(seq), int(sent_ns)
    except ValueError:
        raise BenchError(f"{source} printed {payload[:80]!r}, which is no line that was fed")


def measure(system, count, rate=None, counter=None, profile=False):
    """Starts system, connects it, feeds count lines (at rate lines/s, or all at once), checks
    them when the system promises every line in order, and ends it. counter wraps the fed
    process: its total, and with profile its top functions, come back too."""
    with Run(system.paths.stamper) as run:
        prepared = system.prepare(run)
        counter_file = os.path.join(run.dir, "counter.out")
        launch_ns = monotonic_ns()
        publisher, output = system.launch(run, prepared,
                                          counter.wrap(counter_file) if counter else ())
        connected_ns = connect(publisher, output)
        delivery = feed(publisher, output, count, rate) if count else Delivery(0, 0, [])
        if system.lossless:
            delivery.check_in_order(system.name)
        # A counted run ends by SIGTERM: end of input sends the component into its error state,
        # whose cycles run until the manager notices, for as long as the scheduler lets them,
        # which would make the count vary from run to run.
        if counter:
            run.finish(publisher, COUNTED_EXIT_TIMEOUT_S, by_signal=True)
        else:
            run.finish(publisher, EXIT_TIMEOUT_S)
        return Measurement(
            publisher.name, delivery, launch_ns, connected_ns,
            publisher.output.first_output_ns if publisher.output else None,
            run.peak_rss_kib, run.cpu_s, run.sleeps, run.commands(),
            counter.total(counter_file) if counter else None,
            counter.top_functions(counter_file) if counter and profile else None)


def instructions_per_line(system, counter, count, profile=False):
    """(the fed process's count per line, net of a run that feeds no line; the full run's
    measurement)."""
    full = measure(system, count, counter=counter, profile=profile)
    idle = measure(system, 0, counter=counter)
    return (full.counted - idle.counted) / count, full


class Callgrind:
    name = "callgrind"

    @staticmethod
    def wrap(out_file):
        return ["valgrind", "--tool=callgrind", f"--callgrind-out-file={out_file}"]

    @staticmethod
    def total(out_file):
        with open(out_file) as profile:
            for line in profile:
                if line.startswith(("totals:", "summary:")):
                    return int(line.split()[1])
        raise BenchError(f"no total in the callgrind profile {out_file}")

    @staticmethod
    def top_functions(out_file, count=15):
        """The functions that executed the most instructions themselves, as callgrind_annotate
        lists them."""
        listing = subprocess.run(["callgrind_annotate", "--threshold=100", out_file],
                                 capture_output=True, text=True, timeout=120).stdout
        rows = [line for line in listing.splitlines() if "  " in line and ":" in line
                and line.strip()[0].isdigit()]
        # Files of this checkout are named relative to it, as everywhere in the report.
        top = os.getcwd() + os.sep
        return "\n".join(row.replace(top, "") for row in rows[1:count + 1])  # [0]: the total


class PerfStat:
    name = "perf stat"

    @staticmethod
    def works():
        """Whether `perf stat -e instructions` counts here."""
        try:
            result = subprocess.run(["perf", "stat", "-x", ",", "-e", "instructions", "true"],
                                    capture_output=True, text=True, timeout=30)
        except (OSError, subprocess.TimeoutExpired):
            return False
        return result.returncode == 0 and any(line.split(",")[0].isdigit()
                                              for line in result.stderr.splitlines())

    @staticmethod
    def wrap(out_file):
        return ["perf", "stat", "-x", ",", "-e", "instructions", "-o", out_file, "--"]

    @staticmethod
    def total(out_file):
        with open(out_file) as report:
            for line in report:
                fields = line.split(",")
                if len(fields) > 2 and fields[2].startswith("instructions") and fields[0].isdigit():
                    return int(fields[0])
        raise BenchError(f"no instruction count in the perf stat output {out_file}")
