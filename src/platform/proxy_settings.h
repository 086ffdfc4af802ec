#pragma once

#include <string>

namespace bultera {

// The HTTP proxy the web clients go through, as the operator sets it in the
// proxy file (the stand-in of the registry key "Software\Quenlor\Proxy").
struct ProxySettings {
    std::string host;       // empty: no proxy
    int port = 0;           // used unchanged
    int autentication = 0;  // 0 none, 1 Basic, 2 Digest, 3 NTLM; other values: none
    std::string user;
    std::string pass;
};

// Reads section [Proxy] of ProxySettingsPath() (values HOST, PORT,
// AUTENTICATION, USER, PASS). Values that are missing are written with their
// defaults (empty texts, 0), so the operator finds all five in place; the
// file is private to the user (mode 0600). A file that cannot be written
// raises nothing (the values read are used). A file that exists but cannot be
// read or parsed, or a PORT that is not a port number, raises BulteraError
// naming the file, and the file is left as it is: going out without the
// proxy the operator set is worse than not going out.
ProxySettings LoadProxySettings();
ProxySettings LoadProxySettings(const std::string& path);

}  // namespace bultera
