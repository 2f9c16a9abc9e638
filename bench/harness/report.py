"""Turns the figures of one run into bench/REPORT.md and the latency plot."""

import os
import re
import tempfile
import time
from dataclasses import dataclass

import fanout_report
import rate
from measures import Callgrind, PerfStat
from report_tables import Goal, Spread, table
from systems import LOSSLESS_SUBSCRIPTIONS, ROS_QUEUE_NOTE, TolvaneToPrinter

ROS = "ROS 1"
ROS_TIMED_MASTER = "ROS 1, master started too"
FLOOR = "floor"
ALONE = "Tolvane (no reader)"
TEN = "Tolvane x10 (no reader)"
ONEWAY = "raw omniORB oneway"
INSTANCE_BUDGET_KIB = 512
BASE_FIGURES = {"console", "cpu", "latency", "throughput", "startup"}
MANY_READER_FIGURES = [
    ("fanout", "7. Fan-out", fanout_report.fanout_goals, fanout_report.fanout_section),
    ("cycle", "8. Console cycle with many idle readers", fanout_report.cycle_goal,
     fanout_report.cycle_section),
    ("sample memory", "9. Memory per sample", fanout_report.memory_goal,
     fanout_report.memory_section),
    ("rate", "10. Execution rate", lambda figures: rate_goals(figures),
     lambda figures: rate_section(figures)),  # defined below
]


@dataclass
class Context:
    command: str
    sizes: object
    repeats: int
    latency_rate: int
    ros_note: str
    machine: list
    load_after: str
    seconds: float


def percentile(sorted_values, fraction):
    """Nearest rank."""
    return sorted_values[min(len(sorted_values) - 1, int(fraction * len(sorted_values)))]


def latency_summary(measurement):
    values = sorted(measurement.delivery.latencies_us())
    return {"p50": percentile(values, 0.50), "p90": percentile(values, 0.90),
            "p99": percentile(values, 0.99), "max": values[-1],
            "lost": measurement.delivery.lost(),
            "sleeps": measurement.sleeps[measurement.fed] / measurement.delivery.count}


def startup_ms(measurement):
    prompt = measurement.first_output_ns
    return {"prompt": (prompt - measurement.launch_ns) / 1e6 if prompt else None,
            "first line": (measurement.connected_ns - measurement.launch_ns) / 1e6}


class Figures:
    """The figures of one run, reduced to the spreads the report shows."""

    def __init__(self, figures):
        self.raw = figures
        self.default = f"Tolvane ({figures['default']})"
        self.lossless = [f"Tolvane ({name})" for name in figures["subscriptions"]
                         if name in LOSSLESS_SUBSCRIPTIONS]
        self.console = self._spreads("console", lambda m: m.delivery.lines_per_s())
        self.cpu = {counter: {name: Spread(per_line for per_line, _ in runs)
                              for name, runs in by_system.items()}
                    for counter, by_system in figures["cpu"].items()}
        self.latency = {name: {key: Spread(summary[key] for summary in summaries)
                               for key in summaries[0]}
                        for name, summaries in self._each("latency", latency_summary).items()}
        self.throughput = self._spreads("throughput", lambda m: m.delivery.lines_per_s())
        self.startup = {name: {key: Spread(s[key] for s in runs) if runs[0][key] else None
                               for key in runs[0]}
                        for name, runs in self._each("startup", startup_ms).items()}
        self.ros = ROS in self.latency
        self.printer = TolvaneToPrinter.name_for(figures["default"])

    def _each(self, figure, reduce):
        return {name: [reduce(m) for m in runs] for name, runs in self.raw[figure].items()}

    def _spreads(self, figure, reduce):
        return {name: Spread(values) for name, values in self._each(figure, reduce).items()}

    def peak_rss(self, figure, system, process):
        return Spread(m.peak_rss_kib[process] for m in self.raw[figure][system])


