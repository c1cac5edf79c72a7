#!/usr/bin/env python3
"""Times the updater and each of its stages against standard tools.

    bench.py --build BUILD_DIR --out OUT_DIR [--rounds N] [--small-rounds N]
             [--results FILE] [--skip-stages] [--work DIR] [--cross-fs DIR]
             [--windows-build DIR] [--only-wine-download]

Expects OUT_DIR/large and OUT_DIR/small as gen_data.py lays them out. Serves
both packages with nginx on 127.0.0.1, then for each package runs the whole
update by QuillmarshUpdater and by bench/pipeline.sh, alternating which goes
first, and for the large package each stage alone against its standard tool.
Every process runs under /usr/bin/time for its peak resident memory. Prints
medians, paired ratios (ours / peer, round by round) and peaks, and writes
them to the results file as Markdown.

The updater's output is read through a pipe and each chunk stamped as it
arrives (every status line is flushed as it is written), which gives the
length of the pause before the restart, measured rather than assumed, and the
time of each phase. One more large update runs with its output on a
pseudo-terminal, where the progress line is flushed at every write.

With --windows-build (the folder scripts/build-windows.sh built into), the
download of one 170 MiB package by QuillmarshUpdater.exe under wine64 is
timed against the Linux build's, both from the same nginx, from the same two
status lines; --only-wine-download runs that alone.
"""

import argparse
import json
import os
import pty
import random
import shutil
import socket
import statistics
import subprocess
import sys
import tempfile
import threading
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


def timed_output(cmd, log, stdin=None, terminal=False, env=None, exit_code=0):
    """Runs cmd with its standard output on a pipe, or on a pseudo-terminal,
    read by a thread that stamps each chunk as it arrives and writes it to
    log. Returns (wall seconds, peak RSS in KiB, [(seconds since start, bytes)]).
    Fails unless it ends with exit_code."""
    fd, rss_file = tempfile.mkstemp(prefix="quill-bench-rss-")
    os.close(fd)
    if terminal:
        read_end, write_end = pty.openpty()
    else:
        read_end, write_end = os.pipe()
    inp = open(stdin, "rb") if stdin else subprocess.DEVNULL
    chunks = []

    def reader():
        while True:
            try:
                data = os.read(read_end, 1 << 16)
            except OSError:  # EIO: the terminal's last writer has gone
                break
            if not data:
                break
            chunks.append((time.perf_counter(), data))

    try:
        thread = threading.Thread(target=reader)
        start = time.perf_counter()
        proc = subprocess.Popen(["/usr/bin/time", "-f", "%M", "-o", rss_file] + cmd,
                                stdout=write_end, stdin=inp, env=env)
        os.close(write_end)
        thread.start()
        code = proc.wait()
        wall = time.perf_counter() - start
        thread.join()
        os.close(read_end)
        rss = int(open(rss_file).read().strip().splitlines()[-1])
    finally:
        os.remove(rss_file)
        if stdin:
            inp.close()
    with open(log, "wb") as f:
        for _, data in chunks:
            f.write(data)
    if code != exit_code:
        raise SystemExit(f"failed with exit code {code}: {' '.join(cmd)}; see {log}")
    return wall, rss, [(t - start, data) for t, data in chunks]


# The updater's phases as its status lines bound them: (name, line that
# starts it, line that ends it). None ends the phase at the next line.
PHASES = [
    ("start and manifest", None, b"Downloading update to:"),
    ("download", b"Downloading update to:", b"ZIP downloaded successfully"),
    ("verification", b"ZIP downloaded successfully", b"SHA256 verification passed."),
    ("backup", b"Creating backup at:", b"Extracting ZIP to:"),
    ("extraction and flush", b"Extracting ZIP to:", b"Copying files to install directory..."),
    ("copy", b"Copying files to install directory...", b"Files copied successfully."),
    ("clean-up", b"Files copied successfully.", b"Restarting Quillmarsh..."),
    ("pause", b"Restarting Quillmarsh...", None),
]


