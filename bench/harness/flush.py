"""The flush subscription and the path through rtc-reader, builds side by side in one run:
lines/s of piped lines through one flush reader, and latency at 1,000 lines/s of a flush and a
queue reader, next to raw omniORB one-way and two-way calls. The systems take turns within each
repeat; lines/s are also given as a ratio to the last build named. Usage: flush.py
--build LABEL=DIR [--build LABEL=DIR ...] --peers DIR [--repeats N] [--throughput-lines N]
[--latency-lines N]"""

import argparse
import atexit
import signal
import statistics
import sys

from measures import measure
from processes import stop_all_left
from systems import Paths, RawOmni, Tolvane

LATENCY_RATE = 1000  # lines/s


def percentile(values, fraction):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(fraction * len(ordered)))]


def spread(values, digits=0):
    """'median (lowest–highest)'."""
    show = lambda value: f"{value:,.{digits}f}"
    return f"{show(statistics.median(values))} ({show(min(values))}–{show(max(values))})"


def main():
    options = argparse.ArgumentParser(description=__doc__)
    options.add_argument("--build", action="append", required=True, metavar="LABEL=DIR",
                         help="a Release build (bin/ and lib/) and its name in the tables")
    options.add_argument("--peers", required=True, help="the build of bench/'s peers")
    options.add_argument("--repeats", type=int, default=3)
    options.add_argument("--throughput-lines", type=int, default=3000)
    options.add_argument("--latency-lines", type=int, default=3000)
    args = options.parse_args()
    atexit.register(stop_all_left)
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(143))

    builds = {}
    for given in args.build:
        label, _, build_dir = given.partition("=")
        if not build_dir:
            options.error(f"--build takes LABEL=DIR, not {given!r}")
        builds[label] = Paths(build_dir, args.peers)
    last = list(builds)[-1]
    throughput = {f"flush, {label}": Tolvane(paths, "flush") for label, paths in builds.items()}
    latency = {f"{subscription}, {label}": Tolvane(paths, subscription)
               for subscription in ("flush", "queue") for label, paths in builds.items()}
    latency.update({f"raw omniORB {mode}": RawOmni(builds[last], mode)
                    for mode in ("oneway", "twoway")})

    rates = {name: [] for name in throughput}
    p50s = {name: [] for name in latency}
    p99s = {name: [] for name in latency}
    for repeat in range(1, args.repeats + 1):
        for name, system in throughput.items():
            print(f"flush bench: {args.throughput_lines} piped lines, {name}, repeat {repeat}",
                  file=sys.stderr, flush=True)
            rates[name].append(measure(system, args.throughput_lines).delivery.lines_per_s())
        for name, system in latency.items():
            print(f"flush bench: {LATENCY_RATE} lines/s, {name}, repeat {repeat}",
                  file=sys.stderr, flush=True)
            latencies = measure(system, args.latency_lines, rate=LATENCY_RATE).delivery \
                .latencies_us()
            p50s[name].append(percentile(latencies, 0.5))
            p99s[name].append(percentile(latencies, 0.99))

    last_flush = statistics.median(rates[f"flush, {last}"])
    print(f"\n{args.throughput_lines} piped lines through one rtc-reader --subscription flush, "
          f"{args.repeats} repeats (median, range):\n")
    print(f"| build | lines/s | vs {last} |\n|---|---|---|")
    for name, values in rates.items():
        print(f"| {name} | {spread(values)} | {statistics.median(values) / last_flush:.2f} |")

    one_way = statistics.median(p50s["raw omniORB oneway"])
    print(f"\n{args.latency_lines} lines at {LATENCY_RATE} lines/s, {args.repeats} repeats "
          "(µs; median, range):\n")
    print("| system | p50 | p50 vs raw one-way | p99 |\n|---|---|---|---|")
    for name in latency:
        print(f"| {name} | {spread(p50s[name])} | {statistics.median(p50s[name]) / one_way:.2f} "
              f"| {spread(p99s[name])} |")


if __name__ == "__main__":
    main()