def goals(f, ctx):
    result = []
    ratio = f.console[ALONE].median / f.console[FLOOR].median
    result.append(Goal("1 console path: Tolvane (no reader) vs floor, lines/s",
                       f"{f.console[ALONE].median:,.0f} vs {f.console[FLOOR].median:,.0f}",
                       ratio, "≥ 0.9", ratio >= 0.9))
    for counter, by_system in f.cpu.items():
        ratio = by_system[ALONE].median / by_system[FLOOR].median
        result.append(Goal(f"2 instructions per line ({counter}): Tolvane (no reader) vs floor",
                           f"{by_system[ALONE].median:,.0f} vs {by_system[FLOOR].median:,.0f}",
                           ratio, "≤ 1.5", ratio <= 1.5))
    result += oneway_latency_goals(f, f.default)
    for key in ("p50", "p99"):
        what, target = f"3 latency {key}: {f.default} vs ROS 1, µs", "< 1"
        if not f.ros:
            result.append(Goal.unmeasured(what, target, ctx.ros_note))
            continue
        ours, ros = f.latency[f.default][key].median, f.latency[ROS][key].median
        result.append(Goal(what, f"{ours:,.0f} vs {ros:,.0f}", ours / ros, target, ours < ros))
    for name in f.lossless:
        what, target = f"4 lossless throughput: {name} vs ROS 1, lines/s, in order", "≥ 1.5"
        if not f.ros:
            result.append(Goal.unmeasured(what, target, ctx.ros_note))
            continue
        ours, ros = f.throughput[name].median, f.throughput[ROS].median
        result.append(Goal(what, f"{ours:,.0f} vs {ros:,.0f}", ours / ros, target,
                           ours / ros >= 1.5))
    result += printer_goals(f, ctx)
    what, target = "5 peak RSS: manager with 1 instance and a reader vs ROS 1 talker, KiB", "< 1"
    if f.ros:
        ours = f.peak_rss("latency", f.default, "rtc-manager").median
        talker = f.peak_rss("latency", ROS, "ros-line-talker").median
        result.append(Goal(what, f"{ours:,.0f} vs {talker:,.0f}", ours / talker, target,
                           ours < talker))
    else:
        result.append(Goal.unmeasured(what, target, ctx.ros_note))
    per_instance = per_instance_kib(f)
    result.append(Goal("5 peak RSS of each further instance, KiB", f"{per_instance:,.0f}", None,
                       f"< {INSTANCE_BUDGET_KIB}", per_instance < INSTANCE_BUDGET_KIB))
    what, target = "6 start-up: manager to first prompt vs ROS 1 (master too) to first line, ms", \
        "≤ 0.1"
    if f.ros:
        ours = f.startup[f.default]["prompt"].median
        ros = f.startup[ROS_TIMED_MASTER]["first line"].median
        result.append(Goal(what, f"{ours:,.1f} vs {ros:,.1f}", ours / ros, target,
                           ours / ros <= 0.1))
    else:
        result.append(Goal.unmeasured(what, target, ctx.ros_note))
    return result


def oneway_latency_goals(f, name):
    result = []
    for key in ("p50", "p99"):
        ours, oneway = f.latency[name][key].median, f.latency[ONEWAY][key].median
        result.append(Goal(f"3 latency {key}: {name} vs raw omniORB one-way, µs",
                           f"{ours:,.0f} vs {oneway:,.0f}", ours / oneway, "≤ 1.2",
                           ours / oneway <= 1.2))
    return result


def printer_goals(f, ctx):
    """Tolvane's samples received by the Printer of another manager, by its declared
    connection of the default subscription."""
    result = oneway_latency_goals(f, f.printer)
    ours = f.throughput[f.printer].median
    what, target = f"4 lossless throughput: {f.printer} vs ROS 1, lines/s, in order", "≥ 4"
    if f.ros:
        ros = f.throughput[ROS].median
        result.append(Goal(what, f"{ours:,.0f} vs {ros:,.0f}", ours / ros, target,
                           ours / ros >= 4))
    else:
        result.append(Goal.unmeasured(what, target, ctx.ros_note))
    alone = f.console[ALONE].median
    result.append(Goal(f"4 lossless throughput: {f.printer} vs the console path with no "
                       "connection (figure 1), lines/s", f"{ours:,.0f} vs {alone:,.0f}",
                       ours / alone, "≥ 0.9", ours / alone >= 0.9))
    what, target = "5 peak RSS: the Printer's manager vs ROS 1 listener, KiB", "< 1"
    if f.ros:
        ours = f.peak_rss("latency", f.printer, TolvaneToPrinter.RECEIVER).median
        listener = f.peak_rss("latency", ROS, "ros-line-listener").median
        result.append(Goal(what, f"{ours:,.0f} vs {listener:,.0f}", ours / listener, target,
                           ours < listener))
    else:
        result.append(Goal.unmeasured(what, target, ctx.ros_note))
    return result


