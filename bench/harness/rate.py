"""The execution rate figure: the cycles per second that Tolvane's execution context achieves at
a configured rate with lines always waiting, on the machine as it is and beside a CPU load
(`stress-ng --cpu 8`, Debian's stress-ng), and how late its cycles start at 1 kHz, beside a
bare clock_nanosleep(TIMER_ABSTIME) loop (abstime-ticker).

Tolvane is measured from outside, as it ships: its stdin is a pipe fed with every line at once,
so that each cycle finds a line waiting, and each echo line is stamped as it leaves the
manager's stdout (line-stamper). Cycle k's echo arrives at a_k; cycles per second are
(n - 1) / (a_(n-1) - a_0). Lateness is each cycle's against the schedule the system keeps,
rebuilt from the arrivals: cycle k is due at a_s + (k - s) x period plus a constant c, where s
is the first cycle or, for a schedule that starts again after an overrun, the last cycle that
arrived its restart window or more after its successor was due (the schedule then starts from
that arrival): Tolvane's context catches up cycles late by less than 100 ms or a period,
whichever is longer, the restarting loop none; c places each stretch between such restarts by
its least late cycle, taken as on time. The constant delay of the prompt, read, echo and pipe
drops out and its variation stays in. The loop is measured the same way, and also by its own
clock (how long after its due time it woke), which shows what measuring from outside adds."""

import contextlib
import os
import signal
import subprocess
import time
from dataclasses import dataclass
from typing import Optional

from measures import measure
from processes import BenchError, Run
from systems import Tolvane, raw_payload

RATES = (100, 1_000, 10_000, 100_000)  # Hz
LATENESS_RATE = 1_000
GOAL_RATES = (100, 1_000)  # Hz at which the achieved rate is to be within GOAL_TOLERANCE
GOAL_TOLERANCE = 0.005
SECONDS = {100: 10, 1_000: 10, 10_000: 3, 100_000: 3}
QUICK_SECONDS = {100: 2, 1_000: 2, 10_000: 1, 100_000: 1}
# (timer slack ns or None for the kernel's default, whether the schedule starts again after
# an overrun): the bare loop, the loop with the context's slack, and with its rule too.
TICKERS = ((None, False), (1, False), (1, True))
RATE_KEY = "exec_cxt.periodic.rate"
TICKER_TIMEOUT_S = 60
# The load some rows run beside: CPU hogs at the ordinary policy, as a busy machine has.
LOAD = ("stress-ng", "--cpu", "8")
LOADED_RATE = 1_000
LOAD_SETTLE_S = 1.0  # for its workers to start
LOAD_TIMEOUT_S = 300  # it ends by itself should the harness not end it
LOADED = ", beside " + " ".join(LOAD)
# How late a cycle of this build's context may be and still be caught up; later, its schedule
# starts again from that cycle's end.
CATCH_UP_WINDOW_NS = 100_000_000


@dataclass
class Cycles:
    """One run: its cycles per second and, at LATENESS_RATE, each cycle's lateness in µs."""
    per_s: float
    lateness_us: Optional[list] = None
    own_lateness_us: Optional[list] = None  # as the loop measured it itself


class PacedTolvane(Tolvane):
    """rtc-manager with one Tolvane at rate Hz and no reader; label names the build. The
    lateness of its cycles is only worked out for this build, whose schedule rule is known:
    it starts again after an overrun."""

    def __init__(self, paths, label, rate, own_build, loaded=False):
        super().__init__(paths)
        self.rate = rate
        self.own_build = own_build
        self.loaded = loaded
        self.name = f"Tolvane, {label}, at {rate:,} Hz" + (LOADED if loaded else "")

    def manager_argv(self, port):
        return [f"{RATE_KEY}: {self.rate}" if arg.startswith(RATE_KEY + ":") else arg
                for arg in super().manager_argv(port)]


class Ticker:
    """abstime-ticker at rate Hz, with its timer slack at slack_ns (None: the kernel's default),
    starting its schedule again after an overrun when restarts."""

    def __init__(self, paths, rate, slack_ns, restarts, loaded=False):
        self.paths = paths
        self.rate = rate
        self.restarts = restarts
        self.loaded = loaded
        self.options = (["--slack", slack_ns] if slack_ns else []) + \
            (["--restart-after-overrun"] if restarts else [])
        slack = f"timer slack {slack_ns} ns" if slack_ns else "default timer slack"
        rule = ", restarts after an overrun" if restarts else ""
        self.name = f"clock_nanosleep loop, {slack}{rule}, at {rate:,} Hz" + \
            (LOADED if loaded else "")
        self.program = os.path.join(os.path.dirname(paths.stamper), "abstime-ticker")


def cycles_per_s(arrivals_ns):
    return (len(arrivals_ns) - 1) * 1e9 / (arrivals_ns[-1] - arrivals_ns[0])


