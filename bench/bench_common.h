// What the engine benchmarks share: their options, opening the database and
// timing a script through the engine's own client. Header-only: each .cpp
// here is a program of its own.

#pragma once

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "data/DbObj.h"
#include "data/ImpQuery.h"
#include "data/schema.h"
#include "records/paquete.h"

namespace bultera::bench {

// The options every engine benchmark takes.
struct EngineOptions {
    std::string engine = "sqlite";  // or "postgresql"
    std::string dsn;
    std::string sqlite_file;  // the database file, for sqlite3
    std::string psql;         // the psql command line, connection included
};

// Reads "--name value" pairs: the engine's into `o`, any other through
// `other(name, value)`. A name without a value is ignored.
template <class Other>
void ParseEngineOptions(int argc, char** argv, EngineOptions& o, Other other) {
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string k = argv[i], v = argv[i + 1];
        if (k == "--engine")
            o.engine = v;
        else if (k == "--dsn")
            o.dsn = v;
        else if (k == "--sqlite-file")
            o.sqlite_file = v;
        else if (k == "--psql")
            o.psql = v;
        else
            other(k, v);
    }
}

// Opens the data source and adds the tables it lacks; false, said on
// stderr, when it cannot be opened.
inline bool OpenBenchDatabase(DBConn& db, const std::string& dsn) {
    TDBParameters p;
    p.Alias = dsn;
    if (!db.Connect(p, "bench")) {
        std::cerr << "cannot open " << dsn << ": " << db.LastError() << "\n";
        return false;
    }
    CreateSchema(db);
    return true;
}

// Runs the script file through the engine's own client (sqlite3 or psql)
// and removes it; the seconds it took.
inline double RunClientScript(const EngineOptions& o, const std::string& script) {
    std::string command = o.engine == "sqlite"
                              ? "sqlite3 '" + o.sqlite_file + "' < " + script + " > /dev/null"
                              : o.psql + " -q -f " + script + " > /dev/null";
    auto start = std::chrono::steady_clock::now();
    if (std::system(command.c_str()) != 0) std::cerr << "client failed: " << command << "\n";
    double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::remove(script.c_str());
    return seconds;
}

// The simulator a numbering benchmark talks to.
struct ServiceOptions {
    std::string url;
    std::string ca;
};

// Takes --url and --ca into `s`; false for any other option. The CA file
// goes to the environment, where the records' web clients read it.
inline bool TakeServiceOption(const std::string& k, const std::string& v, ServiceOptions& s) {
    if (k == "--url")
        s.url = v;
    else if (k == "--ca")
        setenv("BULTERA_CA_FILE", (s.ca = v).c_str(), 1);
    else
        return false;
    return true;
}

// Empties what numbering benchmarks fill: packages, their lines, errors,
// documents and claims.
inline void EmptyNumberingTables(DBConn& db) {
    for (const char* t : {"BUL00001", "BUL00002", "BUL00012", "BUL00013", "BUL00018"}) {
        TImpQuery q(db, true);
        q.SQL().Add(std::string("delete from ") + t);
        q.ExecSQL();
    }
}

// `cuantos` packages that pass the checks before buying, saved in one
// transaction through `paquete`; their ids.
inline std::vector<int> GuardoPaquetes(DBConn& db, TPaquete& paquete, int cuantos) {
    std::vector<int> ids;
    db.BeginTransaction();
    for (int i = 0; i < cuantos; ++i) {
        paquete.inicializar();
        paquete.receptorNombre = "Destinatario " + std::to_string(i);
        paquete.remitenteNombre = "Tienda Sur";
        paquete.idModo = 1;
        paquete.remitenteIdPais = 1;
        paquete.receptorIdEstado = 1;  // AC: its CEPs, for the checks before buying
        paquete.receptorCodigoPostal = "69900000";
        paquete.moneda = "USD";
        paquete.peso = 0.5;
        for (int l = 0; l < 2; ++l) {
            auto& m = paquete.mercaderias.add();
            m.descripcion = "Libro " + std::to_string(l);
            m.codigoHs = "490199";
            m.cantidad = 1;
            m.valor = 12.5;
        }
        paquete.salvo();
        ids.push_back(paquete.Id);
    }
    db.EndTransaction();
    return ids;
}

}  // namespace bultera::bench
