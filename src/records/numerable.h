#pragma once

#include <string>
#include <vector>

#include "records/numeracion.h"

namespace bultera {

class DBConn;
class TImpQuery;
class TPostRequest;

namespace numeracion {

// What a numbering pass needs of a level. TPaquete, TSaca and TDespacho
// implement it; the pass (pasada_numeracion.h) does the rest the same way for
// the three.
class Numerable {
public:
    virtual ~Numerable() = default;

    // What tells the level from the other two.
    virtual const DescripcionDeNivel& Nivel() const = 0;
    // kTipoPaquete, kTipoSaca or kTipoDespacho.
    int TipoNumeracion() const { return Nivel().tipo; }
    // "paquete", "saca", "despacho": for the operator's messages.
    const char* NombreNivel() const { return Nivel().nombre; }
    // The level's table, whose trackingnumber column the number goes into.
    const char* TablaNivel() const { return Nivel().tabla; }
    virtual DBConn& BaseNumeracion() = 0;

    // The records without a number, in id order, as the numbering window lists them.
    virtual std::vector<int> IdsPendientes() = 0;
    // Loads the record to send (without its documents); false when it does not exist.
    virtual bool CargoParaNumerar(int id) = 0;
    // Loads the record with its stored documents (to print them); false when
    // it does not exist.
    virtual bool CargoConDocumentos(int id) = 0;
    // The number of the loaded record: stored, or just received.
    virtual std::string NumeroCargado() const = 0;
    // Why the record `id` may not get another number, or an empty text. The
    // pass asks it inside the transaction that claims the record.
    virtual std::string SinRenumerar(TImpQuery& q, int id) {
        (void)q;
        (void)id;
        return {};
    }

    // Why the loaded record should not be bought as it stands (the checks
    // before buying, joined), or an empty text. The pass sends it only when
    // this is empty or the operator says so.
    virtual std::string NoEnviar() { return {}; }
    // Why the loaded record can never be sent (the operator cannot override
    // it), or an empty text.
    virtual std::string NuncaEnviar() { return {}; }
    // What is wrong with a number the service returned for the loaded
    // record, or an empty text. It is stored all the same: it was bought.
    virtual std::string NumeroInvalido(const std::string& numero) const {
        (void)numero;
        return {};
    }

    // Once per pass, after the settings were reloaded.
    virtual void Cargo_Config() = 0;
    // Sends the loaded record; the reply is left in PedidoNumeracion().Response().
    virtual void PedirNumero() = 0;
    virtual TPostRequest& PedidoNumeracion() = 0;
    // Stores a reply body for the loaded record (its own transaction, or the
    // caller's when one is open).
    virtual void Proceso_Respuesta(const std::vector<std::string>& resp) = 0;
    // The refusal texts of the last reply; empty when it brought a number.
    virtual const std::vector<std::string>& ErroresNumeracion() const = 0;
    // Prints what the numbering window prints after a success.
    virtual void ImprimirNumerado() = 0;
};

}  // namespace numeracion
}  // namespace bultera
