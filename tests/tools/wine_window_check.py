"""Starts the real Windows window under Wine on the run's X display (Xvfb: Wine's desktop
takes the display the Wine server starts with), the first start of a user: checks its
caption and client size, and that the start wrote "Snapshot" to the registry. Then it is
used as a user would: the samples loaded, layout 4 chosen, "Start Creating List" pressed.
A stand-in program is registered as the .xlsx handler (the window only starts when one is
there); it receives the workbook, which openpyxl then reads. Last, the window starts once
more on a display of 144 dots per inch and must be half as large again.

Usage: wine_window_check.py WINE QUORVANE.EXE WINDOW_PROBE.EXE XLSX_RECEIVER.EXE [SHOT.png]
With SHOT.png it also saves the window as it was first shown, for the documentation; the
display's Xvfb must then have been started with -fbdir QUORVANE_XVFB_FBDIR.
"""
import datetime
import os
import subprocess
import sys
import struct
import tempfile
import time
import zlib

SETTINGS = r"HKCU\Software\Tellwyn\Quorvane"
# Wine reads associations only from the machine's classes.
CLASSES = "HKCR"
HANDLER = "QuorvaneCheck.Workbook"
# The client area of 8040 x 6855 twips, at 15 twips a pixel (96 dots per inch).
CLIENT = "536 457"


