#!/usr/bin/env python3
"""What a screen reader hears in the bag window, through AT-SPI.

Run inside a private D-Bus session under xvfb-run, as accesibilidad.py. On a
new embedded database holding one numbered package, opens "Nueva Saca",
types a number that no package has and then the package's number in lower
case, each followed by Enter, and reads the scan status label through the
accessibility bus: its name and description must be each scan's result, and
each result comes as an event of the line, an alert. A refused number stays
in the box, selected.

    accesibilidad_saca.py BULTERA BULTERA_CLI
"""
import os
import sqlite3
import subprocess
import sys
import tempfile
import time

from Xlib import X, XK, display
from Xlib.ext import xtest
from gi.repository import Atspi, GLib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from accesibilidad import bus_accesible, cierro_bus, entorno, find_app, objects  # noqa: E402
from programa_real import find_window  # noqa: E402

NO_EXISTE = "No hay ningún paquete con ese tracking number"


def press(app, caption):
    button = next(a for a in objects(app) if a.getRoleName() == "push button" and a.name == caption)
    # The button opens a modal window: its reply only comes once it closes.
    Atspi.set_timeout(500, -1)
    try:
        button.queryAction().doAction(0)
    except Exception:
        pass
    Atspi.set_timeout(-1, -1)


def wait_for(predicate, timeout=20):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        found = predicate()
        if found:
            return found
        # Events of the accessibility bus are taken in meanwhile.
        contexto = GLib.MainContext.default()
        while contexto.iteration(False):
            pass
        time.sleep(0.3)
    return None


def status_label(app):
    # The line under the list: the one whose name is the scan's result.
    return [a for a in objects(app) if a.getRoleName() in ("label", "alert")]


def main():
    bultera, cli = (os.path.abspath(a) for a in sys.argv[1:3])
    failures = []
    with tempfile.TemporaryDirectory(prefix="bultera-a11y-saca-") as home:
        env = entorno(home)
        bus = bus_accesible()
        subprocess.run([cli, "init"], env=env, check=True, stdout=subprocess.DEVNULL)
        with sqlite3.connect(os.path.join(home, "data", "bultera", "bultera.db")) as db:
            db.execute("insert into BUL00001 (id, fecha, idModoDeDistribucion, peso, receptorNombre, "
                       "trackingnumber) values (1, '20261213', 1, 1.5, 'Ana', 'LX000000014UY')")
        proc = subprocess.Popen([bultera], env=env, cwd=home, stderr=subprocess.DEVNULL)
        d = display.Display()
        alertas = []

        def al_cambiar(evento):
            try:
                if evento.source.getRoleName() == "alert":
                    alertas.append(evento.source.name)
            except Exception:
                pass

        oyente = Atspi.EventListener.new(al_cambiar)
        oyente.register("object:property-change:accessible-name")
        try:
            app = find_app("Bultera")
            if app is None:
                print("the program never showed up on the accessibility bus")
                return 1
            press(app, "Nueva Saca")
            tracking = wait_for(lambda: next(
                (a for a in objects(app)
                 if a.getRoleName() == "text" and a.name == "Tracking Number:"), None))
            window = wait_for(lambda: find_window(d, "Paquetes en Saca"))
            if tracking is None or window is None:
                print("the bag window did not open")
                return 1
            d.set_input_focus(window, X.RevertToParent, X.CurrentTime)
            d.sync()
            tracking.queryComponent().grabFocus()
            enter = d.keysym_to_keycode(XK.string_to_keysym("Return"))
            for typed, heard in (("XX123456789YY", NO_EXISTE),
                                 ("lx000000014uy", "Paquete Ingresado")):
                tracking.queryEditableText().setTextContents(typed)
                time.sleep(0.2)
                xtest.fake_input(d, X.KeyPress, enter)
                xtest.fake_input(d, X.KeyRelease, enter)
                d.sync()
                label = wait_for(lambda: next(
                    (a for a in status_label(app) if a.name == heard), None), timeout=10)
                if label is None:
                    names = [a.name for a in status_label(app)]
                    failures.append(f"after {typed!r} no label is named {heard!r}: {names}")
                elif label.description != heard:
                    failures.append(f"after {typed!r} the status is described as "
                                    f"{label.description!r}")
                if not wait_for(lambda: heard in alertas, 5):
                    failures.append(f"after {typed!r} no alert said {heard!r}: {alertas}")
                if heard == NO_EXISTE:
                    texto = tracking.queryText()
                    escrito = texto.getText(0, -1)
                    seleccion = (tuple(texto.getSelection(0)) if texto.getNSelections() else None)
                    if escrito != typed or seleccion != (0, len(typed)):
                        failures.append(f"the refused number is not kept selected: {escrito!r}, "
                                        f"selection {seleccion}")
            rows = [a.name for a in objects(app) if a.getRoleName() in ("table cell", "tree item")]
            if "LX000000014UY" not in rows:
                failures.append(f"the lower-case number was not listed upper-cased: {rows}")
        finally:
            proc.kill()
            proc.wait()
            cierro_bus(bus)
    for f in failures:
        print(f)
    print("bag window accessibility:", "ok" if not failures else f"{len(failures)} problems")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
