#!/usr/bin/env python3
"""The first day on a new workstation, in the real program.

Run inside a private D-Bus session under xvfb-run, as accesibilidad.py. With
no data source and no database yet, starts bultera, answers "Crear" in the
start-up dialog, then (the settings and one package put in by bultera-cli
meanwhile) opens "Enviar", ticks the package and presses "Numerar Paquetes"
in the same run of the program. Expected: the postal simulator is asked for
the package once and the package keeps its number; no window says that
another connection could not be opened.

    primer_dia.py BULTERA BULTERA_CLI START_SIM SCREENSHOT_DIR
"""
import os
import sqlite3
import subprocess
import sys
import tempfile
import time

from Xlib import X, display

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from accesibilidad import bus_accesible, cierro_bus, entorno, find_app, objects  # noqa: E402
from accesibilidad_saca import press, wait_for  # noqa: E402
from numeracion_viva import REMITENTE, espacio, fila, pedidos, planilla, sim_env  # noqa: E402
from programa_real import find_window, write_png  # noqa: E402


def boton(app, caption):
    return next((a for a in objects(app)
                 if a.getRoleName() == "push button" and a.name == caption), None)


def textos(app):
    try:
        return [a.name for a in objects(app) if a.getRoleName() == "label" and a.name]
    except Exception:
        return []


def main():
    bultera, cli, start_sim, shots = (os.path.abspath(a) for a in sys.argv[1:5])
    stop_sim = os.path.join(os.path.dirname(start_sim), "stop-sim")
    failures = []
    with tempfile.TemporaryDirectory(prefix="bultera-primer-dia-") as home:
        env = entorno(home)
        env.pop("BULTERA_CA_FILE", None)
        simdir = os.path.join(home, "sim")
        subprocess.run([start_sim, simdir, "--quiet"], env=env, check=True,
                       stdout=subprocess.DEVNULL)
        sim = sim_env(simdir)
        bus = bus_accesible()
        proc = None
        try:
            # Nothing made beforehand: the program finds no data source.
            proc = subprocess.Popen([bultera], env=env, cwd=home, stderr=subprocess.DEVNULL)
            d = display.Display()
            app = find_app("Bultera")
            if app is None:
                print("the program never showed up on the accessibility bus")
                return 1
            if wait_for(lambda: boton(app, "Crear")) is None:
                print("the start-up dialog did not offer to create the database")
                return 1
            press(app, "Crear")
            if wait_for(lambda: boton(app, "Enviar")) is None:
                print(f"the main window did not open after Crear: {textos(app)}")
                return 1
            base = os.path.join(home, "data", "bultera", "bultera.db")
            if not os.path.exists(base):
                print("Crear made no database")
                return 1

            # The office's settings and its first package.
            for args in (["config", "host=" + sim["POSTAL_SIM_URL"]],
                         ["config", "ca-file=" + sim["POSTAL_SIM_CA"]]):
                subprocess.run([cli] + args, env=env, check=True, stdout=subprocess.DEVNULL)
            tsv = os.path.join(home, "paquetes.tsv")
            with open(tsv, "w", encoding="utf-8", newline="") as f:
                f.write(planilla(["Ana"]))
            subprocess.run([cli, "importar", tsv] + REMITENTE, env=env, check=True,
                           stdout=subprocess.DEVNULL)

            press(app, "Enviar")
            window = wait_for(lambda: find_window(d, "Numeracion de Paquetes"))
            celda = wait_for(lambda: fila(app, "00000001"))
            if window is None or celda is None:
                print("the numbering window did not open with the package")
                return 1
            d.set_input_focus(window, X.RevertToParent, X.CurrentTime)
            d.sync()
            espacio(d, celda)
            press(app, "Numerar Paquetes")
            if not wait_for(lambda: pedidos(sim["POSTAL_SIM_LOG"]) == {1: 1}, 30):
                failures.append(f"the simulator was asked for {pedidos(sim['POSTAL_SIM_LOG'])}, "
                                "not package 1 once")
            ids = wait_for(lambda: [n for n in textos(app) if "terminada" in n or "detenida" in n
                                    or "numerado" in n], 20)
            time.sleep(0.5)
            geo = window.get_geometry()
            raw = window.get_image(0, 0, geo.width, geo.height, X.ZPixmap, 0xFFFFFFFF)
            os.makedirs(shots, exist_ok=True)
            write_png(os.path.join(shots, "primer_dia.png"), geo.width, geo.height, raw.data)
            dichos = textos(app)
            if any("otra conexión" in t for t in dichos):
                failures.append(f"a window says another connection could not be opened: {dichos}")
            if ids is None:
                failures.append(f"the pass never said it ended: {dichos}")
            with sqlite3.connect(base) as db:
                numero = db.execute("select trackingnumber from BUL00001 where id = 1").fetchone()
            if not numero or not numero[0]:
                failures.append(f"package 1 kept no number: {numero}")
            print(f"simulator requests: {pedidos(sim['POSTAL_SIM_LOG'])}; number {numero}; "
                  f"window says {ids}")
            pregunta = next((b for b in ("No", "Sí") if boton(app, b)), None)
            if pregunta:
                failures.append(f"a question was left open: {dichos}")
        finally:
            if proc is not None:
                proc.kill()
                proc.wait()
            cierro_bus(bus)
            subprocess.run([stop_sim, simdir], env=env, stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL)
    for f in failures:
        print(f)
    print("first day:", "ok" if not failures else f"{len(failures)} problems")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
