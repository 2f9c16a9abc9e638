"""Child processes of one measurement: each in a process group of its own, every wait bounded,
every one stopped and reaped when the measurement ends, whatever happened."""

import os
import shlex
import signal
import socket
import subprocess
import tempfile
import threading
import time

STOP_GRACE_S = 5.0
_live = set()  # every child not reaped yet, so that an interrupted harness still ends them all


class BenchError(Exception):
    """A system misbehaved or a bounded wait ran out; the message says which and how."""


def monotonic_ns():
    return time.monotonic_ns()  # CLOCK_MONOTONIC, the clock the peers stamp with too


def free_port():
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def wait_listening(port, proc, timeout_s):
    """Returns once something accepts TCP connections on 127.0.0.1:port; proc is the one that
    should, and its death ends the wait at once."""
    deadline = time.monotonic() + timeout_s
    while time.monotonic() < deadline:
        proc.check_running()
        try:
            socket.create_connection(("127.0.0.1", port), timeout=0.1).close()
            return
        except OSError:
            time.sleep(0.002)
    raise BenchError(f"{proc.name} did not listen on 127.0.0.1:{port} within {timeout_s:.0f} s"
                     + proc.stderr_tail())


class OutputStream:
    """A child's standard output as line-stamper hands it on: each line with the CLOCK_MONOTONIC
    ns at which it came out, kept in order of arrival by a thread of its own."""

    def __init__(self, name, fd, payload_of):
        self.name = name
        self.payload_of = payload_of  # a whole output line -> the payload it carries
        self.first_output_ns = None
        self.lines = []  # (arrival ns, line)
        self._fd = fd
        self._closed = False
        self._changed = threading.Condition()
        self._thread = threading.Thread(target=self._read, name=f"{name} stdout", daemon=True)
        self._thread.start()

    def _read(self):
        partial = b""
        while True:
            chunk = os.read(self._fd, 1 << 16)
            with self._changed:
                if not chunk:
                    self._closed = True
                    self._changed.notify_all()
                    return
                records = (partial + chunk).split(b"\n")
                partial = records.pop()
                for record in records:
                    stamp, has_line, line = record.partition(b" ")
                    if self.first_output_ns is None:
                        self.first_output_ns = int(stamp)
                    if has_line:
                        self.lines.append((int(stamp), line))
                self._changed.notify_all()

    def wait_first_output(self, proc, timeout_s):
        with self._changed:
            self._changed.wait_for(lambda: self.first_output_ns is not None or self._closed,
                                   timeout_s)
        if self.first_output_ns is None:
            raise BenchError(f"{proc.name} printed nothing within {timeout_s:.0f} s"
                             + proc.stderr_tail())

    def wait_payload(self, wanted, timeout_s, cursor=0):
        """The arrival ns of the first payload from line cursor on for which wanted(payload)
        holds, or None when the time runs out or the stream ends first."""
        deadline = time.monotonic() + timeout_s
        with self._changed:
            while True:
                for arrival_ns, line in self.lines[cursor:]:
                    if wanted(self.payload_of(line)):
                        return arrival_ns
                cursor = len(self.lines)
                left = deadline - time.monotonic()
                if self._closed or left <= 0:
                    return None
                self._changed.wait(left)

    def payloads(self, cursor=0):
        """(arrival ns, payload) of every line so far, from line cursor on."""
        with self._changed:
            lines = self.lines[cursor:]
        return [(arrival_ns, self.payload_of(line)) for arrival_ns, line in lines]

    def join(self, timeout_s):
        self._thread.join(timeout_s)


