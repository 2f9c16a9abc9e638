"""The systems measured. Each starts its processes for one measurement and hands back the
process that the harness feeds lines to and the output stream those lines come out of."""

import os
import re
import shutil
import subprocess

from processes import BenchError, free_port, wait_listening

# Subscription types that promise every sample, in order: they get the lossless throughput
# figure, and a lost or reordered line fails their runs. Which types exist comes from
# `rtc-reader -h`; a lossless one added there is measured once it is named here too.
LOSSLESS_SUBSCRIPTIONS = {"queue", "flush"}

START_TIMEOUT_S = 60  # generous: a publisher may start under valgrind
ROS_QUEUE_NOTE = ("talker `advertise(\"lines\", 0)` and listener `subscribe(\"lines\", 0, ...)`: "
                  "queue size 0 is unbounded in roscpp, so nothing is dropped; the listener asks "
                  "for TCP_NODELAY")


def echo_payload(line):
    """The payload of a console echo line 'Please input data: Output string data:(N): LINE'."""
    return line.partition(b"): ")[2]


def raw_payload(line):
    return line


def printed_payload(line):
    """The payload of a Printer line '<sec>.<nsec>\tLINE'."""
    return line.partition(b"\t")[2]


class Paths:
    def __init__(self, build_dir, peers_dir):
        self.manager = os.path.join(build_dir, "bin", "rtc-manager")
        self.reader = os.path.join(build_dir, "bin", "rtc-reader")
        self.module_dir = os.path.join(build_dir, "lib")
        # The example Printer, built by bench/run.sh as a user builds it, against the install.
        self.printer_dir = os.path.join(build_dir, "printer")

        def peer(name):
            return os.path.join(peers_dir, "bin", name)

        self.floor = peer("floor")
        self.stamper = peer("line-stamper")
        self.checker = peer("line-checker")
        self.omni_server = peer("omni-line-server")
        self.omni_client = peer("omni-line-client")
        self.ros_talker = peer("ros-line-talker")
        self.ros_listener = peer("ros-line-listener")
        self.rosmaster = shutil.which("rosmaster")

    def ros_missing(self):
        """Why the ROS 1 peer can't run here, or None when it can."""
        if not self.rosmaster:
            return "rosmaster is not installed (Debian package python3-rosmaster)"
        if not (os.path.exists(self.ros_talker) and os.path.exists(self.ros_listener)):
            return "the ROS 1 peer was not built (libroscpp-dev and libstd-msgs-dev missing)"
        return None


def subscription_types(paths):
    """(every subscription type rtc-reader offers, the default one), from its -h."""
    usage = subprocess.run([paths.reader, "-h"], capture_output=True, text=True,
                           timeout=10).stdout
    offered = re.search(r"--subscription ([\w|]+)", usage)
    default = re.search(r"(\w+) \(default\)", usage)
    if not offered or not default:
        raise BenchError("cannot find the subscription types in `rtc-reader -h`:\n" + usage)
    return offered.group(1).split("|"), default.group(1)


class System:
    name = ""
    lossless = True  # every line must come out, in order

    def prepare(self, run):
        """Starts what must run before the system's own start-up is timed; its result goes to
        launch."""
        return None

    def launch(self, run, prepared, wrap=()):
        """Starts the system; wrap prefixes the command of the process fed with lines.
        Returns (that process, the output stream the lines come out of)."""
        raise NotImplementedError


class Floor(System):
    name = "floor"

    def __init__(self, paths):
        self.paths = paths

    def launch(self, run, prepared, wrap=()):
        floor = run.start("floor", [*wrap, self.paths.floor], feed=True,
                          payload_of=echo_payload, exits_at_end_of_input=True)
        floor.output.wait_first_output(floor, START_TIMEOUT_S)
        return floor, floor.output


def manager_argv(paths, module_dir, module, precreate, port, **more):
    """rtc-manager with module loaded from module_dir and the components of precreate, cycling
    as fast as it can, served on 127.0.0.1:port; more: further settings."""
    settings = {
        "manager.modules.load_path": module_dir,
        "manager.modules.preload": f"{module}.so",
        "manager.components.precreate": precreate,
        "exec_cxt.periodic.rate": "1000000000",
        "corba.endpoint": f"127.0.0.1:{port}",
        **more,
    }
    options = [arg for key, value in settings.items() for arg in ("-o", f"{key}: {value}")]
    return [paths.manager, *options]


