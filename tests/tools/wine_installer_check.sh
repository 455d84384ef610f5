#!/usr/bin/env bash
# Installs the Windows installer silently under Wine, twice (the second run upgrades in
# place), runs the installed quorvane-list on a folder, tries to uninstall while the program
# is open (refused, nothing removed), uninstalls, and checks that nothing it put there is left
# behind but the user's settings.
# Usage: wine_installer_check.sh WINE SETUP.EXE
set -euo pipefail
wine=$1 setup=$2
fail() {
    echo "FAILED: $*"
    exit 1
}
[ -f "$setup" ] || fail "no installer at $setup (cmake --build DIR --target quorvane_windows_packages)"

winvar() { "$wine" cmd /c echo "%$1%" | tr -d '\r'; }
unixpath() { "$wine" winepath -u "$1" 2>/dev/null | tr -d '\r'; }
dir=$(unixpath "$(winvar LOCALAPPDATA)\\Programs\\Quorvane")
menu=$(unixpath "$(winvar APPDATA)\\Microsoft\\Windows\\Start Menu\\Programs\\Quorvane.lnk")
apps='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Quorvane'
settings='HKCU\Software\Tellwyn\Quorvane'
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

"$wine" "$setup" /S || fail "the installer exited with $?"
"$wine" "$setup" /S || fail "the installer, run again, exited with $?"
for f in quorvane.exe quorvane-list.exe Qt6Widgets.dll platforms/qwindows.dll Samples \
    HAND-M.CUR x/o.cjs README.txt licenses/Qt/LGPL-3.0-only.txt uninstall.exe; do
    [ -e "$dir/$f" ] || fail "not installed: $f"
done
[ -f "$menu" ] || fail "no Start-menu entry"
"$wine" reg query "$apps" /v UninstallString >/dev/null 2>&1 || fail "not in the Apps list"

mkdir "$tmp/folder"
echo x >"$tmp/folder/a.txt"
win_tmp="Z:${tmp//\//\\}"
"$wine" "$dir/quorvane-list.exe" --layout 4 --quiet --output "$win_tmp\\list.xlsx" \
    "$win_tmp\\folder" || fail "the installed quorvane-list exited with $?"
[ -s "$tmp/list.xlsx" ] || fail "the installed quorvane-list wrote no workbook"

# With the program open, the uninstaller says so and removes nothing (run in place, with
# _?=, so that its exit status is the uninstall's own).
find "$dir" | sort >"$tmp/installed"
"$wine" "$dir/quorvane.exe" >/dev/null 2>&1 &
program=$!
for _ in $(seq 60); do
    pgrep -f 'quorvane\.exe' >/dev/null && break
    sleep 0.5
done
sleep 3
status=0
"$wine" "$dir/uninstall.exe" /S "_?=$(winvar LOCALAPPDATA)\Programs\Quorvane" || status=$?
kill "$program" 2>/dev/null || true
wait "$program" 2>/dev/null || true
pkill -f 'quorvane\.exe' 2>/dev/null || true
[ "$status" = 2 ] || fail "the uninstaller, with the program open, exited with $status"
find "$dir" | sort | diff "$tmp/installed" - >/dev/null ||
    fail "the uninstaller removed files while the program was open"

"$wine" reg add "$settings" /v Option /t REG_SZ /d 2 /f >/dev/null 2>&1
"$wine" "$dir/uninstall.exe" /S || fail "the uninstaller exited with $?"
# The uninstaller finishes in a copy of itself that it starts: wait for that.
for _ in $(seq 60); do
    [ -e "$dir" ] || break
    sleep 1
done
[ ! -e "$dir" ] || fail "left behind: $(find "$dir" | head -n 20)"
[ ! -e "$menu" ] || fail "the Start-menu entry is left"
if "$wine" reg query "$apps" >/dev/null 2>&1; then fail "still in the Apps list"; fi
"$wine" reg query "$settings" /v Option >/dev/null 2>&1 || fail "the settings were removed"
"$wine" reg delete "$settings" /f >/dev/null 2>&1
echo "Installed, upgraded in place, ran, kept while open, and uninstalled without a trace."
