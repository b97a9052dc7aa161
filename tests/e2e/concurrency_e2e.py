#!/usr/bin/env python3
"""End to end: vornic-cli processes that write one database at the same time. Two scans of a
generated tree run side by side, without and with --wait, while group-creates run too. Whatever
the timing, no catalog may be lost or share an id: every process that reports success has its
disk or group in the listings, complete; one that fails says the database is in use, exits 1
and prints no id; with --wait every process succeeds.

usage: concurrency_e2e.py VORNIC_CLI [RUNNER]   (RUNNER: the wine runner for vornic-cli.exe)
"""
import os
import shutil
import subprocess
import sys
import tempfile

sys.dont_write_bytecode = True  # keep the source tree free of __pycache__
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from cli_e2e import CLI, RUNNER, check, report, run, to_cli_path  # noqa: E402

IN_USE = "the database is in use by another program"


def make_tree(root, folders, files_per_folder):
    for f in range(folders):
        folder = os.path.join(root, f"folder{f}")
        os.makedirs(folder)
        for i in range(files_per_folder):
            with open(os.path.join(folder, f"file{i}.txt"), "wb") as out:
                out.write(b"x" * i)
    return folders * (files_per_folder + 1)  # rows a complete catalog has


def start(*args):
    return subprocess.Popen(RUNNER + [CLI] + list(args), stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE)


def finish(process):
    out, err = process.communicate(timeout=600)
    return (process.returncode, out.decode("utf-8", "replace").replace("\r\n", "\n"),
            err.decode("utf-8", "replace"))


def round_of(db, source, rows, wait, label):
    """Two scans and four group-creates at once; checks each outcome and the listings."""
    before_disks = run("--db", db, "disks")[0].splitlines()
    before_groups = run("--db", db, "groups")[0].splitlines()
    extra = ["--wait", "120"] if wait else []
    scans = [start("--db", db, *extra, "scan", to_cli_path(source), "--name", f"{label}{i}")
             for i in range(2)]
    creates = [start("--db", db, *extra, "group-create", "--name", f"{label}g{i}")
               for i in range(4)]
    disk_ids, group_ids = [], []
    for process, kind in [(p, "scan") for p in scans] + [(p, "group") for p in creates]:
        status, out, err = finish(process)
        if status == 0:
            fields = out.strip().split("\t")
            (disk_ids if kind == "scan" else group_ids).append(fields[1] if kind == "scan"
                                                              else fields[0])
        else:
            check(not wait, f"{label}: {kind} with --wait failed: {status} {err!r}")
            check(status == 1 and IN_USE in err, f"{label}: {kind}: {status} {err!r}")
            check(out == "", f"{label}: failed {kind} printed {out!r}")
    check(len(set(disk_ids)) == len(disk_ids), f"{label}: disk ids repeat: {disk_ids}")
    check(len(set(group_ids)) == len(group_ids), f"{label}: group ids repeat: {group_ids}")
    disks = run("--db", db, "disks")[0].splitlines()
    groups = run("--db", db, "groups")[0].splitlines()
    check(len(disks) == len(before_disks) + len(disk_ids),
          f"{label}: {len(disk_ids)} scans succeeded, disks now {disks}")
    check(len(groups) == len(before_groups) + len(group_ids),
          f"{label}: {len(group_ids)} group-creates succeeded, groups now {groups}")
    for disk in disk_ids:
        tree = run("--db", db, "tree", disk)[0].splitlines()
        check(len(tree) == rows, f"{label}: disk {disk} has {len(tree)} rows, not {rows}")
    out, err = run("--db", db, "check", expect=0)
    check(out == "", f"{label}: check found {out!r}")
    return len(disk_ids), len(group_ids)


def main():
    work = tempfile.mkdtemp(prefix="vornic-concurrency-e2e-")
    try:
        source = os.path.join(work, "source")
        rows = make_tree(source, 60, 50)
        db = to_cli_path(os.path.join(work, "db"))
        run("--db", db, "init")
        round_of(db, source, rows, False, "plain")
        scans, groups = round_of(db, source, rows, True, "waited")
        check(scans == 2 and groups == 4, f"with --wait: {scans} scans, {groups} groups")
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return report("concurrency end to end: no catalog lost, ids distinct")


if __name__ == "__main__":
    sys.exit(main())
