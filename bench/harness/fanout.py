"""The figures of many readers and of one huge sample: fan-out (one console to many readers),
the console cycle's own CPU with many idle readers, and the manager's memory per sample.

Each reader's output goes through line-checker, which says when the reader got its first probe
and its last line, and whether every numbered line came, in order."""

import os
import threading
import time
from dataclasses import dataclass

from processes import BenchError, free_port, monotonic_ns, wait_listening
from systems import LOSSLESS_SUBSCRIPTIONS, START_TIMEOUT_S, Ros, Tolvane, raw_payload

PROBE_INTERVAL_S = 0.001
CONNECT_TIMEOUT_S = 60
SLOWEST_DELIVERIES_PER_S = 2_000  # bounds a feed: slower than this over all readers is a hang
EXIT_TIMEOUT_S = 30
DELIVERY_THREAD = "rtc-delivery"
CYCLE_THREAD = "rtc-cycle"
SWITCH_FIELDS = ("voluntary_ctxt_switches", "nonvoluntary_ctxt_switches")


@dataclass
class ReaderResult:
    done_ns: int  # when its last line arrived
    received: int
    out_of_order: int


@dataclass
class FanOut:
    count: int
    readers: int
    start_ns: int
    results: list  # ReaderResult of each reader
    manager_cpu_s: float  # of the publishing process over the feed, every thread's
    manager_switches: int  # context switches of its threads over the feed
    manager_threads: int  # at the end of the feed
    commands: list  # each distinct command of the run

    def seconds(self):
        return (max(r.done_ns for r in self.results) - self.start_ns) / 1e9

    def lines_per_s(self):
        return self.count / self.seconds()

    def deliveries_per_s(self):
        return self.readers * self.lines_per_s()

    def lost(self):
        return sum(self.count - r.received for r in self.results)

    def check_every_line_in_order(self, name):
        wrong = [r for r in self.results if r.received != self.count or r.out_of_order]
        if wrong:
            raise BenchError(
                f"{name}: {len(wrong)} of {self.readers} readers did not get every one of "
                f"{self.count} lines in order; the first got {wrong[0].received} with "
                f"{wrong[0].out_of_order} out of order")


def checked(checker, count, echo=False):
    """What a reader's output goes through: line-checker for count lines."""
    return [checker, count] + (["--echo"] if echo else [])


def start_readers(run, paths, subscription, count, port, readers):
    target = f"corbaloc::127.0.0.1:{port}/Tolvane0.OutString"
    return [run.start("rtc-reader", [paths.reader, "--subscription", subscription, "--format",
                                     "raw", target],
                      payload_of=raw_payload, through=checked(paths.checker, count)).output
            for _ in range(readers)]


def start_manager(run, paths, settings=(), echo_count=None):
    """rtc-manager with one Tolvane, listening; its echo goes through a line-checker when
    echo_count is given, else to /dev/null. Returns (the manager, its port)."""
    port = free_port()
    argv = Tolvane(paths).manager_argv(port)
    for key, value in settings:
        argv += ["-o", f"{key}: {value}"]
    echo = {"payload_of": raw_payload, "through": checked(paths.checker, echo_count, echo=True)} \
        if echo_count else {}
    manager = run.start("rtc-manager", argv, feed=True, exits_at_end_of_input=True, **echo)
    wait_listening(port, manager, START_TIMEOUT_S)
    return manager, port


class TolvaneFanOut:
    """rtc-manager and readers of one subscription type, each reader checked."""

    def __init__(self, paths, subscription, readers, label=""):
        self.paths = paths
        self.subscription = subscription
        self.readers = readers
        self.lossless = subscription in LOSSLESS_SUBSCRIPTIONS
        self.name = f"Tolvane{label} ({subscription})"

    def launch(self, run, count):
        manager, port = start_manager(run, self.paths)
        return manager, start_readers(run, self.paths, self.subscription, count, port,
                                      self.readers)


