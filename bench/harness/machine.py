"""What the report says about the machine a run was made on."""

import os
import platform
import subprocess

PACKAGES = ["libomniorb4-2", "libroscpp4d", "python3-rosmaster", "valgrind", "linux-perf"]


def load_average():
    return " ".join(f"{load:.2f}" for load in os.getloadavg())


def _first_line(argv):
    try:
        result = subprocess.run(argv, capture_output=True, text=True, timeout=10)
    except OSError:
        return "not installed"
    lines = (result.stdout or result.stderr).strip().splitlines()
    return lines[0] if lines else "unknown"


def _cpu_model():
    with open("/proc/cpuinfo") as cpuinfo:
        for line in cpuinfo:
            if line.startswith("model name"):
                return line.split(":", 1)[1].strip()
    return platform.processor() or "unknown"


def _memory():
    with open("/proc/meminfo") as meminfo:
        total_kib = int(meminfo.readline().split()[1])
    return f"{total_kib / 1024 / 1024:.1f} GiB"


def _package_version(name):
    version = _first_line(["dpkg-query", "-W", "-f=${Version}", name])
    return version if "no packages found" not in version else "not installed"


def describe():
    """(what, value) pairs, taken before the run."""
    with open("/etc/debian_version") as debian:
        debian_version = debian.read().strip()
    facts = [
        ("CPU", f"{_cpu_model()}, {os.cpu_count()} logical cores"),
        ("memory", _memory()),
        ("system", f"Debian {debian_version}, Linux {platform.release()}"),
        ("compiler", _first_line(["g++", "--version"])),
        ("load average before the run (1, 5, 15 min)", load_average()),
    ]
    facts += [(f"package {name}", _package_version(name)) for name in PACKAGES]
    return facts
