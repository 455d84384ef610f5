"""Runs the Windows quorvane-list under Wine on a folder of non-ASCII names, into a workbook
with a non-ASCII name, and reads the workbook back with openpyxl.

Usage: wine_list_check.py WINE QUORVANE-LIST.EXE OBJDUMP
"""
import datetime
import os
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
    for failure in failures:
        print("FAILED:", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]))
