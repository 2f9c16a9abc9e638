"""Measures Tolvane beside its peers, every figure in one run, and writes the report and the
latency plot. Usage: bench.py --build DIR --peers DIR --report FILE --plot FILE [--quick]
[--with-ros1] [--ros1-missing REASON] [--only rate] [--baseline DIR]"""

import argparse
import atexit
import signal
import sys
import time
from dataclasses import dataclass

import machine
import rate
import report
from measures import Callgrind, PerfStat, instructions_per_line, measure
from processes import BenchError, stop_all_left
from systems import LOSSLESS_SUBSCRIPTIONS, Floor, Paths, RawOmni, Ros, Tolvane, \
    subscription_types

REPEATS = 3
LATENCY_RATE = 1000  # lines/s


@dataclass
class Sizes:
    console: int  # lines through the console path
    counted: int  # lines under an instruction counter
    latency: int  # lines at LATENCY_RATE
    throughput: int  # lines through a reader, as fast as they come


FULL = Sizes(console=200_000, counted=20_000, latency=10_000, throughput=200_000)
QUICK = Sizes(console=20_000, counted=2_000, latency=1_000, throughput=20_000)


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


def run_figures(paths, sizes, ros, progress, baseline=None):
    types, default = subscription_types(paths)
    floor = Floor(paths)
    alone = Tolvane(paths)
    by_type = [Tolvane(paths, subscription) for subscription in types]
    with_default = next(system for system in by_type if system.subscription == default)
    omni = [RawOmni(paths, "oneway"), RawOmni(paths, "twoway")]
    ros_peer = [Ros(paths)] if ros else []
    counters = [Callgrind] + ([PerfStat] if PerfStat.works() else [])

    figures = {"subscriptions": types, "default": default, "counters": [c.name for c in counters]}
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
        f"3 latency at {LATENCY_RATE} lines/s", [floor] + by_type + omni + ros_peer,
        lambda system: measure(system, sizes.latency, rate=LATENCY_RATE), progress)
    lossless = [system for system in by_type if system.subscription in LOSSLESS_SUBSCRIPTIONS]
    figures["throughput"] = repeated(
        "4 lossless throughput", lossless + omni + ros_peer,
        lambda system: measure(system, sizes.throughput), progress)
    figures["startup"] = repeated(
        "6 start-up", [with_default] + ([Ros(paths, timed_master=True)] + ros_peer if ros else []),
        lambda system: measure(system, 0), progress)
    figures["rate"] = rate.figure(paths, baseline, sizes is QUICK, repeated, progress)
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
    options.add_argument("--only", choices=["rate"],
                         help="measure this figure alone and print its section of the report on "
                              "stdout, leaving the report and the plot as they are")
    options.add_argument("--baseline", help="the Release build of another commit, whose Tolvane "
                                            "the rate figure measures beside this build's")
    args = options.parse_args()

    atexit.register(stop_all_left)
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(143))
    paths = Paths(args.build, args.peers)
    ros_note = (args.ros1_missing or paths.ros_missing()) if args.with_ros1 else \
        "not measured: run with --with-ros1"
    sizes = QUICK if args.quick else FULL
    baseline = Paths(args.baseline, args.peers) if args.baseline else None
    progress = Progress()
    before = machine.describe()
    started = time.time()
    try:
        if args.only == "rate":
            print(report.rate_section(rate.figure(paths, baseline, args.quick, repeated,
                                                  progress)))
            return 0
        figures = run_figures(paths, sizes, args.with_ros1 and not ros_note, progress, baseline)
    except BenchError as error:
        if not args.only:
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
