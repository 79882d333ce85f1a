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
IDLE = float(os.environ.get("GATEWAY_IDLE_SECONDS", "20"))
X25519_SPKI = bytes.fromhex("302a300506032b656e032100")


def frame(body):
    return struct.pack("<I", len(body)) + body


def field(data):
    return struct.pack("<H", len(data)) + data


class Gateway:
    def __init__(self, n):
        self.n = n
        self.tag = "vg%d%d" % (os.getpid() % 10000, n % 100000)
        self.ns = self.tag
        self.iface = self.tag + "o"
        self.work = tempfile.mkdtemp(prefix="vorn-bench-gateway-")
        self.sock = self.work + "/keymgr.sock"
        self.status = self.work + "/vornd.status"
        self.processes = []
        self.values = []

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
        subprocess.run(["ip", "netns", "add", self.ns], check=True)
        self.ip("link", "set", "lo", "up")
        self.ip("link", "add", "e0", "type", "veth", "peer", "name", "e1")
        self.ip("addr", "add", "10.70.0.1/8", "dev", "e0")
        self.ip("link", "set", "e0", "up")
        self.ip("link", "set", "e1", "up")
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

    def start_vornd(self):
        environment = dict(os.environ, VORN_KEYMGR_SOCKET=self.sock)
        vornd = subprocess.Popen(
            ["ip", "netns", "exec", self.ns, BUILD + "/bin/vornd", "--interface", self.iface,
             "--state", self.work + "/vornd", "--status", self.status],
            env=environment, stderr=subprocess.DEVNULL)
        self.processes.append(vornd)
        self.vornd = vornd

    def protected(self):
        try:
            with open(self.status) as status:
                return status.read().count(" protected ")
        except OSError:
            return 0

    def in_engine(self, value):
        shown = subprocess.run(["wg", "show", self.iface, "peers"], capture_output=True,
                               text=True).stdout
        return base64.b64encode(value).decode() in shown

    def stop(self):
        for process in reversed(self.processes):
            process.send_signal(signal.SIGTERM)
            try:
                process.wait(30)
            except subprocess.TimeoutExpired:
                process.kill()
        subprocess.run(["ip", "netns", "del", self.ns], stderr=subprocess.DEVNULL)
        shutil.rmtree(self.work, ignore_errors=True)


def cpu(pid):
    fields = open("/proc/%d/stat" % pid).read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


# The floor: the same peers given to a fresh engine at once and their routes in one ip run.
def floor(n):
    tag = "vf%d%d" % (os.getpid() % 10000, n % 100000)
    work = tempfile.mkdtemp(prefix="vorn-bench-gateway-floor-")
    subprocess.run(["ip", "netns", "add", tag], check=True)
    engine = subprocess.Popen(["ip", "netns", "exec", tag, "wireguard-go", "-f", tag + "o"],
                              env=dict(os.environ, LOG_LEVEL="error"), stderr=subprocess.DEVNULL)
    try:
        while not os.path.exists("/var/run/wireguard/%so.sock" % tag):
            time.sleep(0.02)
        with open(work + "/key", "w") as key:
            key.write(base64.b64encode(os.urandom(32)).decode() + "\n")
        conf = ["[Interface]", "PrivateKey = " + open(work + "/key").read().strip(),
                "ListenPort = 51820"]
        routes = []
        for i in range(n):
            dotted = ".".join(str(b) for b in Gateway.address(i))
            conf += ["[Peer]", "PublicKey = " + base64.b64encode(os.urandom(32)).decode(),
                     "Endpoint = %s:51820" % dotted, "AllowedIPs = %s/32" % dotted]
            routes.append("route replace unreachable %s/32 table 51820 metric 1000" % dotted)
            routes.append("route replace %s/32 dev %so table 51820 metric 10" % (dotted, tag))
        open(work + "/conf", "w").write("\n".join(conf) + "\n")
        open(work + "/routes", "w").write("\n".join(routes) + "\n")
        subprocess.run(["ip", "-n", tag, "link", "set", tag + "o", "up"], check=True)
        started = time.monotonic()
        subprocess.run(["wg", "setconf", tag + "o", work + "/conf"], check=True)
        subprocess.run(["ip", "-n", tag, "-batch", work + "/routes"], check=True)
        return time.monotonic() - started
    finally:
        engine.send_signal(signal.SIGTERM)
        engine.wait(30)
        subprocess.run(["ip", "netns", "del", tag], stderr=subprocess.DEVNULL)
        shutil.rmtree(work, ignore_errors=True)


def measure(n):
    gateway = Gateway(n)
    try:
        gateway.start()
        gateway.store(n)
        started = time.monotonic()
        gateway.start_vornd()
        while gateway.protected() < n and time.monotonic() - started < 900:
            time.sleep(0.02)
        routed = time.monotonic() - started
        time.sleep(3)
        before = cpu(gateway.keymgrd.pid), cpu(gateway.vornd.pid)
        idle_started = time.monotonic()
        time.sleep(IDLE)
        seconds = time.monotonic() - idle_started
        idle = [(cpu(p.pid) - b) / seconds * 100
                for p, b in zip((gateway.keymgrd, gateway.vornd), before)]
        arrivals = []
        for _ in range(5):
            time.sleep(0.5)
            gateway.store(1)
            added = time.monotonic()
            while not gateway.in_engine(gateway.values[-1]) and time.monotonic() - added < 30:
                time.sleep(0.005)
            arrivals.append((time.monotonic() - added) * 1000)
    finally:
        gateway.stop()
    bare = floor(n)
    arrivals.sort()
    print(f"{n} peers, stored to all routed (wall-clock): ours {routed:.2f} s | floor {bare:.3f} | "
          f"ours/floor {routed / bare:.3g}")
    print(f"{n} peers at rest, CPU share of a core: keymgrd {idle[0]:.2f} % | vornd {idle[1]:.2f} %")
    print(f"{n} peers, one peer added to the engine (wall-clock): ours {arrivals[2]:.0f} ms "
          f"(min {arrivals[0]:.0f}, max {arrivals[-1]:.0f})")
    sys.stdout.flush()


for size in SIZES:
    measure(size)
