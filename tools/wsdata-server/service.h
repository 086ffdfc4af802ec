#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "wsdata-server/users.h"

namespace bultera::odbc {
class Connection;
}

namespace bultera::wsdata {

// What the client sent, read from the seven-line body.
struct Request {
    std::string alias, user, password, action;
    std::string statement;  // decoded
};

// Reads the body. The login travels unescaped, so each element is taken as
// the text between its tags rather than parsed as XML.
Request ParseRequest(const std::string& body);

// The <Query> text back to the statement: URL decoding, then the numeric
// character references the client made of "$" and accented letters.
std::string DecodeQuery(const std::string& encoded);

struct Answer {
    std::string body;
    bool ok = false;
    std::string detail;  // for the log: what failed, never a secret
};

// Serves requests on any number of threads: each takes an ODBC connection of
// its alias from a pool, runs in autocommit and gives the connection back.
class Service {
public:
    explicit Service(const std::string& config_path);
    ~Service();

    Answer Handle(const Request& request);

private:
    std::unique_ptr<odbc::Connection> take(const std::string& conexion);
    void give_back(const std::string& conexion, std::unique_ptr<odbc::Connection> c);

    Users users_;
    std::mutex mutex_;
    std::map<std::string, std::vector<std::unique_ptr<odbc::Connection>>> pool_;
};

}  // namespace bultera::wsdata
