// A day's labels merged into one document: 1,000 stored package labels (the
// simulator's own label PDFs) read from the database and merged in one
// format, with the time the engine takes to read those labels' rows beside
// it. Run once per format: the peak memory reported is the process's own.
//
//   bench_lote --dsn NAME [--formato original|10x15|a4-4] [--etiquetas N]

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "bench_common.h"
#include "data/DbObj.h"
#include "data/ImpQuery.h"
#include "postal-sim/documents.h"
#include "postal/base64.h"
#include "records/Config.h"
#include "records/lote_impresion.h"
#include "shell/Funciones.h"
#include "startup/inicializo_objetos.h"

using namespace bultera;
using Clock = std::chrono::steady_clock;

namespace {

void exec(DBConn& db, const std::string& sql) {
    TImpQuery q(db, true);
    q.SQL().Add(sql);
    q.ExecSQL();
}

double segundos(Clock::time_point desde) {
    return std::chrono::duration<double>(Clock::now() - desde).count();
}

double megas_pico() {
    rusage uso{};
    getrusage(RUSAGE_SELF, &uso);
    return static_cast<double>(uso.ru_maxrss) / 1024.0;
}

// The labels as the pass stores them: Base64 in rows of five 200-character pieces.
void guardar(DBConn& db, int etiquetas, const std::string& hoy) {
    for (const char* t : {"BUL00001", "BUL00013"}) exec(db, std::string("delete from ") + t);
    db.BeginTransaction();
    for (int id = 1; id <= etiquetas; ++id) {
        postal_sim::PackageData p;
        char numero[32];
        std::snprintf(numero, sizeof numero, "LX%09dUY", id);
        p.tracking_number = numero;
        p.recipient_name = "Destinatario " + std::to_string(id);
        p.recipient_city = "Sao Paulo";
        p.sender_name = "Tienda Sur";
        p.sender_country = "UY";
        p.weight_grams = "1250";
        p.commodities.push_back({"Libros", "490199", "1", "10.00"});
        const std::string pdf = postal_sim::PackageLabelPdf(p);
        const std::string texto = EncodeBase64(std::vector<unsigned char>(pdf.begin(), pdf.end()));
        exec(db, "insert into BUL00001 (id, fecha, receptornombre, trackingnumber) values (" +
                     std::to_string(id) + ", '" + hoy + "', '" + p.recipient_name + "', '" +
                     numero + "')");
        int orden = 0;
        for (std::size_t desde = 0; desde < texto.size(); desde += 1000, ++orden) {
            std::string sql =
                "insert into BUL00013 (tipo, subtipo, id, orden, texto1, texto2, "
                "texto3, texto4, texto5) values (1, 1, " +
                std::to_string(id) + ", " + std::to_string(orden);
            for (std::size_t k = 0; k < 5; ++k) {
                const std::size_t i = desde + k * 200;
                sql += ", '" + (i < texto.size() ? texto.substr(i, 200) : std::string(" ")) + "'";
            }
            exec(db, sql + ")");
        }
    }
    db.EndTransaction();
}

}  // namespace

int main(int argc, char** argv) {
    bench::EngineOptions o;
    std::string formato_nombre = "original";
    int etiquetas = 1000;
    bench::ParseEngineOptions(argc, argv, o, [&](const std::string& k, const std::string& v) {
        if (k == "--formato") formato_nombre = v;
        if (k == "--etiquetas") etiquetas = std::stoi(v);
    });
    const auto formato = FormatoDeNombre(formato_nombre);
    if (o.dsn.empty() || !formato) {
        std::cerr << "usage: bench_lote --dsn NAME [--formato original|10x15|a4-4] "
                     "[--etiquetas N]\n";
        return 2;
    }
    DBConn db;
    if (!bench::OpenBenchDatabase(db, o.dsn)) return 1;
    auto objetos = Inicializo_Objetos(db);
    const std::string hoy = DateToYYYYMMDD(Hoy());
    guardar(db, etiquetas, hoy);
    const double memoria_base = megas_pico();

    // The rows alone, as the engine reads them.
    auto t0 = Clock::now();
    const std::vector<int> ids = IdsPorFecha(db, TipoLote::Paquetes, Hoy(), Hoy());
    std::size_t filas = 0, caracteres = 0;
    {
        TImpQuery q(db);
        q.SQL().Add("select id, subtipo, texto1, texto2, texto3, texto4, texto5 from BUL00013");
        q.SQL().Add("where tipo=1 and subtipo=1 and id>0 order by id, subtipo, orden");
        q.Open();
        for (; !q.Eof(); q.Next(), ++filas)
            for (const char* c : {"texto1", "texto2", "texto3", "texto4", "texto5"})
                caracteres += q.FieldByName(c).AsString().size();
    }
    const double lectura = segundos(t0);

    t0 = Clock::now();
    std::vector<int> sin;
    const DocumentoUnido unido =
        ArmarLote(db, *objetos->_Configuracion, TipoLote::Paquetes, ids, *formato, sin);
    const double union_total = segundos(t0);

    std::printf("bench_lote %s formato=%s etiquetas=%zu filas=%zu (%.1f MB de texto)\n",
                o.dsn.c_str(), formato_nombre.c_str(), ids.size(), filas, caracteres / 1e6);
    std::printf("  leer las filas:              %.3f s\n", lectura);
    std::printf("  leer y unir (ArmarLote):     %.3f s -> %d páginas, %.1f MB de PDF%s\n",
                union_total, unido.paginas, unido.pdf.size() / 1e6,
                sin.empty() ? "" : " (con documentos ilegibles)");
    std::printf("  memoria pico: %.0f MB (%.0f MB antes de leer y unir)\n", megas_pico(),
                memoria_base);
    return sin.empty() && unido.paginas > 0 ? 0 : 1;
}
