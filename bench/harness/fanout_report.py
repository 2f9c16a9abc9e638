"""The report's sections and goals of the fan-out, console-cycle and memory-per-sample figures."""

from report_tables import Goal, Spread, table

ROS = "ROS 1"
MIB = 1 << 20


def fanout_spreads(runs):
    """{(system, readers): (lines/s spread, deliveries/s spread, runs)}."""
    return {key: (Spread(m.lines_per_s() for m in ms), Spread(m.deliveries_per_s() for m in ms),
                  ms) for key, ms in runs.items()}


def fanout_goals(fig):
    spreads = fanout_spreads(fig["runs"])
    goals = []
    default = f"Tolvane ({fig['default']})"
    at = {readers: spreads[(default, readers)][1].median for readers in fig["readers"]
          if (default, readers) in spreads}
    for readers in (50, 200):
        if readers in at and 10 in at:
            ratio = at[readers] / at[10]
            goals.append(Goal(f"7 fan-out, no collapse: {default} deliveries/s, "
                              f"{readers} vs 10 readers", f"{at[readers]:,.0f} vs {at[10]:,.0f}",
                              ratio, "≥ 1", ratio >= 1))
    for readers in (50, 200):
        what = f"7 fan-out: {default} vs ROS 1 deliveries/s, {readers} readers"
        if (ROS, readers) not in spreads:
            goals.append(Goal.unmeasured(what, "≥ 2", fig["ros_note"]))
            continue
        ros = spreads[(ROS, readers)][1].median
        ratio = at[readers] / ros
        goals.append(Goal(what, f"{at[readers]:,.0f} vs {ros:,.0f}", ratio, "≥ 2", ratio >= 2))
    return goals


def fanout_section(fig):
    rows = []
    for (name, readers), (lines, deliveries, runs) in fanout_spreads(fig["runs"]).items():
        count = runs[0].count
        cpu_us = Spread(m.manager_cpu_s * 1e6 / count for m in runs)
        switches = Spread(m.manager_switches / count for m in runs)
        rows.append([name, readers, f"{count:,}", lines.show(), deliveries.show(),
                     f"{sum(m.lost() for m in runs):,}", cpu_us.show(1), switches.show(2),
                     runs[0].manager_threads])
    return (
        "One console, many readers: each line is written once into the publisher's stdin "
        "(`rtc-manager` with one Tolvane, or the roscpp talker) and reaches every reader "
        "(`rtc-reader --subscription TYPE --format raw`, or a roscpp listener with an unbounded "
        "queue; the listeners start first). Every reader's output goes through `line-checker`, "
        "a small program of the harness that notes the arrival of the reader's first probe "
        "line and of its last line and checks that every line came, in order. Probe lines are "
        "written every millisecond until every reader has got one; then the lines are written "
        "in one write, at an unbounded rate (`exec_cxt.periodic.rate: 1000000000`), and timed "
        "from that write to the last line's arrival at the last reader. `lines/s`: console "
        "lines per second; `deliveries/s`: readers × lines/s. `lost`: lines a reader did not "
        "get, over all repeats; a `queue` or `flush` run in which any reader misses or "
        "reorders a line fails the benchmark. The last three columns are the publishing "
        "process's, over the write and delivery of the lines: CPU time of all its threads per "
        "line (from /proc/PID/stat), context switches of its threads per line (voluntary and "
        "not, from /proc/PID/task/*/status), and how many threads it has at the end. "
        f"`{fig['old_label'].strip()}` is the build of commit {fig['old_commit']}, the one "
        "before deliveries went through one publisher per port and a pool of delivery threads "
        "(each connection had a thread of its own then, woken at every write), measured in "
        "the same run.\n\n"
        + table(["system", "readers", "lines", "lines/s", "deliveries/s", "lost",
                 "publisher CPU µs/line", "switches/line", "threads"], rows))


def cycle_goal(fig):
    idle, busy = (Spread(r["ns per line"] for r in fig["runs"][readers]).median
                  for readers in (0, fig["readers"]))
    ratio = busy / idle
    return [Goal(f"8 console cycle: CPU per line of the execution context's thread, "
                 f"{fig['readers']} queue readers vs none, µs", f"{busy / 1e3:,.1f} vs "
                 f"{idle / 1e3:,.1f}", ratio, "≤ 1.1", ratio <= 1.1)]


def cycle_section(fig):
    rows = [[readers, Spread(r["ns per line"] / 1e3 for r in runs).show(1),
             Spread(r["lines/s"] for r in runs).show()]
            for readers, runs in fig["runs"].items()]
    named = all(r["named"] for runs in fig["runs"].values() for r in runs)
    which = ("the thread named `rtc-cycle`" if named else
             "the busiest thread over the feed of those not named `rtc-delivery` (no thread "
             "was named `rtc-cycle`; the execution context's thread is the one that reads the "
             "console and writes the echo, and does most of the work per line)")
    return (
        f"{fig['count']:,} lines written at {fig['rate']:,} lines/s, one by one, into "
        "`rtc-manager`'s stdin (as in figure 1, with the echo read through a pipe), with "
        f"{fig['readers']} `queue` readers connected, and with none. At this rate the readers "
        "keep up (every line reached every reader, in order: checked), so the console is not "
        "held up by a full queue; what is measured is the cost of publishing to them on the "
        "console's own thread: the CPU time of the execution context's thread over the lines "
        "(/proc/PID/task/TID/schedstat, in ns), per line. The thread: " + which + ".\n\n"
        + table(["readers", "CPU µs/line, execution context's thread", "lines/s fed"], rows))


def memory_goal(fig):
    peaks = [Spread(r["peak KiB"] for r in runs).median for runs in fig["runs"].values()]
    worst = max(peaks) * 1024 / fig["line_bytes"]
    return [Goal("9 memory per sample: the manager's peak RSS for one line, as a multiple of "
                 f"the line ({fig['line_bytes'] // MIB} MiB), worst of 0 and 1 reader",
                 f"{max(peaks) / 1024:,.0f} MiB", worst, "≤ 3", worst <= 3)]


def memory_section(fig):
    line_kib = fig["line_bytes"] / 1024
    rows = []
    for readers, runs in fig["runs"].items():
        peak = Spread(r["peak KiB"] / 1024 for r in runs)
        rows.append([readers, Spread(r["before KiB"] / 1024 for r in runs).show(1),
                     peak.show(0), f"{peak.median * 1024 / line_kib:.2f}",
                     Spread(r["held KiB"] / 1024 for r in runs).show(0)])
    return (
        f"One line of {fig['line_bytes'] // MIB} MiB ('x' bytes, no newline inside) and then a "
        "short line, written into `rtc-manager`'s stdin, with one `queue` reader connected and "
        "with none. `before`: VmRSS once connected, before the long line; `peak`: VmHWM once "
        "the short line has been echoed (and has reached the reader); `held`: VmRSS then, from "
        "/proc/PID/status. The long line is over `corba.max_message_size` (default 128 MiB, "
        "the reader's too), so the manager does not send it to the reader, and says so on "
        "standard error; the reader gets the short line.\n\n"
        + table(["readers", "before MiB", "peak MiB", "peak / line", "held after MiB"], rows))
