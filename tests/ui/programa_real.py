#!/usr/bin/env python3
"""The real program in a real X server (run under xvfb-run).

Creates a new embedded database with bultera-cli in a private folder, starts
bultera on it, waits for its main window titled "Bultera", takes a picture of
the screen, asks the window to close as a window manager would
(WM_DELETE_WINDOW) and expects the process to end with status 0.

    programa_real.py BULTERA BULTERA_CLI SCREENSHOT_DIR
"""
import os
import subprocess
import sys
import tempfile
import time

from Xlib import X, display, protocol


def find_window(d, title):
    pending = [d.screen().root]
    while pending:
        w = pending.pop()
        try:
            name = w.get_wm_name()
            if name == title and w.get_attributes().map_state == X.IsViewable:
                return w
            pending.extend(w.query_tree().children)
        except Exception:  # a window that went away meanwhile
            continue
    return None


def main():
    bultera, cli, shots = (os.path.abspath(a) for a in sys.argv[1:4])
    with tempfile.TemporaryDirectory(prefix="bultera-real-") as home:
        env = dict(os.environ,
                   ODBCINI=os.path.join(home, "odbc.ini"),
                   XDG_CONFIG_HOME=os.path.join(home, "config"),
                   XDG_DATA_HOME=os.path.join(home, "data"),
                   XDG_STATE_HOME=os.path.join(home, "state"),
                   QT_QPA_PLATFORM="xcb")
        subprocess.run([cli, "init"], env=env, check=True, stdout=subprocess.DEVNULL)
        proc = subprocess.Popen([bultera], env=env, cwd=home)
        d = display.Display()
        deadline = time.monotonic() + 60
        window = None
        while window is None and time.monotonic() < deadline:
            if proc.poll() is not None:
                print(f"bultera ended early with status {proc.returncode}")
                return 1
            window = find_window(d, "Bultera")
            time.sleep(0.2)
        if window is None:
            proc.kill()
            print("no main window titled 'Bultera' appeared")
            return 1
        time.sleep(0.5)  # let it paint
        os.makedirs(shots, exist_ok=True)
        geo = window.get_geometry()
        raw = window.get_image(0, 0, geo.width, geo.height, X.ZPixmap, 0xFFFFFFFF)
        write_png(os.path.join(shots, "programa_real.png"), geo.width, geo.height, raw.data)

        wm_protocols = d.intern_atom("WM_PROTOCOLS")
        wm_delete = d.intern_atom("WM_DELETE_WINDOW")
        event = protocol.event.ClientMessage(window=window, client_type=wm_protocols,
                                             data=(32, [wm_delete, X.CurrentTime, 0, 0, 0]))
        window.send_event(event)
        d.flush()
        try:
            status = proc.wait(timeout=30)
        except subprocess.TimeoutExpired:
            proc.kill()
            print("bultera did not end after its main window was closed")
            return 1
        print(f"bultera ended with status {status}")
        return 0 if status == 0 else 1


def write_png(path, width, height, bgrx):
    """A 24-bit PNG from the X server's 32-bit BGRX rows."""
    import struct
    import zlib
    rows = bytearray()
    for y in range(height):
        rows.append(0)
        line = bgrx[y * width * 4:(y + 1) * width * 4]
        for x in range(width):
            b, g, r = line[x * 4], line[x * 4 + 1], line[x * 4 + 2]
            rows += bytes((r, g, b))

    def chunk(kind, data):
        c = struct.pack(">I", len(data)) + kind + data
        return c + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)))
        f.write(chunk(b"IDAT", zlib.compress(bytes(rows))))
        f.write(chunk(b"IEND", b""))


if __name__ == "__main__":
    sys.exit(main())
