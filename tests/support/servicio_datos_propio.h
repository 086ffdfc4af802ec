#pragma once

#include <string>

namespace bultera::test {

// A data service of the test's own (tools/wsdata-server), started with the
// project's start-wsdata script in a temporary folder and stopped when the
// object goes. It answers for one alias and one user, over the ODBC data
// source `dsn` with the test database's login.
class ServicioDatosPropio {
public:
    static constexpr const char* kAlias = "REMOTO";
    static constexpr const char* kUsuario = "oficina";
    static constexpr const char* kClave = "s3creta&<dura>";

    explicit ServicioDatosPropio(const std::string& dsn);
    ~ServicioDatosPropio();
    ServicioDatosPropio(const ServicioDatosPropio&) = delete;
    ServicioDatosPropio& operator=(const ServicioDatosPropio&) = delete;

    // "https://127.0.0.1:PORT/ws/wsdata.exe"
    const std::string& url() const { return url_; }
    // "127.0.0.1:PORT", as an operator types it after /HOST=
    std::string host_port() const;
    const std::string& ca() const { return ca_; }
    const std::string& carpeta() const { return carpeta_; }
    // Why it could not be started; empty when it runs.
    const std::string& fallo() const { return fallo_; }
    // The request log so far.
    std::string Log() const;
    // Whether the service process is still alive.
    bool Vivo() const;

private:
    std::string carpeta_;
    std::string url_;
    std::string ca_;
    std::string fallo_;
};

}  // namespace bultera::test
