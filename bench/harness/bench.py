"""Measures Tolvane beside its peers, every figure in one run, and writes the report and the
latency plot. Usage: bench.py --build DIR --peers DIR --report FILE --plot FILE [--quick]
[--with-ros1] [--ros1-missing REASON] [--figures LIST] [--old-build DIR]"""

import argparse
import atexit
import signal
import sys
import time
from dataclasses import dataclass

import machine
import fanout
import rate
import report
from measures import Callgrind, PerfStat, instructions_per_line, measure
from processes import BenchError, Run, stop_all_left
from systems import LOSSLESS_SUBSCRIPTIONS, Floor, Paths, RawOmni, Ros, Tolvane, \
    TolvaneToPrinter, subscription_types

REPEATS = 3
LATENCY_RATE = 1000  # lines/s
FIGURES = ("base", "fanout", "cycle", "sample-memory", "rate")  # base: figures 1 to 6
FANOUT_READERS = (1, 10, 50, 200)
OLD_FANOUT_READERS = (10, 50)
OLD_COMMIT = "5fad24e"  # the last build whose connections each had a thread of their own
OLD_LABEL = " before pool"
CYCLE_READERS = 200
CYCLE_RATE = 1000  # lines/s
SAMPLE_BYTES = 256 << 20


@dataclass
class Sizes:
    console: int  # lines through the console path
    counted: int  # lines under an instruction counter
    latency: int  # lines at LATENCY_RATE
    throughput: int  # lines through a reader, as fast as they come
    fanout: int  # lines to every reader
    fanout_flush: int  # the same for flush readers: one round trip per line
    cycle: int  # lines at CYCLE_RATE


FULL = Sizes(console=200_000, counted=20_000, latency=10_000, throughput=200_000,
             fanout=50_000, fanout_flush=500, cycle=5_000)
QUICK = Sizes(console=20_000, counted=2_000, latency=1_000, throughput=20_000,
              fanout=10_000, fanout_flush=200, cycle=1_000)


class Progress:
    def __init__(self):
        self.start = time.monotonic()

    def __call__(self, text):
        elapsed = int(time.monotonic() - self.start)
        print(f"[bench {elapsed // 60:02d}:{elapsed % 60:02d}] {text}", file=sys.stderr,
              flush=True)


def repeated(title, systems, measure_once, progress):
    """{system name: [result of each repeat]}, the systems taking turns within each repeat."""
    results = {system.name: [] for system in systems}
    for repeat in range(1, REPEATS + 1):
        for system in systems:
            progress(f"{title}: {system.name}, repeat {repeat}/{REPEATS}")
            results[system.name].append(measure_once(system))
    return results


def run_figures(paths, sizes, ros, progress, chosen, old_paths, ros_note):
    types, default = subscription_types(paths)
    figures = {"subscriptions": types, "default": default}
    if "base" in chosen:
        figures.update(base_figures(paths, sizes, ros, progress, types, default))

    def run_of():
        return Run(paths.stamper)

    if "fanout" in chosen:
        figures["fanout"] = fanout_figure(paths, old_paths, sizes, ros, progress, run_of,
                                          [name for name in types if name != "pull"])
        figures["fanout"]["ros_note"] = ros_note
    if "cycle" in chosen:
        figures["cycle"] = {"readers": CYCLE_READERS, "rate": CYCLE_RATE, "count": sizes.cycle,
                            "runs": repeated_counts(
                                "8 console cycle", (0, CYCLE_READERS),
                                lambda readers: fanout.cycle_cpu_ns_per_line(
                                    run_of, paths, default, readers, sizes.cycle, CYCLE_RATE),
                                progress)}
    if "rate" in chosen:
        figures["rate"] = rate.figure(paths, old_paths, sizes is QUICK, repeated, progress)
    if "sample-memory" in chosen:
        figures["sample memory"] = {"line_bytes": SAMPLE_BYTES, "runs": repeated_counts(
            "9 memory per sample", (0, 1),
            lambda readers: fanout.sample_memory(run_of, paths, readers, SAMPLE_BYTES),
            progress)}
    return figures


def repeated_counts(title, reader_counts, measure_once, progress):
    """{readers: [result of each repeat]}, the reader counts taking turns within each repeat."""
    results = {readers: [] for readers in reader_counts}
    for repeat in range(1, REPEATS + 1):
        for readers in reader_counts:
            progress(f"{title}: {readers} readers, repeat {repeat}/{REPEATS}")
            results[readers].append(measure_once(readers))
    return results