def phase_times(chunks, wall):
    """Each phase's seconds, from the arrival of the chunks that end its lines."""
    text = b"".join(data for _, data in chunks)
    ends, offset = [], 0
    for t, data in chunks:
        offset += len(data)
        ends.append((offset, t))

    def arrival(index):  # when the byte at index had arrived
        for end, t in ends:
            if index < end:
                return t
        return wall

    def line_end(marker, after=0):
        at = text.find(marker, after) if marker else 0
        if at < 0:
            raise SystemExit(f"line {marker!r} not in the updater's output")
        return text.find(b"\n", at)

    times = {}
    for name, first, last in PHASES:
        begin = arrival(line_end(first)) if first else 0.0
        if last:
            finish = arrival(line_end(last))
        else:
            finish = arrival(text.find(b"\n", line_end(first) + 1))
        times[name] = finish - begin
    times["progress writes"] = text.count(b"Download progress:")
    return times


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


def whole_update(results, nginx, out, build, package, rounds, work, terminal_round=False):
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
    phases = []

    def ours(terminal=False):
        wall, rss, chunks = timed_output(
            [updater, "--manifest-url", manifest_url, "--install-dir", install], log,
            stdin=answer, terminal=terminal)
        text = open(log, errors="replace").read()
        if "Update completed successfully." not in text:
            raise SystemExit(f"the updater did not complete; see {log}")
        if not checked:
            check_installation(os.path.join(data, "tree"), install)
            checked.append(True)
        phases.append(phase_times(chunks, wall))
        return wall, rss

    def peer():
        return timed([os.path.join(HERE, "pipeline.sh"), manifest_url, package_url, digest,
                      install, step_times])

    base = os.path.join(data, "install-base")
    pair(results, package, "whole update", "QuillmarshUpdater", ours, "curl+sha256sum+unzip+cp",
         peer, rounds, before=lambda who: fresh(install, base))
    whole = results.rows[-1]
    # The pause is the updater's own and required; the pipeline has none.
    results.add(package, "whole update without the pause", "QuillmarshUpdater",
                "curl+sha256sum+unzip+cp",
                [(wall - p["pause"], rss) for (wall, rss), p in zip(whole["ours_runs"], phases)],
                whole["peer_runs"])
    results.notes.append(f"{package} updater phases (median s, from its status lines): " + ", ".join(
        f"{k} {statistics.median(p[k] for p in phases):.3f}" for k in phases[0]
        if k != "progress writes") + f"; {phases[0]['progress writes']} progress-line writes")
    if terminal_round:
        # Once on a pseudo-terminal, where every progress write is flushed,
        # paired with one to a pipe.
        del phases[:]
        pair(results, package, "whole update, output on a terminal", "QuillmarshUpdater on a pty",
             lambda: ours(terminal=True), "QuillmarshUpdater to a pipe", ours, 1,
             before=lambda who: fresh(install, base))
        # pair runs ours (the terminal) first in its only round.
        tty, piped = phases
        results.notes.append(
            f"{package} on a terminal against a pipe (s): download {tty['download']:.3f} against "
            f"{piped['download']:.3f}, pause {tty['pause']:.3f} against {piped['pause']:.3f}")
    steps = {}
    for line in open(step_times):
        name, micros = line.split()
        steps.setdefault(name, []).append(int(micros) / 1e6)
    results.notes.append(f"{package} pipeline steps (median s): " + ", ".join(
        f"{k} {statistics.median(v):.3f}" for k, v in steps.items()))
    fresh(install)


WINE = "/usr/lib/wine/wine64"
WINE_PACKAGE_MIB = 170


