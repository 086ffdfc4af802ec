// DBConn's remote kind: the login checked by the data service.

#include "data/DBRequest.h"
#include "data/DbObj.h"
#include "data/db_error.h"

namespace bultera {

// Copies the login and Host into the request and sends a connect.
bool DBConn::connect_remote() {
    TDBRequest& r = *request_;
    r.UserName = Usuario;
    r.Alias = Alias;
    r.Password = Password;
    r.Host = Host;
    const std::string answer = r.Send(TDBAction::DbConnect);
    std::string mensaje;
    bool well_formed = false;
    if (WebAnswerOk(answer, mensaje, nullptr, &well_formed)) {
        remote_connected_ = true;
        return true;
    }
    // A readable refusal returns false with the service's message. An unreadable or empty answer
    // throws instead, naming Host and the transport's reason.
    if (!well_formed) {
        const std::string motivo = r.LastTransportError();
        throw BulteraError(mensaje + " (" + Host + ")" + (motivo.empty() ? "" : ": " + motivo));
    }
    last_error_ = mensaje;
    return false;
}

}  // namespace bultera