def per_instance_kib(f):
    one = f.peak_rss("console", ALONE, "rtc-manager").median
    ten = f.peak_rss("console", TEN, "rtc-manager").median
    return (ten - one) / 9


def console_section(f, ctx):
    rows = []
    for name, spread in f.console.items():
        cpu_us = Spread(m.cpu_s[m.fed] * 1e6 / ctx.sizes.console for m in f.raw["console"][name])
        rows.append([name, spread.show(), f"{spread.median / f.console[FLOOR].median:.3f}",
                     f"{1e6 / spread.median:,.2f}", cpu_us.show(2)])
    return (f"{ctx.sizes.console:,} lines piped into the process's stdin in one write, its echo "
            "read from a pipe, no reader. Timed from the write to the arrival of the last echo "
            "line.\n\n" + table(["system", "lines/s", "vs floor", "wall µs/line",
                                 "CPU µs/line (user+sys, whole run)"], rows))


def cpu_section(f, ctx):
    rows = []
    for counter, by_system in f.cpu.items():
        for name, spread in by_system.items():
            rows.append([counter, name, spread.show(),
                         f"{spread.median / by_system[FLOOR].median:.2f}"])
    text = (f"Instructions of the fed process for {ctx.sizes.counted:,} lines, net of a run of "
            "the same system that is fed no line, divided by the line count. Both runs start "
            "the system, connect it (probe lines) and end it by SIGTERM once every line is "
            "out: ended by end of input, the component's error state runs cycles until the "
            "manager notices, for as long as the scheduler lets it, and the count varies by "
            f"more than the lines cost. `{Callgrind.name}` counts user-space instructions "
            f"(total Ir); `{PerfStat.name} -e instructions` counts user and kernel "
            "instructions of all the process's threads.")
    if PerfStat.name not in f.cpu:
        text += " `perf stat -e instructions true` does not count here, so perf is left out."
    text += "\n\n" + table(["counter", "system", "instructions/line", "vs floor"], rows)
    for name, runs in f.raw["cpu"][Callgrind.name].items():
        profile = runs[0][1].profile
        if profile and name != FLOOR:
            text += (f"\n\nWhere {name}'s instructions go (callgrind, first repeat, "
                     f"{ctx.sizes.counted:,} lines, self cost):\n\n```\n{profile}\n```")
    return text


def latency_section(f, ctx):
    rows = []
    for name, spreads in f.latency.items():
        lost = sum(s for s in spreads["lost"].values)
        rows.append([name] + [spreads[key].show() for key in ("p50", "p90", "p99", "max")]
                    + [f"{lost:,}", spreads["sleeps"].show(2)])
    return (f"{ctx.sizes.latency:,} lines at {ctx.latency_rate:,} lines/s, each "
            "'<seq> <CLOCK_MONOTONIC ns>' stamped by the harness as it writes the line into "
            "the publisher's stdin, and stamped again as the line is read from the receiving "
            "process's stdout (by `line-stamper`, a small program of the harness that the "
            "output is piped through, so that no arrival waits for the harness's Python). "
            "`floor` is the console floor's echo: the harness's own pipes and wake-ups, with "
            f"no transport. `{f.printer}`: Tolvane's samples received by a second "
            "rtc-manager running the example Printer (built against the installed framework, "
            "as a user builds it), whose configuration declares the connection from "
            "Tolvane0.OutString into Printer0.InString (`connections.NAME.output`, "
            "`connections.NAME.input`, the default subscription); the Printer cycles as fast "
            "as it can and writes '<sec>.<nsec>\\t<line>' per sample to its standard output, "
            "which the harness reads and checks as it does a reader's. µs, median over the "
            "repeats (range). `lost`: lines that never "
            "arrived, over all repeats (only subscriptions that don't promise every sample may "
            "lose any; a loss elsewhere fails the run). `sleeps/line`: voluntary context "
            "switches of all the fed process's threads over the run, per line: each is a "
            "thread that waited and had to be woken, a hand-off that costs tens of µs on an "
            "idle core. Distributions: `latency.png`.\n\n"
            + table(["system", "p50", "p90", "p99", "max", "lost", "sleeps/line"], rows))


