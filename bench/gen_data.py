#!/usr/bin/env python3
"""Lays out a deterministic synthetic game package and the installation it updates.

    gen_data.py OUT_DIR large|small

OUT_DIR/tree          the package's files (the new version)
OUT_DIR/package.zip   the tree zipped by the zip tool
OUT_DIR/package.sha256
OUT_DIR/install-base  the installed old version the update goes over

The content is a function of the size name alone: the same bytes, names and
order on every run. A few large incompressible files stand for packed assets
and movies, executables and libraries are about half compressible, and
thousands of small text files fill nested folders. Nothing is made again when
OUT_DIR/stamp already names this generator's version and the size.
"""

import hashlib
import os
import random
import shutil
import subprocess
import sys

VERSION = "1"

WORDS = (
    "quill marsh reed heron mire fen bog tide willow lantern ember cinder moss "
    "stone brook glade hollow thicket briar thorn ash rowan alder sedge rush "
    "mudflat wader egret bittern otter vole newt frog toad dragonfly midge "
    "sprite shader texture mesh bone skeleton anim clip frame tick delta "
    "player enemy spawn trigger volume light probe reflection shadow cascade "
    "config value true false none default enable disable width height scale "
    "quest dialogue choice reward item weapon armour potion scroll rune glyph"
).split()

# name: (incompressible files, executables and libraries, text files)
#   incompressible: list of (relative path, MiB)
#   binaries: list of (relative path, MiB), about half compressible
#   text: (count, total MiB)
LAYOUTS = {
    "large": dict(
        incompressible=[
            ("Data/Paks/pak00.pak", 160), ("Data/Paks/pak01.pak", 160),
            ("Data/Paks/pak02.pak", 128), ("Data/Paks/pak03.pak", 96),
            ("Data/Movies/intro.bik", 64), ("Data/Movies/credits.bik", 32),
        ],
        binaries=[("Quillmarsh-Win64-Shipping.exe", 56), ("Engine.dll", 40), ("QuillmarshUpdater.exe", 4)]
        + [(f"Lib{i:02d}.dll", 4 + (i % 5) * 2) for i in range(12)]
        + [(f"Bin/Plugins/plugin{i:02d}.dll", 2 + (i % 3)) for i in range(24)]
        + [(f"Bin/Tools/tool{i}.exe", 3) for i in range(4)],
        text=(2900, 110),
    ),
    "small": dict(
        incompressible=[("Data/Paks/pak00.pak", 20), ("Data/Movies/intro.bik", 6)],
        binaries=[("Quillmarsh-Win64-Shipping.exe", 8), ("Engine.dll", 4), ("QuillmarshUpdater.exe", 1)]
        + [(f"Lib{i:02d}.dll", 1) for i in range(3)]
        + [(f"Bin/Plugins/plugin{i:02d}.dll", 1) for i in range(2)],
        text=(300, 6),
    ),
}

TEXT_FOLDERS = [
    "Data/Config", "Data/Config/Input", "Data/Config/Graphics", "Data/Levels/Marsh",
    "Data/Levels/Fen", "Data/Levels/Hollow/Caves", "Data/Levels/Hollow/Ruins",
    "Data/Dialogue/Act1", "Data/Dialogue/Act2", "Data/Dialogue/Act3",
    "Localization/en", "Localization/de", "Localization/fr", "Localization/ja",
    "Scripts/AI", "Scripts/AI/Behaviours", "Scripts/Quests", "Scripts/UI/Widgets",
    "Shaders/Common", "Shaders/Forward", "Shaders/Deferred/Lighting",
    "Skins/Brindlecove", "Skins/Brindlecove/Icons", "Skins/Default", "Docs",
]

MIB = 1 << 20
BLOCK = 64 * 1024


def random_bytes(seed: str, size: int) -> bytes:
    """Incompressible bytes: SHAKE-128 of the seed, fast and fixed by it."""
    return hashlib.shake_128(seed.encode()).digest(size)


class Text:
    """Word text cut from one seeded corpus; compresses like real text."""

    def __init__(self, rng: random.Random):
        lines = []
        size = 0
        while size < 4 * MIB:
            line = " ".join(rng.choices(WORDS, k=rng.randint(3, 14)))
            if rng.random() < 0.3:
                line = f"{rng.choice(WORDS)} = {rng.randint(0, 99999)}"
            lines.append(line)
            size += len(line) + 1
        self.corpus = ("\n".join(lines) + "\n").encode()

    def take(self, rng: random.Random, size: int) -> bytes:
        parts = []
        left = size
        while left > 0:
            n = min(left, rng.randint(2048, 32768))
            start = rng.randrange(0, len(self.corpus) - n)
            parts.append(self.corpus[start:start + n])
            left -= n
        return b"".join(parts)