def lateness_us(arrivals_ns, rate, restart_window_ns):
    """Each cycle's lateness against the schedule rebuilt from the arrivals, in µs: one stretch
    of a fixed schedule (restart_window_ns None) or a stretch from each arrival at least
    restart_window_ns after the next cycle was due (an overrun the schedule does not catch up)
    to the next such arrival, each stretch placed by its least late cycle, whose lateness is
    taken as 0."""
    period_ns = 1e9 / rate
    stretches, offsets = [], []
    start_ns, since_start = arrivals_ns[0], 0
    for k, arrival_ns in enumerate(arrivals_ns):
        due_ns = start_ns + (since_start + 1) * period_ns
        if k > 0 and restart_window_ns is not None and \
                arrivals_ns[k - 1] - due_ns >= restart_window_ns:
            stretches.append(offsets)
            offsets, start_ns, since_start = [], arrivals_ns[k - 1], 0
        elif k > 0:
            since_start += 1
        offsets.append(arrival_ns - (start_ns + since_start * period_ns))
    stretches.append(offsets)
    return [(offset - min(stretch)) / 1e3 for stretch in stretches for offset in stretch]


@contextlib.contextmanager
def cpu_load(loaded):
    """LOAD running while the block runs, when loaded; its process group ended after it."""
    if not loaded:
        yield
        return
    try:
        load = subprocess.Popen([*LOAD, "--timeout", str(LOAD_TIMEOUT_S)],
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                start_new_session=True)
    except FileNotFoundError:
        raise BenchError(f"{LOAD[0]} is not installed (bench/run.sh installs Debian's "
                         f"{LOAD[0]})") from None
    try:
        time.sleep(LOAD_SETTLE_S)
        if load.poll() is not None:
            raise BenchError(f"{' '.join(LOAD)} ended at once, with status {load.returncode}")
        yield
    finally:
        with contextlib.suppress(ProcessLookupError):
            os.killpg(load.pid, signal.SIGTERM)
        try:
            load.wait(timeout=10)
        except subprocess.TimeoutExpired:
            os.killpg(load.pid, signal.SIGKILL)
            load.wait()


def measure_tolvane(system, seconds):
    with cpu_load(system.loaded):
        delivery = measure(system, int(system.rate * seconds)).delivery
    arrivals = [arrival for _, _, arrival in delivery.received]
    timed = system.own_build and system.rate == LATENESS_RATE
    window_ns = max(1e9 / system.rate, CATCH_UP_WINDOW_NS)
    return Cycles(cycles_per_s(arrivals),
                  lateness_us(arrivals, system.rate, window_ns) if timed else None)


def measure_ticker(ticker, seconds):
    count = int(ticker.rate * seconds)
    argv = [ticker.program, *ticker.options, ticker.rate, count]
    with cpu_load(ticker.loaded), Run(ticker.paths.stamper) as run:
        proc = run.start("abstime-ticker", argv, payload_of=raw_payload)
        last = b"%d " % (count - 1)
        if proc.output.wait_payload(lambda payload: payload.startswith(last),
                                    seconds + TICKER_TIMEOUT_S) is None:
            proc.check_running()
            raise BenchError(f"abstime-ticker did not write its last cycle within "
                             f"{seconds + TICKER_TIMEOUT_S} s" + proc.stderr_tail())
        lines = proc.output.payloads()
    arrivals = [arrival for arrival, _ in lines]
    own = [int(payload.split(b" ")[1]) / 1e3 for _, payload in lines]
    return Cycles(cycles_per_s(arrivals),
                  lateness_us(arrivals, ticker.rate, 0 if ticker.restarts else None), own)


def figure(paths, baseline_paths, quick, repeated, progress):
    """{"rows": [(system name, configured Hz, seconds) in the order measured], "runs": {system
    name: [Cycles of each repeat]}}. baseline_paths, when given, is another build of Tolvane,
    measured beside this one, the systems taking turns within each repeat."""
    seconds = QUICK_SECONDS if quick else SECONDS
    builds = [(paths, "this build", True)]
    if baseline_paths:
        builds.append((baseline_paths, "baseline", False))
    systems = [PacedTolvane(build, label, rate, own) for rate in RATES
               for build, label, own in builds]
    systems += [Ticker(paths, LATENESS_RATE, slack, restarts) for slack, restarts in TICKERS]
    systems += [PacedTolvane(build, label, LOADED_RATE, own, loaded=True)
                for build, label, own in builds]
    systems += [Ticker(paths, LOADED_RATE, slack, restarts, loaded=True)
                for slack, restarts in TICKERS if slack]

    def measure_once(system):
        if isinstance(system, Ticker):
            return measure_ticker(system, seconds[system.rate])
        return measure_tolvane(system, seconds[system.rate])

    runs = repeated("10 execution rate", systems, measure_once, progress)
    return {"rows": [(system.name, system.rate, seconds[system.rate]) for system in systems],
            "runs": runs}