def throughput_section(f, ctx):
    rows = [[name, spread.show(), f"{spread.median / f.throughput[ROS].median:.2f}"
             if f.ros else "—", f"{spread.median / f.console[ALONE].median:.2f}"]
            for name, spread in f.throughput.items()]
    return (f"{ctx.sizes.throughput:,} lines in one write into the publisher's stdin, timed to "
            "the arrival of the last at the receiving process; every run checked to have "
            "received every line exactly once and in order (a run that does not fails the "
            "benchmark). Subscriptions measured: those that promise no loss ("
            + ", ".join(f.lossless + [f.printer]) + "). `vs console`: of the console path with "
            "no connection at all (figure 1's Tolvane (no reader)).\n\n"
            + table(["system", "lines/s", "vs ROS 1", "vs console"], rows))


def memory_section(f, ctx):
    wanted = [("console", FLOOR, "floor"), ("console", ALONE, "rtc-manager"),
              ("console", TEN, "rtc-manager"), ("latency", f.default, "rtc-manager"),
              ("latency", f.default, "rtc-reader"), ("latency", f.printer, "rtc-manager"),
              ("latency", f.printer, TolvaneToPrinter.RECEIVER),
              ("latency", ONEWAY, "omni-line-client"),
              ("latency", ONEWAY, "omni-line-server")]
    if f.ros:
        wanted += [("latency", ROS, process)
                   for process in ("ros-line-talker", "ros-line-listener", "rosmaster")]
    rows = [[process, system, figure, f.peak_rss(figure, system, process).show()]
            for figure, system, process in wanted]
    return ("VmHWM from /proc/PID/status, read just before the run ends. `console`: the runs of "
            f"figure 1 (no reader, {ctx.sizes.console:,} lines); `latency`: the runs of "
            f"figure 3 (one reader or listener, {ctx.latency_rate:,} lines/s). Each further "
            f"instance: (10 instances − 1 instance) / 9 = {per_instance_kib(f):,.0f} KiB.\n\n"
            + table(["process", "system", "runs", "peak RSS KiB"], rows))


def startup_section(f, ctx):
    rows = [[name, times["prompt"].show(1) if times["prompt"] else "—",
             times["first line"].show(1)] for name, times in f.startup.items()]
    return ("From starting the system's first process to the manager's first prompt on its "
            "stdout, and to the first line arriving at the receiving process, in ms. Tolvane: "
            "the reader is started once the manager prompts. ROS 1: the listener and talker "
            "are started at once (after the master, where it is started too, listens). Lines "
            "are written every millisecond from then on until one arrives.\n\n"
            + table(["system", "to first prompt", "to first line at the reader"], rows))


def rate_goals(rate_figures):
    """Goal 7: Tolvane's achieved rate close to the configured one at rate.GOAL_RATES."""
    result = []
    low, high = 1 - rate.GOAL_TOLERANCE, 1 + rate.GOAL_TOLERANCE
    for name, configured, seconds in rate_figures["rows"]:
        if name.startswith("Tolvane, this build") and configured in rate.GOAL_RATES:
            achieved = Spread(run.per_s for run in rate_figures["runs"][name]).median
            result.append(Goal(f"10 execution rate: {name} over {seconds} s, cycles/s",
                               f"{achieved:,.1f}", achieved / configured, f"{low}–{high}",
                               low <= achieved / configured <= high))
    return result