class RosFanOut:
    """A roscpp talker and as many listeners, each checked; the listeners start first."""

    lossless = False  # measured, not promised here

    def __init__(self, paths, readers):
        self.paths = paths
        self.readers = readers
        self.name = "ROS 1"

    def launch(self, run, count):
        _, env = Ros(self.paths).prepare(run)
        # Each listener is a node of its own name: the master ends a node whose name another
        # one takes.
        outputs = [run.start("ros-line-listener",
                             [self.paths.ros_listener, f"__name:=line_listener_{index}"],
                             env=env, payload_of=raw_payload,
                             through=checked(self.paths.checker, count)).output
                   for index in range(self.readers)]
        talker = run.start("ros-line-talker", [self.paths.ros_talker], env=env, feed=True)
        return talker, outputs


def wait_lines(outputs, count, timeout_s, what):
    """Waits until every output has said count lines; the last line of each, split."""
    deadline = time.monotonic() + timeout_s
    for output in outputs:
        if output.wait_payload(lambda _: True, deadline - time.monotonic(), count - 1) is None:
            late = sum(1 for o in outputs if len(o.lines) < count)
            raise BenchError(f"{late} of {len(outputs)} readers did not report {what} within "
                             f"{timeout_s:.0f} s")
    return [output.lines[count - 1] for output in outputs]


def connect_all(publisher, outputs):
    """Writes a probe line every millisecond until every reader has got one."""
    deadline = time.monotonic() + CONNECT_TIMEOUT_S
    sent = 0
    while not all(output.lines for output in outputs):
        publisher.check_running()
        if time.monotonic() > deadline:
            late = sum(1 for output in outputs if not output.lines)
            raise BenchError(f"{late} of {len(outputs)} readers got none of {sent} probe lines "
                             f"within {CONNECT_TIMEOUT_S} s" + publisher.stderr_tail())
        os.write(publisher.stdin_fd, b"probe %d\n" % sent)
        sent += 1
        time.sleep(PROBE_INTERVAL_S)


def thread_times_ns(pid):
    """{thread id: (name, CPU ns so far)} of every live thread of pid, from schedstat."""
    times = {}
    for tid in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{tid}/comm") as comm, \
                    open(f"/proc/{pid}/task/{tid}/schedstat") as schedstat:
                times[tid] = (comm.read().strip(), int(schedstat.read().split()[0]))
        except OSError:
            pass  # the thread has ended since it was listed
    return times


def switches(pid):
    """Voluntary and involuntary context switches of pid's live threads so far."""
    total = 0
    for tid in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{tid}/status") as status:
                total += sum(int(line.split()[1]) for line in status
                             if line.split(":")[0] in SWITCH_FIELDS)
        except OSError:
            pass  # the thread has ended since it was listed
    return total


class Lines(threading.Thread):
    """Writes count numbered lines '<seq> 0' into fd: all in one write, or at rate lines/s."""

    def __init__(self, fd, count, rate=None):
        super().__init__(daemon=True)
        self.fd, self.count, self.rate = fd, count, rate
        self.start_ns = None
        self.error = None

    def run(self):
        try:
            self.start_ns = monotonic_ns()
            if self.rate:
                for seq in range(self.count):
                    delay_s = (self.start_ns + seq * 1e9 / self.rate - monotonic_ns()) / 1e9
                    if delay_s > 0:
                        time.sleep(delay_s)
                    os.write(self.fd, b"%d 0\n" % seq)
            else:
                write_all(self.fd, b"".join(b"%d 0\n" % seq for seq in range(self.count)))
        except OSError as error:
            self.error = error

    def finish(self, publisher):
        self.join(CONNECT_TIMEOUT_S)
        if self.error or self.is_alive():
            raise BenchError(f"{publisher.name} stopped reading its input: {self.error}"
                             + publisher.stderr_tail())


def write_all(fd, data):
    view = memoryview(data)
    while view:
        view = view[os.write(fd, view):]


def reader_results(said, count):
    results = []
    for done_ns, line in said:
        word, received, out_of_order = line.split()
        if word != b"done":
            raise BenchError(f"line-checker said {line!r} where 'done' was due")
        results.append(ReaderResult(done_ns, int(received), int(out_of_order)))
    return results


