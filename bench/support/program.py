"""What the Python benchmarks share: starting starledger in browser mode on a
free port (its address and session token from the line it prints), and the
memory figures of a process and of its children from /proc."""
import re
import socket
import subprocess


def free_port():
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    return port


def start(exe, data_dir):
    """(process, port, token) of starledger serving `data_dir` in browser mode."""
    port = free_port()
    proc = subprocess.Popen([exe, "--serve", "--port", str(port), "--data-dir", data_dir],
                            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    line = proc.stdout.readline()
    m = re.search(r"\?token=([0-9a-f]{64})", line)
    if not m:
        raise SystemExit("no address printed: " + line)
    return proc, port, m.group(1)


def status_kib(pid, key):
    """A kB figure of /proc/<pid>/status (VmRSS, VmHWM, RssAnon …), 0 when gone."""
    try:
        with open(f"/proc/{pid}/status") as f:
            for line in f:
                if line.startswith(key + ":"):
                    return int(line.split()[1])
    except OSError:
        pass
    return 0


def pss_kib(pid):
    try:
        with open(f"/proc/{pid}/smaps_rollup") as f:
            for line in f:
                if line.startswith("Pss:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return 0


def children(pid):
    out = subprocess.run(["ps", "-o", "pid=", "--ppid", str(pid)], capture_output=True, text=True).stdout
    pids = [int(p) for p in out.split()]
    for p in list(pids):
        pids += children(p)
    return pids