def rate_section(rate_figures):
    runs, rows = rate_figures["runs"], rate_figures["rows"]
    rates = []
    for name, configured, seconds in rows:
        achieved = Spread(run.per_s for run in runs[name])
        rates.append([name, f"{configured:,}", seconds, achieved.show(1),
                      f"{achieved.median / configured:.4f}"])
    lateness = []
    for name, _, _ in rows:
        for method, field in (("echo arrivals", "lateness_us"),
                              ("its own clock", "own_lateness_us")):
            summaries = [lateness_summary_us(getattr(run, field)) for run in runs[name]
                         if getattr(run, field)]
            if summaries:
                lateness.append([name, method] + [Spread(s[key] for s in summaries).show()
                                                  for key in ("p50", "p99", "max")]
                                + [Spread(s["overran"] for s in summaries).show(2)])
    return ("Cycles per second that the execution context achieves at the configured rate, with "
            "a line always waiting: the manager's stdin is a pipe fed with every line at once, "
            "no reader. `this build` is the build measured; `baseline`, when there is one, "
            "another commit's Release build measured in the same run (`bench.py --old-build`, "
            "the commit before this step), "
            "the systems taking turns. Counted from the echo lines as they leave the manager "
            "(`line-stamper`): (lines − 1) / (last arrival − first arrival). The "
            "`clock_nanosleep loop` is `abstime-ticker`, a bare "
            "`clock_nanosleep(TIMER_ABSTIME)` loop that writes one line per cycle and runs the "
            "cycles a late one delayed at once; it is shown with the kernel's default timer "
            "slack, with the 1 ns that Tolvane's context asks for, and with that and a "
            "schedule started again from the end of every cycle that overran (what the "
            "machine's wake-ups allow a loop that never bursts). Tolvane's context catches up "
            "the cycles that a cycle late by less than 100 ms (or a period, when that is "
            "longer) delayed, and starts its schedule again after a later one. Rows marked "
            f"`beside {' '.join(rate.LOAD)}` run while that command's {rate.LOAD[-1]} CPU hogs "
            "run at the ordinary policy (Debian's stress-ng), started a second before each "
            "run and ended after it.\n\n"
            + table(["system", "configured Hz", "seconds", "cycles/s", "vs configured"], rates)
            + f"\n\nCycle-start lateness at {rate.LATENESS_RATE:,} Hz, µs, from the same runs, "
            "against the schedule each system keeps. Tolvane is measured from outside, "
            "unchanged: cycle k's echo arrives at a_k and is due at a_s + (k − s) × period + c, "
            "where s is the first cycle or, for a schedule that starts again after an overrun, "
            "the last cycle that arrived its restart window or more after its successor was "
            "due (Tolvane's context: 100 ms at 1 kHz; the loop that restarts: at once); c "
            "places each stretch between restarts by its least late "
            "cycle, taken as on time. The constant delay of prompt, read, echo and pipe drops "
            "out, its variation stays in. The loops are measured the same way and also by "
            "their own clock (wake-up − due time), which shows what measuring from outside "
            "adds. A cycle later than a period is an overrun; a schedule that restarts loses "
            "that time for good, and what the restarting loop loses on the same machine is "
            "what such a rule costs here.\n\n"
            + table(["system", "measured by", "p50", "p99", "max", "% later than a period"],
                    lateness))


def lateness_summary_us(values):
    ordered = sorted(values)
    period_us = 1e6 / rate.LATENESS_RATE
    return {"p50": percentile(ordered, 0.50), "p99": percentile(ordered, 0.99), "max": ordered[-1],
            "overran": 100 * sum(value > period_us for value in ordered) / len(ordered)}


def commands_section(f):
    seen, lines = set(), []
    for figure in ("console", "latency", "throughput", "startup"):
        for name, runs in f.raw[figure].items():
            if name not in seen:
                seen.add(name)
                lines += [f"- {name}:"] + [f"  - `{command}`" for command in runs[0].commands]
    for counter in f.cpu:
        _, first = next(iter(f.raw["cpu"][counter].values()))[0]
        command = re.sub(re.escape(tempfile.gettempdir()) + r"/tolvane-bench-[^/ ]+", "RUN_DIR",
                         first.commands[0])
        lines.append(f"- under {counter}, the fed process is started as `{command}` (RUN_DIR: "
                     "the run's temporary folder)")
    return "\n".join(lines)


def write(report_path, plot_path, ctx, figures):
    goal_rows, sections = [], []
    if BASE_FIGURES <= figures.keys():
        f = Figures(figures)
        plot_latency(plot_path, f)
        goal_rows += goals(f, ctx)
        sections += [
            ("1. Console path", console_section(f, ctx)),
            ("2. CPU per line", cpu_section(f, ctx)),
            ("3. Latency", latency_section(f, ctx) + "\n\n![latency](latency.png)"),
            ("4. Lossless throughput", throughput_section(f, ctx)),
            ("5. Memory", memory_section(f, ctx)),
            ("6. Start-up", startup_section(f, ctx)),
        ]
    for key, title, goals_of, section in MANY_READER_FIGURES:
        if key in figures:
            goal_rows += goals_of(figures[key])
            sections.append((title, section(figures[key])))
    sections = [("Goals", table(["goal", "measured (medians)", "ratio", "target", "result"],
                                [goal.row for goal in goal_rows]))] + sections + [
        ("What the profiles showed, and what changed", findings()),
        ("How it was run", how_section(figures, ctx)),
        ("Machine", table(["what", "value"], ctx.machine
                          + [("load average after the run", ctx.load_after)])),
    ]
    with open(report_path, "w") as out:
        out.write(header(ctx))
        for title, body in sections:
            out.write(f"\n## {title}\n\n{body}\n")


