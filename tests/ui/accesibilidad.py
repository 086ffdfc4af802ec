#!/usr/bin/env python3
"""What a screen reader gets from the real program, through AT-SPI.

Run inside a private D-Bus session under xvfb-run. Starts the accessibility
bus and bultera on a new embedded database, then checks through AT-SPI that
the toolbar buttons carry their captions, that opening "Nuevo Paquete" shows
the editor's inputs named by their labels ("Nombre:", "Calle:", ...), and
that each input is labelled by its label.

    accesibilidad.py BULTERA BULTERA_CLI
"""
import os
import signal
import subprocess
import sys
import tempfile
import time

import pyatspi
from gi.repository import Atspi


def objects(acc):
    yield acc
    for i in range(acc.childCount):
        child = acc.getChildAtIndex(i)
        if child is not None:
            yield from objects(child)


def find_app(name, timeout=30):
    desktop = pyatspi.Registry.getDesktop(0)
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        for i in range(desktop.childCount):
            app = desktop.getChildAtIndex(i)
            if app is not None and app.name == name:
                return app
        time.sleep(0.3)
    return None


def entorno(home):
    """The program's environment: its files in `home`, on the accessibility bus."""
    return dict(os.environ, ODBCINI=os.path.join(home, "odbc.ini"),
                XDG_CONFIG_HOME=os.path.join(home, "config"),
                XDG_DATA_HOME=os.path.join(home, "data"),
                XDG_STATE_HOME=os.path.join(home, "state"),
                QT_QPA_PLATFORM="xcb", QT_ACCESSIBILITY="1",
                QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")


def bus_accesible():
    """Starts the accessibility bus; end it with cierro_bus."""
    # In a process group of its own: the accessibility bus and its registry
    # are the launcher's children, and must all go at the end (they would
    # otherwise hold the test's output open).
    bus = subprocess.Popen(["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"],
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                           start_new_session=True)
    time.sleep(1)  # the bus registers itself on the session bus
    return bus


def cierro_bus(bus):
    os.killpg(bus.pid, signal.SIGKILL)
    bus.wait()


def main():
    bultera, cli = (os.path.abspath(a) for a in sys.argv[1:3])
    failures = []
    with tempfile.TemporaryDirectory(prefix="bultera-a11y-") as home:
        env = entorno(home)
        bus = bus_accesible()
        subprocess.run([cli, "init"], env=env, check=True, stdout=subprocess.DEVNULL)
        proc = subprocess.Popen([bultera], env=env, cwd=home, stderr=subprocess.DEVNULL)
        try:
            app = find_app("Bultera")
            if app is None:
                print("the program never showed up on the accessibility bus")
                return 1
            buttons = {a.name for a in objects(app) if a.getRoleName() == "push button"}
            for caption in ("Nuevo Paquete", "Paquetes", "Enviar", "Nueva Saca", "Sacas",
                            "Enviar Saca", "Nuevo Despacho", "Despachos", "Enviar Despacho"):
                if caption not in buttons:
                    failures.append(f"toolbar button without its caption: {caption}")

            nuevo = next(a for a in objects(app)
                         if a.getRoleName() == "push button" and a.name == "Nuevo Paquete")
            # The button opens a modal window: the reply to the action only
            # comes once it closes, so do not wait for it.
            Atspi.set_timeout(500, -1)
            try:
                nuevo.queryAction().doAction(0)
            except Exception:
                pass
            Atspi.set_timeout(-1, -1)
            deadline = time.monotonic() + 20
            texts = []
            while time.monotonic() < deadline and not texts:
                texts = [a for a in objects(app) if a.getRoleName() == "text"]
                time.sleep(0.3)
            names = {a.name for a in texts}
            for label in ("Nombre:", "Documento:", "Calle:", "Número:", "Codigo Postal:",
                          "Ciudad:", "Flete:", "Peso:"):
                if label not in names:
                    failures.append(f"no input named {label!r} in the package editor")
            for acc in texts:
                relations = [r for r in acc.getRelationSet()
                             if r.getRelationType() == pyatspi.RELATION_LABELLED_BY]
                if not relations:
                    failures.append(f"input {acc.name!r} is labelled by no label")
            combos = [a for a in objects(app) if a.getRoleName() == "combo box"]
            unlabelled = [c.name for c in combos
                          if not any(r.getRelationType() == pyatspi.RELATION_LABELLED_BY
                                     for r in c.getRelationSet())
                          and not c.name.endswith("código")]
            if unlabelled:
                failures.append(f"combo boxes labelled by no label: {unlabelled}")
        finally:
            proc.kill()
            proc.wait()
            cierro_bus(bus)
    for f in failures:
        print(f)
    print("accessibility:", "ok" if not failures else f"{len(failures)} problems")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
