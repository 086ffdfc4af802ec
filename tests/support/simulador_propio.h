#pragma once

#include <map>
#include <string>

namespace bultera::test {

// A postal simulator of the test's own, started with the project's start-sim
// script in a temporary folder and stopped when the object goes: its request
// log counts what this test alone asked for.
class SimuladorPropio {
public:
    // `opciones`: further postal-sim options, already quoted for the shell.
    explicit SimuladorPropio(const std::string& opciones = "");
    ~SimuladorPropio();
    SimuladorPropio(const SimuladorPropio&) = delete;
    SimuladorPropio& operator=(const SimuladorPropio&) = delete;

    const std::string& url() const { return url_; }
    const std::string& ca() const { return ca_; }
    // Why it could not be started; empty when it runs.
    const std::string& fallo() const { return fallo_; }

    // Requests of operation `op` since the last Marca(), by their reference
    // (a package's id, a bag's local number); with `con_numero`, only those
    // whose answer handed out a number (the labels bought).
    std::map<int, int> Pedidos(const std::string& op = "RequestShipTrackingNumber",
                               bool con_numero = false) const;
    void Marca();

private:
    std::string carpeta_;
    std::string url_;
    std::string ca_;
    std::string fallo_;
    std::size_t desde_ = 0;  // log bytes already counted
};

}  // namespace bultera::test
