// The windows' own costs: from process start until the main window is
// shown, and the package list filled with 10,000 packages, with the wall
// time and the peak memory, beside the engine's own client running the
// list's statement. Run on the offscreen platform (bench/run does).
//
//   bench_gui --engine sqlite|postgresql --dsn NAME [--sqlite-file F | --psql CMD] [--rows N]

#include <sys/resource.h>
#include <unistd.h>

#include <QApplication>
#include <QDateEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeView>
#include <chrono>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <sstream>

#include "../bench_common.h"
#include "data/ImpQuery.h"
#include "records/Config.h"
#include "shell/Funciones.h"
#include "startup/inicializo_objetos.h"
#include "startup/startup_args.h"
#include "ui/aplicacion.h"
#include "ui/arranque.h"
#include "ui/frmListado.h"
#include "ui/frmPrincipal.h"

namespace {

using namespace bultera;

// Seconds since this process started, from the kernel's start time.
double SegundosDesdeElInicio() {
    std::ifstream stat("/proc/self/stat");
    std::string linea;
    std::getline(stat, linea);
    std::istringstream campos(linea.substr(linea.rfind(')') + 2));
    std::string campo;
    for (int i = 3; i <= 22; ++i) campos >> campo;  // field 22: starttime, in clock ticks
    const double inicio = std::stod(campo) / static_cast<double>(sysconf(_SC_CLK_TCK));
    std::ifstream uptime("/proc/uptime");
    double ahora = 0;
    uptime >> ahora;
    return ahora - inicio;
}

double MegabytesMaximos() {
    rusage uso{};
    getrusage(RUSAGE_SELF, &uso);
    return static_cast<double>(uso.ru_maxrss) / 1024.0;
}

// The list's rows, as many as asked, dated today, two merchandise lines each.
void Poblar(DBConn& db, const std::string& engine, int filas) {
    const std::string hoy = HoyYYYYMMDD();
    const std::string serie =
        engine == "sqlite"
            ? "with recursive n(i) as (select 1 union all select i+1 from n where i<" +
                  std::to_string(filas) + ") select i from n"
            : "select i from generate_series(1, " + std::to_string(filas) + ") i";
    TImpQuery q(db, true);
    for (const std::string& sql :
         {std::string("delete from BUL00002"), std::string("delete from BUL00001"),
          "insert into BUL00001 (id, fecha, remitentenombre, receptornombre, trackingnumber) "
          "select i, '" + hoy + "', 'Remitente ' || i, 'Destinatario ' || i, '' from (" + serie +
              ") s",
          "insert into BUL00002 (id, orden, descripcion, codigohs, cantidad, valor) "
          "select i, o, 'Mercaderia ' || o, '640399', 1, 10 from (" + serie +
              ") s, (select 0 as o union all select 1) k"}) {
        q.SQL().Clear();
        q.SQL().Add(sql);
        q.ExecSQL();
    }
}

}  // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    bench::EngineOptions o;
    int filas = 10000;
    bench::ParseEngineOptions(argc, argv, o, [&](const std::string& k, const std::string& v) {
        if (k == "--rows") filas = std::stoi(v);
    });
    Q_INIT_RESOURCE(bultera);
    int qt_argc = 1;
    TAplicacion app(qt_argc, argv);

    // Start-up as the program does it.
    StartupArgs args;
    args.alias = o.dsn;
    TformPrincipal principal;
    DBConn db;
    if (!AbrirBaseDeDatos(args, db)) return 1;
    CreateSchema(db);
    auto objetos = Inicializo_Objetos(db);
    objetos->_Configuracion->Cargo();
    principal.setObjetos(*objetos);
    principal.show();
    if (!QTest::qWaitForWindowExposed(&principal)) return 1;
    const double arranque = SegundosDesdeElInicio();

    Poblar(db, o.engine, filas);
    TformListado listado(*objetos);
    listado.show();
    if (!QTest::qWaitForWindowExposed(&listado)) return 1;
    auto* lista = listado.findChild<QTreeView*>(QStringLiteral("lista"));
    const auto inicio = std::chrono::steady_clock::now();
    listado.findChild<QPushButton*>(QStringLiteral("SpeedButton1"))->click();
    QApplication::processEvents();  // the view lays out and paints what it shows
    const double lleno =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - inicio).count();
    const int mostradas = lista->model()->rowCount();

    // The engine's client running the list's statement, rows to /dev/null.
    const std::string script = "/tmp/bench_gui_" + std::to_string(getpid()) + ".sql";
    {
        std::ofstream f(script);
        f << "select p.id, p.remitentenombre, p.receptornombre, p.trackingnumber,\n"
             "  (select count(*) from BUL00002 c where c.id=p.id) as lineas,\n"
             "  (select min(m.descripcion) from BUL00002 m where m.id=p.id\n"
             "     and m.orden=(select min(o.orden) from BUL00002 o where o.id=p.id)) as mercaderia\n"
             "from BUL00001 p where fecha>='"
          << HoyYYYYMMDD() << "' and fecha<='" << HoyYYYYMMDD() << "' order by id;\n";
    }
    const double cliente = bench::RunClientScript(o, script);

    std::cout << std::fixed << std::setprecision(3) << "bench_gui " << o.engine
              << ": main window shown " << arranque << " s after process start (target < 0.5 s)\n"
              << "bench_gui " << o.engine << ": list of " << mostradas << " packages filled in "
              << lleno << " s; engine client " << cliente << " s; ratio "
              << std::setprecision(2) << lleno / cliente << "x (target < 0.5 s, < 3x)\n"
              << "bench_gui " << o.engine << ": peak memory " << std::setprecision(1)
              << MegabytesMaximos() << " MB (target < 150 MB)\n";
    return mostradas == filas ? 0 : 1;
}
