#!/usr/bin/env python3
"""End to end: vornic-cli scans a generated tree with archives in it; every row of `tree`
must equal an independent listing of the same tree (path, type, size, date).

usage: scan_e2e.py VORNIC_CLI [RUNNER]   (RUNNER: the wine runner for vornic-cli.exe)
"""
import calendar
import datetime
import os
import random
import shutil
import sys
import tempfile
import time
import zipfile

sys.dont_write_bytecode = True  # keep the source tree free of __pycache__
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
from cli_e2e import check, failures, report, run, to_cli_path  # noqa: E402

ARCHIVE_EXTENSIONS = ("zip", "lha", "rar")


def utc_text(seconds):
    return time.strftime("%Y-%m-%d %H:%M:%S", time.gmtime(seconds))


def dos_text(date_time):
    # The archive's own (DOS) time, taken as UTC without conversion.
    return "%04d-%02d-%02d %02d:%02d:%02d" % date_time


def write_zip(path, entries):
    """entries: (name, data, date_time) in archive order; names with '/' imply folders."""
    with zipfile.ZipFile(path, "w") as z:
        for name, data, stamp in entries:
            info = zipfile.ZipInfo(name, date_time=stamp)
            z.writestr(info, data)


def make_tree(root, rng):
    base = calendar.timegm((2021, 3, 4, 5, 6, 7))
    words = ["alpha", "Beta", "gamma", "Délta", "日本", "notes", "photo", "song", ".hidden"]
    folders = [root]
    for i in range(40):
        parent = rng.choice(folders)
        folder = os.path.join(parent, f"{rng.choice(words)}_{i}")
        os.mkdir(folder)
        folders.append(folder)
    for i in range(300):
        folder = rng.choice(folders)
        name = f"{rng.choice(words)}-{i}.{rng.choice(['txt', 'jpg', 'mp3', 'dat', 'TXT'])}"
        path = os.path.join(folder, name)
        with open(path, "wb") as f:
            f.write(b"x" * rng.choice([0, 1, 1023, 1024, 1536, 5000, 70000]))
        stamp = base + rng.randrange(0, 400 * 86400)
        os.utime(path, (stamp, stamp))
    a = folders[3]
    write_zip(os.path.join(a, "pack.zip"), [
        ("a/b/c.txt", b"cc", (2019, 1, 2, 3, 4, 6)),
        ("a/d.txt", b"ddd", (2018, 5, 6, 7, 8, 10)),
        ("top.txt", b"t", (2020, 12, 31, 23, 59, 58)),
        ("Dir/x", b"", (2017, 1, 1, 0, 0, 0)),
        ("dir/y", b"yy", (2017, 1, 1, 0, 0, 2)),
        ("stored-folder/", b"", (2016, 1, 1, 0, 0, 0)),
    ])
    write_zip(os.path.join(root, "backup.ZIP"), [("inner.txt", b"inner", (2022, 2, 2, 2, 2, 2))])
    write_zip(os.path.join(folders[5], "archive.lzh"), [("never.txt", b"n", (2022, 1, 1, 0, 0, 0))])
    with open(os.path.join(folders[6], "fake.zip"), "wb") as f:
        f.write(b"this is not an archive at all")
    empty = os.path.join(root, "empty folder")
    os.mkdir(empty)
    # Folders last, deepest first: creating their entries changed their times.
    for folder in sorted(folders[1:] + [empty], key=len, reverse=True):
        stamp = base + rng.randrange(0, 86400)
        os.utime(folder, (stamp, stamp))


def archive_rows(path, prefix):
    """The rows an archive gives: files in archive order, then the folders they imply, then
    the stored folder entries that no file implies, with their own times."""
    try:
        with zipfile.ZipFile(path) as z:
            entries = z.infolist()
    except zipfile.BadZipFile:
        return None
    infos = [i for i in entries if not i.filename.endswith("/")]
    stored = [i for i in entries if i.filename.endswith("/") and i.filename.strip("/")]
    if not infos and not stored:
        return None
    rows = []
    folders = {}

    def imply(name, stamp, itself):
        parts = name.split("\\")
        for depth in range(len(parts) if itself else len(parts) - 1, 0, -1):
            folders.setdefault("\\".join(parts[:depth]), stamp)

    for info in infos:
        name = info.filename.replace("/", "\\")
        rows.append((prefix + "\\" + name, 4, info.file_size, dos_text(info.date_time)))
        imply(name, dos_text(info.date_time), False)
    for info in stored:
        imply(info.filename.rstrip("/").replace("/", "\\"), dos_text(info.date_time), True)
    for folder, stamp in folders.items():
        rows.append((prefix + "\\" + folder, 3, 0, stamp))
    return rows


