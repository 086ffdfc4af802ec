// bultera-cli reglas: Brazil's import rules, listed or changed.

#include <iostream>

#include "app/cli/cli_context.h"
#include "app/cli/cli_options.h"
#include "platform/list_model.h"
#include "records/reglas_brasil.h"
#include "shell/Funciones.h"
#include "shell/bultera_error.h"

namespace bultera::cli {

// Has three forms. With no word it lists the rules in force today. With CLAVE it shows every value
// of that key. With CLAVE=VALOR it stores a value starting at --desde, or today when --desde is
// not given.
int cmd_reglas(Context& ctx) {
    Options o;
    if (!o.Parse(ctx.words, {"--desde"}, {}) || o.positional().size() > 1)
        return ErrorDeUsoDe("reglas", o.error());
    // Dates are compared as YYYYMMDD strings, which sort the same way as the dates because the
    // digits have fixed width.
    const std::string hoy = HoyYYYYMMDD();
    DBConn& db = ctx.database();

    if (o.positional().empty()) {
        if (o.Has("--desde")) return ErrorDeUsoDe("reglas", "--desde va con CLAVE=VALOR");
        TListView lista;
        ListoReglasVigentes(LeoReglas(db), hoy, lista);
        PrintList(lista);
        return kOk;
    }

    const std::string& palabra = o.positional()[0];
    const std::size_t igual = palabra.find('=');
    if (igual == std::string::npos) {
        if (o.Has("--desde")) return ErrorDeUsoDe("reglas", "--desde va con CLAVE=VALOR");
        // Every value the key has had or will have, the one in force marked.
        const std::vector<TRegla> reglas = LeoReglas(db);
        const auto vigente = ReglaVigente(reglas, palabra, hoy);
        std::string desde_vigente;
        // Keeps the desde of the last rule in list order for this key that has already started;
        // rows with that desde get the "en vigor" mark only if ReglaVigente found a rule.
        for (const TRegla& r : reglas)
            if (r.clave == palabra && r.desde <= hoy) desde_vigente = r.desde;
        bool alguna = false;
        for (const TRegla& r : reglas) {
            if (r.clave != palabra) continue;
            alguna = true;
            std::cout << TextoDeLinea(r.clave) << "\t" << TextoDeLinea(r.valor) << "\t" << r.desde
                      << (vigente && r.desde == desde_vigente ? "\ten vigor" : "") << "\n";
        }
        if (!alguna) {
            std::cerr << "No hay ninguna regla " << TextoDeLinea(palabra) << "\n";
            return kFailed;
        }
        return kOk;
    }

    // The split is at the first '=', so "A=b=c" stores key "A" with value "b=c".
    const std::string clave = palabra.substr(0, igual);
    const std::string valor = palabra.substr(igual + 1);
    const std::string desde = o.Has("--desde") ? DateToYYYYMMDD(*o.Date("--desde")) : hoy;
    // A BulteraError from GuardoRegla is shown and the exit code is kFailed; any other exception
    // propagates.
    try {
        GuardoRegla(db, clave, valor, desde);
    } catch (const BulteraError& e) {
        std::cerr << e.what() << "\n";
        return kFailed;
    }
    return kOk;
}

}  // namespace bultera::cli
