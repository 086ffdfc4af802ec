#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "postal/EnviosCorreo.h"
#include "records/importacion_titulos.h"
#include "records/paquete.h"
#include "shell/coleccion.h"
#include "shell/hoja_calculo.h"

namespace bultera {

class TListView;
struct Objetos;

// What became of an imported row when it was saved.
enum class TEstadoFila { Leida, Guardada, ConAviso, Rechazada };

// One imported row: the package it describes, as the postal service would
// receive it, and where it stood in the pasted text or the file.
class TEnvioXls {
public:
    TDatosEnvio Envio;
    int Linea = 0;
    // The input's rows it came from, as read (several when adjacent rows
    // share an order number), for the sheet of refused rows.
    std::vector<std::vector<std::string>> Celdas;
    std::string Pedido;  // the order number, when the sheet has one
    TEstadoFila Estado = TEstadoFila::Leida;
    // The refusal of a refused row (every failed check), or the warnings of
    // one saved with them.
    std::string Resultado;
    // Why the row cannot be saved whatever the checks say (a control
    // character), or empty.
    std::string Rechazo;
    // A number column that held no number, or empty: refused after the
    // editor's checks, which speak of the value it gave (0) first.
    std::string NoNumero;
};

class TEnviosXls : public TColeccion<TEnvioXls> {};

// The common sender of an import (the "Emisor" group of the import window).
struct TEmisor {
    std::string nombre;
    std::string direccion;  // address lines separated by commas
    std::string ciudad;
    std::string pais;  // country code; empty when none is chosen
    std::string email;
    std::string codigopostal;
    std::string web;
    std::string estado;
};

// The field of the sender group a failed check is about, for the focus.
enum class TCampoEmisor { Nombre, Direccion, Ciudad, Pais, Email, CodigoPostal };

struct TFalloEmisor {
    TCampoEmisor campo;
    std::string mensaje;
};

// The six checks of "Guardar", in their order, each on the trimmed text:
// the first that fails, or nothing when the group may be saved. The web site
// and the state are optional.
std::optional<TFalloEmisor> ControlarEmisor(const TEmisor& emisor);

// A number of a spreadsheet cell: a point as decimal separator whatever the
// locale, with optional sign and exponent; a decimal comma where there is no
// point ("2,5" from a spreadsheet in a Spanish locale) reads as 2.5. Empty or
// not a number: 0. Too large for a double: infinite, which no database takes,
// so the row's save fails and is reported rather than stored as another value.
double NumeroImportado(const std::string& campo);
// Whether a cell reads as a number under NumeroImportado's rules; an empty
// one does not.
bool EsNumeroImportado(const std::string& campo);

// Progress of a long step: `hechos` of `total` done. For the progress bar of
// the window and the progress line of the command-line tool.
using TAvanceImportacion = std::function<void(int hechos, int total)>;

struct TFilaFallida {
    int linea = 0;
    std::string motivo;
};

// Where an import stopped when the connection or the data service was lost:
// the first line not saved (to go on from), the error, and what may have
// been saved unheard (empty when nothing).
struct TImportacionDetenida {
    int linea = 0;
    std::string motivo;
    std::string en_duda;
};

// The outcome of "Guardar": the packages saved (their ids, in row order),
// the rows that were not, by line, in line order (a row the checks refuse
// with the editor's message), the warnings of the rows saved all the same,
// the title lines that were passed over, and where it stopped, if it did.
struct TResultadoImportacion {
    int guardados = 0;
    std::vector<int> ids;
    std::vector<TFilaFallida> fallidas;
    std::vector<TFilaFallida> avisos;
    std::vector<int> titulos;
    std::optional<TImportacionDetenida> detenida;
};

// The spreadsheet import: rows pasted or read from files are collected, then
// saved as new packages with a common sender. The window and `bultera-cli
// importar` drive the same object.
class TImportacion {
public:
    explicit TImportacion(Objetos& o);
    TImportacion(const TImportacion&) = delete;
    TImportacion& operator=(const TImportacion&) = delete;

    // Appends a row for every line whose column 2 holds something (blank lines
    // and lines with an empty column 2 are passed over). The first line that
    // holds anything is passed over, and its line kept in LineasDeTitulos,
    // when it is a title line (EsFilaDeTitulos). The first row that
    // carries its own sender (column 31) fills `emisor` when its name is
    // empty at that moment; a sender already there stays. `avance` is called
    // after every line, blank ones included. Returns the rows appended.
    int Leer(const TFilasHoja& filas, TEmisor& emisor, const TAvanceImportacion& avance = {});
    // A title row that names the recipient, the document, the postal code
    // and the address or city (CorrespondenciaPorTitulos), or the titles a
    // profile names (`Perfil`), makes the rows below it read by their titles:
    // street, number and complement joined, a state by name or code, the
    // weight in grams when the title or the profile says so, decimal commas,
    // CPF/CNPJ and CEP without punctuation, and adjacent rows with the same
    // order number one parcel with a merchandise line each. The template's
    // own title line and any other first line keep the fixed order. A first
    // column titled "Error" (the sheet of refused rows) is left out. Raises
    // BulteraError, reading nothing, when a profile's titles are missing.
    //
    // Text pasted from a spreadsheet (tab-separated lines).
    int Pegar(const std::string& texto, TEmisor& emisor, const TAvanceImportacion& avance = {});