def findings():
    """The findings that led to the design measured here, kept beside the harness."""
    with open(os.path.join(os.path.dirname(__file__), "..", "findings.md")) as text:
        return text.read().strip()


def header(ctx):
    return (f"# Benchmark report\n\nMade by `{ctx.command}` on "
            f"{time.strftime('%Y-%m-%d %H:%M %Z')} in {ctx.seconds / 60:.1f} min. Every "
            f"figure comes from this one run: each system measured {ctx.repeats} times, the "
            "systems taking turns within each repeat; a figure is the median of the repeats, "
            "with their range (min–max) in brackets. Ratios are of medians. "
            + (f"ROS 1: {ctx.ros_note}.\n" if ctx.ros_note else "\n"))


def how_section(figures, ctx):
    text = (f"Subscription types come from `rtc-reader -h` ("
            + ", ".join(figures["subscriptions"]) + f"; default {figures['default']}). ROS 1: "
            f"{ROS_QUEUE_NOTE}; each run has a rosmaster of its own on a free loopback port. "
            "All endpoints are on 127.0.0.1, on ports free at the time.")
    if BASE_FIGURES <= figures.keys():
        f = Figures(figures)
        text += (f" Sizes: console path {ctx.sizes.console:,} lines, instruction counts "
                 f"{ctx.sizes.counted:,} lines, latency {ctx.sizes.latency:,} lines at "
                 f"{ctx.latency_rate:,} lines/s, lossless throughput "
                 f"{ctx.sizes.throughput:,} lines. Lines are '<seq> <ns>' (about 20 bytes). "
                 "Before any line is fed, probe lines are written every millisecond until one "
                 "arrives, so that every system is connected end to end first. Raw omniORB: "
                 "the server runs with `maxServerThreadPerConnection 1` so that one-way calls "
                 "are served in order.\n\nCommands of each system's first run (ports as they "
                 "were):\n\n" + commands_section(f))
    if "fanout" in figures:
        text += ("\n\nFan-out, commands of one reader of each kind: `" + "`, `".join(
            figures["fanout"]["commands"]) + "` (the manager's as in figure 1; the old build's "
            "likewise, from its own folder).")
    return text


def plot_latency(plot_path, f):
    import matplotlib
    matplotlib.use("Agg")
    from matplotlib import pyplot

    figure, (body, tail) = pyplot.subplots(1, 2, figsize=(13, 5))
    for name, runs in f.raw["latency"].items():
        values = sorted(value for m in runs for value in m.delivery.latencies_us())
        fractions = [(rank + 1) / len(values) for rank in range(len(values))]
        line, = body.plot(values, fractions, label=name)
        tail.plot(values, [1 - fraction + 1 / len(values) for fraction in fractions],
                  color=line.get_color(), label=name)
    body.set(xscale="log", xlabel="latency, µs (log)", ylabel="fraction of lines ≤ latency",
             title="Latency distribution (all repeats)")
    tail.set(xscale="log", yscale="log", xlabel="latency, µs (log)",
             ylabel="fraction of lines ≥ latency (log)", title="Tail")
    for axes in (body, tail):
        axes.grid(True, which="both", alpha=0.3)
    body.legend(fontsize="small")
    figure.tight_layout()
    figure.savefig(plot_path, dpi=110)
    pyplot.close(figure)


def write_failure(report_path, command, message):
    with open(report_path, "w") as out:
        out.write(f"# Benchmark report\n\n`{command}` FAILED on "
                  f"{time.strftime('%Y-%m-%d %H:%M %Z')}; no figures were kept:\n\n"
                  f"```\n{message}\n```\n")
