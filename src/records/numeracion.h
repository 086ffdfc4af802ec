#pragma once

#include <cstddef>
#include <functional>
#include <pugixml.hpp>
#include <string>
#include <vector>

#include "shell/bultera_error.h"

namespace bultera {

class DBConn;
class THttpsClient;
class TImpQuery;

// What the three records share when they store a reply of the postal service:
// reading the reply's `return` element, the error rows of BUL00012 and the
// documents of BUL00013. Each record keeps its own level code (`tipo`):
// 1 package, 2 bag, 3 dispatch.
namespace numeracion {

inline constexpr int kTipoPaquete = 1;
inline constexpr int kTipoSaca = 2;
inline constexpr int kTipoDespacho = 3;

// Document kinds (`subtipo`) within a level.
inline constexpr int kSubtipoEtiqueta = 1;     // package label
inline constexpr int kSubtipoEtiquetas = 1;    // bag labels
inline constexpr int kSubtipoManifiesto = 2;   // bag manifest
inline constexpr int kSubtipoFacturaCN38 = 1;  // dispatch CN 38 invoice

// The error texts stored for a record, in `orden` order.
std::vector<std::string> LeerErrores(TImpQuery& q, int tipo, int id);

// A stored document: the five pieces of each of its rows joined as read, in
// `orden` order. On a dialect that stores an empty text as one space the
// document keeps those spaces, which its decoder skips.
std::string LeerDocumento(TImpQuery& q, int tipo, int subtipo, int id);

// A stored error text is at most this many characters; a document is stored
// in pieces of this many characters, five to a row.
inline constexpr std::size_t kLargoTexto = 200;
inline constexpr int kPiezasPorFila = 5;

// Parses the reply body (its lines joined) into `xml` and returns the
// `return` child of the response element (found without regard to prefix or
// letter case; the last one when there are several). A body that is empty,
// is not XML or has no `return` raises BulteraError with a Spanish message
// that says why, from what `cliente` knows of the exchange: its last error
// when the exchange failed, otherwise its HTTP status and, for a SOAP fault,
// the fault's text.
pugi::xml_node LeerRetorno(pugi::xml_document& xml, const std::vector<std::string>& resp,
                           const THttpsClient& cliente);

// What a level takes from the `return` element of its reply. Each level walks
// the direct children in document order; names are compared whole and with
// case, so a prefixed element matches nothing.
struct RespuestaLeida {
    std::vector<std::string> errores;  // error texts, in order
    std::string numero;                // the number the service gave
    std::string documento;             // label (package, bag) or CN 38 (dispatch)
    std::string documento2;            // return label (package) or manifest (bag)
    bool rechazado = false;            // the service refused the request
};
RespuestaLeida LeerRespuestaPaquete(pugi::xml_node retorno);
RespuestaLeida LeerRespuestaSaca(pugi::xml_node retorno);
// A dispatch is refused only by its "error" element being "true": the
// descriptions that come with a success are dropped.
RespuestaLeida LeerRespuestaDespacho(pugi::xml_node retorno);

// The text of a reply element, trimmed: its text and CDATA children joined.
std::string Texto(pugi::xml_node elemento);

// The first `largo` characters of UTF-8 text (never half a character).
std::string PrimerosCaracteres(const std::string& texto, std::size_t largo);

// The level's name with its article: "el paquete", "la saca", "el despacho".
std::string ElNivel(const std::string& nivel);

// A reply that refused without saying why, or that brought neither a number
// nor a refusal, still fails with a text the operator can act on: `errores`
// gets that text (and is left as it is otherwise). `nivel` is the level's
// name ("paquete").
void ExplicoFallo(std::vector<std::string>& errores, bool rechazado, const std::string& numero,
                  const std::string& nivel);

// What tells one level of numbering from the others: everything else of
// reading, explaining and storing a reply is the same for the three.
struct DescripcionDeNivel {
    int tipo;            // kTipoPaquete, kTipoSaca or kTipoDespacho
    const char* nombre;  // "paquete", "saca", "despacho": for the operator's messages
    const char* tabla;   // whose trackingnumber column the number goes into
    RespuestaLeida (*leer)(pugi::xml_node retorno);
    int subtipo_documento;   // the document stored with the number
    int subtipo_documento2;  // the second one; 0: kept in memory only
};
extern const DescripcionDeNivel kNivelPaquete;
extern const DescripcionDeNivel kNivelSaca;
extern const DescripcionDeNivel kNivelDespacho;

// Reads the reply to record `id`'s request, explains a failure that came
// without reasons (ExplicoFallo), hands what it read to `leida` (the record
// keeps it, so that a number the database then refuses can still be told)
// and stores it in one commit: its error rows, or its number and documents.
// The old error rows go before the reply is read: when the reply cannot be
// read (BulteraError), their removal is still committed; once it was read, a
// failure rolls back all of it. Inside a transaction that is already open it
// only joins it.
void GuardoRespuesta(const DescripcionDeNivel& nivel, TImpQuery& q, pugi::xml_document& xml,
                     int id, const std::vector<std::string>& resp, const THttpsClient& cliente,
                     const std::function<void(const RespuestaLeida&)>& leida);

// The number and documents of record `id`.
void SalvarNumeracion(const DescripcionDeNivel& nivel, TImpQuery& q, int id,
                      const std::string& numero, const std::string& documento,
                      const std::string& documento2);

// "delete from BUL00012" for the record `id` of level `tipo`.
void BorrarErrores(TImpQuery& q, int tipo, int id);

// One row per non-empty text, `orden` 1, 2, ..., each cut to kLargoTexto
// characters.
void SalvarErrores(TImpQuery& q, int tipo, int id, const std::vector<std::string>& errores);

// The record a number was for is gone: nothing holds the number.
class SinDestino : public BulteraError {
public:
    using BulteraError::BulteraError;
};

// "update <tabla> set trackingnumber=..." for the record `id`; SinDestino
// when no row took it (the record was deleted meanwhile).
void SalvarNumero(TImpQuery& q, const std::string& tabla, int id, const std::string& numero);

// Stores a document's Base64 text in rows of five 200-character pieces,
// `orden` 1, 2, ..., after deleting the rows the record had for that kind.
// An empty text leaves the record without a document of that kind.
void SalvarDocumento(TImpQuery& q, int tipo, int subtipo, int id, const std::string& texto);


}  // namespace numeracion
}  // namespace bultera
