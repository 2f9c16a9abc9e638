"""The flush subscription and the path through rtc-reader, builds side by side in one run:
lines/s of piped lines through one flush reader, and latency at 1,000 lines/s of a flush and a
queue reader, next to raw omniORB one-way and two-way calls, and lines/s of piped lines to many
flush readers. The systems take turns within each repeat; lines/s are also given as a ratio to
the last build named. Usage: flush.py --build LABEL=DIR [--build LABEL=DIR ...] --peers DIR
[--repeats N] [--throughput-lines N] [--latency-lines N] [--fanout-readers N]
[--fanout-lines N] [--figures LIST]"""

import argparse
import atexit
import signal
import statistics
import sys

import fanout
from measures import measure
from processes import Run, stop_all_left
from systems import Paths, RawOmni, Tolvane

LATENCY_RATE = 1000  # lines/s
FIGURES = ("throughput", "fanout", "latency")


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
    options.add_argument("--fanout-readers", type=int, default=10)
    options.add_argument("--fanout-lines", type=int, default=500)
    options.add_argument("--figures", default=",".join(FIGURES),
                         help="which figures, of " + ", ".join(FIGURES) + " (default: all)")
    args = options.parse_args()
    chosen = args.figures.split(",")
    if not set(chosen) <= set(FIGURES):
        options.error(f"--figures takes a comma-separated list of {', '.join(FIGURES)}")
    atexit.register(stop_all_left)
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(143))

    builds = {}
    for given in args.build:
        label, _, build_dir = given.partition("=")
        if not build_dir:
            options.error(f"--build takes LABEL=DIR, not {given!r}")
        builds[label] = Paths(build_dir, args.peers)
    last = list(builds)[-1]
    throughput = {f"flush, {label}": Tolvane(paths, "flush") for label, paths in builds.items()
                  if "throughput" in chosen}
    latency = {f"{subscription}, {label}": Tolvane(paths, subscription)
               for subscription in ("flush", "queue") for label, paths in builds.items()
               if "latency" in chosen}
    if "latency" in chosen:
        latency.update({f"raw omniORB {mode}": RawOmni(builds[last], mode)
                        for mode in ("oneway", "twoway")})

    fanouts = {f"flush x{args.fanout_readers}, {label}":
               fanout.TolvaneFanOut(paths, "flush", args.fanout_readers)
               for label, paths in builds.items() if "fanout" in chosen}

    rates = {name: [] for name in throughput}
    fanout_rates = {name: [] for name in fanouts}
    p50s = {name: [] for name in latency}
    p99s = {name: [] for name in latency}
    sleeps = {name: [] for name in latency}  # (sender's, receiver's) per line
    for repeat in range(1, args.repeats + 1):
        for name, system in throughput.items():
            print(f"flush bench: {args.throughput_lines} piped lines, {name}, repeat {repeat}",
                  file=sys.stderr, flush=True)
            rates[name].append(measure(system, args.throughput_lines).delivery.lines_per_s())
        for name, system in fanouts.items():
            print(f"flush bench: {args.fanout_lines} piped lines, {name}, repeat {repeat}",
                  file=sys.stderr, flush=True)
            fanout_rates[name].append(
                fanout.fan_out(lambda: Run(system.paths.stamper), system, args.fanout_lines)
                .lines_per_s())
        for name, system in latency.items():
            print(f"flush bench: {LATENCY_RATE} lines/s, {name}, repeat {repeat}",
                  file=sys.stderr, flush=True)
            measured = measure(system, args.latency_lines, rate=LATENCY_RATE)
            latencies = measured.delivery.latencies_us()
            p50s[name].append(percentile(latencies, 0.5))
            p99s[name].append(percentile(latencies, 0.99))
            receiver = next(process for process in measured.sleeps if process != measured.fed)
            sleeps[name].append((measured.sleeps[measured.fed] / args.latency_lines,
                                 measured.sleeps[receiver] / args.latency_lines))

    if "throughput" in chosen:
        print_throughput(args, rates, last)
    if "fanout" in chosen:
        print_fanout(args, fanout_rates, last)
    if "latency" in chosen:
        print_latency(args, p50s, p99s, sleeps)


def print_throughput(args, rates, last):
    print_rates(f"{args.throughput_lines} piped lines through one rtc-reader --subscription flush, "
                f"{args.repeats} repeats (median, range):", rates, f"flush, {last}", last)


def print_fanout(args, fanout_rates, last):
    print_rates(f"{args.fanout_lines} piped lines to {args.fanout_readers} rtc-reader --subscription "
                f"flush, to the last line at the last reader, {args.repeats} repeats:",
                fanout_rates, f"flush x{args.fanout_readers}, {last}", last)


# A table of each build's lines/s, as a ratio of the row named base, the build called last.
def print_rates(title, rates, base, last):
    base_rate = statistics.median(rates[base])
    print(f"\n{title}\n")
    print(f"| build | lines/s | vs {last} |\n|---|---|---|")
    for name, values in rates.items():
        print(f"| {name} | {spread(values)} | {statistics.median(values) / base_rate:.2f} |")


def print_latency(args, p50s, p99s, sleeps):
    one_way = statistics.median(p50s["raw omniORB oneway"])
    print(f"\n{args.latency_lines} lines at {LATENCY_RATE} lines/s, {args.repeats} repeats "
          "(µs; median, range). Sleeps: voluntary context switches per line of the sender "
          "(rtc-manager, omni-line-client) and of the receiver (rtc-reader, omni-line-server), "
          "over the whole run:\n")
    print("| system | p50 | p50 vs raw one-way | p99 | sender's sleeps/line "
          "| receiver's sleeps/line |\n|---|---|---|---|---|---|")
    for name in p50s:
        sender, receiver = zip(*sleeps[name])
        print(f"| {name} | {spread(p50s[name])} | {statistics.median(p50s[name]) / one_way:.2f} "
              f"| {spread(p99s[name])} | {spread(sender, 2)} | {spread(receiver, 2)} |")


if __name__ == "__main__":
    main()
