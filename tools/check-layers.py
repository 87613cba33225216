#!/usr/bin/env python3
"""Fails when an include points up the layer order of docs/ARCHITECTURE.md."""
import pathlib
import re
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent
# Lower rank = lower layer. Feature folders share a rank and may not include each other.
MODULE = {
    "core": 0, "utils": 1, "lang": 2, "users": 3, "game": 4, "channels": 5, "session": 6,
    "ui": 7, "video": 8, "screens": 9,
    "chat": 10, "profiles": 10, "economy": 10,
    "app": 11,
}
TOP = {"platform": 0, "events": 1, "launcher": 2, "module": 2}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


def layer(path):
    """(top, module folder) of a path under src, or None."""
    parts = pathlib.PurePosixPath(path).parts
    if not parts or parts[0] not in TOP:
        return None
    sub = parts[1] if parts[0] == "module" and len(parts) > 2 else None
    return parts[0], sub


def allowed(src, dst):
    (st, sm), (dt, dm) = src, dst
    if st != dt:
        # launcher and module never include each other; both sit on platform and events
        return TOP[dt] < TOP[st] and not {st, dt} == {"launcher", "module"}
    if st != "module" or sm is None or dm is None:
        return True
    if sm not in MODULE or dm not in MODULE:
        return False
    if sm != dm and MODULE[sm] == MODULE[dm]:
        return False
    return MODULE[dm] <= MODULE[sm]


def main():
    bad = []
    for file in sorted((ROOT / "src").rglob("*")):
        if file.suffix not in {".h", ".cpp"}:
            continue
        rel = file.relative_to(ROOT / "src").as_posix()
        here = layer(rel)
        if here is None:
            continue
        for target in INCLUDE.findall(file.read_text(encoding="utf-8")):
            there = layer(target)
            if there is not None and not allowed(here, there):
                bad.append(f"src/{rel}: includes {target}")
    for line in bad:
        print(line)
    if bad:
        print(f"{len(bad)} include(s) point up the layers (docs/ARCHITECTURE.md)")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
