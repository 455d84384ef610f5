"""Reads a snapshot with Python's sqlite3 and holds every row against os.lstat of its path.

Prints "files N", "checksums N" (rows with a SHA-256), "omission KIND PATH" for each
omission, then one "MISMATCH ..." line per fact that differs (a folder's totals against its
files too); nothing else."""
import os
import sqlite3
import stat
import sys


def main(database):
    db = sqlite3.connect("file:" + database + "?mode=ro", uri=True)
    rows = db.execute(
        "SELECT path, folder, name, ext, kind, size, modified, modified_ns, mode, uid, gid, "
        "device, inode, link_target, sha256 FROM files").fetchall()
    print("files %d" % len(rows))
    print("checksums %d" % sum(1 for r in rows if r[14] is not None))
    for kind, path in db.execute("SELECT kind, path FROM omissions ORDER BY path"):
        print("omission %s %s" % (kind, os.fsdecode(bytes(path))))
    for (path, folder, name, ext, kind, size, modified, modified_ns, mode, uid, gid, device,
         inode, target, sha256) in rows:
        path = bytes(path)
        st = os.lstat(path)
        link = stat.S_ISLNK(st.st_mode)
        expected = {
            "folder": os.path.dirname(path), "name": os.path.basename(path),
            "kind": "link" if link else "file" if stat.S_ISREG(st.st_mode) else "other",
            "size": st.st_size, "modified": st.st_mtime_ns // 10**9,
            "modified_ns": st.st_mtime_ns % 10**9, "mode": st.st_mode, "uid": st.st_uid,
            "gid": st.st_gid, "device": st.st_dev, "inode": st.st_ino,
            "link_target": os.readlink(path) if link else None,
        }
        actual = {
            "folder": bytes(folder), "name": bytes(name), "kind": kind, "size": size,
            "modified": modified, "modified_ns": modified_ns, "mode": mode, "uid": uid,
            "gid": gid, "device": device, "inode": inode,
            "link_target": bytes(target) if target is not None else None,
        }
        for key, value in expected.items():
            if actual[key] != value:
                print("MISMATCH %s %s: %r, lstat %r" % (os.fsdecode(path), key, actual[key],
                                                        value))
        if not name.endswith(b"." + bytes(ext)) and ext:
            print("MISMATCH %s ext: %r" % (os.fsdecode(path), ext))
    # Each folder's files, bytes and latest modification, from its rows.
    totals = {}
    for (path, folder, _, _, _, size, modified, *_) in rows:
        files, total, latest = totals.get(bytes(folder), (0, 0, None))
        totals[bytes(folder)] = (files + 1, total + (size or 0),
                                 modified if latest is None or (modified or 0) > latest
                                 else latest)
    stored = {bytes(folder): (files, total, latest) for folder, files, total, latest in
              db.execute("SELECT folder, files, bytes, latest FROM folders")}
    if stored != totals:
        print("MISMATCH folders: %r, from the files %r" % (stored, totals))


if __name__ == "__main__":
    main(sys.argv[1])
