// Schema versions: databases made by earlier programs are upgraded, whole and
// once; a newer one is refused.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <thread>

#include "base_de_fixture.h"
#include "data/ImpQuery.h"
#include "data/db_error.h"
#include "data/schema.h"
#include "data/version_esquema.h"
#include "test_db.h"

namespace bultera::test {
namespace {

using ::testing::HasSubstr;

// A later version's step as a test writes it: a column for the packages,
// filled by code from the rows already there.
PasoDeEsquema PasoQueAgregaUnaColumna(int version) {
    PasoDeEsquema paso;
    paso.version = version;
    paso.sql = "-- a later version's column\nALTER TABLE BUL00001 ADD COLUMN receptorNombreBusqueda "
               "varchar(200);\n";
    paso.relleno = [](DBConn& db) {
        TImpQuery q(db, true);
        q.SQL().Add("update BUL00001 set receptorNombreBusqueda = lower(receptorNombre)");
        q.ExecSQL();
    };
    return paso;
}

const std::vector<std::string> kEspecificadas = [] {
    std::vector<std::string> t(TablasDeLaAplicacion().begin(), TablasDeLaAplicacion().begin() + 17);
    return t;
}();

// These tests leave databases of other versions behind them: the test
// database is made anew for whatever runs next on it (other programs too).
class EsquemaDejadoComoNuevo : public DbTest {
protected:
    void TearDown() override {
        PasosDePrueba({});
        if (DBConn* d = directa_ ? directa_.get() : db_.get()) {
            DropSchema(*d);
            CreateSchema(*d);
        }
        DbTest::TearDown();
    }
};

class VersionEsquemaTest : public EsquemaDejadoComoNuevo {
protected:
    // Every row and every column of the seventeen shared tables.
    struct Foto {
        std::map<std::string, std::vector<std::string>> filas, columnas;
    };
    // `antes`: the columns of an earlier picture alone, so that a later
    // version's new column does not hide the rows it was added to.
    Foto Fotografiar(const Foto* antes = nullptr) {
        Foto f;
        for (const auto& t : kEspecificadas) {
            f.filas[t] = FilasDe(db(), t, antes ? antes->columnas.at(t) : std::vector<std::string>{});
            f.columnas[t] = ColumnasDe(db(), t);
        }
        return f;
    }
    bool Existe(const std::string& tabla) {
        std::vector<std::string> names;
        db().GetTableNames(names);
        for (auto& n : names)
            if (n == tabla || n == std::string("bul") + tabla.substr(3)) return true;
        return false;
    }
};
BULTERA_ON_EVERY_ENGINE(VersionEsquemaTest);

TEST_P(VersionEsquemaTest, ANewDatabaseRecordsThisProgramsVersion) {
    EXPECT_EQ(VersionDelPrograma(), VersionDeLasTablas());
    EXPECT_EQ(VersionDeLaBase(db()), VersionDelPrograma());
    EXPECT_EQ(Scalar("select valor from BUL00019 where clave = 'version'"),
              std::to_string(VersionDelPrograma()));
    EXPECT_EQ(ActualizarBase(db()).Aviso(), "");
    DropSchema(db());
    EXPECT_EQ(VersionDeLaBase(db()), -1) << "an empty database";
    EXPECT_FALSE(ActualizarBase(db()).hecha()) << "an empty database is left to CreateSchema";
}

TEST_P(VersionEsquemaTest, OlderDatabasesAreUpgradedWithEveryRowKept) {
    const int v = VersionDelPrograma();
    const struct {
        const char* nombre;
        const char* tablas;
        bool sin_fila_de_version;  // made before the version was recorded
        bool con_paso_de_prueba;
        int desde;
        int hasta;
    } casos[] = {
        {"specified tables only", kEsquemaEspecificado, false, false, 0, v},
        {"this release, version row lost", kEsquemaVersion1, true, false, 0, v},
        {"this release", kEsquemaVersion1, false, false, 1, v},
        {"specified tables only, to a later version", kEsquemaEspecificado, false, true, 0, v + 1},
        {"this release, to a later version", kEsquemaVersion1, false, true, 1, v + 1},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nombre);
        PasosDePrueba(c.con_paso_de_prueba ? std::vector{PasoQueAgregaUnaColumna(v + 1)}
                                           : std::vector<PasoDeEsquema>{});
        ASSERT_NO_FATAL_FAILURE(CargarFixture(db(), c.tablas));
        if (c.sin_fila_de_version) Exec("delete from BUL00019 where clave = 'version'");
        const Foto antes = Fotografiar();
        const auto identidad = Existe("BUL00019") ? FilasDe(db(), "BUL00019")
                                                  : std::vector<std::string>{};

        const ResultadoActualizacion r = ActualizarBase(db());
        EXPECT_EQ(r.desde, c.desde);
        EXPECT_EQ(r.hasta, c.hasta);
        EXPECT_EQ(r.Aviso(), c.desde == c.hasta
                                 ? ""
                                 : "La base de datos se actualizó de la versión " +
                                       std::to_string(c.desde) + " a la " +
                                       std::to_string(c.hasta) + ".");
        EXPECT_EQ(VersionDeLaBase(db()), c.hasta);

        const Foto despues = Fotografiar(&antes);
        EXPECT_EQ(despues.filas, antes.filas) << "every row as it was";
        for (const auto& t : kEspecificadas) {
            if (t == "BUL00001" && c.desde < 2) {
                // Version 2's search forms of the names, then the test's step.
                auto esperadas = antes.columnas.at(t);
                esperadas.push_back("receptorbusqueda");
                esperadas.push_back("remitentebusqueda");
                if (c.con_paso_de_prueba) esperadas.push_back("receptornombrebusqueda");
                EXPECT_EQ(despues.columnas.at(t), esperadas);
            } else {
                EXPECT_EQ(despues.columnas.at(t), antes.columnas.at(t)) << t;
            }
        }
        EXPECT_EQ(Scalar("select count(*) from BUL00018"), c.tablas == kEsquemaVersion1 ? "1" : "0");
        EXPECT_EQ(Scalar("select count(*) from BUL00019 where clave = 'identidad'"),
                  c.tablas == kEsquemaVersion1 ? "1" : "0");
        for (const auto& fila : identidad) {
            if (fila.starts_with("identidad")) {
                EXPECT_EQ(Scalar("select valor from BUL00019 where clave = 'identidad'"),
                          fila.substr(fila.find('\x1f') + 1));
            }
        }
        if (c.con_paso_de_prueba) {
            EXPECT_EQ(Scalar("select receptorNombreBusqueda from BUL00001 where id = 3"),
                      "carla dias");
        }
        // The rows already there got their search forms.
        EXPECT_EQ(Scalar("select count(*) from BUL00001 where receptorBusqueda is null"), "0");
        EXPECT_EQ(Scalar("select receptorBusqueda from BUL00001 where id = 3"), "carla dias");

        // Once is enough: the next program finds it done.
        EXPECT_FALSE(ActualizarBase(db()).hecha());
        // And init completes what is missing without undoing any of it.
        CreateSchema(db());
        EXPECT_EQ(FilasDe(db(), "BUL00001", antes.columnas.at("BUL00001")),
                  antes.filas.at("BUL00001"));
        EXPECT_EQ(VersionDeLaBase(db()), c.hasta);
    }
}

TEST_P(VersionEsquemaTest, AStepThatFailsLeavesTheDatabaseAsItWas) {
    PasoDeEsquema roto;
    roto.version = VersionDelPrograma() + 1;
    roto.sql = "CREATE TABLE BUL00099 (id integer);\nALTER TABLE BUL_NO_EXISTE ADD COLUMN x integer;\n";
    PasosDePrueba({roto});
    ASSERT_NO_FATAL_FAILURE(CargarFixture(db(), kEsquemaEspecificado));
    const auto antes = FilasDe(db(), "BUL00001");

    EXPECT_THROW(ActualizarBase(db()), DbError);
    EXPECT_FALSE(db().InTransaction());
    // Step 1's tables went with the failed step: one transaction for all.
    EXPECT_FALSE(Existe("BUL00019"));
    EXPECT_FALSE(Existe("BUL00018"));
    EXPECT_FALSE(Existe("BUL00099"));
    EXPECT_EQ(VersionDeLaBase(db()), 0);
    EXPECT_EQ(FilasDe(db(), "BUL00001"), antes);

    PasosDePrueba({});
    EXPECT_EQ(ActualizarBase(db()).hasta, VersionDelPrograma());
}

TEST_P(VersionEsquemaTest, ANewerDatabaseIsRefusedAndLeftAlone) {
    const int v = VersionDelPrograma();
    Exec("update BUL00019 set valor = '" + std::to_string(v + 3) + "' where clave = 'version'");
    try {
        ActualizarBase(db());
        FAIL() << "a newer database was accepted";
    } catch (const BaseMasNueva& e) {
        EXPECT_EQ(std::string(e.what()),
                  "La base de datos es de una versión más nueva de Bultera (versión " +
                      std::to_string(v + 3) + " de la base; este programa llega a la " +
                      std::to_string(v) + "): actualice el programa");
    }
    EXPECT_THROW(CreateSchema(db()), BaseMasNueva) << "init refuses it too";
    EXPECT_EQ(VersionDeLaBase(db()), v + 3);

    Exec("update BUL00019 set valor = 'dos' where clave = 'version'");
    try {
        ActualizarBase(db());
        FAIL() << "an unreadable version was accepted";
    } catch (const BulteraError& e) {
        EXPECT_THAT(e.what(), HasSubstr("\"dos\""));
    }
}

// Two programs open an old database at once: one upgrades it, the other
// waits for it and finds it done. The step would fail if it ran twice.
TEST_P(VersionEsquemaTest, TwoProgramsAtOnceUpgradeItOnce) {
    PasoDeEsquema lento = PasoQueAgregaUnaColumna(VersionDelPrograma() + 1);
    std::atomic<int> rellenos{0};
    lento.relleno = [&rellenos, previo = lento.relleno](DBConn& db) {
        ++rellenos;
        // Long enough for the other program to reach the lock meanwhile.
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        previo(db);
    };
    PasosDePrueba({lento});
    ASSERT_NO_FATAL_FAILURE(CargarFixture(db(), kEsquemaEspecificado));
    auto otra = ConnectTo(GetParam());
    ASSERT_TRUE(otra);

    ResultadoActualizacion a, b;
    std::string error_a, error_b;
    std::thread t1([&] {
        try {
            a = ActualizarBase(db());
        } catch (const std::exception& e) {
            error_a = e.what();
        }
    });
    std::thread t2([&] {
        try {
            b = ActualizarBase(*otra);
        } catch (const std::exception& e) {
            error_b = e.what();
        }
    });
    t1.join();
    t2.join();
    EXPECT_EQ(error_a, "");
    EXPECT_EQ(error_b, "");
    EXPECT_EQ(rellenos.load(), 1);
    EXPECT_EQ(a.hecha() + b.hecha(), 1) << "one of them says so";
    EXPECT_EQ(a.hasta, VersionDelPrograma());
    EXPECT_EQ(b.hasta, VersionDelPrograma());
    EXPECT_EQ(Scalar("select count(*) from BUL00019 where clave = 'version'"), "1");
}

// Through the data service, which runs each statement on its own: the
// version is read and a newer database refused; an older one is not upgraded
// without a transaction, and the message says where to do it.
class VersionEsquemaRemotaTest : public EsquemaDejadoComoNuevo {};
INSTANTIATE_TEST_SUITE_P(Remoto, VersionEsquemaRemotaTest,
                         ::testing::Values(TestEnginesAndRemote().back()), EngineName);

TEST_P(VersionEsquemaRemotaTest, AnOlderDatabaseIsSentToADirectUpgradeANewerOneRefused) {
    const int v = VersionDelPrograma();
    EXPECT_EQ(VersionDeLaBase(db()), v);
    EXPECT_FALSE(ActualizarBase(db()).hecha());

    Exec("delete from BUL00019 where clave = 'version'");
    try {
        ActualizarBase(db());
        FAIL() << "an older database was accepted through the data service";
    } catch (const BaseMasNueva&) {
        FAIL() << "an older database was taken for a newer one";
    } catch (const BulteraError& e) {
        EXPECT_THAT(e.what(), HasSubstr("versión anterior de Bultera (versión 0"));
        EXPECT_THAT(e.what(), HasSubstr("\"bultera-cli init\" en un puesto que la abra directamente"));
    }
    EXPECT_EQ(Scalar("select count(*) from BUL00019 where clave = 'version'"), "0");

    Exec("insert into BUL00019 (clave, valor) values ('version', '" + std::to_string(v + 1) + "')");
    EXPECT_THROW(ActualizarBase(db()), BaseMasNueva);
}

}  // namespace
}  // namespace bultera::test