# Twips of the window's layout, at 15 a pixel: points inside the controls.
SAMPLES_BUTTON = ((4080 + 1920) // 15, (3255 + 200) // 15)
LAYOUT_4 = ((120 + 240 + 300) // 15, (3720 + 990 + 217) // 15)
START_BUTTON = ((120 + 3900) // 15, (5790 + 200) // 15)
VK_RETURN, VK_ESCAPE = "13", "27"


def windows_path(path):
    # Wine's drive Z: is the host's root.
    return "Z:" + path.replace("/", "\\")


def reg(wine, *args):
    return subprocess.run([wine, "reg", *args], capture_output=True, encoding="utf-8",
                          errors="replace")


def save_screenshot(xwd, rect, png):
    # Xvfb's frame buffer file: an XWD header, the colour map, then 32-bit BGRX pixels.
    with open(xwd, "rb") as f:
        data = f.read()
    fields = struct.unpack(">25I", data[:100])
    header, width, height, line, colours = fields[0], fields[4], fields[5], fields[12], fields[19]
    pixels = header + 12 * colours
    left, top, right, bottom = (max(rect[0], 0), max(rect[1], 0), min(rect[2], width),
                                min(rect[3], height))
    rows = bytearray()
    for y in range(top, bottom):
        rows.append(0)
        start = pixels + y * line
        for x in range(left, right):
            b, g, r = data[start + 4 * x:start + 4 * x + 3]
            rows.extend((r, g, b))

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))

    with open(png, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" +
                chunk(b"IHDR", struct.pack(">IIBBBBB", right - left, bottom - top, 8, 2, 0, 0, 0)) +
                chunk(b"IDAT", zlib.compress(bytes(rows), 9)) + chunk(b"IEND", b""))


def list_the_samples(wine, probe, env, program_folder, received):
    def step(*args):
        done = subprocess.run([wine, probe, *args], env=env, capture_output=True, text=True,
                              timeout=120)
        return [] if done.returncode == 0 else ["%s: %s" % (" ".join(args), done.stderr.strip())]

    failures = step("click", "Quorvane", *map(str, SAMPLES_BUTTON))
    # "Would you like ... to open the folder ...?": no.
    failures = failures or step("answer", "Quorvane", VK_ESCAPE)
    failures = failures or step("click", "Quorvane", *map(str, LAYOUT_4))
    failures = failures or step("click", "Quorvane", *map(str, START_BUTTON))
    failures = failures or step("answer", "Quorvane", VK_RETURN)  # "Done."
    for _ in range(300):
        if failures or os.path.exists(received):
            break
        time.sleep(0.2)
    if failures:
        return failures
    if not os.path.exists(received):
        return ["the .xlsx handler received no workbook"]
    import openpyxl
    samples = os.path.join(program_folder, "Samples")
    expected = {name: os.path.getsize(os.path.join(samples, name)) for name in os.listdir(samples)}
    rows = list(openpyxl.load_workbook(received).active.iter_rows(values_only=True))
    # Each sample is a file of the list: its folder without a final separator.
    folder = windows_path(samples)
    got = {}
    for row in rows:
        if len(row) != 4 or row[0] != folder or not isinstance(row[3], datetime.datetime):
            return ["an unexpected row in the workbook: %r (folder %r)" % (row, folder)]
        got[row[1]] = row[2]
    if got != expected:
        return ["the workbook lists %r, the Samples folder holds %r" % (got, expected)]
    return []


def start_window(wine, exe, probe, env):
    """Starts the program and waits for its window: the program, and what the probe saw."""
    program = subprocess.Popen([wine, exe], env=env, cwd=os.path.dirname(exe),
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        shown = subprocess.run([wine, probe, "show", "Quorvane"], env=env, capture_output=True,
                               text=True, timeout=120)
    except BaseException:
        program.kill()
        program.wait()
        raise
    return program, shown


def start_at_dpi(wine, exe, probe, env, dpi, expected):
    """Starts the window again on a display of DPI dots per inch: the same twips, more pixels."""
    desktop = r"HKCU\Control Panel\Desktop"
    before = reg(wine, "query", desktop, "/v", "LogPixels")
    program = None
    try:
        reg(wine, "add", desktop, "/v", "LogPixels", "/t", "REG_DWORD", "/d", str(dpi), "/f")
        program, shown = start_window(wine, exe, probe, env)
    finally:
        if program is not None:
            program.kill()
            program.wait()
        old = [line.split()[-1] for line in before.stdout.splitlines() if "LogPixels" in line]
        if before.returncode == 0 and old:
            reg(wine, "add", desktop, "/v", "LogPixels", "/t", "REG_DWORD", "/d",
                str(int(old[0], 0)), "/f")
        else:
            reg(wine, "delete", desktop, "/v", "LogPixels", "/f")
    if shown.returncode != 0:
        return ["at %d dpi the window was not shown: %s" % (dpi, shown.stderr.strip())]
    if shown.stdout.splitlines()[0] != expected:
        return ["at %d dpi the client size is %s, expected %s" % (dpi, shown.stdout.splitlines()[0],
                                                                   expected)]
    return []


def main(wine, exe, probe, receiver, screenshot=None):
    # The frame buffer of the run's Xvfb, when it was started with -fbdir.
    frames = os.environ.get("QUORVANE_XVFB_FBDIR")
    if screenshot and not frames:
        print("FAILED: a screenshot needs QUORVANE_XVFB_FBDIR, the -fbdir of the display's Xvfb")
        return 1
    if not os.environ.get("DISPLAY"):
        print("FAILED: no X display (./dev windows starts Xvfb for the run)")
        return 1
    failures = []
    env = dict(os.environ, WINEDEBUG="-all")
    program = None
    with tempfile.TemporaryDirectory(prefix="quorvane-window-") as tmp:
        try:
            reg(wine, "delete", SETTINGS, "/f")
            reg(wine, "add", CLASSES + r"\.xlsx", "/ve", "/d", HANDLER, "/f")
            command = '"%s" "%%1" "%s"' % (windows_path(receiver),
                                            windows_path(os.path.join(tmp, "received.xlsx")))
            reg(wine, "add", CLASSES + "\\" + HANDLER + r"\shell\open\command", "/ve", "/d",
                command, "/f")

            program, shown = start_window(wine, exe, probe, env)
            if shown.returncode != 0:
                failures.append("the window was not shown: %s" % shown.stderr.strip())
            elif shown.stdout.splitlines()[0] != CLIENT:
                failures.append("client size %s, expected %s" % (shown.stdout.splitlines()[0],
                                                                 CLIENT))
            elif screenshot:
                time.sleep(3)  # the first paint
                save_screenshot(os.path.join(frames, "Xvfb_screen0"),
                                [int(v) for v in shown.stdout.splitlines()[1].split()],
                                screenshot)
            snapshot = reg(wine, "query", SETTINGS, "/v", "Snapshot")
            if snapshot.returncode != 0 or "REG_SZ" not in snapshot.stdout:
                failures.append("the first start wrote no Snapshot string to the registry: %s"
                                % snapshot.stdout.strip())
            if not failures:
                failures += list_the_samples(wine, probe, env, os.path.dirname(exe),
                                             os.path.join(tmp, "received.xlsx"))
            program.kill()
            program.wait()
            program = None
            if not failures:
                # 536 x 457 at 96 dpi, times 1.5.
                failures += start_at_dpi(wine, exe, probe, env, 144, "804 686")
        finally:
            if program is not None:
                program.kill()
                program.wait()
            reg(wine, "delete", SETTINGS, "/f")
            reg(wine, "delete", CLASSES + r"\.xlsx", "/f")
            reg(wine, "delete", CLASSES + "\\" + HANDLER, "/f")
    for failure in failures:
        print("FAILED:", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]))
