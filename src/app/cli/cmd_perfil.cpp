// bultera-cli perfil, perfiles: the saved sheet profiles of the office.

#include <algorithm>
#include <iostream>

#include "app/cli/cli_context.h"
#include "app/cli/cli_options.h"
#include "records/Objetos.h"
#include "records/importacion_titulos.h"
#include "records/perfiles_importacion.h"
#include "shell/hoja_calculo.h"
#include "shell/text_utils.h"

namespace bultera::cli {

namespace {

int usage(const std::string& error) { return ErrorDeUsoDe("perfil", error); }

// Prints the profile name followed by its description lines, each indented by two spaces.
void imprimo(const TPerfilHoja& p) {
    std::cout << "Perfil " << p.nombre << "\n";
    for (const std::string& l : LineasDePerfil(p)) std::cout << "  " << l << "\n";
}

// The first row that holds anything, without an "Error" column.
std::vector<std::string> titulos_de(const std::string& ruta) {
    // Rows where every column is blank after trimming are skipped. A first column that reads
    // "error", in any case, is dropped. A sheet with no such row gives an empty list.
    for (const TFilaHoja& f : LeerArchivoHoja(ruta)) {
        if (std::none_of(f.columnas.begin(), f.columnas.end(),
                         [](const std::string& c) { return !Trim(c).empty(); }))
            continue;
        std::vector<std::string> t = f.columnas;
        if (!t.empty() && LowerCase(Trim(t[0])) == "error") t.erase(t.begin());
        return t;
    }
    return {};
}

}  // namespace

int cmd_perfil(Context& ctx) {
    Options opts;
    // Only --desde takes a value; the action, the name and any adjustment are positional.
    if (!opts.Parse(ctx.words, {"--desde"}, {})) return usage(opts.error());
    const auto& pos = opts.positional();
    if (pos.size() < 2) return usage("Indique qué hacer y el nombre del perfil.");
    const std::string& que = pos[0];
    const std::string& nombre = pos[1];
    DBConn& db = ctx.objetos().dbBultera;

    // nuevo needs exactly the name and --desde, and refuses a name that is already saved.
    if (que == "nuevo") {
        if (pos.size() != 2 || !opts.Has("--desde"))
            return usage("perfil nuevo NOMBRE --desde ARCHIVO");
        if (CargarPerfil(db, nombre)) {
            std::cerr << "Ya hay un perfil llamado " << nombre << "\n";
            return kFailed;
        }
        const std::vector<std::string> titulos = titulos_de(opts.Get("--desde"));
        TPerfilHoja p = PerfilDesdeTitulos(Trim(nombre), titulos);
        GuardarPerfil(db, p);
        imprimo(p);
        std::string sin_uso;
        // Lists the sheet titles that no column of the profile maps to, comparing exact text and
        // skipping blank ones. For example, titles A, B and C with only A mapped print "B, C".
        for (const std::string& t : titulos) {
            if (Trim(t).empty()) continue;
            bool usado = false;
            for (const auto& [campo, titulo] : p.columnas) usado = usado || titulo == t;
            if (!usado) sin_uso += (sin_uso.empty() ? "" : ", ") + t;
        }
        if (!sin_uso.empty()) std::cout << "Columnas que no se usan: " << sin_uso << "\n";
        return kOk;
    }
    // --desde is accepted only by nuevo; with any other action it is a usage error.
    if (opts.Has("--desde")) return usage("--desde va con perfil nuevo.");
    if (que == "columna" || que == "valor") {
        if (pos.size() != 3) return usage({});
        auto p = CargarPerfil(db, nombre);
        if (!p) {
            std::cerr << "No hay un perfil llamado " << nombre << "\n";
            return kFailed;
        }
        // The third positional holds the adjustment; the flag tells LeerAjustePerfil whether it is
        // a value or a column.
        const TAjustePerfil a = LeerAjustePerfil(pos[2], que == "valor");
        if (que == "valor") {
            AplicarValor(*p, a);
        } else {
            if (a.campo == 0) return usage("CAMPO es un título de la plantilla.");
            // An empty text removes that field's column mapping; otherwise the mapping is set or
            // replaced.
            if (a.texto.empty())
                p->columnas.erase(a.campo);
            else
                p->columnas[a.campo] = a.texto;
        }
        // The changed profile is saved and then shown, so the user can see the result.
        GuardarPerfil(db, *p);
        imprimo(*p);
        return kOk;
    }
    // ver and borrar take only the name; any other action falls through to the usage line below.
    if (pos.size() != 2) return usage({});
    if (que == "ver") {
        const auto p = CargarPerfil(db, nombre);
        if (!p) {
            std::cerr << "No hay un perfil llamado " << nombre << "\n";
            return kFailed;
        }
        imprimo(*p);
        return kOk;
    }
    if (que == "borrar") {
        if (!BorrarPerfil(db, nombre)) {
            std::cerr << "No hay un perfil llamado " << nombre << "\n";
            return kFailed;
        }
        return kOk;
    }
    return usage("perfil nuevo|columna|valor|ver|borrar");
}

int cmd_perfiles(Context& ctx) {
    if (!ctx.words.empty()) return ErrorDeUsoDe("perfiles", "perfiles no lleva argumentos.");
    // Prints the profile names one per line.
    for (const std::string& n : NombresDePerfiles(ctx.objetos().dbBultera)) std::cout << n << "\n";
    return kOk;
}

}  // namespace bultera::cli
