#!/usr/bin/env python3
"""End to end: vornic-cli scans a generated tree (with a ZIP archive in it) twice, then
`search` with every kind of condition and scope must give exactly the items that an
independent filter picks from an independent listing of the tree, in depth-first order.

usage: search_e2e.py VORNIC_CLI [RUNNER]   (RUNNER: the wine runner for vornic-cli.exe)
"""
import calendar
import os
import random
import re
import shutil
import sys
import tempfile
import time
import zipfile

sys.dont_write_bytecode = True  # keep the source tree free of __pycache__
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
from cli_e2e import check, failures, report, run, to_cli_path  # noqa: E402

FOLDER, FILE, ARCHIVE_FOLDER, ARCHIVE_FILE, ARCHIVE = 1, 2, 3, 4, 5


def local_day(year, month, day):
    return int(time.mktime((year, month, day, 0, 0, 0, 0, 0, -1)))


DAY = local_day(2021, 6, 15)


def make_tree(root, rng):
    # Names chosen so that the conditions split them: a backtracking wildcard ("a.txt.txt",
    # "s13x3y"), case ("NOTES", "Notes"), extensions that only end right in lower case.
    words = ["notes", "NOTES", "Notes", "song", "s13x3y", "photo", "Délta", "日本", "remix"]
    exts = [".txt", ".TXT", ".txt.txt", ".txt.bak", ".mp3", ".Mp3", ".htm", ".html", "3x", ""]
    sizes = [0, 1, 1023, 1024, 2047, 2048, 5000, 70000]
    base = calendar.timegm((2021, 1, 1, 0, 0, 0))
    folders = [root]
    for i in range(25):
        folder = os.path.join(rng.choice(folders), f"{rng.choice(words)}{i}")
        os.mkdir(folder)
        folders.append(folder)
    for i in range(250):
        path = os.path.join(rng.choice(folders), f"{rng.choice(words)}-{i}{rng.choice(exts)}")
        with open(path, "wb") as f:
            f.write(b"x" * rng.choice(sizes))
        stamp = base + rng.randrange(0, 300 * 86400)
        os.utime(path, (stamp, stamp))
    # One local day: its first and last second are in, the seconds around it are out.
    for name, stamp in (("before.txt", DAY - 1), ("first.txt", DAY),
                        ("last.txt", DAY + 86399), ("after.txt", DAY + 86400)):
        path = os.path.join(folders[2], name)
        open(path, "wb").close()
        os.utime(path, (stamp, stamp))
    with zipfile.ZipFile(os.path.join(folders[1], "pack.zip"), "w") as z:
        for name, data, stamp in (("a/b/c.txt", b"cc", (2019, 1, 2, 3, 4, 6)),
                                  ("a/notes.TXT", b"n" * 3000, (2018, 5, 6, 7, 8, 10)),
                                  ("song.mp3", b"", (2020, 12, 31, 23, 59, 58))):
            z.writestr(zipfile.ZipInfo(name, date_time=stamp), data)


def listing(root):
    """(in-folder below the disk, name, kind, size, UTC seconds) of every item of the tree."""
    rows = []
    pending = [(root, "")]
    while pending:
        folder, rel = pending.pop()
        for entry in os.scandir(folder):
            st = entry.stat(follow_symlinks=False)
            if entry.is_dir(follow_symlinks=False):
                rows.append((rel, entry.name, FOLDER, 0, int(st.st_mtime)))
                pending.append((entry.path, rel + "/" + entry.name))
            elif entry.name.endswith(".zip"):
                rows.append((rel, entry.name, ARCHIVE, st.st_size, int(st.st_mtime)))
                rows.extend(zip_rows(entry.path, rel + "/" + entry.name))
            else:
                rows.append((rel, entry.name, FILE, st.st_size, int(st.st_mtime)))
    return rows


def zip_rows(path, prefix):
    rows, folders = [], {}
    with zipfile.ZipFile(path) as z:
        for info in z.infolist():
            parts = info.filename.split("/")
            stamp = calendar.timegm(info.date_time + (0, 0, 0))  # the archive's time, as UTC
            rows.append(("/".join([prefix] + parts[:-1]), parts[-1], ARCHIVE_FILE,
                         info.file_size, stamp))
            for depth in range(1, len(parts)):
                folders.setdefault(tuple(parts[:depth]), stamp)
    for parts, stamp in folders.items():
        rows.append(("/".join([prefix] + list(parts[:-1])), parts[-1], ARCHIVE_FOLDER, 0, stamp))
    return rows


def wildcard(pattern):
    return re.compile("".join(".*" if c == "*" else "." if c == "?" else re.escape(c)
                              for c in pattern), re.S)


def is_file(row):
    return row[2] in (FILE, ARCHIVE_FILE)


def kb(row):
    return row[3] >> 10


def parse(out):
    hits = []
    for line in out.splitlines():
        disk, item, kind, size, date, in_folder, name = line.split("\t")
        hits.append((disk, item, int(kind), int(size), date, in_folder, name))
    return hits


def check_depth_first(label, hits, disks):
    """For a search that hits every item: each hit lies in the start level or in a container
    met before it and not yet left, and the disks come one after the other."""
    order = [disks.index(h[0]) for h in hits]
    check(order == sorted(order), f"{label}: disks interleaved")
    stack, disk = [], None
    for h in hits:
        if h[0] != disk:
            disk, stack = h[0], [h[5]]
        while stack and stack[-1] != h[5]:
            stack.pop()
        if not stack:
            failures.append(f"{label}: {h[5]}/{h[6]} met outside the folder being walked")
            return
        if h[2] in (FOLDER, ARCHIVE_FOLDER, ARCHIVE):
            stack.append(h[5] + "/" + h[6])