class Proc:
    """One child. stdin is a pipe when the harness feeds it; stdout, when payload_of is given,
    goes through stamper (line-stamper), or the command through that stamps as it does, to an
    OutputStream, else it is discarded; stderr goes to a log file for error messages.
    exits_at_end_of_input: the child is expected to exit 0 once its stdin ends."""

    def __init__(self, name, argv, log_dir, stamper, env=None, feed=False, payload_of=None,
                 exits_at_end_of_input=False, through=None):
        self.name = name
        self.argv = argv
        self.exits_at_end_of_input = exits_at_end_of_input
        self.log_path = os.path.join(log_dir, f"{name}.{len(os.listdir(log_dir))}.log")
        with open(self.log_path, "wb") as log:
            self.popen = subprocess.Popen(
                argv, stdin=subprocess.PIPE if feed else subprocess.DEVNULL,
                stdout=subprocess.PIPE if payload_of else subprocess.DEVNULL, stderr=log,
                env=env, start_new_session=True)
            self.stamper = subprocess.Popen(
                [str(arg) for arg in through or [stamper]], stdin=self.popen.stdout,
                stdout=subprocess.PIPE, stderr=log, start_new_session=True) \
                if payload_of else None
        _live.add(self)
        self.output = None
        if self.stamper:
            self.popen.stdout.close()  # the stamper's now
            self.output = OutputStream(name, self.stamper.stdout.fileno(), payload_of)

    @property
    def stdin_fd(self):
        return self.popen.stdin.fileno()

    def stderr_tail(self, lines=15):
        try:
            with open(self.log_path, "rb") as log:
                tail = log.read().decode(errors="replace").strip().splitlines()[-lines:]
        except OSError:
            return ""
        return ("\n  " + self.name + " said:\n    " + "\n    ".join(tail)) if tail else ""

    def check_running(self):
        status = self.popen.poll()
        if status is not None:
            raise BenchError(f"{self.name} exited early with status {status}"
                             + self.stderr_tail())

    def peak_rss_kib(self):
        """VmHWM from /proc: only a running child has it."""
        with open(f"/proc/{self.popen.pid}/status") as status:
            for line in status:
                if line.startswith("VmHWM:"):
                    return int(line.split()[1])
        raise BenchError(f"no VmHWM in /proc/{self.popen.pid}/status")

    def cpu_s(self):
        """User and system CPU time of all the child's threads so far, from /proc."""
        with open(f"/proc/{self.popen.pid}/stat") as stat:
            fields = stat.read().rpartition(")")[2].split()
        return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")

    def sleeps(self):
        """How often the child's threads have waited so far (voluntary context switches)."""
        total = 0
        for task in os.listdir(f"/proc/{self.popen.pid}/task"):
            try:
                with open(f"/proc/{self.popen.pid}/task/{task}/status") as status:
                    total += next(int(line.split()[1]) for line in status
                                  if line.startswith("voluntary_ctxt_switches:"))
            except OSError:
                pass  # the thread has ended since it was listed
        return total

    def signal_program(self, sig):
        """Sends sig to the program the command runs: the child itself, or the child of a
        wrapper that forks one (perf stat)."""
        pid = self.popen.pid
        while True:
            try:
                with open(f"/proc/{pid}/task/{pid}/children") as children:
                    inner = children.read().split()
            except OSError:
                break
            if not inner:
                break
            pid = int(inner[0])
        os.kill(pid, sig)

    def close_stdin(self):
        if self.popen.stdin and not self.popen.stdin.closed:
            try:
                self.popen.stdin.close()
            except BrokenPipeError:
                pass

    def wait_exit(self, timeout_s):
        """The exit status, or None when it still runs after timeout_s."""
        try:
            return self.popen.wait(timeout_s)
        except subprocess.TimeoutExpired:
            return None

    def stop(self):
        """Ends the child's process group, SIGTERM first, SIGKILL after a grace, and reaps it."""
        self.close_stdin()
        for sig in (signal.SIGTERM, signal.SIGKILL):
            if self.popen.poll() is not None:
                break
            try:
                os.killpg(self.popen.pid, sig)
            except ProcessLookupError:
                break
            self.wait_exit(STOP_GRACE_S)
        self.popen.wait(STOP_GRACE_S)
        if self.stamper:
            # The child's stdout has ended, so has the stamper's input: it ends by itself.
            try:
                self.stamper.wait(STOP_GRACE_S)
            except subprocess.TimeoutExpired:
                self.stamper.kill()
                self.stamper.wait(STOP_GRACE_S)
            self.output.join(STOP_GRACE_S)
        _live.discard(self)


class Run:
    """The processes of one measurement, in a folder of their own for their logs. Leaving the
    block stops them all, last started first."""

    def __init__(self, stamper):
        self.stamper = stamper
        self._dir = tempfile.TemporaryDirectory(prefix="tolvane-bench-")
        self.dir = self._dir.name
        self.procs = []
        self.peak_rss_kib = {}
        self.cpu_s = {}
        self.sleeps = {}

    def start(self, name, argv, **options):
        proc = Proc(name, [str(arg) for arg in argv], self.dir, self.stamper, **options)
        self.procs.append(proc)
        return proc

    def commands(self):
        return [shlex.join(proc.argv) for proc in self.procs]

    def finish(self, publisher, exit_timeout_s, by_signal=False):
        """Ends a measurement that went well: notes every child's peak RSS, CPU time and
        sleeps, then gives the publisher end of input, or with by_signal SIGTERM, and checks
        that it exits as it should: 0 at end of input if it is one that exits then, 0 or by
        that signal after SIGTERM."""
        for proc in self.procs:
            proc.check_running()
            self.peak_rss_kib[proc.name] = proc.peak_rss_kib()
            self.cpu_s[proc.name] = proc.cpu_s()
            self.sleeps[proc.name] = proc.sleeps()
        if by_signal:
            publisher.signal_program(signal.SIGTERM)
        else:
            publisher.close_stdin()
        if by_signal or publisher.exits_at_end_of_input:
            status = publisher.wait_exit(exit_timeout_s)
            expected = (0, -signal.SIGTERM, 128 + signal.SIGTERM) if by_signal else (0,)
            if status not in expected:
                raise BenchError(f"{publisher.name} did not end as expected within "
                                 f"{exit_timeout_s:.0f} s (status {status})"
                                 + publisher.stderr_tail())

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        for proc in reversed(self.procs):
            proc.stop()
        self._dir.cleanup()
        return False


def stop_all_left():
    """Ends every child still alive: for an interrupted or failing harness."""
    for proc in list(_live):
        proc.stop()