class Tolvane(System):
    """rtc-manager with Tolvane instances; with a subscription, one rtc-reader on Tolvane0's
    OutString, whose output is then the one measured, else the manager's echo is."""

    def __init__(self, paths, subscription=None, instances=1):
        self.paths = paths
        self.subscription = subscription
        self.instances = instances
        self.lossless = subscription is None or subscription in LOSSLESS_SUBSCRIPTIONS
        count = f" x{instances}" if instances > 1 else ""
        self.name = f"Tolvane{count} ({subscription or 'no reader'})"

    def manager_argv(self, port):
        return manager_argv(self.paths, self.paths.module_dir, "Tolvane",
                            ",".join(["Tolvane"] * self.instances), port)

    def start_manager(self, run, wrap):
        """Starts the manager and waits for its prompt; returns it and its port."""
        port = free_port()
        manager = run.start("rtc-manager", [*wrap, *self.manager_argv(port)], feed=True,
                            payload_of=echo_payload, exits_at_end_of_input=True)
        manager.output.wait_first_output(manager, START_TIMEOUT_S)
        return manager, port

    def launch(self, run, prepared, wrap=()):
        manager, port = self.start_manager(run, wrap)
        if self.subscription is None:
            return manager, manager.output
        reader = run.start("rtc-reader", [self.paths.reader, "--subscription", self.subscription,
                                          "--format", "raw",
                                          f"corbaloc::127.0.0.1:{port}/Tolvane0.OutString"],
                           payload_of=raw_payload)
        return manager, reader.output


class TolvaneToPrinter(Tolvane):
    """rtc-manager with one Tolvane, and a second rtc-manager with the example Printer whose
    configuration declares the connection from Tolvane0's OutString into Printer0's InString
    (default subscription); Printer0 writes each sample to its standard output, the one
    measured."""

    RECEIVER = "printer-manager"  # the receiving manager's process name in the figures

    def __init__(self, paths, default_subscription):
        super().__init__(paths)
        self.lossless = default_subscription in LOSSLESS_SUBSCRIPTIONS
        self.name = self.name_for(default_subscription)

    @staticmethod
    def name_for(default_subscription):
        return f"Tolvane → Printer ({default_subscription})"

    def launch(self, run, prepared, wrap=()):
        manager, port = self.start_manager(run, wrap)
        receiver = run.start(self.RECEIVER, manager_argv(
            self.paths, self.paths.printer_dir, "Printer", "Printer", free_port(),
            **{"connections.print.output": f"corbaloc::127.0.0.1:{port}/Tolvane0.OutString",
               "connections.print.input": "Printer0.InString",
               "instance.Printer0.file": "-"}), payload_of=printed_payload)
        return manager, receiver.output


class RawOmni(System):
    """omni-line-client sending each line to omni-line-server, one-way or two-way."""

    def __init__(self, paths, mode):
        self.paths = paths
        self.mode = mode
        self.name = f"raw omniORB {mode}"

    def launch(self, run, prepared, wrap=()):
        endpoint = f"127.0.0.1:{free_port()}"
        server = run.start("omni-line-server", [self.paths.omni_server, endpoint],
                           payload_of=raw_payload)
        wait_listening(int(endpoint.split(":")[1]), server, START_TIMEOUT_S)
        client = run.start("omni-line-client", [*wrap, self.paths.omni_client, self.mode,
                                                endpoint],
                           feed=True, exits_at_end_of_input=True)
        return client, server.output


class Ros(System):
    """ros-line-talker publishing each line to ros-line-listener through a rosmaster of its
    own. timed_master: the master's start is part of the system's start-up."""

    def __init__(self, paths, timed_master=False):
        self.paths = paths
        self.timed_master = timed_master
        self.name = "ROS 1, master started too" if timed_master else "ROS 1"

    def prepare(self, run):
        port = free_port()
        env = {key: value for key, value in os.environ.items() if key != "ROS_HOSTNAME"}
        env.update(ROS_MASTER_URI=f"http://127.0.0.1:{port}/", ROS_IP="127.0.0.1",
                   ROS_HOME=run.dir, ROS_LOG_DIR=run.dir)
        if not self.timed_master:
            self.start_master(run, port, env)
        return port, env

    def start_master(self, run, port, env):
        master = run.start("rosmaster", [self.paths.rosmaster, "--core", "-p", port], env=env)
        wait_listening(port, master, START_TIMEOUT_S)

    def launch(self, run, prepared, wrap=()):
        port, env = prepared
        if self.timed_master:
            self.start_master(run, port, env)
        listener = run.start("ros-line-listener", [self.paths.ros_listener], env=env,
                             payload_of=raw_payload)
        talker = run.start("ros-line-talker", [*wrap, self.paths.ros_talker], env=env,
                           feed=True)
        return talker, listener.output
