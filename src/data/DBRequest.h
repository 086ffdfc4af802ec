#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "data/DbObj.h"
#include "data/field_type.h"
#include "data/mem_table.h"
#include "data/statement_backend.h"

namespace bultera {

class THttpsClient;

// One request to the remote data service: the login, the address and the
// statement lines of the next request. DBConn owns one; the query objects of
// the remote kind use their connection's.
class TDBRequest {
public:
    TDBRequest();
    ~TDBRequest();
    TDBRequest(const TDBRequest&) = delete;
    TDBRequest& operator=(const TDBRequest&) = delete;

    // The web client, made on first use with the local transport settings,
    // so that a connection that never goes remote opens no web client.
    THttpsClient& Pag();

    std::string Alias;
    std::string UserName;
    std::string Password;
    std::string Host;
    std::vector<std::string> Query;

    // Empties Ms and writes the seven-line body of that operation into it,
    // positioned at its start.
    void CreateRequest(TDBAction Operacion, std::stringstream& Ms) const;
    // Posts Ms from its start to Host; the answer body as text. An
    // unreachable service gives an empty answer (LastTransportError() says why).
    std::string Execute(std::stringstream& Ms);
    // Builds, posts and answers one request with Query as it stands.
    std::string Send(TDBAction Operacion);

    // Why the last exchange failed; empty after one that completed.
    std::string LastTransportError() const;
    // Whether the last answer went past the transport's max-respuesta.
    bool AnswerTooLarge() const;

    // Ends the current login: the query objects made under it stop, as
    // statements stop with a closed engine connection. Every connect,
    // disconnect, and the end of the request object, ends it.
    void CerrarSesion() { ++*sesion_; }
    // Counts the logins ended; a query object keeps the count it was made under.
    std::shared_ptr<const std::uint64_t> Sesion() const { return sesion_; }

private:
    std::unique_ptr<THttpsClient> pag_;
    std::shared_ptr<std::uint64_t> sesion_ = std::make_shared<std::uint64_t>(0);
};

// The statement as it travels in the <Query> element: the lines, each ended
// by CR LF, with "$" and U+00A0 to U+00FF as numeric character references,
// whatever the ANSI code page (Windows-1252) cannot hold as "?", then
// URL-encoded on one line.
std::string EncodeWebQuery(const std::vector<std::string>& lines);

// The column type of a "FieldType" name of the answer, compared exactly; a
// name it does not know gives nullopt (the column is then read as text).
std::optional<TFieldType> Get_FieldTypeD(const std::string& name);

// The in-memory table a remote query reads: column definitions and rows of
// texts, NULL where a row gave no value.
using TWebDataSet = TMemTable;

// Loads the answer of an open request into ds, replacing what it held, opens
// it and moves to the first row. Dates and date-times become yyyyMMdd, as the
// tables hold dates (a date-time keeps no time of day), times "00:00:00"; a
// value for a column the answer did not define is ignored. Raises
// DbError for an answer that is not well-formed XML, and for one whose
// "Error" element is not 0 (with the service's "Message", "SqlState" and
// "NativeError").
void AddData(const std::string& answer, TWebDataSet& ds);

// Reads the answer to a connect or execute request: true when it is
// well-formed and its "Error" is 0 or missing; otherwise false with the
// service's message (or why the answer was unreadable) in `mensaje`, and
// the engine's "SqlState" and "NativeError" when the service gave them.
bool WebAnswerOk(const std::string& answer, std::string& mensaje, std::string* sqlstate = nullptr,
                 bool* well_formed = nullptr, long* native_error = nullptr);

// The statements of a remote query object, run through the connection's request.
std::unique_ptr<StatementBackend> MakeWebDataBackend(TDBRequest& request);

}  // namespace bultera
