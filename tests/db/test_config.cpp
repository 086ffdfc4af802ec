// The settings record on every engine: one row, created once, updated after.

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "records/Config.h"
#include "sql_trace.h"
#include "test_db.h"

namespace bultera::test {
namespace {

// Fixture with no members of its own; the macro on the next line runs each test below once per
// engine and once through the remote path.
class ConfigTest : public DbTest {};
BULTERA_ON_EVERY_ENGINE_AND_REMOTE(ConfigTest);

// The stored fields, for comparing two records.
auto Stored(const TConfiguracion& c) {
    // Packs the eight stored fields into one tuple so a single EXPECT_EQ compares them all and
    // prints both sides on a mismatch. Debug is left out on purpose, since the save test shows it
    // is never written.
    return std::make_tuple(c.User, c.Password, c.Account, c.SubAccount, c.Host,
                           c.ImpresoraEtiquetas, c.ImpresoraSacas, c.ImpresionApaisada);
}

// Account, SubAccount and both printers get fixed values, so between cases only the user,
// password, host and landscape flag change.
void Fill(TConfiguracion& c, const std::string& user, const std::string& password,
          const std::string& host, bool apaisada) {
    c.User = user;
    c.Password = password;
    c.Account = "0012345";
    c.SubAccount = "01";
    c.Host = host;
    c.ImpresoraEtiquetas = "Zebra GK420";
    c.ImpresoraSacas = "Oficina Saca";
    c.ImpresionApaisada = apaisada;
}

TEST_P(ConfigTest, SalvoCreatesTheRowOnceThenUpdatesIt) {
    struct Save {
        std::string user, password, host;
        bool apaisada;
        std::vector<std::string> sql;
    };
    // Each entry lists the exact SQL its Salvo must issue. The first save finds no row, so it
    // inserts a stub holding only usuario and then updates every column. The second save finds the
    // row and goes straight to the update. Single quotes are doubled ('p''ss"w', 'O''Neil',
    // x=''1''), a double quote passes untouched, and the flag is written as 1 or 0.
    const std::vector<Save> saves = {
        {"ana",
         "p'ss\"w",
         "https://svc.example/ws",
         true,
         {"select * from BUL00004\n", "insert into BUL00004 (usuario) values ('ana')\n",
          "update BUL00004 set \n"
          "usuario='ana',\n"
          "password='p''ss\"w',\n"
          "account='0012345',\n"
          "subaccount='01',\n"
          "impresionapaisada=1,\n"
          "ImpresoraEtiquetas='Zebra GK420',\n"
          "Impresorasacas='Oficina Saca',\n"
          "host='https://svc.example/ws'\n"}},
        {"O'Neil",
         "",
         "https://svc.example/ws?x='1'",
         false,
         {"select * from BUL00004\n",
          "update BUL00004 set \n"
          "usuario='O''Neil',\n"
          "password='',\n"
          "account='0012345',\n"
          "subaccount='01',\n"
          "impresionapaisada=0,\n"
          "ImpresoraEtiquetas='Zebra GK420',\n"
          "Impresorasacas='Oficina Saca',\n"
          "host='https://svc.example/ws?x=''1'''\n"}},
    };
    TConfiguracion cfg(db());
    // Set before the saves so the checks after them can show that Debug is neither stored nor
    // cleared by Cargo.
    cfg.Debug = true;
    for (const auto& s : saves) {
        SCOPED_TRACE(s.user);
        Fill(cfg, s.user, s.password, s.host, s.apaisada);
        {
            // The trace lives only inside this block, so it records what Salvo sends and not the
            // Scalar queries below.
            SqlTrace trace;
            cfg.Salvo();
            EXPECT_EQ(trace.statements, s.sql);
        }
        // After either save the table still holds exactly one row.
        EXPECT_EQ(Scalar("select count(*) from BUL00004"), "1");
        EXPECT_EQ(Scalar("select impresionapaisada from BUL00004"), s.apaisada ? "1" : "0");

        // A second object reads from the database, so the comparison proves a round trip and not
        // merely the state held in cfg.
        TConfiguracion loaded(db());
        loaded.Cargo();
        EXPECT_EQ(Stored(loaded), Stored(cfg));
        EXPECT_FALSE(loaded.Debug) << "Debug is never stored";
        cfg.Cargo();
        EXPECT_TRUE(cfg.Debug) << "Cargo leaves Debug alone";
    }
}

TEST_P(ConfigTest, CargoReadsTheStoredRowAndOnlyOneAsTrue) {
    struct Case {
        const char* stored;  // impresionapaisada; nullptr: no row at all
        bool apaisada;
    };
    // Only "1" reads as true. "2", "-1" and NULL all read as false, and nullptr means no row is
    // inserted.
    const std::vector<Case> cases = {{"1", true},   {"0", false},    {"2", false},
                                     {"-1", false}, {"NULL", false}, {nullptr, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored ? c.stored : "no row");
        // The table is emptied for every case, so at most one row is there when Cargo reads.
        Exec("delete from BUL00004");
        if (c.stored)
            Exec(std::string("insert into BUL00004 (usuario, password, account, subaccount, "
                             "impresionapaisada, ImpresoraEtiquetas, ImpresoraSacas, host) "
                             "values ('u', 'p', 'a', 's', ") +
                 c.stored + ", 'e', 'i', 'h')");
        TConfiguracion cfg(db());
        // The record is primed with "previo" and the opposite flag, so each check proves Cargo
        // overwrote them. With no row, Cargo leaves the fields equal to those of a freshly built
        // record.
        Fill(cfg, "previo", "previo", "previo", !c.apaisada);
        SqlTrace trace;
        cfg.Cargo();
        // Cargo sends a single select whether or not a row exists.
        EXPECT_EQ(trace.statements, std::vector<std::string>{"select * from BUL00004\n"});
        if (c.stored)
            EXPECT_EQ(Stored(cfg),
                      std::make_tuple(std::string("u"), std::string("p"), std::string("a"),
                                      std::string("s"), std::string("h"), std::string("e"),
                                      std::string("i"), c.apaisada));
        else
            EXPECT_EQ(Stored(cfg), Stored(TConfiguracion(db())));
    }
}

}  // namespace
}  // namespace bultera::test