def half_compressible(seed: str, size: int, text: Text, rng: random.Random) -> bytes:
    """Alternating random and text blocks, as code beside tables and strings."""
    noise = random_bytes(seed, size)
    out = bytearray()
    for start in range(0, size, BLOCK):
        n = min(BLOCK, size - start)
        out += noise[start:start + n] if (start // BLOCK) % 2 == 0 else text.take(rng, n)
    return bytes(out)


def write(root: str, rel: str, data: bytes) -> None:
    path = os.path.join(root, rel)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def text_sizes(rng: random.Random, count: int, total: int) -> list:
    # Log-uniform sizes from 256 bytes to 256 KiB, scaled to the total.
    raw = [2 ** rng.uniform(8, 18) for _ in range(count)]
    factor = total / sum(raw)
    return [max(64, int(r * factor)) for r in raw]


def game_script(version: str) -> bytes:
    # Stands in for the game binary that the updater starts at the end.
    return f"#!/bin/sh\necho \"Quillmarsh {version} started\" > /dev/null\n".encode()


def make_tree(root: str, layout: dict, version: str) -> None:
    rng = random.Random(f"quillmarsh-{version}")
    text = Text(random.Random("quillmarsh-corpus"))
    for rel, mib in layout["incompressible"]:
        write(root, rel, random_bytes(f"{version}/{rel}", mib * MIB))
    for rel, mib in layout["binaries"]:
        write(root, rel, half_compressible(f"{version}/{rel}", mib * MIB, text, rng))
    count, total = layout["text"]
    for i, size in enumerate(text_sizes(rng, count, total * MIB)):
        folder = TEXT_FOLDERS[i % len(TEXT_FOLDERS)]
        ext = (".txt", ".ini", ".json", ".lua", ".hlsl", ".xml")[i % 6]
        write(root, f"{folder}/file{i:04d}{ext}", text.take(rng, size))
    write(root, "Quillmarsh", game_script(version))
    os.chmod(os.path.join(root, "Quillmarsh"), 0o755)


def make_install(tree: str, install: str, layout: dict) -> None:
    """The old version: the same layout with the package's newest files missing,
    older executables and libraries, and files of the player's own."""
    shutil.copytree(tree, install, symlinks=True)
    rng = random.Random("quillmarsh-old")
    text = Text(random.Random("quillmarsh-corpus"))
    for rel, mib in layout["binaries"]:
        if "/" not in rel:
            write(install, rel, half_compressible(f"old/{rel}", mib * MIB, text, rng))
    os.remove(os.path.join(install, "QuillmarshUpdater.exe"))
    # The skin folder is new in this version, so the run asks no question.
    shutil.rmtree(os.path.join(install, "Skins", "Brindlecove"))
    for i, name in enumerate(sorted(os.listdir(os.path.join(install, "Docs")))):
        if i % 4 == 0:
            os.remove(os.path.join(install, "Docs", name))
    write(install, "settings.ini", b"volume = 80\nfullscreen = true\n")
    write(install, "Saves/slot1.sav", random_bytes("save", 64 * 1024))


def main() -> int:
    if len(sys.argv) != 3 or sys.argv[2] not in LAYOUTS:
        print(__doc__, file=sys.stderr)
        return 2
    out, name = os.path.abspath(sys.argv[1]), sys.argv[2]
    stamp = os.path.join(out, "stamp")
    want = f"{VERSION} {name}\n"
    if os.path.exists(stamp) and open(stamp).read() == want:
        return 0
    layout = LAYOUTS[name]
    shutil.rmtree(out, ignore_errors=True)
    os.makedirs(out)
    tree = os.path.join(out, "tree")
    make_tree(tree, layout, "1.1.0")
    # zip stores what deflate cannot shrink; -X leaves out owner and time
    # extras, and a fixed time keeps the archive's bytes fixed too.
    subprocess.run(["find", tree, "-exec", "touch", "-h", "-d", "2024-01-01 00:00:00", "{}", "+"],
                   check=True)
    # Entries in sorted order, so the archive does not depend on the order in
    # which this file system lists folders.
    names = sorted(os.path.relpath(os.path.join(d, f), tree)
                   for d, _, files in os.walk(tree) for f in files)
    subprocess.run(["zip", "-qX", os.path.join(out, "package.zip"), "-@"], cwd=tree, check=True,
                   input="\n".join(names) + "\n", text=True)
    digest = hashlib.sha256()
    with open(os.path.join(out, "package.zip"), "rb") as f:
        while chunk := f.read(4 * MIB):
            digest.update(chunk)
    with open(os.path.join(out, "package.sha256"), "w") as f:
        f.write(digest.hexdigest() + "\n")
    make_install(tree, os.path.join(out, "install-base"), layout)
    with open(stamp, "w") as f:
        f.write(want)
    return 0


if __name__ == "__main__":
    sys.exit(main())
