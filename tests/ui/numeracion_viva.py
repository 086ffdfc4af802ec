#!/usr/bin/env python3
"""The numbering window stays live while a request is out, in the real program.

Run inside a private D-Bus session under xvfb-run, as accesibilidad.py. On a
new embedded database holding three packages, against a postal simulator of
its own that answers every request after 5 s, opens "Enviar", ticks the three
rows and presses "Numerar Paquetes". While the first request is out it unticks
the third row and times the answer; while the second is out it presses
"Detener". Expected: each click answered within 0.2 s, the pass stopped after
the second request, and the simulator asked for packages 1 and 2 once each and
never for the third.

    numeracion_viva.py BULTERA BULTERA_CLI START_SIM SCREENSHOT_DIR
"""
import os
import subprocess
import sys
import tempfile
import time

from Xlib import X, XK, display
from Xlib.ext import xtest
import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from accesibilidad import bus_accesible, cierro_bus, entorno, find_app, objects  # noqa: E402
from accesibilidad_saca import press, wait_for  # noqa: E402
from programa_real import find_window, write_png  # noqa: E402

LATENCIA_MS = 5000
RESPUESTA_MAXIMA = 0.2  # seconds a click may wait for the window
REMITENTE = ["--remitente-nombre", "Tienda Sur", "--remitente-direccion", "Av. Italia, 100",
             "--remitente-ciudad", "Montevideo", "--remitente-pais", "uy",
             "--remitente-email", "v@sur.uy", "--remitente-cp", "11300"]


def planilla(nombres):
    """Rows the import takes, in its 38 columns (numbered from 0 here), one package per name."""
    filas = []
    for nombre in nombres:
        c = [""] * 38
        for i, valor in {1: "VENTA-1", 5: "Ana Souza", 6: "São Paulo", 7: "Campinas",
                           8: "Rua das Flores, 120, apto 3", 9: "11 5555-0101", 10: "13083970",
                           14: "52998224725", 15: "2", 16: "1.25", 18: "Libros", 22: "4.5",
                           23: "490199", 24: "30", 25: "20", 26: "10", 27: "7", 28: "3",
                           29: "ana@example.com"}.items():
            c[i] = valor
        c[5] = nombre
        filas.append("\t".join(c))
    return "\r\n".join(filas) + "\r\n"


def sim_env(folder):
    values = {}
    with open(os.path.join(folder, "env"), encoding="utf-8") as f:
        for line in f:
            if line.startswith("export ") and "=" in line:
                key, value = line[len("export "):].strip().split("=", 1)
                values[key] = value.strip("'\"")
    return values


def pedidos(log):
    """Numbering requests answered so far, by package id."""
    cuenta = {}
    if not os.path.exists(log):
        return cuenta
    with open(log, encoding="utf-8") as f:
        for line in f:
            if "op=RequestShipTrackingNumber " not in line:
                continue
            ref = line.split(" ref=")[1].split()[0]
            cuenta[int(ref)] = cuenta.get(int(ref), 0) + 1
    return cuenta


def fila(app, id_texto):
    """The first cell of the row whose id is `id_texto`: it holds the tick."""
    return next((a for a in objects(app)
                 if a.getRoleName() in ("table cell", "tree item") and a.name == id_texto), None)


def marcada(objeto):
    return objeto.getState().contains(Atspi.StateType.CHECKED)


def teclas(d, *nombres):
    for nombre in nombres:
        tecla = d.keysym_to_keycode(XK.string_to_keysym(nombre))
        xtest.fake_input(d, X.KeyPress, tecla)
        xtest.fake_input(d, X.KeyRelease, tecla)
        d.sync()
        time.sleep(0.15)


def espacio(d, celda):
    """Space on a row of the list: its tick goes on or off, as for an operator."""
    celda.queryComponent().grabFocus()
    time.sleep(0.2)
    teclas(d, "space")


def clic_en_casilla(d, app, id_texto):
    """A mouse click on the tick box at the start of a row's first cell. The
    cell is looked up afresh, again if it goes meanwhile: the list renews its
    rows as results come."""
    for _ in range(20):
        try:
            caja = fila(app, id_texto).queryComponent().getExtents(Atspi.CoordType.SCREEN)
            break
        except Exception:
            time.sleep(0.05)
    else:
        raise RuntimeError(f"the row {id_texto} cannot be found")
    x, y = caja.x + 10, caja.y + caja.height // 2
    xtest.fake_input(d, X.MotionNotify, x=x, y=y)
    d.sync()
    time.sleep(0.1)
    xtest.fake_input(d, X.ButtonPress, 1)
    xtest.fake_input(d, X.ButtonRelease, 1)
    d.sync()
    time.sleep(0.2)


def clic(casilla):
    """Clicks a check box; the seconds until the window says it changed."""
    antes = marcada(casilla)
    inicio = time.monotonic()
    casilla.queryAction().doAction(0)
    while marcada(casilla) == antes:
        if time.monotonic() - inicio > 10:
            return None
        time.sleep(0.005)
    return time.monotonic() - inicio


def estado(app):
    """The status line under the list; nothing while the list renews its rows."""
    try:
        return [a.name for a in objects(app)
                if a.getRoleName() == "label" and a.name.startswith("Numera")]
    except Exception:
        return []