def main():
    work = tempfile.mkdtemp(prefix="vornic-search-e2e-")
    try:
        source = os.path.join(work, "source")
        os.mkdir(source)
        make_tree(source, random.Random(11))
        rows = listing(source)
        db = to_cli_path(os.path.join(work, "db"))
        run("--db", db, "init")
        disks = []
        for name in ("one", "two"):
            out, _ = run("--db", db, "scan", to_cli_path(source), "--name", name)
            disks.append((out.split("\t")[1].strip(), name))
        disk_ids = [d for d, _ in disks]

        def expect(keep, scope=None, subfolders=True):
            """The hits an independent filter picks: (disk, kind, size, in-folder, name)."""
            out = []
            for disk, disk_name in disks:
                if scope and scope[0] != disk:
                    continue
                start = scope[1] if scope and len(scope) > 1 else ""
                for rel, name, kind, size, stamp in rows:
                    inside = rel == start if not subfolders else (
                        rel == start or rel.startswith(start + "/"))
                    if inside and keep((rel, name, kind, size, stamp)):
                        out.append((disk, kind, size, disk_name + rel, name))
            return sorted(out)

        def search(label, args, want, expect_code=0):
            out, _ = run("--db", db, "search", *args, expect=expect_code)
            hits = parse(out)
            got = sorted((h[0], h[2], h[3], h[5], h[6]) for h in hits)
            check(len(set(h[:2] for h in hits)) == len(hits), f"{label}: an item twice")
            missing = sorted(set(want) - set(got))[:5]
            extra = sorted(set(got) - set(want))[:5]
            check(not missing and not extra and len(got) == len(want),
                  f"{label}: {len(got)} hits, {len(want)} expected; "
                  f"missing {missing}, unexpected {extra}")
            return hits

        name_lower = lambda r: r[1].lower()
        cases = [
            ("everything", [], lambda r: True),
            ("substring, any case", ["notes"], lambda r: "notes" in name_lower(r)),
            ("substring, case", ["--case", "Notes"], lambda r: "Notes" in r[1]),
            ("wildcard backtracks", ["*.txt"], lambda r: name_lower(r).endswith(".txt")),
            ("star folding", ["s*?3**?"], lambda r: wildcard("s*3*").fullmatch(name_lower(r))),
            ("question marks", ["s*3?"], lambda r: wildcard("s*3?").fullmatch(name_lower(r))),
            ("at most 0 KB", ["--at-most", "0"], lambda r: is_file(r) and kb(r) == 0),
            ("at least 2 KB", ["--at-least", "2"], lambda r: is_file(r) and kb(r) >= 2),
            ("types across case", ["--case", "--ext", ".TXT,mp3"],
             lambda r: is_file(r) and name_lower(r).endswith((".txt", ".mp3"))),
            ("one local day", ["--from", "2021-06-15", "--to", "2021-06-15"],
             lambda r: DAY <= r[4] < DAY + 86400),
            ("from a day on", ["--from", "2021-06-16"], lambda r: r[4] >= DAY + 86400),
            ("all conditions", ["*.txt", "--to", "2021-06-15", "--at-most", "1",
                                "--ext", ".txt"],
             lambda r: is_file(r) and name_lower(r).endswith(".txt") and r[4] < DAY + 86400
             and kb(r) <= 1),
        ]
        for label, args, keep in cases:
            search(label, args, expect(keep))
        everything = search("everything again", [], expect(lambda r: True))
        check(len(everything) == 2 * len(rows), "every item of both disks")
        check_depth_first("everything", everything, disk_ids)
        check(any(h[5].endswith("/pack.zip/a/b") and h[6] == "c.txt" for h in everything),
              "no hit inside the archive")

        # Scopes: one disk, its top level, and one folder with and without subfolders.
        second = disk_ids[1]
        search("one disk", ["*.txt", "--disk", second],
               expect(lambda r: name_lower(r).endswith(".txt"), (second,)))
        search("top level", ["--no-subfolders"], expect(lambda r: True, subfolders=False))
        folder = next(h for h in everything
                      if h[0] == second and h[2] == FOLDER and h[5] == "two")
        start = "/" + folder[6]
        for subfolders in (True, False):
            args = ["--disk", second, "--folder", folder[1]]
            hits = search(f"folder, subfolders {subfolders}",
                          args + ([] if subfolders else ["--no-subfolders"]),
                          expect(lambda r: True, (second, start), subfolders))
            check_depth_first("folder", hits, disk_ids)
        # Mistakes: usage errors exit 2, a scope that is not there and a missing database 1.
        for args in (["--folder", "1"], ["a", "b"], ["--at-least", "1", "--at-most", "2"],
                     ["--from", "2021-02-30"], ["--ext", ","], ["--disk", "x"], ["--bogus"]):
            out, err = run("--db", db, "search", *args, expect=2)
            check(out == "" and "usage" in err, f"{args}: {out!r} {err!r}")
        for args in (["--disk", "99"], ["--disk", second, "--folder", "99999"]):
            out, err = run("--db", db, "search", *args, expect=1)
            check(out == "" and err != "", f"{args}: {out!r} {err!r}")
        out, err = run("--db", to_cli_path(os.path.join(work, "none")), "search", expect=1)
        check("no such folder" in err, f"missing database: {err!r}")
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return report("search end to end: every hit set matches")


if __name__ == "__main__":
    sys.exit(main())
