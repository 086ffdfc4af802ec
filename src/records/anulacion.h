#pragma once

#include <optional>
#include <string>

namespace bultera {

class DBConn;
struct Objetos;

// A parcel that will not travel: its client cancelled, or the counter refused
// its content. Its number and label stay (they were paid for); it goes into
// no bag and never reaches the service. Kept in BUL00026.

// The reason a parcel was annulled, or nothing when it was not.
std::optional<std::string> MotivoDeAnulacion(DBConn& db, int idPaquete);

// "Paquete anulado: <motivo>", or an empty text: what the scan, a new bag and
// the numbering pass answer for it.
std::string TextoDeAnulado(DBConn& db, int idPaquete);

// Annuls the package with the operator's reason. Refused, with a text that
// says why, when there is no such package, no reason, it is
// annulled already, or it is in a bag (it must be taken out first). An empty
// text when done.
std::string AnuloPaquete(Objetos& o, int idPaquete, const std::string& motivo);
// Undoes it; refused when the package is not annulled.
std::string RestituyoPaquete(Objetos& o, int idPaquete);

}  // namespace bultera
