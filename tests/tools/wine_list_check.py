"""Runs the Windows quorvane-list under Wine on a folder of non-ASCII names, into a workbook
with a non-ASCII name, and reads the workbook back with openpyxl; then writes two snapshots
of it, reads one back with sqlite3 and compares them.

Usage: wine_list_check.py WINE QUORVANE-LIST.EXE OBJDUMP
"""
import csv
import datetime
import hashlib
import io
import os
import sqlite3
import subprocess
import sys
import tempfile

import openpyxl

# What a Windows executable may import: the system's own libraries, nothing that has to
# travel beside it.
SYSTEM_DLLS = {"kernel32.dll", "msvcrt.dll", "user32.dll", "shell32.dll", "advapi32.dll",
               "ole32.dll", "shlwapi.dll", "ws2_32.dll", "bcrypt.dll"}

FILES = {  # name -> size
    "résumé.txt": 5,
    "表計算 データ.csv": 1234,
    "Ünïcödé ŝpace #%.bin": 0,
    "emoji 😀.txt": 70000,
}
# 2021-08-31 10:00:00 UTC; the run's zone is UTC+14.
MTIME = 1630404000
LOCAL = datetime.datetime(2021, 9, 1, 0, 0, 0)


def windows_path(path):
    # Wine's drive Z: is the host's root.
    return "Z:" + path.replace("/", "\\")


def check_columns(wine, exe, tmp, folder, files, env):
    """The chosen columns, from the Windows calls behind them (BCrypt for SHA-256)."""
    output = os.path.join(tmp, "colonnes.xlsx")
    columns = ["name", "ext", "size", "modified", "created", "accessed", "mode", "owner",
               "sha256"]
    run = subprocess.run([wine, exe, "--quiet", "--no-subfolders", "--columns", ",".join(columns),
                          "--output", windows_path(output), windows_path(folder)],
                         capture_output=True, env=env)
    if run.returncode != 0:
        print(run.stdout.decode(errors="replace"), run.stderr.decode(errors="replace"))
        return ["--columns: exit code %d" % run.returncode]
    rows = list(openpyxl.load_workbook(output).active.iter_rows(values_only=True))
    failures = []
    if list(rows[0]) != columns:
        failures.append("--columns: header %r" % (rows[0],))
    expected = {name: size for name, size in files.items() if os.sep not in name}
    got = {}
    for name, ext, size, modified, created, accessed, mode, owner, sha256 in rows[1:]:
        got[name] = size
        if sha256 != hashlib.sha256(b"x" * size).hexdigest():
            failures.append("--columns: %r has SHA-256 %r" % (name, sha256))
        if ext != os.path.splitext(name)[1][1:] or modified != LOCAL:
            failures.append("--columns: %r has %r, %r" % (name, ext, modified))
        if not isinstance(created, datetime.datetime) or not isinstance(accessed,
                                                                         datetime.datetime):
            failures.append("--columns: %r created %r, accessed %r" % (name, created, accessed))
        if len(mode) != 6 or mode[0] != "-" or any(c not in "-darhsl" for c in mode):
            failures.append("--columns: %r has mode %r" % (name, mode))
    if got != expected:
        failures.append("--columns: read back %r\nexpected %r" % (got, expected))
    return failures


def check_csv(wine, exe, folder, files, env):
    """A CSV list on standard output keeps its bytes: UTF-8 names, CR LF line ends."""
    run = subprocess.run([wine, exe, "--no-subfolders", "--columns", "path,name,size",
                          "--output", "-", "--format", "csv", windows_path(folder)],
                         capture_output=True, env=env)
    if run.returncode != 0:
        print(run.stdout.decode(errors="replace"), run.stderr.decode(errors="replace"))
        return ["CSV: exit code %d" % run.returncode]
    failures = []
    if run.stdout.count(b"\r\n") != run.stdout.count(b"\n") or b"\r\r" in run.stdout:
        failures.append("CSV: line ends %r" % run.stdout[:200])
    rows = list(csv.reader(io.StringIO(run.stdout.decode("utf-8"), newline="")))
    expected = [["path", "name", "size"]] + sorted(
        [windows_path(os.path.join(folder, name)), name, str(size)]
        for name, size in files.items() if os.sep not in name)
    if [rows[0]] + sorted(rows[1:]) != expected:
        failures.append("CSV: read back %r\nexpected %r" % (rows, expected))
    return failures