def fanout_figure(paths, old_paths, sizes, ros, progress, run_of, push_types):
    """Every push subscription type, ROS 1 and the old build, at each reader count."""
    systems = [fanout.TolvaneFanOut(paths, subscription, readers)
               for subscription in push_types for readers in FANOUT_READERS]
    systems += [fanout.RosFanOut(paths, readers) for readers in FANOUT_READERS if ros]
    systems += [fanout.TolvaneFanOut(old_paths, "queue", readers, OLD_LABEL)
                for readers in OLD_FANOUT_READERS if old_paths]
    runs = {(system.name, system.readers): [] for system in systems}
    for repeat in range(1, REPEATS + 1):
        for system in systems:
            progress(f"7 fan-out: {system.name}, {system.readers} readers, "
                     f"repeat {repeat}/{REPEATS}")
            count = sizes.fanout_flush if getattr(system, "subscription", "") == "flush" \
                else sizes.fanout
            runs[(system.name, system.readers)].append(fanout.fan_out(run_of, system, count))
    commands = [next(c for c in ms[0].commands if "reader" in c or "listener" in c)
                for (name, readers), ms in runs.items() if readers == 1]
    return {"runs": runs, "readers": FANOUT_READERS, "default": "queue", "old_label": OLD_LABEL,
            "old_commit": OLD_COMMIT, "commands": commands}


def base_figures(paths, sizes, ros, progress, types, default):
    floor = Floor(paths)
    alone = Tolvane(paths)
    by_type = [Tolvane(paths, subscription) for subscription in types]
    with_default = next(system for system in by_type if system.subscription == default)
    into_printer = TolvaneToPrinter(paths, default)
    omni = [RawOmni(paths, "oneway"), RawOmni(paths, "twoway")]
    ros_peer = [Ros(paths)] if ros else []
    counters = [Callgrind] + ([PerfStat] if PerfStat.works() else [])

    figures = {"counters": [c.name for c in counters]}
    figures["console"] = repeated(
        "1 console path", [floor, alone, Tolvane(paths, instances=10)],
        lambda system: measure(system, sizes.console), progress)
    figures["cpu"] = {
        counter.name: repeated(
            f"2 instructions per line ({counter.name})", [floor, alone, with_default],
            lambda system: instructions_per_line(system, counter, sizes.counted,
                                                 profile=counter is Callgrind),
            progress)
        for counter in counters}
    figures["latency"] = repeated(
        f"3 latency at {LATENCY_RATE} lines/s", [floor] + by_type + [into_printer] + omni
        + ros_peer,
        lambda system: measure(system, sizes.latency, rate=LATENCY_RATE), progress)
    lossless = [system for system in by_type + [into_printer] if system.lossless]
    figures["throughput"] = repeated(
        "4 lossless throughput", lossless + omni + ros_peer,
        lambda system: measure(system, sizes.throughput), progress)
    figures["startup"] = repeated(
        "6 start-up", [with_default] + ([Ros(paths, timed_master=True)] + ros_peer if ros else []),
        lambda system: measure(system, 0), progress)
    return figures


def main():
    options = argparse.ArgumentParser(description=__doc__)
    options.add_argument("--build", required=True, help="the Release build of the project")
    options.add_argument("--peers", required=True, help="the build of bench/'s peers")
    options.add_argument("--report", required=True)
    options.add_argument("--plot", required=True)
    options.add_argument("--quick", action="store_true", help="smaller sizes, to try it out")
    options.add_argument("--with-ros1", action="store_true", help="measure ROS 1 too")
    options.add_argument("--ros1-missing", default="", help="why ROS 1 can't be measured")
    options.add_argument("--command", default="bench/run.sh", help="shown in the report")
    options.add_argument("--figures", default=",".join(FIGURES),
                         help="which figures, of " + ", ".join(FIGURES) + " (default: all)")
    options.add_argument("--old-build", help=f"the Release build of commit {OLD_COMMIT}, for "
                         "the before and after of the fan-out and of the execution rate")
    args = options.parse_args()

    atexit.register(stop_all_left)
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(143))
    paths = Paths(args.build, args.peers)
    ros_note = (args.ros1_missing or paths.ros_missing()) if args.with_ros1 else \
        "not measured: run with --with-ros1"
    sizes = QUICK if args.quick else FULL
    chosen = set(args.figures.split(","))
    if not chosen <= set(FIGURES):
        options.error(f"--figures takes a comma-separated list of {', '.join(FIGURES)}")
    old_paths = Paths(args.old_build, args.peers) if args.old_build else None
    progress = Progress()
    before = machine.describe()
    started = time.time()
    try:
        figures = run_figures(paths, sizes, args.with_ros1 and not ros_note, progress, chosen,
                              old_paths, ros_note)
    except BenchError as error:
        report.write_failure(args.report, args.command, str(error))
        print(f"bench: FAILED: {error}", file=sys.stderr)
        return 1
    report.write(args.report, args.plot, report.Context(
        command=args.command, sizes=sizes, repeats=REPEATS, latency_rate=LATENCY_RATE,
        ros_note=ros_note, machine=before, load_after=machine.load_average(),
        seconds=time.time() - started), figures)
    progress(f"wrote {args.report} and {args.plot}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