    // One list row per imported row: recipient name, then address, city,
    // state code, phone, postal code, the merchandise description and what
    // became of it when it was saved (TextoDeEstado).
    void Listar_Paquetes(TListView& lista) const;

    // Saves every row as a new package: rows without a sender of their own
    // take `emisor` (and keep it in Paquetes). Each row first goes through
    // the editor's checks (ChequeoPaquete, then ChequeoMercaderia for its
    // line), as the editor would show it; a row they refuse, or one with a
    // control character or a word in a number column, is not saved and is
    // reported with that message. The checks before buying are reported as
    // warnings; those rows are saved. Each row is saved whole or not at all;
    // a row that fails is reported with the engine's reason and the others
    // are saved. Rows are written and committed in groups of FilasPorGrupo,
    // so that a long import pays one disk sync and a few statements per group
    // rather than per row; a group the database refuses, for whatever reason,
    // is written again row by row, each in a transaction of its own, to keep
    // all but the refused rows. When the connection or the data service is
    // lost, the import stops at once: `detenida` says where, and the rows
    // before it are counted as they are. A group holds the package table's
    // write lock until it commits (a fraction of a second), so concurrent
    // imports and the editor take turns. `avance` is called after every
    // group. Raises BulteraError with the check's message when `emisor` fails
    // ControlarEmisor: the caller checks first.
    TResultadoImportacion Guardar(const TEmisor& emisor, const TAvanceImportacion& avance = {});

    // Writes the rows the last Guardar refused as a sheet that imports as it
    // stands: a first column "Error" with the reason, then the input's own
    // columns under its own titles (the template's when it had none).
    // .xlsx, .ods or .tsv by the name's ending. Returns the rows written.
    int EscribirErrores(const std::string& ruta) const;

    // What became of a row: empty before it is saved, "Guardado", "Guardado
    // con aviso: …" or "No se guardó: …" with every reason.
    static std::string TextoDeEstado(const TEnvioXls& fila);

    TEnviosXls Paquetes;
    // The title lines passed over by Leer.
    std::vector<int> LineasDeTitulos;
    // How the last title row was read by its titles (nothing: fixed order),
    // and its columns that no field takes, by title.
    std::optional<TCorrespondencia> Correspondencia;
    std::vector<std::string> ColumnasSinUso;
    // The input's title row, without an "Error" column; empty when it had none.
    std::vector<std::string> TitulosDeEntrada;
    // The match to read by instead of guessing from the titles.
    std::optional<TPerfilHoja> Perfil;

    // Fixed values of fields a sheet read by its titles lacks, over the
    // profile's (field -> value), and grams for the weight.
    std::map<int, std::string> ValoresFijos;
    bool PesoEnGramos = false;

    // The distribution mode (its code) every saved row gets.
    std::string ModoDeDistribucion = "33170";

    // The rows written and committed together.
    int FilasPorGrupo = 200;

private:
    // Reads a line's columns into a new row; false when column 2 is empty.
    bool agrego_fila(const TFilaHoja& fila, TEmisor& emisor);
    // Reads a line by its titles into a new row, or into the row above when
    // it carries the same order number.
    bool agrego_por_titulos(const TFilaHoja& fila, const TCorrespondencia& c, TEmisor& emisor);
    // The correspondence of the first row, or nothing for the fixed order.
    std::optional<TCorrespondencia> leo_titulos(const std::vector<std::string>& titulos);
    // Reads the sender columns of a line into a row (and into the group when
    // its name is empty).
    void agrego_remitente(const std::vector<std::string>& columnas, TEnvioXls& p, TEmisor& emisor);
    std::string codigo_de_estado(const std::string& nombre);
    // The catalog ids of a row's codes, each code looked up once per import.
    TPaquete::TIdsDeCatalogo ids_de(const TDatosEnvio& e);

    // The refusal of a row by the checks (empty when it may be saved) and
    // its warnings.
    std::string verifico(const TEnvioXls& fila, std::string& avisos);
    std::string verifico_copia(const TEnvioXls& fila, std::string& avisos);

    struct TGuardada {
        int linea;
        int id;
    };
    // Writes rows [desde, hasta) as new packages with two multi-row inserts,
    // inside the open write transaction; raises what the database answers.
    std::vector<TGuardada> guardo_juntas(int desde, int hasta);
    // The group [desde, hasta) in one transaction; false when the database
    // refused it and its rows are to be written one by one.
    bool guardo_grupo(int desde, int hasta, TResultadoImportacion& r);
    // One row in a transaction of its own (its own statements in the remote mode).
    void guardo_fila(int i, TResultadoImportacion& r);
    void detengo(TResultadoImportacion& r, int linea, const std::exception& e,
                 std::string en_duda = {});
    // Rows the checks refused in this Guardar, by index.
    std::vector<bool> rechazadas_;
    // Without a transaction (the remote data mode) nothing undoes a failed
    // row: the package row and lines it wrote under its new key `id` are
    // deleted here. Gives what could not be deleted, or an empty text.
    std::string quito_fila(int id);

    Objetos& objetos_;
    std::map<std::string, std::string> estados_;  // state name -> code, looked up once per import
    std::map<std::string, int> metodos_, modos_, ids_estados_, paises_, monedas_;  // code -> id
};

}  // namespace bultera