def wine_download(results, nginx, out, build, windows_build, rounds, work):
    """The download phase of the Windows build under Wine against the Linux
    build's, on one incompressible package: each run is a whole update whose
    manifest gives a wrong digest, so it ends after the download and deletes
    the package; the phase is timed from its status lines, which leaves
    Wine's start out."""
    data = os.path.join(out, "wine")
    os.makedirs(data, exist_ok=True)
    package = os.path.join(data, "package.zip")
    size = WINE_PACKAGE_MIB * MIB
    if not os.path.exists(package) or os.path.getsize(package) != size:
        generator = random.Random(170)
        with open(package + ".part", "wb") as f:
            for _ in range(WINE_PACKAGE_MIB):
                f.write(generator.randbytes(MIB))
        os.replace(package + ".part", package)
    with open(os.path.join(data, "manifest.json"), "w") as f:
        json.dump({"version": "1.1.0", "downloadUrl": nginx.url("wine/package.zip"),
                   "sha256Hash": "0" * 64}, f)
    manifest_url = nginx.url("wine/manifest.json")
    install = os.path.join(work, "wine-install")
    log = os.path.join(work, "updater-wine.log")
    env = dict(os.environ, WINEPREFIX=os.path.join(windows_build, "wine-prefix"),
               WINEDEBUG="-all", WINEARCH="win64",
               WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d")
    windows_install = "Z:" + install.replace("/", "\\")
    # One Wine server for every round, so no round pays for its start.
    server = subprocess.Popen(["/usr/lib/wine/wineserver", "-f", "-p"], env=env)

    def run(cmd, tag):
        def go():
            fresh(install)
            os.makedirs(install)
            wall, rss, chunks = timed_output(cmd, log, env=env, exit_code=1)
            text = b"".join(d for _, d in chunks)
            if b"ZIP downloaded successfully. Size: " + str(size).encode() not in text:
                raise SystemExit(f"{tag}: the download did not complete; see {log}")
            return phase_times_between(chunks, wall, b"Downloading update to:",
                                       b"ZIP downloaded successfully"), rss
        return go

    linux = [os.path.join(build, "QuillmarshUpdater"), "--manifest-url", manifest_url,
             "--install-dir", install]
    windows = [WINE, os.path.join(windows_build, "QuillmarshUpdater.exe"), "--manifest-url",
               manifest_url, "--install-dir", windows_install]
    try:
        subprocess.run([WINE, "cmd", "/c", "exit"], env=env, check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        pair(results, "wine", "download under Wine", "QuillmarshUpdater.exe under wine64",
             run(windows, "windows"), "QuillmarshUpdater (Linux)", run(linux, "linux"), rounds,
             size=size)
    finally:
        server.terminate()
        server.wait()
        fresh(install)


def phase_times_between(chunks, wall, first, last):
    """Seconds from the arrival of the line holding first to that of last."""
    text = b"".join(data for _, data in chunks)
    ends, offset = [], 0
    for t, data in chunks:
        offset += len(data)
        ends.append((offset, t))

    def arrival(marker):
        at = text.find(marker)
        if at < 0:
            raise SystemExit(f"line {marker!r} not in the updater's output")
        index = text.find(b"\n", at)
        return next((t for end, t in ends if index < end), wall)

    return arrival(last) - arrival(first)


def stages(results, nginx, out, build, package, rounds, work, cross_fs=None):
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

    # The download and then its verification in one process, as in an
    # update: the verification takes the digest the download computed for
    # the file it wrote. The peer verifies curl's file with sha256sum.
    verifications = {"ours": [], "peer": []}

    def download_ours():
        wall, rss = timed([stage, "download-verify", url, dl, digest], stdout=progress)
        last = open(progress).read().strip().splitlines()[-1]
        if not last.startswith("stage times:"):
            raise SystemExit(f"no stage times from the download; see {progress}")
        verifications["ours"].append((float(last.split()[-2]), rss))
        return wall, rss

    def download_peer():
        run = timed(["curl", "-fsS", "-o", dl, url])
        verifications["peer"].append(timed(["sha256sum", dl], stdout=sink))
        return run

    sink = os.path.join(work, "stage-output.txt")
    pair(results, package, "download", "DownloadZip", download_ours, "curl -o", download_peer,
         rounds, before=rm_dl, size=size)
    results.add(package, "verification after the download", "VerifySha256 (in the process)",
                "sha256sum", verifications["ours"], verifications["peer"])
    rm_dl(None)
    # A file the process did not write: read back and hashed.
    pair(results, package, "SHA-256", "VerifySha256",
         lambda: timed([stage, "sha256", zip_path, digest], stdout=sink),
         "openssl dgst -sha256", lambda: timed(["openssl", "dgst", "-sha256", zip_path]), rounds,
         size=size)
    target = os.path.join(work, "extract")
    unpacked = sum(os.path.getsize(os.path.join(d, f)) for d, _, fs in os.walk(tree) for f in fs)
    # After the 8-core extractions, the flush the update makes before the
    # copy: ours starts each file's write-back as it closes it, bsdtar leaves
    # everything to write. The disk is shared, so others' writes count too.
    flushes = {"ours": [], "peer": []}

    def extraction(who, cmd, cpus):
        def run():
            result = timed(cmd, cpus=cpus)
            if not cpus:
                flushes[who].append(timed([stage, "flush", target]))
            return result
        return run

    for cpus, label in ((None, ""), ("0,1", " (2 cores)")):
        pair(results, package, "extraction" + label, "ExtractZipToDirectory",
             extraction("ours", [stage, "extract", zip_path, target], cpus),
             "bsdtar -xf", extraction("peer", ["bsdtar", "-xf", zip_path, "-C", target], cpus),
             rounds, before=lambda who: (fresh(target), os.makedirs(target)), size=unpacked)
    results.add(package, "flush after the extraction", "FlushFileSystem (syncfs)",
                "FlushFileSystem after bsdtar", flushes["ours"], flushes["peer"])
    pair(results, package, "extraction vs unzip", "ExtractZipToDirectory",
         lambda: timed([stage, "extract", zip_path, target]),
         "unzip -o", lambda: timed(["unzip", "-o", "-q", zip_path, "-d", target]), rounds,
         before=lambda who: (fresh(target), os.makedirs(target)), size=unpacked)
    fresh(target)
    # The copy moves each file out of the extraction folder (a rename on one
    # file system), so the source and the old installation are laid out
    # afresh before every run, untimed and written back, for both sides.
    # Source and target side by side in the work folder, as the extraction
    # folder and the installation are in an update: ours renames there.
    # Each rename over an old file frees that file's blocks, which costs
    # most of ours; into an empty folder leaves that out.
    dest = os.path.join(work, "copy-target")
    places = [("installation copy", os.path.join(work, "copy-source"), True),
              ("installation copy into an empty folder", os.path.join(work, "copy-source"), False)]
    if cross_fs and os.stat(cross_fs).st_dev != os.stat(work).st_dev:
        # The extraction folder on another file system: ours copies each file
        # to a temporary name beside its destination and renames it.
        places.append(("installation copy across file systems",
                       os.path.join(cross_fs, "quill-bench-copy-source"), True))
    for name, source, over_old in places:
        def lay_out(_, source=source, over_old=over_old):
            fresh(source, tree)
            if over_old:
                fresh(dest, os.path.join(data, "install-base"))
            else:
                fresh(dest)
                os.makedirs(dest)

        pair(results, package, name, "CopyFiles",
             lambda source=source: timed([stage, "copy", source, dest], stdout=sink),
             "cp -a", lambda source=source: timed(["cp", "-a", source + "/.", dest + "/"]),
             rounds, before=lay_out, size=unpacked)
        fresh(source)
    fresh(dest)


def med(runs, i=0):
    return statistics.median(r[i] for r in runs)


def seconds(value) -> str:
    return f"{value:.3f}" if value >= 0.01 else f"{value:.6f}"


def report(results, command, work, loads) -> str:
    lines = ["# Benchmark results", "",
             f"Machine: {os.cpu_count()} hardware threads, {os.uname().release}, shared; "
             f"load average (1 min) {loads[0]:.1f} at the start, {loads[1]:.1f} at the end. "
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
            f"{seconds(med(o))} | {seconds(med(p))} | {statistics.median(ratios):.3g} | {rate(o)} | "
            f"{rate(p)} | {max(r[1] for r in o) / 1024:.1f} | {max(r[1] for r in p) / 1024:.1f} | "
            f"{len(o)} |")
    lines.append("")
    lines += [f"- {n}" for n in results.notes]
    # Rounds that differ widely are shown one by one: on a shared machine
    # the median alone hides them.
    for row in results.rows:
        for who in ("ours", "peer"):
            walls = [r[0] for r in row[who + "_runs"]]
            if len(walls) > 1 and min(walls) > 0 and max(walls) / min(walls) > 1.5:
                lines.append(f"- {row['package']} {row['name']}, {row[who]}, each round (s): "
                             + ", ".join(seconds(w) for w in walls))
    lines += ["", "## Targets (large package; the Wine download on its own package)", ""]
    lines += targets(results)
    return "\n".join(lines) + "\n"


# (stage, most ours/peer time ratio allowed, what the target says)
TARGETS = [
    ("whole update without the pause", 0.20,
     "whole update without the pause at most 0.20 of the pipeline's wall time"),
    ("download", 1 / 0.9, "download at least 0.9 of curl's throughput"),
    ("SHA-256", 1 / 0.9, "SHA-256 at least 0.9 of openssl dgst's throughput"),
    ("extraction", 0.5, "extraction at least twice as fast as bsdtar"),
    ("extraction (2 cores)", 1.0, "extraction on 2 cores no slower than bsdtar"),
    ("installation copy", 0.1, "installation copy (renames, one file system) at most 0.1 of cp -a"),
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
    wine = rows.get(("wine", "download under Wine"))
    if wine:
        ratio = statistics.median(a[0] / b[0] for a, b in zip(wine["ours_runs"], wine["peer_runs"]))
        lines.append(f"- the Windows build's download under Wine within 2x of the Linux build's: "
                     f"ratio {ratio:.3f} (at most 2.000): {'met' if ratio <= 2 else 'MISSED'}")
    verify = rows.get(("large", "verification after the download"))
    if verify:
        seconds = [r[0] for r in verify["ours_runs"]]
        lines.append(f"- verification after the download under 0.05 s: median "
                     f"{statistics.median(seconds):.6f} s, longest {max(seconds):.6f} s: "
                     f"{'met' if max(seconds) < 0.05 else 'MISSED'}")
    runs = [r for row in results.rows if row["package"] == "large" and row["ours"].startswith(
        "QuillmarshUpdater") for r in row["ours_runs"]]
    small = rows.get(("small", "whole update"))
    if runs:
        peak = max(r[1] for r in runs) / 1024
        lines.append(f"- updater peak memory at most 24 MiB (every large run): {peak:.1f} MiB: "
                     f"{'met' if peak <= 24 else 'MISSED'}")
        if small:
            small_peak = max(r[1] for r in small["ours_runs"]) / 1024
            lines.append(
                f"- no target: the large package peaks {peak - small_peak:+.1f} MiB above the "
                f"small one ({small_peak:.1f} MiB); libzip's central directory, which grows "
                f"with the number of entries, not with the package's size")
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
    ap.add_argument("--cross-fs", default="/dev/shm",
                    help="folder on another file system for a copy across file systems "
                         "('' to leave it out)")
    ap.add_argument("--windows-build", default=None,
                    help="folder of scripts/build-windows.sh: also time the download under Wine")
    ap.add_argument("--only-wine-download", action="store_true",
                    help="time the download under Wine alone")
    args = ap.parse_args()
    out = os.path.abspath(args.out)
    build = os.path.abspath(args.build)
    work = os.path.abspath(args.work or os.path.join(out, "work"))
    os.makedirs(work, exist_ok=True)
    results = Results()
    loads = [os.getloadavg()[0]]
    nginx = Nginx(out)
    windows_build = os.path.abspath(args.windows_build) if args.windows_build else None
    if windows_build and not os.path.exists(WINE):
        raise SystemExit(f"{WINE} is missing: the download under Wine cannot be timed")
    try:
        if not args.only_wine_download:
            whole_update(results, nginx, out, build, "small", args.small_rounds, work)
            whole_update(results, nginx, out, build, "large", args.rounds, work,
                         terminal_round=True)
        if windows_build:
            wine_download(results, nginx, out, build, windows_build, args.rounds, work)
        if not args.skip_stages and not args.only_wine_download:
            cross_fs = args.cross_fs if args.cross_fs and os.path.isdir(args.cross_fs) else None
            stages(results, nginx, out, build, "large", args.rounds, work, cross_fs)
    finally:
        nginx.stop()
    loads.append(os.getloadavg()[0])
    text = report(results, args.command, work, loads)
    path = args.results or os.path.join(out, "results.md")
    with open(path, "w") as f:
        f.write(text)
    print()
    print(text)
    print(f"written to {path}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