def main():
    bultera, cli, start_sim, shots = (os.path.abspath(a) for a in sys.argv[1:5])
    stop_sim = os.path.join(os.path.dirname(start_sim), "stop-sim")
    failures = []
    with tempfile.TemporaryDirectory(prefix="bultera-viva-") as home:
        env = entorno(home)
        env.pop("BULTERA_CA_FILE", None)
        simdir = os.path.join(home, "sim")
        subprocess.run([start_sim, simdir, "--latency-ms", str(LATENCIA_MS), "--quiet"], env=env,
                       check=True, stdout=subprocess.DEVNULL)
        sim = sim_env(simdir)
        bus = bus_accesible()
        proc = None
        try:
            for args in (["init"], ["config", "host=" + sim["POSTAL_SIM_URL"]],
                         ["config", "ca-file=" + sim["POSTAL_SIM_CA"]]):
                subprocess.run([cli] + args, env=env, check=True, stdout=subprocess.DEVNULL)
            tsv = os.path.join(home, "paquetes.tsv")
            with open(tsv, "w", encoding="utf-8", newline="") as f:
                f.write(planilla(["Ana", "Beto", "Carla", "Darío", "Elena"]))
            subprocess.run([cli, "importar", tsv] + REMITENTE, env=env, check=True,
                           stdout=subprocess.DEVNULL)

            proc = subprocess.Popen([bultera], env=env, cwd=home, stderr=subprocess.DEVNULL)
            d = display.Display()
            app = find_app("Bultera")
            if app is None:
                print("the program never showed up on the accessibility bus")
                return 1
            press(app, "Enviar")
            window = wait_for(lambda: find_window(d, "Numeracion de Paquetes"))
            filas = wait_for(lambda: [c for c in (fila(app, f"0000000{i}") for i in range(1, 6))
                                      if c is not None] or None)
            if window is None or filas is None or len(filas) != 5:
                print("the numbering window did not open with five rows")
                return 1
            d.set_input_focus(window, X.RevertToParent, X.CurrentTime)
            d.sync()
            # Space ticks the row under the cursor, Down moves on.
            espacio(d, filas[0])
            teclas(d, "Down", "space", "Down", "space", "Down", "space", "Down", "space")
            imprimir = next(a for a in objects(app)
                            if a.getRoleName() == "check box" and a.name == "Imprimir Etiquetas")
            press(app, "Numerar Paquetes")

            # The first request is out for 5 s: the window answers meanwhile.
            # The status line is one label all along: read it, not the whole
            # tree, whose rows are renewed as results come.
            linea = wait_for(lambda: next((a for a in objects(app) if a.getRoleName() == "label"
                                           and a.name.startswith("Numerando 1 de 5")), None), 10)
            if linea is None:
                print(f"the pass did not start (were the five rows ticked?): {estado(app)}")
                return 1
            time.sleep(1)
            espera = clic(imprimir)
            if espera is None or espera > RESPUESTA_MAXIMA:
                failures.append(f"a click during a request took {espera} s")
            print(f"a click during the first request was answered in {espera:.3f} s"
                  if espera is not None else "a click during the first request got no answer")
            clic(imprimir)
            # The third row unticked now is never sent.
            clic_en_casilla(d, app, "00000003")

            # The fourth is out (the third was passed by): "Detener" ends the
            # pass once it is answered, and the fifth never goes.
            if not wait_for(lambda: linea.name.endswith(": 00000004"), 20):
                failures.append(f"the fourth request never went: {linea.name}")
            time.sleep(1)
            geo = window.get_geometry()
            raw = window.get_image(0, 0, geo.width, geo.height, X.ZPixmap, 0xFFFFFFFF)
            os.makedirs(shots, exist_ok=True)
            write_png(os.path.join(shots, "numeracion_viva.png"), geo.width, geo.height, raw.data)
            inicio = time.monotonic()
            press(app, "Detener")
            if not wait_for(lambda: "Deteniendo" in linea.name or
                            not next(a for a in objects(app) if a.getRoleName() == "push button"
                                     and a.name == "Detener").getState().contains(
                                         Atspi.StateType.ENABLED), 5):
                failures.append("Detener was not taken")
            print(f"Detener was taken in {time.monotonic() - inicio:.3f} s")
            if not wait_for(lambda: "detenida" in linea.name or "terminada" in linea.name, 15):
                failures.append(f"the pass did not end: {linea.name}")
            time.sleep(1)
            cuenta = pedidos(sim["POSTAL_SIM_LOG"])
            if cuenta != {1: 1, 2: 1, 4: 1}:
                failures.append(f"the simulator was asked for {cuenta}, not packages 1, 2 and 4 "
                                "once")
            print(f"simulator requests by package: {cuenta}; window says {linea.name!r}")
        finally:
            if proc is not None:
                proc.kill()
                proc.wait()
            cierro_bus(bus)
            subprocess.run([stop_sim, simdir], env=env, stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL)
    for f in failures:
        print(f)
    print("numbering window while a request is out:", "ok" if not failures else
          f"{len(failures)} problems")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
