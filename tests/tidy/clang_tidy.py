#!/usr/bin/env python3
"""clang-tidy over the project's own sources, each translation unit once.

    clang_tidy.py BUILD_DIR SOURCE_DIR [CLANG_TIDY]

Reads BUILD_DIR/compile_commands.json and checks every source file under
SOURCE_DIR (not the generated ones in the build tree) with the checks of
SOURCE_DIR/.clang-tidy, reporting findings in the project's own headers too.
Runs as many clang-tidy processes as there are processors. Exits 1 if
anything is found or clang-tidy fails, 77 when clang-tidy is not installed.

A unit found clean is remembered in BUILD_DIR/clang-tidy-cache under a key
made of clang-tidy's version, the configuration, the compile command and the
contents of every file the unit includes (from Ninja's dependency log), so a
run after a small change checks only the units it touched.
"""

import concurrent.futures
import hashlib
import json
import os
import pathlib
import re
import shlex
import shutil
import subprocess
import sys


def ninja_dependencies(build_dir):
    """Each object file's inputs, from Ninja's log of the last build; empty
    when the build is not Ninja's or has not run."""
    ninja = shutil.which("ninja")
    if ninja is None or not (build_dir / ".ninja_deps").exists():
        return {}
    listing = subprocess.run([ninja, "-C", str(build_dir), "-t", "deps"], capture_output=True,
                             text=True, check=False).stdout
    dependencies = {}
    current = None
    for line in listing.splitlines():
        if line and not line[0].isspace():
            name, _, status = line.partition(": #deps")
            current = [] if "(VALID)" in status else None
            if current is not None:
                dependencies[name] = current
        elif line.strip() and current is not None:
            current.append(line.strip())
    return dependencies


def object_of(command):
    words = shlex.split(command)
    return words[words.index("-o") + 1] if "-o" in words else None


class Cache:
    def __init__(self, folder, salt):
        self.folder = folder
        self.salt = salt
        self.file_digests = {}

    def digest_of_file(self, path):
        if path not in self.file_digests:
            try:
                self.file_digests[path] = hashlib.sha256(pathlib.Path(path).read_bytes()).hexdigest()
            except OSError:
                self.file_digests[path] = "missing"
        return self.file_digests[path]

    def key(self, entry, inputs):
        """None when the unit's inputs are not known: it is always checked."""
        if inputs is None or entry["file"] not in inputs:
            return None
        key = hashlib.sha256(self.salt)
        key.update(entry["command"].encode())
        for path in sorted(inputs):
            key.update(path.encode() + b"\0" + self.digest_of_file(path).encode() + b"\n")
        return key.hexdigest()

    def holds(self, key):
        return key is not None and (self.folder / key).exists()

    def remember(self, key):
        if key is not None:
            self.folder.mkdir(parents=True, exist_ok=True)
            (self.folder / key).touch()


def main():
    if len(sys.argv) not in (3, 4):
        print(__doc__.strip().splitlines()[2].strip(), file=sys.stderr)
        return 2
    build_dir = pathlib.Path(sys.argv[1]).resolve()
    source_dir = pathlib.Path(sys.argv[2]).resolve()
    clang_tidy = shutil.which(sys.argv[3] if len(sys.argv) == 4 else "clang-tidy")
    if clang_tidy is None:
        print("clang-tidy is not installed (Debian package clang-tidy)", file=sys.stderr)
        return 77

    entries = json.loads((build_dir / "compile_commands.json").read_text())
    units = {}
    for entry in entries:
        path = pathlib.Path(entry["directory"], entry["file"]).resolve()
        if source_dir in path.parents and build_dir not in path.parents:
            units.setdefault(str(path), entry)

    version = subprocess.run([clang_tidy, "--version"], capture_output=True, check=True).stdout
    config = (source_dir / ".clang-tidy").read_bytes()
    cache = Cache(build_dir / "clang-tidy-cache", version + config)
    dependencies = ninja_dependencies(build_dir)

    # Findings in the project's headers are reported, not in the system's or
    # the build tree's generated files.
    header_filter = "^" + re.escape(str(source_dir)) + "/(src|tests|tools|bench)/"
    pending = []
    for path, entry in sorted(units.items()):
        output = object_of(entry["command"])
        key = cache.key(entry, dependencies.get(output))
        if not cache.holds(key):
            pending.append((path, key))

    def check(unit):
        path, key = unit
        result = subprocess.run(
            [clang_tidy, "--quiet", "-p", str(build_dir), "--header-filter=" + header_filter, path],
            capture_output=True, text=True, check=False)
        # clang-tidy prints "N warnings generated." for those it filtered out.
        report = result.stdout.strip()
        problems = "\n".join(line for line in result.stderr.splitlines()
                             if not re.fullmatch(r"\d+ warnings? generated\.", line.strip()))
        clean = result.returncode == 0 and not report and not problems.strip()
        if clean:
            cache.remember(key)
        return path, clean, report, problems

    failures = 0
    jobs = len(os.sched_getaffinity(0))
    with concurrent.futures.ThreadPoolExecutor(max_workers=jobs) as pool:
        for path, clean, report, problems in pool.map(check, pending):
            if not clean:
                failures += 1
                print(f"== {os.path.relpath(path, source_dir)}")
                for text in (report, problems.strip()):
                    if text:
                        print(text)
    print(f"clang-tidy: {len(units)} units, {len(units) - len(pending)} unchanged since found clean, "
          f"{len(pending)} checked, {failures} with findings")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
