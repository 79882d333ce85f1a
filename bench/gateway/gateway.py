# The gateway item (bench/gateway/run): speaks keymgrd's wire protocol itself to store the
# peers quickly, in batches, as vornconfig import would.
import base64
import os
import shutil
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import time

BUILD = sys.argv[1]
SIZES = [int(n) for n in sys.argv[2:]]
IDLE = float(os.environ.get("GATEWAY_IDLE_SECONDS", "60"))
X25519_SPKI = bytes.fromhex("302a300506032b656e032100")


def frame(body):
    return struct.pack("<I", len(body)) + body


def field(data):
    return struct.pack("<H", len(data)) + data


ROUNDS = int(os.environ.get("GATEWAY_ROUNDS", "3"))


# A directory in memory, as /run is where vornd keeps its status.
def memory_directory(prefix):
    return tempfile.mkdtemp(prefix=prefix, dir="/dev/shm" if os.path.isdir("/dev/shm") else None)


class Gateway:
    """One keymgrd holding the peers; vornd started afresh in a namespace of its own for
    each round."""

    def __init__(self, n):
        self.n = n
        self.tag = "vg%d%d" % (os.getpid() % 10000, n % 100000)
        self.work = tempfile.mkdtemp(prefix="vorn-bench-gateway-")
        self.sock = self.work + "/keymgr.sock"
        self.processes = []
        self.values = []
        self.round = 0
        self.oldest = 0.0  # the oldest status seen while vornd started (its whole seconds)
        self.ns = None
        self.vornd = None

    def call(self, body):
        s = socket.socket(socket.AF_UNIX)
        s.connect(self.sock)
        s.sendall(frame(body))
        data = b""
        while chunk := s.recv(1 << 16):
            data += chunk
        s.close()
        return struct.unpack("<i", data[4:8])[0]

    def ip(self, *arguments):
        subprocess.run(["ip", "-n", self.ns, *arguments], check=True)

    def start(self):
        keymgrd = subprocess.Popen(
            [BUILD + "/bin/keymgrd", "--socket", self.sock, "--state", self.work + "/keymgr"],
            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        self.processes.append(keymgrd)
        keymgrd.stdout.readline()
        self.keymgrd = keymgrd
        assert self.call(b"\x03" + field(b"pw") + field(b"")) == 0
        assert self.call(b"\x07" + field(b"pool") + field(b"host")) == 0

    def store(self, count):
        first = len(self.values)
        for at in range(first, first + count, 64):
            batch = range(at, min(at + 64, first + count))
            body = b"\x0f" + bytes([len(batch)])
            for i in batch:
                value = os.urandom(32)
                self.values.append(value)
                der = X25519_SPKI + value
                record = bytes([1, 0, 0, 0]) + struct.pack("<I", 4) + self.address(i) + bytes(20)
                body += (struct.pack("<i", 3) + b"\x01" + field(record) + field(b"peer") +
                         struct.pack("<I", len(der)) + der)
            assert self.call(body) == 0

    @staticmethod
    def address(i):
        return bytes([10, 78, i // 250 % 250, i % 250 + 1])

    @staticmethod
    def dotted(i):
        return ".".join(str(b) for b in Gateway.address(i))

    def start_vornd(self):
        """A fresh namespace, state and status; vornd started in it. Its start time."""
        self.round += 1
        self.ns = "%sr%d" % (self.tag, self.round)
        self.iface = self.ns + "o"
        subprocess.run(["ip", "netns", "add", self.ns], check=True)
        self.ip("link", "set", "lo", "up")
        self.ip("link", "add", "e0", "type", "veth", "peer", "name", "e1")
        self.ip("addr", "add", "10.70.0.1/8", "dev", "e0")
        self.ip("link", "set", "e0", "up")
        self.ip("link", "set", "e1", "up")
        self.run_dir = memory_directory("vorn-bench-gateway-run-")
        self.status = self.run_dir + "/vornd.status"
        environment = dict(os.environ, VORN_KEYMGR_SOCKET=self.sock)
        started = time.monotonic()
        self.vornd = subprocess.Popen(
            ["ip", "netns", "exec", self.ns, BUILD + "/bin/vornd", "--interface", self.iface,
             "--state", "%s/vornd%d" % (self.work, self.round), "--status", self.status],
            env=environment, stderr=subprocess.DEVNULL)
        return started

    def protected(self):
        """The peers the status says are protected; notes how old the status was."""
        try:
            with open(self.status) as status:
                text = status.read()
        except OSError:
            return 0
        if text.startswith("vorn-packet-status=1\nwritten="):
            written = int(text[29:text.index("\n", 29)])
            self.oldest = max(self.oldest, time.time() - written)
        return text.count(" protected ")

    def in_engine(self, value):
        shown = subprocess.run(["wg", "show", self.iface, "peers"],
                               capture_output=True, text=True).stdout
        return base64.b64encode(value).decode() in shown

    def routed(self, i):
        shown = subprocess.run(["ip", "-n", self.ns, "-4", "route", "show", "table", "51820",
                                "exact", self.dotted(i) + "/32", "dev", self.iface],
                               capture_output=True, text=True).stdout
        return shown.strip() != ""

    def stop_vornd(self):
        if self.vornd is not None:
            self.vornd.send_signal(signal.SIGTERM)
            try:
                self.vornd.wait(30)
            except subprocess.TimeoutExpired:
                self.vornd.kill()
                self.vornd.wait()
            self.vornd = None
        if self.ns is not None:
            subprocess.run(["ip", "netns", "del", self.ns], stderr=subprocess.DEVNULL)
            shutil.rmtree(self.run_dir, ignore_errors=True)
            self.ns = None

    def stop(self):
        self.stop_vornd()
        for process in reversed(self.processes):
            process.send_signal(signal.SIGTERM)
            try:
                process.wait(30)
            except subprocess.TimeoutExpired:
                process.kill()
        shutil.rmtree(self.work, ignore_errors=True)


def cpu(pid):
    fields = open("/proc/%d/stat" % pid).read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def memory(pid, key):
    for line in open("/proc/%d/status" % pid):
        if line.startswith(key + ":"):
            return int(line.split()[1]) / 1024
    return 0.0


def vornd_pid(gateway):
    # ip netns exec runs vornd in its own place (exec, same pid).
    return gateway.vornd.pid


# The floor: a fresh engine started (as vornd starts one), the same peers given to it at
# once (wg setconf) and their two routes each in one ip run.
def floor(n, tag):
    work = tempfile.mkdtemp(prefix="vorn-bench-gateway-floor-")
    subprocess.run(["ip", "netns", "add", tag], check=True)
    engine = None
    try:
        with open(work + "/key", "w") as key:
            key.write(base64.b64encode(os.urandom(32)).decode() + "\n")
        conf = ["[Interface]", "PrivateKey = " + open(work + "/key").read().strip(),
                "ListenPort = 51820"]
        routes = []
        for i in range(n):
            dotted = Gateway.dotted(i)
            conf += ["[Peer]", "PublicKey = " + base64.b64encode(os.urandom(32)).decode(),
                     "Endpoint = %s:51820" % dotted, "AllowedIPs = %s/32" % dotted]
            routes.append("route replace unreachable %s/32 table 51820 metric 1000" % dotted)
            routes.append("route replace %s/32 dev %so table 51820 metric 10" % (dotted, tag))
        open(work + "/conf", "w").write("\n".join(conf) + "\n")
        open(work + "/routes", "w").write("\n".join(routes) + "\n")
        socket_path = "/var/run/wireguard/%so.sock" % tag
        started = time.monotonic()
        engine = subprocess.Popen(["ip", "netns", "exec", tag, "wireguard-go", "-f", tag + "o"],
                                  env=dict(os.environ, LOG_LEVEL="error"),
                                  stderr=subprocess.DEVNULL)
        while not os.path.exists(socket_path):
            time.sleep(0.002)
        subprocess.run(["ip", "-n", tag, "link", "set", tag + "o", "up"], check=True)
        subprocess.run(["wg", "setconf", tag + "o", work + "/conf"], check=True)
        subprocess.run(["ip", "-n", tag, "-batch", work + "/routes"], check=True)
        return time.monotonic() - started
    finally:
        if engine is not None:
            engine.send_signal(signal.SIGTERM)
            engine.wait(30)
        subprocess.run(["ip", "netns", "del", tag], stderr=subprocess.DEVNULL)
        shutil.rmtree(work, ignore_errors=True)


def median(values):
    ordered = sorted(values)
    return ordered[len(ordered) // 2]


def measure(n):
    gateway = Gateway(n)
    ours, bare, ratios = [], [], []
    try:
        gateway.start()
        gateway.store(n)
        for round_ in range(ROUNDS):
            # Interleaved, so that what else the machine does weighs on both sides alike.
            started = gateway.start_vornd()
            # Read every millisecond while the status is small, as the floor is timed to
            # its end.
            while gateway.protected() < n and time.monotonic() - started < 900:
                time.sleep(0.001 if n <= 1000 else 0.005)
            ours.append(time.monotonic() - started)
            last = round_ == ROUNDS - 1
            if not last:
                gateway.stop_vornd()
            bare.append(floor(n, "vf%d%d%d" % (os.getpid() % 10000, n % 100000, round_)))
            ratios.append(ours[-1] / bare[-1])
        # The last round's vornd goes on: its memory, its rest, one peer more.
        pid = vornd_pid(gateway)
        time.sleep(3)
        rss = memory(pid, "VmRSS"), memory(pid, "VmHWM")
        before = cpu(gateway.keymgrd.pid), cpu(pid)
        idle_started = time.monotonic()
        time.sleep(IDLE)
        seconds = time.monotonic() - idle_started
        idle = [cpu(p) - b for p, b in zip((gateway.keymgrd.pid, pid), before)]
        arrivals, routed = [], []
        added_cpu = cpu(pid)
        for _ in range(5):
            time.sleep(0.5)
            gateway.store(1)
            added = time.monotonic()
            while not gateway.in_engine(gateway.values[-1]) and time.monotonic() - added < 30:
                time.sleep(0.002)
            arrivals.append((time.monotonic() - added) * 1000)
            while not gateway.routed(len(gateway.values) - 1) and time.monotonic() - added < 30:
                time.sleep(0.002)
            routed.append((time.monotonic() - added) * 1000)
        # Its own work for each, whatever else the machine does (and the status written after).
        added_cpu = (cpu(pid) - added_cpu) / 5 * 1000
    finally:
        gateway.stop()
    arrivals.sort()
    routed.sort()
    print(f"{n} peers, vornd started to all in the engine and routed (floor: a fresh "
          f"wireguard-go, wg setconf, one ip -batch; wall-clock): ours {median(ours):.3f} s | "
          f"floor {median(bare):.3f} | ours/floor {median(ratios):.3g} (min {min(ratios):.3g})")
    print(f"{n} peers, the status while vornd started: at most {gateway.oldest:.1f} s old "
          f"(written= holds whole seconds)")
    print(f"{n} peers at rest for {seconds:.0f} s, CPU: keymgrd {idle[0]:.2f} s | vornd "
          f"{idle[1]:.2f} s | together {(idle[0] + idle[1]) / seconds * 100:.2f} % of a core")
    print(f"{n} peers, vornd memory: VmRSS {rss[0]:.1f} MiB | VmHWM {rss[1]:.1f} MiB")
    print(f"{n} peers, one peer stored to the engine (wall-clock): ours {arrivals[2]:.0f} ms "
          f"(min {arrivals[0]:.0f}, max {arrivals[-1]:.0f}); to the engine and routed "
          f"{routed[2]:.0f} ms (min {routed[0]:.0f}, max {routed[-1]:.0f}); vornd's CPU "
          f"{added_cpu:.0f} ms each")
    sys.stdout.flush()


for size in SIZES:
    measure(size)
