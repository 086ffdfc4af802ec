// The spreadsheet import on every engine: row reading, the sender group,
// the four file formats and saving row by row.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "data/ImpQuery.h"
#include "data/db_error.h"
#include "objetos_test.h"
#include "planilla_office.h"
#include "planilla_test.h"
#include "platform/list_model.h"
#include "records/Objetos.h"
#include "records/importacion.h"
#include "records/importacion_columnas.h"
#include "records/paquete.h"
#include "servicios.h"
#include "shell/Funciones.h"
#include "shell/hoja_calculo.h"
#include "shell/text_utils.h"
#include "startup/inicializo_objetos.h"

namespace bultera::test {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

const TEmisor kComun{"Tienda Comun", "Av. Italia 100, of. 2", "Montevideo", "UY",
                     "ventas@comun.uy", "11300", "comun.uy", "MO"};

class ImportacionTest : public ObjetosTest {
protected:
    // Every stored package, in id order, as text: the columns the import
    // writes and its merchandise lines.
    std::vector<std::string> Paquetes() {
        std::vector<std::string> out;
        TImpQuery q(db(), true);
        q.SQL().Add(
            "select id, fecha, moneda, idModoDeDistribucion, valorDelFlete, altura, valorSeguro, "
            "largo, idMetodoDePago, receptorTelefono, receptorDireccion, receptorDireccionNumero, "
            "receptorDireccionOtrosDatos, receptorCiudad, receptorDocumento, "
            "receptorIdTipoDocumento, receptorEmail, receptorNombre, receptorCodigoPostal, "
            "receptorIdEstado, remitenteDireccion, remitenteDireccionNumero, "
            "remitenteDireccionOtrosDatos, remitenteCiudad, remitenteIdPais, remitenteEmail, "
            "remitenteNombre, remitenteCodigoPostal, remitenteDireccionWeb, trackingnumber, peso, "
            "ancho from BUL00001 order by id");
        q.Open();
        TPaquete p(*o_);
        std::vector<int> ids;
        while (!q.Eof()) {
            std::string fila;
            for (int i = 1; i < q.FieldCount(); ++i) {
                const TField f = q.Field(i);
                // Reals compared as numbers: engines print them differently.
                const std::string n = LowerCase(f.FieldName());
                const bool real = n == "valordelflete" || n == "altura" || n == "valorseguro" ||
                                  n == "largo" || n == "peso" || n == "ancho";
                fila += (real ? q.FloatToStr(f.AsFloat()) : f.AsString()) + "|";
            }
            ids.push_back(q.Field(0).AsInteger());
            out.push_back(fila);
            q.Next();
        }
        for (std::size_t k = 0; k < ids.size(); ++k) {
            p.mercaderias.cargar(ids[k]);
            for (int m = 0; m < p.mercaderias.Count(); ++m) {
                const TMercaderia& l = p.mercaderias.get_item(m);
                out[k] += l.descripcion + "/" + l.codigoHs + "/" + q.FloatToStr(l.cantidad) + "/" +
                          q.FloatToStr(l.valor) + "|";
            }
        }
        return out;
    }
    std::string Columna(int id, const std::string& columna) {
        return Scalar("select " + columna + " from BUL00001 where id=" + std::to_string(id));
    }
};
BULTERA_ON_EVERY_ENGINE_AND_REMOTE(ImportacionTest);

TEST_P(ImportacionTest, PastedRowsAreReadAsTheLayoutSays) {
    TImportacion imp(*o_);
    TEmisor emisor;
    std::vector<Celdas> filas{
        // A heading whose column 2 is blank, and an empty line: both passed over.
        FilaPlanilla({{2, ""}, {6, "Nombre"}}),
        Celdas{},
        FilaPlanilla({{6, "Ana\tMaría"}, {10, "+55 11 5555-0101"}, {11, "13083-970"},
                      {16, "3"}, {23, "2.50"}}),
        FilaPlanilla({{6, "Beto"}, {10, "  21 4444-0000 "}, {7, "Estado Que No Existe"},
                      {9, "Solo calle"}, {17, "2,5"}}),
    };
    int avances = 0;
    EXPECT_EQ(imp.Pegar(ComoTsv(filas), emisor, [&](int hechos, int total) {
        EXPECT_EQ(total, 4);
        EXPECT_EQ(hechos, ++avances);
    }), 2);
    EXPECT_EQ(avances, 4);
    ASSERT_EQ(imp.Paquetes.Count(), 2);
    const TDatosEnvio& a = imp.Paquetes.get_item(0).Envio;
    EXPECT_EQ(imp.Paquetes.get_item(0).Linea, 3);
    EXPECT_EQ(a.Recipient_name, "Ana\tMaría");  // the quoted tab stayed in its field
    EXPECT_EQ(a.Recipient_Phone, "11 5555-0101");
    EXPECT_EQ(a.Recipient_postal_code, "13083970");
    EXPECT_EQ(a.Recipient_state, "SP");
    EXPECT_EQ(a.Recipient_address_1, "Rua das Flores");
    EXPECT_EQ(a.Recipient_address_2, "120");
    EXPECT_EQ(a.Recipient_address_3, "apto 3");
    ASSERT_EQ(a.Mercaderias.Count(), 1);
    EXPECT_DOUBLE_EQ(a.Mercaderias.get_item(0).commodity_value, 7.5);
    EXPECT_EQ(a.Currency_type, "USD");
    EXPECT_EQ(a.Distribution_mode, "33170");
    EXPECT_EQ(a.Payment_taxes_mode, "DDU");
    EXPECT_EQ(a.Recipient_documentType, "1");
    const TDatosEnvio& b = imp.Paquetes.get_item(1).Envio;
    EXPECT_EQ(b.Recipient_Phone, "21 4444-0000");
    EXPECT_EQ(b.Recipient_state, "");
    EXPECT_EQ(b.Recipient_address_2, "");
    EXPECT_DOUBLE_EQ(b.Weight_total_parcel, 2.5);

    TListView lista;
    imp.Listar_Paquetes(lista);
    ASSERT_EQ(lista.Count(), 2);
    EXPECT_THAT(Fila(lista.Item(0)), ElementsAre("Ana\tMaría", "Rua das Flores", "Campinas", "SP",
                                                 "11 5555-0101", "13083970", "Libros", ""))
        << "no outcome before it is saved";
    // No row carried a sender: the group stays empty.
    EXPECT_EQ(emisor.nombre, "");
}

TEST_P(ImportacionTest, TheFirstRowWithASenderFillsTheGroupAndKeepsItsOwn) {
    const std::map<int, std::string> propio{{31, "Loja Própria"}, {32, "Rua Um, 5"},
                                            {33, "Porto Alegre"}, {34, "br"},
                                            {35, "loja@propria.br"}, {36, "90000"},
                                            {37, "propria.br"}, {38, "RS"}};
    std::map<int, std::string> otro = propio;
    otro[31] = "Otra Tienda";
    otro[34] = "zz";  // no country has this code: nothing is chosen
    {
        TImportacion imp(*o_);
        TEmisor emisor;
        imp.Pegar(ComoTsv({FilaPlanilla(), FilaPlanilla(propio), FilaPlanilla(otro)}), emisor);
        EXPECT_EQ(emisor.nombre, "Loja Própria");
        EXPECT_EQ(emisor.direccion, "Rua Um, 5");
        EXPECT_EQ(emisor.pais, "BR");
        EXPECT_EQ(emisor.estado, "RS");
        EXPECT_EQ(imp.Paquetes.get_item(1).Envio.Sender_address_line_2, "5");
    }
    {
        TImportacion imp(*o_);
        TEmisor emisor;
        imp.Pegar(ComoTsv({FilaPlanilla(otro)}), emisor);
        EXPECT_EQ(emisor.nombre, "Otra Tienda");
        EXPECT_EQ(emisor.pais, "");
        EXPECT_EQ(imp.Paquetes.get_item(0).Envio.Sender_country, "ZZ");
    }
    {
        // A sender typed before pasting stays.
        TImportacion imp(*o_);
        TEmisor emisor = kComun;
        imp.Pegar(ComoTsv({FilaPlanilla(propio)}), emisor);
        EXPECT_EQ(emisor.nombre, kComun.nombre);
        EXPECT_EQ(emisor.ciudad, kComun.ciudad);
    }

    // Saved: the row keeps its own sender, the others get the common one.
    TImportacion imp(*o_);
    TEmisor emisor = kComun;
    // The row's own sender complete, as the editor's checks want it.
    std::map<int, std::string> con_propio = propio;
    con_propio[6] = "Con propio";
    imp.Pegar(ComoTsv({FilaPlanilla(con_propio), FilaPlanilla({{6, "Sin propio"}})}), emisor);
    const TResultadoImportacion r = imp.Guardar(emisor);
    ASSERT_EQ(r.ids.size(), 2u);
    EXPECT_EQ(Columna(r.ids[0], "remitenteNombre"), "Loja Própria");
    EXPECT_EQ(Columna(r.ids[0], "remitenteIdPais"), Scalar("select id from BUL00009 where codigo='BR'"));
    EXPECT_EQ(Columna(r.ids[1], "remitenteNombre"), "Tienda Comun");
    EXPECT_EQ(Columna(r.ids[1], "remitenteDireccion"), "Av. Italia 100");
    EXPECT_EQ(Columna(r.ids[1], "remitenteDireccionNumero"), "of. 2");
    EXPECT_EQ(Columna(r.ids[1], "remitenteIdPais"), Scalar("select id from BUL00009 where codigo='UY'"));
    EXPECT_EQ(Columna(r.ids[1], "remitenteDireccionWeb"), "comun.uy");
}

TEST_P(ImportacionTest, EveryRowBecomesANewPackageEvenWhenPastedTwice) {
    // The shared record holds a numbered package before the import.
    TPaquete& p = *o_->_paquete;
    p.receptorNombre = "Anterior";
    ASSERT_TRUE(p.salvo());
    GuardoNumero(db(), p.Id, "LX000000001UY");
    Exec("update BUL00001 set fecha='20200101' where id=1");
    ASSERT_TRUE(p.cargo(1, false));

    TImportacion imp(*o_);
    TEmisor emisor = kComun;
    const std::string bloque = ComoTsv({FilaPlanilla({{6, "Uno"}}), FilaPlanilla({{6, "Dos"}})});
    imp.Pegar(bloque, emisor);
    imp.Pegar(bloque, emisor);
    TListView lista;
    imp.Listar_Paquetes(lista);
    EXPECT_EQ(lista.Count(), 4);
    std::vector<int> avances;
    imp.FilasPorGrupo = 3;
    const TResultadoImportacion r = imp.Guardar(emisor, [&](int h, int) { avances.push_back(h); });
    EXPECT_EQ(r.guardados, 4);
    EXPECT_THAT(r.fallidas, IsEmpty());
    EXPECT_THAT(r.ids, ElementsAre(2, 3, 4, 5));
    EXPECT_THAT(avances, ElementsAre(3, 4));
    EXPECT_EQ(Scalar("select count(*) from BUL00001 where receptorNombre in ('Uno','Dos')"), "4");
    EXPECT_EQ(Scalar("select count(*) from BUL00001 where id>1 and fecha=" +
                     TImpQuery(db()).StrQuoted(HoyYYYYMMDD())), "4");
    EXPECT_EQ(Scalar("select count(*) from BUL00001 where id>1 and trackingnumber=''"), "4");
    EXPECT_EQ(Columna(1, "receptorNombre"), "Anterior");
    EXPECT_EQ(Scalar("select count(*) from BUL00002 where id>1"), "4");
    EXPECT_EQ(Columna(2, "idMetodoDePago"), Scalar("select id from BUL00006 where codigo='DDU'"));
    EXPECT_EQ(Columna(2, "idModoDeDistribucion"), Scalar("select id from BUL00005 where codigo='33170'"));
    EXPECT_EQ(Columna(2, "receptorIdTipoDocumento"), "1");
    EXPECT_EQ(Columna(2, "receptorIdEstado"), Scalar("select id from BUL00008 where codigo='SP'"));
}

TEST_P(ImportacionTest, TheSixChecksComeInOrderAndSaveNothing) {
    struct Caso {
        TEmisor emisor;
        TCampoEmisor campo;
        const char* mensaje;
    };
    TEmisor sin_nombre = kComun, sin_dir = kComun, sin_ciudad = kComun, sin_pais = kComun,
            sin_mail = kComun, sin_cp = kComun;
    sin_nombre.nombre = "  ";
    sin_nombre.email = "";  // the first failing check is reported
    sin_dir.direccion = "";
    sin_ciudad.ciudad = "\t";
    sin_pais.pais = "";
    sin_mail.email = "";
    sin_cp.codigopostal = "";
    const Caso casos[] = {
        {sin_nombre, TCampoEmisor::Nombre, "Falta ingresar el nombre del emisor"},
        {sin_dir, TCampoEmisor::Direccion, "Falta ingresar la dirección del emisor"},
        {sin_ciudad, TCampoEmisor::Ciudad, "Falta ingresar la ciudad del emisor"},
        {sin_pais, TCampoEmisor::Pais, "Falta seleccionar el pais del emisor"},
        {sin_mail, TCampoEmisor::Email, "Falta ingresar el mail del emisor"},
        {sin_cp, TCampoEmisor::CodigoPostal, "Falta ingresar el codigo postal del emisor"},
    };
    for (const Caso& c : casos) {
        const auto fallo = ControlarEmisor(c.emisor);
        ASSERT_TRUE(fallo.has_value()) << c.mensaje;
        EXPECT_EQ(fallo->campo, c.campo);
        EXPECT_EQ(fallo->mensaje, c.mensaje);
        TImportacion imp(*o_);
        TEmisor e = c.emisor;
        imp.Pegar(ComoTsv({FilaPlanilla()}), e);
        EXPECT_THROW(imp.Guardar(e), BulteraError);
    }
    TEmisor opcionales = kComun;
    opcionales.web = opcionales.estado = "";
    EXPECT_FALSE(ControlarEmisor(opcionales).has_value());
    EXPECT_EQ(Scalar("select count(*) from BUL00001"), "0");
}

TEST_P(ImportacionTest, EveryFormatGivesTheSamePackages) {
    const std::vector<Celdas> filas{
        FilaPlanilla({{1, "Pedido"}, {2, ""}, {6, "Destinatario"}}),  // heading row
        FilaPlanilla({{1, ""}, {6, "Ana \"Nena\" Souza"}, {9, "Rua A; 10, casa"},
                      {10, "+55 11 5555-0101"}, {11, "13083-970"}, {16, "3"}, {23, "2.50"}}),
        FilaPlanilla({{6, "Bruno Lima"}, {19, "Café, en grano\ntostado"}, {17, "0.75"},
                      {31, "Loja Própria"}, {32, "Rua Um, 5"}, {33, "Porto Alegre"}, {34, "BR"},
                      {36, "90000"}}),
        FilaPlanilla({{6, "Carla\tDias"}, {7, "Rio de Janeiro"}, {29, "12.5"}, {10, "21 5555"}}),
    };
    // The tab-separated form cannot hold a quote or a line break in a cell.
    std::vector<Celdas> tsv_filas = filas;
    tsv_filas[1][5] = "Ana Nena Souza";
    tsv_filas[2][18] = "Café, en grano tostado";

    const fs::path dir = fs::temp_directory_path() / ("bultera-imp-" + std::to_string(getpid()));
    fs::create_directories(dir);
    EscribirArchivo((dir / "filas.txt").string(), ComoTsv(tsv_filas));
    EscribirArchivo((dir / "punto_y_coma.csv").string(), ComoCsv(filas, ';'));
    EscribirArchivo((dir / "comas.csv").string(), ComoCsv(filas, ','));
    EscribirXlsx((dir / "libro.xlsx").string(), filas);
    // The office suite's own format, written by the suite from the tab-separated file.
    std::vector<std::string> archivos{"filas.txt", "punto_y_coma.csv", "comas.csv", "libro.xlsx"};
    const bool hay_office = !ProgramaOffice().empty();
    if (hay_office) {
        ASSERT_NO_FATAL_FAILURE(
            ConvertirAOdsConOffice((dir / "filas.txt").string(), (dir / "libro.ods").string()));
        archivos.push_back("libro.ods");
    }

    std::vector<std::string> esperado;
    for (const std::string& archivo : archivos) {
        SCOPED_TRACE(archivo);
        Exec("delete from BUL00001");
        Exec("delete from BUL00002");
        TImportacion imp(*o_);
        TEmisor emisor = kComun;
        EXPECT_EQ(imp.Leer(LeerArchivoHoja((dir / archivo).string()), emisor), 3);
        const TResultadoImportacion r = imp.Guardar(emisor);
        EXPECT_EQ(r.guardados, 3);
        std::vector<std::string> paquetes = Paquetes();
        if (archivo != "filas.txt" && archivo != "libro.ods") {
            // The quote and the line break come through the other formats.
            EXPECT_THAT(paquetes[0], HasSubstr("Ana \"Nena\" Souza"));
            EXPECT_THAT(paquetes[1], HasSubstr("Café, en grano\ntostado/"));
            paquetes[0].replace(paquetes[0].find("Ana \"Nena\" Souza"), 16, "Ana Nena Souza");
            paquetes[1].replace(paquetes[1].find("grano\ntostado"), 13, "grano tostado");
        }
        if (esperado.empty()) {
            esperado = paquetes;
            ASSERT_EQ(esperado.size(), 3u);
            EXPECT_THAT(esperado[0], HasSubstr("|Rua A; 10|casa|"));
            EXPECT_THAT(esperado[0], HasSubstr("|11 5555-0101|"));
            EXPECT_THAT(esperado[0], HasSubstr("/3.000000/7.500000|"));
        } else {
            EXPECT_EQ(paquetes, esperado);
        }
    }
    fs::remove_all(dir);

    // A refused row sends its group through the row-by-row save, which must
    // store the same packages as the group's two statements.
    Exec("delete from BUL00001");
    Exec("delete from BUL00002");
    std::vector<Celdas> con_mala = tsv_filas;
    con_mala.push_back(FilaPlanilla({{6, "Mala"}, {17, "1e999"}}));
    TImportacion imp(*o_);
    TEmisor emisor = kComun;
    imp.Pegar(ComoTsv(con_mala), emisor);
    const TResultadoImportacion r = imp.Guardar(emisor);
    EXPECT_EQ(r.guardados, 3);
    ASSERT_EQ(r.fallidas.size(), 1u);
    EXPECT_EQ(r.fallidas[0].linea, 5);
    EXPECT_EQ(Paquetes(), esperado);
    if (!hay_office)
        REQUIRE_SERVICE("no está soffice (libreoffice-calc-nogui, scripts/install-deps): "
                        "no se probó un .ods escrito por la planilla de oficina");
}

// Each row goes through the editor's checks in the editor's order, then the
// merchandise window's, then the cells that are not numbers; a control
// character refuses the row before anything. None of them is saved; the
// warnings of the saved rows come by line.
TEST_P(ImportacionTest, RowsAreCheckedAsTheEditorChecksThem) {
    const std::vector<Celdas> filas{
        FilaPlanilla({{6, "Buena"}}),
        FilaPlanilla({{6, "Sin flete"}, {28, "0"}}),
        FilaPlanilla({{6, "Sin numero"}, {9, "Rua sem numero"}}),
        FilaPlanilla({{6, "Sin codigo"}, {24, ""}}),
        FilaPlanilla({{6, "Seguro raro"}, {29, "diez"}}),
        FilaPlanilla({{6, std::string("Con\0nulo", 8)}}),
        FilaPlanilla({{6, "Con\x01" "control"}, {28, "0"}}),
        FilaPlanilla({{6, "Avisada"}, {15, "11111111111"}, {24, "49"}}),
    };
    TImportacion imp(*o_);
    TEmisor emisor = kComun;
    ASSERT_EQ(imp.Pegar(ComoTsv(filas), emisor), 8);
    const TResultadoImportacion r = imp.Guardar(emisor);
    EXPECT_EQ(r.guardados, 2);
    std::vector<std::string> fallidas;
    for (const TFilaFallida& f : r.fallidas)
        fallidas.push_back(std::to_string(f.linea) + ": " + f.motivo);
    EXPECT_THAT(fallidas, ElementsAre("2: Monto de Flete incorrecto",
                                      "3: Falta ingresar el número de la dirección",
                                      "4: Falta ingresar el código ",
                                      "5: La columna 29 (Seguro) no tiene un número: \"diez\"",
                                      "6: carácter de control en Destinatario",
                                      "7: carácter de control en Destinatario"));
    ASSERT_EQ(r.avisos.size(), 1u);
    EXPECT_EQ(r.avisos[0].linea, 8);
    EXPECT_EQ(r.avisos[0].motivo,
              "El CPF del receptor no es válido: son 11 dígitos y los dos últimos deben ser sus "
              "dígitos verificadores; El código arancelario de la mercadería 1 debe tener de 6 a 8 "
              "dígitos");
    EXPECT_THAT(r.titulos, IsEmpty());
    EXPECT_EQ(Scalar("select count(*) from BUL00001"), "2");
    EXPECT_EQ(Scalar("select count(*) from BUL00002"), "2");
    EXPECT_EQ(Scalar("select max(id) from BUL00001"), "2") << "refused rows take no key";
}

// A first line of titles is passed over, and only a first line.
TEST_P(ImportacionTest, AFirstTitleLineIsPassedOver) {
    TImportacion imp(*o_);
    TEmisor emisor;
    const std::vector<Celdas> filas{Celdas{}, TitulosDeColumnas(), FilaPlanilla({{6, "Ana"}}),
                                    TitulosDeColumnas()};
    EXPECT_EQ(imp.Pegar(ComoTsv(filas), emisor), 2);
    EXPECT_THAT(imp.LineasDeTitulos, ElementsAre(2));
    EXPECT_EQ(imp.Paquetes.get_item(0).Envio.Recipient_name, "Ana");
    // Later title lines are rows: the checks refuse them ("Pedido" has no state).
    EXPECT_EQ(imp.Paquetes.get_item(1).Linea, 4);
    emisor = kComun;
    const TResultadoImportacion r = imp.Guardar(emisor);
    EXPECT_THAT(r.titulos, ElementsAre(2));
    EXPECT_EQ(r.guardados, 1);
    ASSERT_EQ(r.fallidas.size(), 1u);
    EXPECT_EQ(r.fallidas[0].linea, 4);
}

TEST_P(ImportacionTest, FailedRowsLeaveNothingAndTheOthersAreSaved) {
    std::vector<Celdas> filas;
    std::vector<int> malas;
    for (int i = 1; i <= 1000; ++i) {
        std::map<int, std::string> c{{6, "Destinatario " + std::to_string(i)},
                                     {19, "Artículo " + std::to_string(i)}};
        if (i % 100 == 37) {
            // Too large for any database, half in the package row, half in
            // its merchandise line: refused before anything is written.
            c[(i / 100) % 2 ? 23 : 17] = "1e999";
            malas.push_back(i);
        }
        filas.push_back(FilaPlanilla(c));
    }
    TImportacion imp(*o_);
    imp.FilasPorGrupo = 64;  // several groups, some holding a failed row
    TEmisor emisor = kComun;
    imp.Pegar(ComoTsv(filas), emisor);
    const TResultadoImportacion r = imp.Guardar(emisor);
    EXPECT_EQ(r.guardados, 990);
    std::vector<int> lineas;
    for (const TFilaFallida& f : r.fallidas) {
        lineas.push_back(f.linea);
        EXPECT_THAT(f.motivo, HasSubstr("no cabe en la base de datos"));
    }
    EXPECT_EQ(lineas, malas);
    EXPECT_EQ(Scalar("select count(*) from BUL00001"), "990");
    EXPECT_EQ(Scalar("select count(distinct id) from BUL00002"), "990");
    EXPECT_EQ(Scalar("select count(*) from BUL00002"), "990");
    EXPECT_EQ(Scalar("select count(*) from BUL00002 where id not in (select id from BUL00001)"), "0");
    EXPECT_EQ(Scalar("select count(*) from BUL00001 where fecha is null or receptorNombre is null"),
              "0");
    // The keys of the failed rows were given to the next ones: none is missing.
    EXPECT_EQ(Scalar("select max(id) from BUL00001"), "990");
    for (int linea : {36, 38, 1000})
        EXPECT_EQ(Scalar("select count(*) from BUL00002 where descripcion='Artículo " +
                         std::to_string(linea) + "'"),
                  "1");
}

// Rows of the layout with their line numbers, as the file readers give them.
TFilasHoja FilasNumeradas(int n) {
    TFilasHoja filas;
    for (int i = 1; i <= n; ++i)
        filas.push_back({i, FilaPlanilla({{6, "Destinatario " + std::to_string(i)}})});
    return filas;
}

// A null character in row 250 of 450: the engine would get a cut statement
// (on PostgreSQL it once ended the import with its transaction gone). The
// row is refused by line with its reason, every other row is saved.
TEST_P(ImportacionTest, ANulByteFailsItsRowAloneAndTheImportGoesOn) {
    TImportacion imp(*o_);
    TEmisor emisor = kComun;
    ASSERT_EQ(imp.Leer(FilasNumeradas(450), emisor), 450);
    imp.Paquetes.get_item(249).Envio.Recipient_name = std::string("Zapa\0tos", 8);
    const TResultadoImportacion r = imp.Guardar(emisor);
    EXPECT_EQ(r.guardados, 449);
    ASSERT_EQ(r.fallidas.size(), 1u);
    EXPECT_EQ(r.fallidas[0].linea, 250);
    EXPECT_THAT(r.fallidas[0].motivo, HasSubstr("\"Zapa…\" tiene un carácter nulo (código 0)"));
    EXPECT_FALSE(r.detenida);
    EXPECT_EQ(Scalar("select count(*) from BUL00001"), "449");
    EXPECT_EQ(Scalar("select count(*) from BUL00001 where receptorNombre='Destinatario 251'"), "1");
}

// A NUL in one row's state, in a CSV file as a web shop sent it: the catalog
// is not asked for that state (the engine would refuse the lookup and end the
// whole file there); the row is refused by its line and column, and every
// other row is saved.
TEST_P(ImportacionTest, ANulInACsvStateRefusesThatRowAndTheRestIsSaved) {
    std::vector<Celdas> filas;
    for (int i = 1; i <= 38; ++i)
        filas.push_back(FilaPlanilla({{6, "Destinatario " + std::to_string(i)}}));
    filas[11][6] = std::string("S\0o Paulo", 9);
    const fs::path dir = fs::temp_directory_path() / ("bultera-nul-" + std::to_string(getpid()));
    fs::create_directories(dir);
    const std::string ruta = (dir / "tienda.csv").string();
    EscribirArchivo(ruta, ComoCsv(filas, ';'));
    const TFilasHoja leidas = LeerArchivoHoja(ruta);
    fs::remove_all(dir);
    TImportacion imp(*o_);
    TEmisor emisor = kComun;
    ASSERT_EQ(imp.Leer(leidas, emisor), 38);
    const TResultadoImportacion r = imp.Guardar(emisor);
    EXPECT_EQ(r.guardados, 37);
    ASSERT_EQ(r.fallidas.size(), 1u);
    EXPECT_EQ("Línea " + std::to_string(r.fallidas[0].linea) + ": " + r.fallidas[0].motivo,
              "Línea 12: carácter de control en Estado");
    EXPECT_FALSE(r.detenida);
    EXPECT_EQ(Scalar("select count(*) from BUL00001"), "37");
    EXPECT_EQ(Scalar("select count(*) from BUL00001 where receptorNombre='Destinatario 12'"), "0");
}

// The connection or the data service goes between two groups: the import
// stops at once (no row after it is tried, none is counted as failed) and
// says how many were saved and from which line to go on.
TEST_P(ImportacionTest, ALostConnectionStopsTheImportAndSaysWhereToGoOn) {
    const Engine& engine = GetParam();
    if (engine.name == "sqlite") GTEST_SKIP() << "an embedded file has no connection to lose";
    std::unique_ptr<ServicioDatosPropio> propio;
    std::string backend;
    if (engine.remoto) {
        // A service of this test's own, since it is stopped.
        propio = std::make_unique<ServicioDatosPropio>(engine.dsn);
        ASSERT_EQ(propio->fallo(), "");
        o_.reset();
        ConectoAlServicio(*propio);
        o_ = Inicializo_Objetos(db());
    } else {
        backend = Scalar("select pg_backend_pid()");
    }
    const auto corto = [&] {
        if (propio) {
            propio.reset();  // stopped as an operator stops it (SIGTERM)
            return;
        }
        const auto otra = ConnectTo(engine);
        TImpQuery q(*otra, true);
        q.SQL().Add("select pg_terminate_backend(" + backend + ")");
        q.Open();
    };

    TImportacion imp(*o_);
    imp.FilasPorGrupo = 10;
    TEmisor emisor = kComun;
    imp.Leer(FilasNumeradas(45), emisor);
    int llamadas = 0;
    const TResultadoImportacion r = imp.Guardar(emisor, [&](int hechos, int) {
        ++llamadas;
        if (hechos == 20) corto();
    });
    EXPECT_EQ(r.guardados, 20);
    EXPECT_THAT(r.fallidas, IsEmpty());
    ASSERT_TRUE(r.detenida);
    EXPECT_EQ(r.detenida->linea, 21);
    EXPECT_EQ(r.detenida->en_duda, "");
    EXPECT_EQ(llamadas, 2);  // stopped in the third group
    // What was saved, seen on a connection of its own.
    o_.reset();
    if (!engine.remoto) db_ = ConnectTo(engine);
    EXPECT_EQ(Scalar("select count(*) from BUL00001"), "20");
    EXPECT_EQ(Scalar("select count(*) from BUL00001 where receptorNombre in ('Destinatario 20', "
                     "'Destinatario 21')"),
              "1");
}

}  // namespace
}  // namespace bultera::test