def check_snapshot(wine, exe, tmp, folder, files, env):
    """A snapshot read back with Python's sqlite3, then compared with a later one."""
    def snapshot(name):
        path = os.path.join(tmp, name)
        run = subprocess.run([wine, exe, "--quiet", "--columns", "path,sha256", "--output",
                              windows_path(path), windows_path(folder)],
                             capture_output=True, env=env)
        if run.returncode != 0:
            print(run.stdout.decode(errors="replace"), run.stderr.decode(errors="replace"))
            return None
        return path

    old = snapshot("avant été.sqlite")
    if not old:
        return ["snapshot: exit code"]
    failures = []
    db = sqlite3.connect("file:" + old + "?mode=ro", uri=True)
    rows = {bytes(path).decode("utf-8"): (size, sha256, inode)
            for path, size, sha256, inode in db.execute(
                "SELECT path, size, sha256, inode FROM files")}
    db.close()
    expected = {windows_path(os.path.join(folder, name)):
                (size, hashlib.sha256(b"x" * size).hexdigest())
                for name, size in files.items()}
    if {path: row[:2] for path, row in rows.items()} != expected:
        failures.append("snapshot: read back %r\nexpected %r" % (rows, expected))
    if any(row[2] is None for row in rows.values()):
        failures.append("snapshot: a file without its file index: %r" % rows)

    grown, gone = sorted(name for name in files if os.sep not in name)[:2]
    with open(os.path.join(folder, grown), "ab") as f:
        f.write(b"more")
    os.remove(os.path.join(folder, gone))
    with open(os.path.join(folder, "nouveau né.txt"), "wb") as f:
        f.write(b"new")
    new = snapshot("après.sqlite")
    if not new:
        return failures + ["snapshot: second run's exit code"]
    run = subprocess.run([wine, exe, "compare", windows_path(old), windows_path(new),
                          "--output", "-", "--format", "csv"], capture_output=True, env=env)
    changes = sorted((row[0], row[1]) for row in
                     list(csv.reader(io.StringIO(run.stdout.decode("utf-8"), newline="")))[1:])
    expected_changes = sorted([
        ("added", windows_path(os.path.join(folder, "nouveau né.txt"))),
        ("changed", windows_path(os.path.join(folder, grown))),
        ("removed", windows_path(os.path.join(folder, gone)))])
    if run.returncode != 1 or changes != expected_changes:
        failures.append("compare: exit code %d, %r\nexpected %r\n%s" % (
            run.returncode, changes, expected_changes, run.stderr.decode(errors="replace")))
    same = subprocess.run([wine, exe, "compare", windows_path(new), windows_path(new),
                           "--output", "-", "--format", "csv"], capture_output=True, env=env)
    if same.returncode != 0:
        failures.append("compare of a snapshot with itself: exit code %d" % same.returncode)
    return failures


def main(wine, exe, objdump):
    failures = []
    imports = subprocess.run([objdump, "-p", exe], check=True, capture_output=True,
                             text=True).stdout
    dlls = {line.split(":", 1)[1].strip().lower() for line in imports.splitlines()
            if "DLL Name:" in line}
    if dlls - SYSTEM_DLLS:
        failures.append("imports libraries that are not the system's: %s" %
                        sorted(dlls - SYSTEM_DLLS))

    with tempfile.TemporaryDirectory(prefix="quorvane-wine-") as tmp:
        folder = os.path.join(tmp, "Dossier été")
        os.makedirs(os.path.join(folder, "Ünter"))
        files = dict(FILES)
        files[os.path.join("Ünter", "naïve.txt")] = 3
        for name, size in files.items():
            path = os.path.join(folder, name)
            with open(path, "wb") as f:
                f.write(b"x" * size)
            os.utime(path, (MTIME, MTIME))
        output = os.path.join(tmp, "résumé_表.xlsx")
        env = dict(os.environ, TZ="LIT-14", WINEDEBUG="-all")
        run = subprocess.run([wine, exe, "--layout", "4", "--quiet", "--output",
                              windows_path(output), windows_path(folder)],
                             capture_output=True, env=env)
        if run.returncode != 0:
            print(run.stdout.decode(errors="replace"), run.stderr.decode(errors="replace"))
            failures.append("exit code %d" % run.returncode)
        elif sorted(os.listdir(tmp)) != sorted(["Dossier été", "résumé_表.xlsx"]):
            failures.append("the workbook is not where it was named: %s" % os.listdir(tmp))
        else:
            sheet = openpyxl.load_workbook(output).active
            rows = {(r[0], r[1]): (r[2], r[3]) for r in sheet.iter_rows(values_only=True)}
            expected = {}
            for name, size in files.items():
                sub, _, base = name.rpartition(os.sep)
                where = os.path.join(folder, sub) if sub else folder
                expected[(windows_path(where), base)] = (size, LOCAL)
            if rows != expected:
                failures.append("read back %r\nexpected %r" % (rows, expected))
        failures += check_columns(wine, exe, tmp, folder, files, env)
        failures += check_csv(wine, exe, folder, files, env)
        # Last: it changes the folder.
        failures += check_snapshot(wine, exe, tmp, folder, files, env)
    for failure in failures:
        print("FAILED:", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]))
