#!/usr/bin/env python3
"""Writes the folders that scripts/screenshots catalogues as demo disks.

Usage: screenshots-tree.py OUT ARCHIVES

Each subfolder of OUT is one disk: photo albums, two music collections, a work backup, a
software disk, a floppy of letters, a laptop's hard disk and a tape of old projects. Files are small (their content does not matter to a catalogue) but carry
plausible sizes through sparse padding and dates spread over 2004-2006; the work backup and
the software disk also hold a few real ZIP, RAR and LHA archives from ARCHIVES, so that their
catalogues list archive contents.
"""

import os
import random
import shutil
import sys
import time

rng = random.Random(2006)


def put(path, size, year):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        if size:
            f.seek(size - 1)
            f.write(b"\0")
    when = time.mktime((year, rng.randint(1, 12), rng.randint(1, 28), rng.randint(8, 22),
                        rng.randint(0, 59), 0, 0, 0, -1))
    os.utime(path, (when, when))


def photos(root, albums, year):
    for album in albums:
        for n in range(rng.randint(8, 24)):
            put(os.path.join(root, album, "IMG_%04d.JPG" % rng.randint(100, 9999)),
                rng.randint(900_000, 3_500_000), year)
        put(os.path.join(root, album, "Thumbs.db"), 24_576, year)


def music(root, albums):
    for artist, album, tracks in albums:
        for n, title in enumerate(tracks, 1):
            put(os.path.join(root, artist, album, "%02d - %s.mp3" % (n, title)),
                rng.randint(3_000_000, 9_000_000), rng.choice([2004, 2005]))
        put(os.path.join(root, artist, album, "folder.jpg"), 48_211, 2005)


def main():
    out, archives = sys.argv[1], sys.argv[2]
    shutil.rmtree(out, ignore_errors=True)
    photos(os.path.join(out, "photos-2006"),
           ["Spring in the Park", "Anna's Birthday", "Summer/Lake Garda", "Summer/Verona",
            "Christmas"], 2006)
    photos(os.path.join(out, "photos-brittany"),
           ["Saint-Malo", "Mont Saint-Michel", "Quiberon Coast", "Rainy Days"], 2005)
    music(os.path.join(out, "music-1"), [
        ("Blue Harbour Quartet", "Night Ferry", ["Harbour Lights", "Slow Tide", "Pier 9",
                                                 "Fog Song", "Last Boat Home"]),
        ("Mara Velden Trio", "Late Set", ["Opening", "Velvet Room", "Small Hours",
                                          "Encore"]),
    ])
    music(os.path.join(out, "music-2"), [
        ("Stan Korda", "Brass and Rain", ["Umbrella Walk", "Copper", "Puddles", "Station"]),
        ("The Amsel Sextet", "Live at the Lindenhof", ["Intro", "Lindenhof Blues",
                                                       "Third Round", "Goodnight"]),
    ])
    work = os.path.join(out, "backup-work")
    for name, size in [("Budget 2006.xls", 184_320), ("Quarterly Report Q1.doc", 412_672),
                       ("Supplier List.xls", 96_256), ("Meeting Notes March.txt", 7_412),
                       ("Presentation Draft.ppt", 2_310_144)]:
        put(os.path.join(work, "Documents", name), size, 2006)
    for name, size in [("invoice-0312.pdf", 88_113), ("invoice-0319.pdf", 91_208),
                       ("invoice-0326.pdf", 86_920)]:
        put(os.path.join(work, "Invoices", "March", name), size, 2006)
    put(os.path.join(work, "Mail", "archive.pst"), 48_234_496, 2006)
    software = os.path.join(out, "software")
    for name, size in [("setup.exe", 1_245_184), ("readme.txt", 3_210),
                       ("license.txt", 18_092)]:
        put(os.path.join(software, "Printer Driver 4.2", name), size, 2005)
    put(os.path.join(software, "Scanner Utility", "scanutil.exe"), 2_883_584, 2004)
    for source, folder, name in [("zip_msdos.zip", "backup-work/Old Projects", "project-2003.zip"),
                                 ("tool_zip_tree.zip", "backup-work/Old Projects", "website.zip"),
                                 ("rar_windows.rar", "software/Archives", "fonts.rar"),
                                 ("lha_header2.lzh", "software/Archives", "amiga-tools.lzh"),
                                 ("zip.zip", "software/Archives", "samples.zip")]:
        target = os.path.join(out, folder, name)
        os.makedirs(os.path.dirname(target), exist_ok=True)
        shutil.copyfile(os.path.join(archives, source), target)
    letters = os.path.join(out, "floppy-letters")
    for name in ["Bank.doc", "Insurance.doc", "Landlord.doc"]:
        put(os.path.join(letters, "1998", name), rng.randint(19_000, 60_000), 2004)
    put(os.path.join(letters, "Christmas List.txt"), 1_204, 2004)
    laptop = os.path.join(out, "laptop")
    for folder in ["Program Files/Office", "Program Files/Browser", "Users/Anna/Desktop",
                   "Users/Anna/Documents", "Windows/Fonts"]:
        put(os.path.join(laptop, folder, "desktop.ini"), 282, 2006)
    tape = os.path.join(out, "tape-2004")
    for year in ["2002", "2003", "2004"]:
        put(os.path.join(tape, "Projects " + year, "summary.txt"), rng.randint(2_000, 9_000),
            2004)


if __name__ == "__main__":
    main()