def fan_out(run_of, system, count):
    """Starts system's publisher and readers, connects every reader, writes count lines at once
    and times them to the last line at the last reader."""
    with run_of() as run:
        publisher, outputs = system.launch(run, count)
        connect_all(publisher, outputs)
        pid = publisher.popen.pid
        cpu_before, switches_before = publisher.cpu_s(), switches(pid)
        lines = Lines(publisher.stdin_fd, count)
        lines.start()
        timeout_s = CONNECT_TIMEOUT_S + count * len(outputs) / SLOWEST_DELIVERIES_PER_S
        said = wait_lines(outputs, 2, timeout_s, f"the last of {count} lines")
        lines.finish(publisher)
        measured = FanOut(count, len(outputs), lines.start_ns, reader_results(said, count),
                          publisher.cpu_s() - cpu_before, switches(pid) - switches_before,
                          len(os.listdir(f"/proc/{pid}/task")), list(dict.fromkeys(run.commands())))
        if system.lossless:
            measured.check_every_line_in_order(system.name)
        return measured


def cycle_cpu_ns_per_line(run_of, paths, subscription, readers, count, rate):
    """CPU ns per line of the manager's execution-context thread, fed count lines at rate
    lines/s with readers readers of subscription connected. That thread is the one named
    rtc-cycle, or where none is, the busiest over the feed of those not delivering."""
    with run_of() as run:
        manager, port = start_manager(run, paths, echo_count=count)
        outputs = [manager.output] + start_readers(run, paths, subscription, count, port,
                                                   readers)
        connect_all(manager, outputs)
        before = thread_times_ns(manager.popen.pid)
        lines = Lines(manager.stdin_fd, count, rate)
        lines.start()
        said = wait_lines(outputs, 2, CONNECT_TIMEOUT_S + count / rate * 2,
                          f"the last of {count} lines")
        lines.finish(manager)
        after = thread_times_ns(manager.popen.pid)
        check_every_line_in_order(reader_results(said, count), count, subscription)
        spent = {tid: (name, ns - before.get(tid, (name, 0))[1])
                 for tid, (name, ns) in after.items()}
        named = [ns for name, ns in spent.values() if name == CYCLE_THREAD]
        cycle_ns = named[0] if named else max(
            ns for name, ns in spent.values() if name != DELIVERY_THREAD)
        fed_s = (max(done for done, _ in said) - lines.start_ns) / 1e9
        return {"ns per line": cycle_ns / count, "lines/s": count / fed_s,
                "named": bool(named)}


def check_every_line_in_order(results, count, what):
    FanOut(count, len(results), 0, results, 0, 0, 0, []).check_every_line_in_order(what)


def status_kib(pid, field):
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith(field + ":"):
                return int(line.split()[1])
    raise BenchError(f"no {field} in /proc/{pid}/status")


def sample_memory(run_of, paths, readers, line_bytes):
    """The manager's peak and held RSS for one line of line_bytes (no newline inside) followed
    by a short line, with readers queue readers connected."""
    with run_of() as run:
        manager, port = start_manager(run, paths, echo_count=1)
        outputs = [manager.output] + start_readers(run, paths, "queue", 1, port, readers)
        connect_all(manager, outputs)
        pid = manager.popen.pid
        before_kib = status_kib(pid, "VmRSS")
        writer = threading.Thread(target=write_all, daemon=True,
                                  args=(manager.stdin_fd, b"x" * line_bytes + b"\n0 0\n"))
        writer.start()
        wait_lines(outputs, 2, CONNECT_TIMEOUT_S + line_bytes / 5e6,
                   "the short line after the long one")
        writer.join(CONNECT_TIMEOUT_S)
        result = {"before KiB": before_kib, "peak KiB": status_kib(pid, "VmHWM"),
                  "held KiB": status_kib(pid, "VmRSS")}
        run.finish(manager, EXIT_TIMEOUT_S)
        return result
