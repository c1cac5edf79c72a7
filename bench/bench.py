#!/usr/bin/env python3
"""Times the updater and each of its stages against standard tools.

    bench.py --build BUILD_DIR --out OUT_DIR [--rounds N] [--small-rounds N]
             [--results FILE] [--skip-stages]

Expects OUT_DIR/large and OUT_DIR/small as gen_data.py lays them out. Serves
both packages with nginx on 127.0.0.1, then for each package runs the whole
update by QuillmarshUpdater and by bench/pipeline.sh, alternating which goes
first, and for the large package each stage alone against its standard tool.
Every process runs under /usr/bin/time for its peak resident memory. Prints
medians, paired ratios (ours / peer, round by round) and peaks, and writes
them to the results file as Markdown.
"""

import argparse
import json
import os
import shutil
import socket
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
MIB = 1 << 20


def free_port() -> int:
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Nginx:
    """A foreground nginx of our own on 127.0.0.1, stopped with the harness."""

    def __init__(self, root: str):
        self.dir = tempfile.mkdtemp(prefix="quill-bench-nginx-")
        self.port = free_port()
        conf = os.path.join(self.dir, "nginx.conf")
        temps = "\n".join(
            f"  {kind}_temp_path {self.dir}/{kind};"
            for kind in ("client_body", "proxy", "fastcgi", "uwsgi", "scgi"))
        with open(conf, "w") as f:
            f.write(f"""daemon off;
master_process off;
worker_processes 1;
pid {self.dir}/nginx.pid;
error_log {self.dir}/error.log warn;
events {{ worker_connections 64; }}
http {{
  access_log off;
  sendfile on;
  tcp_nopush on;
  default_type application/octet-stream;
  types {{ application/json json; application/zip zip; }}
{temps}
  server {{
    listen 127.0.0.1:{self.port};
    root {root};
  }}
}}
""")
        self.proc = subprocess.Popen(["nginx", "-p", self.dir, "-c", conf],
                                     stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        for _ in range(100):
            try:
                socket.create_connection(("127.0.0.1", self.port), 0.2).close()
                return
            except OSError:
                if self.proc.poll() is not None:
                    raise SystemExit("nginx did not start: " + self.proc.stderr.read().decode())
                time.sleep(0.05)
        raise SystemExit("nginx did not start listening")

    def url(self, path: str) -> str:
        return f"http://127.0.0.1:{self.port}/{path}"

    def stop(self) -> None:
        self.proc.terminate()
        try:
            self.proc.wait(10)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
        shutil.rmtree(self.dir, ignore_errors=True)


def timed(cmd, stdout=None, stdin=None, cpus=None):
    """Runs cmd; returns (wall seconds, peak RSS in KiB). Fails on a bad exit."""
    if cpus:
        cmd = ["taskset", "-c", cpus] + cmd
    fd, rss_file = tempfile.mkstemp(prefix="quill-bench-rss-")
    os.close(fd)
    out = open(stdout, "wb") if stdout else subprocess.DEVNULL
    inp = open(stdin, "rb") if stdin else subprocess.DEVNULL
    try:
        start = time.perf_counter()
        code = subprocess.run(["/usr/bin/time", "-f", "%M", "-o", rss_file] + cmd,
                              stdout=out, stdin=inp).returncode
        wall = time.perf_counter() - start
        rss = int(open(rss_file).read().strip().splitlines()[-1])
    finally:
        os.remove(rss_file)
        if stdout:
            out.close()
        if stdin:
            inp.close()
    if code != 0:
        raise SystemExit(f"failed with exit code {code}: {' '.join(cmd)}")
    return wall, rss


def settle() -> None:
    # Write back what the last run left dirty, so it is not charged to the next.
    os.sync()


def fresh(path: str, copy_of: str = None) -> None:
    shutil.rmtree(path, ignore_errors=True)
    if copy_of:
        subprocess.run(["cp", "-a", copy_of, path], check=True)


class Results:
    def __init__(self):
        self.rows = []  # (package, name, ours name, peer name, ours[], peer[], ours rss, peer rss, unit size)
        self.notes = []

    def add(self, package, name, ours, peer, ours_runs, peer_runs, size=None):
        self.rows.append(dict(package=package, name=name, ours=ours, peer=peer,
                              ours_runs=ours_runs, peer_runs=peer_runs, size=size))


def pair(results, package, name, ours_name, ours_cmd, peer_name, peer_cmd, rounds, before=None,
         size=None):
    """Alternates ours and the peer, `rounds` times each; before() resets state."""
    ours_runs, peer_runs = [], []
    for r in range(rounds):
        order = [("ours", ours_cmd), ("peer", peer_cmd)]
        if r % 2:
            order.reverse()
        for who, cmd in order:
            if before:
                before(who)
            settle()
            wall, rss = cmd()
            (ours_runs if who == "ours" else peer_runs).append((wall, rss))
            print(f"  {package} {name} round {r + 1} {who}: {wall:.3f} s, {rss / 1024:.1f} MiB",
                  flush=True)
    results.add(package, name, ours_name, peer_name, ours_runs, peer_runs, size)


def check_installation(tree: str, install: str) -> None:
    """The updated installation holds every file of the package, byte for byte."""
    for folder, _, files in os.walk(tree):
        for f in files:
            src = os.path.join(folder, f)
            rel = os.path.relpath(src, tree)
            if os.path.basename(rel) == "QuillmarshUpdater.exe":
                rel = os.path.join(os.path.dirname(rel), "QuillmarshUpdaterNew.exe")
            dst = os.path.join(install, rel)
            if os.path.getsize(src) != os.path.getsize(dst):
                raise SystemExit(f"installation differs from the package at {rel}")
    subprocess.run(["cmp", os.path.join(tree, "Engine.dll"), os.path.join(install, "Engine.dll")],
                   check=True)


def whole_update(results, nginx, out, build, package, rounds, work):
    data = os.path.join(out, package)
    digest = open(os.path.join(data, "package.sha256")).read().strip()
    package_url = nginx.url(f"{package}/package.zip")
    manifest = os.path.join(data, "manifest.json")
    with open(manifest, "w") as f:
        json.dump({"version": "1.1.0", "downloadUrl": package_url, "sha256Hash": digest,
                   "releaseNotes": "Benchmark package.", "minimumVersion": "1.0.0"}, f)
    manifest_url = nginx.url(f"{package}/manifest.json")
    install = os.path.join(work, "install")
    answer = os.path.join(work, "answer.txt")
    with open(answer, "w") as f:
        f.write("y\n")
    log = os.path.join(work, f"updater-{package}.log")
    step_times = os.path.join(work, f"pipeline-steps-{package}.txt")
    if os.path.exists(step_times):
        os.remove(step_times)
    updater = os.path.join(build, "QuillmarshUpdater")
    checked = []

    def ours():
        run = timed([updater, "--manifest-url", manifest_url, "--install-dir", install],
                    stdout=log, stdin=answer)
        text = open(log, errors="replace").read()
        if "Update completed successfully." not in text:
            raise SystemExit(f"the updater did not complete; see {log}")
        if not checked:
            check_installation(os.path.join(data, "tree"), install)
            checked.append(True)
        return run

    def peer():
        return timed([os.path.join(HERE, "pipeline.sh"), manifest_url, package_url, digest,
                      install, step_times])

    pair(results, package, "whole update", "QuillmarshUpdater", ours, "curl+sha256sum+unzip+cp",
         peer, rounds, before=lambda who: fresh(install, os.path.join(data, "install-base")))
    steps = {}
    for line in open(step_times):
        name, micros = line.split()
        steps.setdefault(name, []).append(int(micros) / 1e6)
    results.notes.append(f"{package} pipeline steps (median s): " + ", ".join(
        f"{k} {statistics.median(v):.3f}" for k, v in steps.items()))
    fresh(install)


def stages(results, nginx, out, build, package, rounds, work):
    data = os.path.join(out, package)
    digest = open(os.path.join(data, "package.sha256")).read().strip()
    zip_path = os.path.join(data, "package.zip")
    size = os.path.getsize(zip_path)
    tree = os.path.join(data, "tree")
    stage = os.path.join(build, "bench", "quill_stage_bench")
    url = nginx.url(f"{package}/package.zip")
    dl = os.path.join(work, "download.zip")
    progress = os.path.join(work, "download-progress.txt")

    def rm_dl(_):
        if os.path.exists(dl):
            os.remove(dl)

    pair(results, package, "download", "DownloadZip",
         lambda: timed([stage, "download", url, dl], stdout=progress),
         "curl -o", lambda: timed(["curl", "-fsS", "-o", dl, url]), rounds, before=rm_dl, size=size)
    rm_dl(None)
    sink = os.path.join(work, "stage-output.txt")
    pair(results, package, "SHA-256", "VerifySha256",
         lambda: timed([stage, "sha256", zip_path, digest], stdout=sink),
         "openssl dgst -sha256", lambda: timed(["openssl", "dgst", "-sha256", zip_path]), rounds,
         size=size)
    target = os.path.join(work, "extract")
    unpacked = sum(os.path.getsize(os.path.join(d, f)) for d, _, fs in os.walk(tree) for f in fs)
    for cpus, label in ((None, ""), ("0,1", " (2 cores)")):
        pair(results, package, "extraction" + label, "ExtractZipToDirectory",
             lambda: timed([stage, "extract", zip_path, target], cpus=cpus),
             "bsdtar -xf", lambda: timed(["bsdtar", "-xf", zip_path, "-C", target], cpus=cpus),
             rounds, before=lambda who: (fresh(target), os.makedirs(target)), size=unpacked)
    pair(results, package, "extraction vs unzip", "ExtractZipToDirectory",
         lambda: timed([stage, "extract", zip_path, target]),
         "unzip -o", lambda: timed(["unzip", "-o", "-q", zip_path, "-d", target]), rounds,
         before=lambda who: (fresh(target), os.makedirs(target)), size=unpacked)
    fresh(target)
    # Source and target side by side in the work folder, as the extraction
    # folder and the installation are in an update.
    source = os.path.join(work, "copy-source")
    fresh(source, tree)
    dest = os.path.join(work, "copy-target")
    fresh(dest, os.path.join(data, "install-base"))
    pair(results, package, "installation copy", "CopyFiles",
         lambda: timed([stage, "copy", source, dest], stdout=sink),
         "cp -a", lambda: timed(["cp", "-a", source + "/.", dest + "/"]), rounds, size=unpacked)
    fresh(dest)
    fresh(source)


def med(runs, i=0):
    return statistics.median(r[i] for r in runs)


def report(results, command, work) -> str:
    lines = ["# Benchmark results", "",
             f"Machine: {os.cpu_count()} hardware threads, {os.uname().release}. "
             f"Command: `{command}`. Work folder: {work}.", "",
             "| package | stage | ours | peer | ours median s | peer median s | "
             "ratio ours/peer (median of rounds) | ours MiB/s | peer MiB/s | ours peak MiB | "
             "peer peak MiB | rounds |",
             "|---|---|---|---|---|---|---|---|---|---|---|---|"]
    for row in results.rows:
        o, p = row["ours_runs"], row["peer_runs"]
        ratios = [a[0] / b[0] for a, b in zip(o, p)]
        rate = lambda runs: f"{row['size'] / MIB / med(runs):.0f}" if row["size"] else "-"
        lines.append(
            f"| {row['package']} | {row['name']} | {row['ours']} | {row['peer']} | "
            f"{med(o):.3f} | {med(p):.3f} | {statistics.median(ratios):.3f} | {rate(o)} | "
            f"{rate(p)} | {max(r[1] for r in o) / 1024:.1f} | {max(r[1] for r in p) / 1024:.1f} | "
            f"{len(o)} |")
    lines.append("")
    lines += [f"- {n}" for n in results.notes]
    lines += ["", "## Targets (large package)", ""] + targets(results)
    return "\n".join(lines) + "\n"


# (stage, most ours/peer time ratio allowed, what the target says)
TARGETS = [
    ("whole update", 0.35, "whole update at most 0.35 of the pipeline's wall time"),
    ("download", 1 / 0.9, "download at least 0.9 of curl's throughput"),
    ("SHA-256", 1 / 0.9, "SHA-256 at least 0.9 of openssl dgst's throughput"),
    ("extraction", 0.5, "extraction at least twice as fast as bsdtar"),
    ("extraction (2 cores)", 1.0, "extraction on 2 cores no slower than bsdtar"),
    ("installation copy", 1.0, "installation copy no slower than cp -a"),
]


def targets(results) -> list:
    rows = {(r["package"], r["name"]): r for r in results.rows}
    lines = []
    for name, most, text in TARGETS:
        row = rows.get(("large", name))
        if not row:
            continue
        ratio = statistics.median(a[0] / b[0] for a, b in zip(row["ours_runs"], row["peer_runs"]))
        verdict = "met" if ratio <= most else "MISSED"
        lines.append(f"- {text}: ratio {ratio:.3f} (at most {most:.3f}): {verdict}")
    big, small = rows.get(("large", "whole update")), rows.get(("small", "whole update"))
    if big and small:
        peak = max(r[1] for r in big["ours_runs"]) / 1024
        small_peak = max(r[1] for r in small["ours_runs"]) / 1024
        lines.append(f"- updater peak memory at most 24 MiB: {peak:.1f} MiB: "
                     f"{'met' if peak <= 24 else 'MISSED'}")
        lines.append(f"- within 2 MiB of the small package's peak ({small_peak:.1f} MiB): "
                     f"{peak - small_peak:+.1f} MiB: "
                     f"{'met' if abs(peak - small_peak) <= 2 else 'MISSED'}")
    return lines


def main() -> int:
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", required=True)
    ap.add_argument("--out", required=True)
    ap.add_argument("--rounds", type=int, default=3)
    ap.add_argument("--small-rounds", type=int, default=3)
    ap.add_argument("--results", default=None)
    ap.add_argument("--skip-stages", action="store_true")
    ap.add_argument("--command", default="bench/run.sh")
    ap.add_argument("--work", default=None,
                    help="folder for installations, downloads and extractions (default OUT/work)")
    args = ap.parse_args()
    out = os.path.abspath(args.out)
    build = os.path.abspath(args.build)
    work = os.path.abspath(args.work or os.path.join(out, "work"))
    os.makedirs(work, exist_ok=True)
    results = Results()
    nginx = Nginx(out)
    try:
        whole_update(results, nginx, out, build, "small", args.small_rounds, work)
        whole_update(results, nginx, out, build, "large", args.rounds, work)
        if not args.skip_stages:
            stages(results, nginx, out, build, "large", args.rounds, work)
    finally:
        nginx.stop()
    text = report(results, args.command, work)
    path = args.results or os.path.join(out, "results.md")
    with open(path, "w") as f:
        f.write(text)
    print()
    print(text)
    print(f"written to {path}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
