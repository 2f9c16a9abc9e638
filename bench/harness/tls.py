"""TLS beside plain TCP between two hosts: rtc-manager with Tolvane on one network namespace,
rtc-reader (queue) on another, joined by a veth pair; latency at 1,000 lines/s and lossless
throughput of piped lines, the two taking turns within each repeat. The certificates are made
with openssl for the run, in its own temporary folder. Needs root and iproute2.
Usage: tls.py --build DIR --peers DIR [--repeats N] [--latency-lines N] [--throughput-lines N]"""

import argparse
import atexit
import os
import signal
import statistics
import subprocess
import sys
import tempfile

from flush import percentile, spread
from measures import measure
from processes import free_port, stop_all_left
from systems import START_TIMEOUT_S, Paths, Tolvane, echo_payload, manager_argv, raw_payload

LATENCY_RATE = 1000  # lines/s
FIRST, SECOND = "10.233.0.1", "10.233.0.2"


def run(argv):
    subprocess.run(argv, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                   timeout=60)


class Hosts:
    """Two network namespaces joined by a veth pair, deleted at exit."""

    def __init__(self):
        self.first, self.second = f"rtc-bench-{os.getpid()}-a", f"rtc-bench-{os.getpid()}-b"
        atexit.register(self.delete)
        run(["ip", "netns", "add", self.first])
        run(["ip", "netns", "add", self.second])
        run(["ip", "link", "add", "veth-a", "netns", self.first, "type", "veth", "peer", "name",
             "veth-b", "netns", self.second])
        for name, link, address in ((self.first, "veth-a", FIRST), (self.second, "veth-b", SECOND)):
            run(["ip", "-n", name, "address", "add", f"{address}/24", "dev", link])
            run(["ip", "-n", name, "link", "set", "lo", "up"])
            run(["ip", "-n", name, "link", "set", link, "up"])

    def delete(self):
        for name in (self.first, self.second):
            subprocess.run(["ip", "netns", "delete", name], stderr=subprocess.DEVNULL, timeout=60)

    @staticmethod
    def inside(name):
        return ["ip", "netns", "exec", name]


class Authority:
    """A certificate authority and certificates of it, in a temporary folder."""

    def __init__(self):
        self.folder = tempfile.TemporaryDirectory(prefix="rtc-bench-tls-")
        self.ca = self.file("ca.pem")
        run(["openssl", "req", "-x509", "-newkey", "rsa:3072", "-nodes", "-days", "1", "-subj",
             "/O=Tolvane bench/CN=bench CA", "-keyout", self.file("ca.key"), "-out", self.ca])

    def file(self, name):
        return os.path.join(self.folder.name, name)

    def issue(self, name):
        """(certificate, key) for CN=name."""
        run(["openssl", "req", "-newkey", "rsa:3072", "-nodes", "-subj",
             f"/O=Tolvane bench/CN={name}", "-keyout", self.file(f"{name}.key"), "-out",
             self.file(f"{name}.csr")])
        run(["openssl", "x509", "-req", "-in", self.file(f"{name}.csr"), "-CA", self.ca, "-CAkey",
             self.file("ca.key"), "-CAcreateserial", "-days", "1", "-out", self.file(f"{name}.pem")])
        return self.file(f"{name}.pem"), self.file(f"{name}.key")


class TolvaneAcrossHosts(Tolvane):
    """Tolvane's manager served on the first host's address, one queue reader on the second;
    with an authority, both with certificates of it, so that the link is TLS."""

    def __init__(self, paths, hosts, authority=None):
        super().__init__(paths, "queue")
        self.hosts = hosts
        self.name = "TLS" if authority else "plain TCP"
        self.manager_tls, self.reader_tls = {}, []
        if authority:
            certificate, key = authority.issue("manager")
            self.manager_tls = {"corba.tls.ca_file": authority.ca,
                                "corba.tls.certificate": certificate, "corba.tls.key": key}
            certificate, key = authority.issue("reader")
            self.reader_tls = ["--tls-ca", authority.ca, "--tls-certificate", certificate,
                               "--tls-key", key]

    def launch(self, run_, prepared, wrap=()):
        port = free_port()
        argv = manager_argv(self.paths, self.paths.module_dir, "Tolvane", "Tolvane", port,
                            **{"corba.endpoint": f"{FIRST}:{port}"}, **self.manager_tls)
        manager = run_.start("rtc-manager", [*Hosts.inside(self.hosts.first), *wrap, *argv],
                             feed=True, payload_of=echo_payload, exits_at_end_of_input=True)
        manager.output.wait_first_output(manager, START_TIMEOUT_S)
        reader = run_.start("rtc-reader", [*Hosts.inside(self.hosts.second), self.paths.reader,
                                           *self.reader_tls, "--format", "raw",
                                           f"corbaloc::{FIRST}:{port}/Tolvane0.OutString"],
                            payload_of=raw_payload)
        return manager, reader.output


def main():
    options = argparse.ArgumentParser(description=__doc__)
    options.add_argument("--build", required=True, help="a build (bin/ and lib/)")
    options.add_argument("--peers", required=True, help="the build of bench/'s peers")
    options.add_argument("--repeats", type=int, default=3)
    options.add_argument("--latency-lines", type=int, default=5000)
    options.add_argument("--throughput-lines", type=int, default=100_000)
    args = options.parse_args()
    atexit.register(stop_all_left)
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(143))

    paths = Paths(args.build, args.peers)
    hosts = Hosts()
    authority = Authority()
    systems = [TolvaneAcrossHosts(paths, hosts), TolvaneAcrossHosts(paths, hosts, authority)]
    rates = {system.name: [] for system in systems}
    p50s = {system.name: [] for system in systems}
    p99s = {system.name: [] for system in systems}
    for repeat in range(1, args.repeats + 1):
        for system in systems:
            print(f"tls bench: {system.name}, repeat {repeat}", file=sys.stderr, flush=True)
            rates[system.name].append(
                measure(system, args.throughput_lines).delivery.lines_per_s())
            latencies = measure(system, args.latency_lines, rate=LATENCY_RATE).delivery \
                .latencies_us()
            p50s[system.name].append(percentile(latencies, 0.5))
            p99s[system.name].append(percentile(latencies, 0.99))

    plain = systems[0].name
    print(f"\nrtc-manager on one network namespace, rtc-reader (queue) on another over a veth "
          f"pair, {args.repeats} repeats, taking turns (median, range): latency of "
          f"{args.latency_lines} lines at {LATENCY_RATE} lines/s, µs, and lossless throughput "
          f"of {args.throughput_lines} piped lines, lines/s:\n")
    print(f"| link | p50 | p99 | lines/s | p50 vs {plain} | p99 vs {plain} "
          f"| lines/s vs {plain} |\n|---|---|---|---|---|---|---|")
    for name in rates:
        ratio = lambda figures: statistics.median(figures[name]) / statistics.median(figures[plain])
        print(f"| {name} | {spread(p50s[name])} | {spread(p99s[name])} | {spread(rates[name])} "
              f"| {ratio(p50s):.2f} | {ratio(p99s):.2f} | {ratio(rates):.2f} |")


if __name__ == "__main__":
    main()