def independent_listing(root, archives=True):
    rows = []
    pending = [(root, "")]
    while pending:
        folder, rel = pending.pop()
        for entry in os.scandir(folder):
            path = (rel + "\\" if rel else "") + entry.name
            st = entry.stat(follow_symlinks=False)
            if entry.is_dir(follow_symlinks=False):
                rows.append((path, 1, 0, utc_text(st.st_mtime)))
                pending.append((entry.path, path))
                continue
            ext = entry.name.rsplit(".", 1)[-1].lower() if "." in entry.name else ""
            inner = archive_rows(entry.path, path) if archives and ext in ARCHIVE_EXTENSIONS else None
            if inner is None:
                rows.append((path, 2, st.st_size, utc_text(st.st_mtime)))
            else:
                rows.append((path, 5, st.st_size, utc_text(st.st_mtime)))
                rows.extend(inner)
    return rows


def catalog_rows(db, disk):
    out, _ = run("--db", db, "tree", disk)
    rows = []
    seen = set()
    for line in out.splitlines():
        item, parent, kind, size, date, path = line.split("\t")
        # Depth first: a row's parent is always listed before it.
        check(parent == "0" or parent in seen, f"{path}: parent {parent} not listed before it")
        seen.add(item)
        rows.append((path, int(kind), int(size), date))
    return rows


def scan(db, source, *options):
    out, err = run("--db", db, "scan", to_cli_path(source), "--name", "e2e", *options)
    fields = out.strip().split("\t")
    if fields[0] != "disk":
        raise SystemExit(f"scan printed {out!r}\n{err}")
    check(err == "", f"scan wrote to a non-terminal stderr: {err!r}")
    return fields[1]


def compare(what, got, expected):
    got_set, expected_set = set(got), set(expected)
    check(len(got) == len(got_set), f"{what}: duplicate rows")
    for row in sorted(expected_set - got_set)[:10]:
        failures.append(f"{what}: missing {row}")
    for row in sorted(got_set - expected_set)[:10]:
        failures.append(f"{what}: unexpected {row}")


def main():
    work = tempfile.mkdtemp(prefix="vornic-scan-e2e-")
    try:
        source = os.path.join(work, "source")
        os.mkdir(source)
        make_tree(source, random.Random(5))
        db = to_cli_path(os.path.join(work, "db"))
        run("--db", db, "init")

        # The same tree through both spellings of the source, archives on by default.
        expected = independent_listing(source)
        for spelling in (source, source + "/"):
            disk = scan(db, spelling)
            compare(f"scan {spelling}", catalog_rows(db, disk), expected)

        # Archives off: every archive is a plain file.
        disk = scan(db, source, "--no-archives")
        compare("--no-archives", catalog_rows(db, disk), independent_listing(source, False))

        # ls: the top rows of the last disk.
        out, _ = run("--db", db, "ls", disk)
        top = sorted(line.split("\t")[4] for line in out.splitlines())
        check(top == sorted(os.listdir(source)), f"ls gave {top}")

        # One local day, from 00:00:00.000 to 23:59:59.999.
        day = os.path.join(work, "day")
        os.mkdir(day)
        day_start = int(time.mktime((2022, 6, 15, 0, 0, 0, 0, 0, -1)))
        second = 1_000_000_000
        for name, stamp in (("before.txt", (day_start - 1) * second),
                            ("first.txt", day_start * second),
                            ("last.txt", (day_start + 86399) * second + 999_000_000),
                            ("after.txt", (day_start + 86400) * second)):
            path = os.path.join(day, name)
            open(path, "wb").close()
            os.utime(path, ns=(stamp, stamp))
        disk = scan(db, day, "--date-from", "2022-06-15", "--date-to", "2022-06-15")
        names = sorted(row[0] for row in catalog_rows(db, disk))
        check(names == ["first.txt", "last.txt"], f"date range gave {names}")

        # Masks and sizes from the command line.
        disk = scan(db, source, "--include", "*.txt", "--exclude", "*notes*",
                    "--size-from", "1", "--size-to", "2", "--no-archives")
        got = [r for r in catalog_rows(db, disk) if r[1] == 2]
        want = [r for r in independent_listing(source, False) if r[1] == 2
                and r[0].lower().endswith(".txt") and "notes" not in r[0].split("\\")[-1].lower()
                and 1024 <= r[2] <= 2048]
        compare("masks and sizes", got, want)

        # Usage errors and a missing source.
        run("--db", db, "scan", to_cli_path(source), expect=2)
        run("--db", db, "scan", to_cli_path(source), "--name", "x", "--type", "13", expect=2)
        run("--db", db, "scan", to_cli_path(source), "--name", "x", "--date-from", "2022-13-01",
            expect=2)
        # A source that is not there is an error, not an empty catalog.
        out, err = run("--db", db, "scan", to_cli_path(os.path.join(work, "missing")),
                       "--name", "x", expect=1)
        check("Error scanning source directory." in err, f"missing source: {err!r}")
        check(out == "", f"missing source printed a disk: {out!r}")
        run("--db", db, "tree", "999", expect=1)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return report("scan end to end: all rows match")


if __name__ == "__main__":
    sys.exit(main())
