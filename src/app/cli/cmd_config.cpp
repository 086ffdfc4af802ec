// bultera-cli config: shows or sets the settings row and the local
// transport settings.

#include <termios.h>
#include <unistd.h>

#include <charconv>
#include <functional>
#include <iostream>
#include <string_view>
#include <vector>

#include "app/cli/cli_context.h"
#include "https/direccion_servicio.h"
#include "https/transport_settings.h"
#include "records/Config.h"
#include "shell/text_utils.h"

namespace bultera::cli {

namespace {

struct Setting {
    const char* key;
    bool secret;
    // Reads the value as text; writes it, or returns an error text.
    std::function<std::string(const TConfiguracion&, const TransportSettings&)> get;
    std::function<std::string(TConfiguracion&, TransportSettings&, const std::string&)> set;
};

std::string on_off(bool b) { return b ? "1" : "0"; }

std::string parse_bool(const std::string& v, bool& out) {
    const std::string u = UpperCase(v);
    if (u == "1" || u == "SI" || u == "SÍ" || u == "TRUE")
        out = true;
    else if (u == "0" || u == "NO" || u == "FALSE")
        out = false;
    else
        return "se espera 1 o 0";
    return {};
}

template <class Number>
std::string parse_positive(const std::string& v, Number& out) {
    Number n = 0;
    const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
    if (ec != std::errc() || end != v.data() + v.size() || n <= 0)
        return "se espera un número entero mayor que 0";
    out = n;
    return {};
}

const std::vector<Setting>& settings() {
    using C = TConfiguracion;
    using T = TransportSettings;
    static const std::vector<Setting> all = {
        {"usuario", false, [](const C& c, const T&) { return c.User; },
         [](C& c, T&, const std::string& v) {
             c.User = v;
             return std::string{};
         }},
        {"password", true, [](const C& c, const T&) { return c.Password; },
         [](C& c, T&, const std::string& v) {
             c.Password = v;
             return std::string{};
         }},
        {"account", false, [](const C& c, const T&) { return c.Account; },
         [](C& c, T&, const std::string& v) {
             c.Account = v;
             return std::string{};
         }},
        {"subaccount", false, [](const C& c, const T&) { return c.SubAccount; },
         [](C& c, T&, const std::string& v) {
             c.SubAccount = v;
             return std::string{};
         }},
        {"host", false, [](const C& c, const T&) { return c.Host; },
         [](C& c, T& t, const std::string& v) {
             // Checked here rather than at the first call: only a web
             // address of the service is ever called.
             if (std::string motivo = MotivoDireccionRechazada(v, t.permitir_http); !motivo.empty())
                 return motivo;
             c.Host = v;
             return std::string{};
         }},
        {"impresora-etiquetas", false, [](const C& c, const T&) { return c.ImpresoraEtiquetas; },
         [](C& c, T&, const std::string& v) {
             c.ImpresoraEtiquetas = v;
             return std::string{};
         }},
        {"impresora-sacas", false, [](const C& c, const T&) { return c.ImpresoraSacas; },
         [](C& c, T&, const std::string& v) {
             c.ImpresoraSacas = v;
             return std::string{};
         }},
        {"apaisada", false, [](const C& c, const T&) { return on_off(c.ImpresionApaisada); },
         [](C& c, T&, const std::string& v) { return parse_bool(v, c.ImpresionApaisada); }},
        {"ca-file", false, [](const C&, const T& t) { return t.ca_file; },
         [](C&, T& t, const std::string& v) {
             t.ca_file = v;
             return std::string{};
         }},
        {"tls-min", false, [](const C&, const T& t) { return t.tls_min; },
         [](C&, T& t, const std::string& v) {
             if (!IsKnownTlsVersion(v)) return std::string("versiones válidas: 1.0, 1.1, 1.2, 1.3");
             t.tls_min = v;
             return std::string{};
         }},
        {"aceptar-cualquier-certificado", false,
         [](const C&, const T& t) { return on_off(t.aceptar_cualquier_certificado); },
         [](C&, T& t, const std::string& v) {
             return parse_bool(v, t.aceptar_cualquier_certificado);
         }},
        {"permitir-http", false, [](const C&, const T& t) { return on_off(t.permitir_http); },
         [](C&, T& t, const std::string& v) { return parse_bool(v, t.permitir_http); }},
        {"plazo-ms", false, [](const C&, const T& t) { return std::to_string(t.plazo_ms); },
         [](C&, T& t, const std::string& v) { return parse_positive(v, t.plazo_ms); }},
        {"max-respuesta", false,
         [](const C&, const T& t) { return std::to_string(t.max_respuesta); },
         [](C&, T& t, const std::string& v) { return parse_positive(v, t.max_respuesta); }},
    };
    return all;
}

bool is_transport(const Setting& s) {
    const std::string k = s.key;
    return k == "ca-file" || k == "tls-min" || k == "aceptar-cualquier-certificado" ||
           k == "permitir-http" || k == "plazo-ms" || k == "max-respuesta";
}

std::string shown(const Setting& s, const std::string& value) {
    return (s.secret && !value.empty()) ? std::string("****") : value;
}

}  // namespace

std::string ClavesDeConfig() {
    std::string claves;
    for (const auto& s : settings()) claves += (claves.empty() ? "" : ", ") + std::string(s.key);
    return claves;
}

int cmd_config(Context& ctx) {
    if (ctx.words.size() > 1) {
        return ErrorDeUsoDe("config");
    }
    TransportSettings transport = LoadTransportSettings();

    std::string word = ctx.words.empty() ? std::string() : ctx.words[0];
    auto eq = word.find('=');
    const Setting* setting = nullptr;
    if (!word.empty()) {
        const std::string key = LowerCase(word.substr(0, eq));
        for (const auto& s : settings())
            if (key == s.key) setting = &s;
        if (!setting) {
            std::cerr << "Clave desconocida: " << key << ". Claves:";
            for (const auto& s : settings()) std::cerr << " " << s.key;
            std::cerr << "\n";
            return kUsage;
        }
    }
    // A local transport setting is read and written without the database:
    // through /HOST= the trusted certificate is what lets the tool reach its
    // data service at all.
    const bool sin_base = setting && is_transport(*setting);
    DBConn ninguna;
    TConfiguracion config(sin_base ? ninguna : ctx.database());
    if (!sin_base) config.Cargo();

    if (!setting) {
        for (const auto& s : settings())
            std::cout << s.key << "\t" << shown(s, s.get(config, transport)) << "\n";
        return kOk;
    }
    const std::string key = setting->key;
    // A secret is not typed on the command line, where ps and the shell's
    // history would show it: without "=", it is read from standard input.
    if (eq == std::string::npos && setting->secret) {
        const bool tty = isatty(STDIN_FILENO);
        termios old{};
        if (tty) {
            std::cerr << "Contraseña del servicio postal: " << std::flush;
            tcgetattr(STDIN_FILENO, &old);
            termios quiet = old;
            quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
            tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
        }
        std::string leida;
        const bool ok = static_cast<bool>(std::getline(std::cin, leida));
        if (tty) {
            tcsetattr(STDIN_FILENO, TCSANOW, &old);
            std::cerr << "\n";
        }
        if (!ok) {
            std::cerr << "No se leyó ninguna contraseña de la entrada estándar\n";
            return kUsage;
        }
        if (!leida.empty() && leida.back() == '\r') leida.pop_back();
        word = key + "=" + leida;
        eq = key.size();
    }
    if (eq == std::string::npos) {
        std::cout << shown(*setting, setting->get(config, transport)) << "\n";
        return kOk;
    }
    const std::string value = word.substr(eq + 1);
    // A line break would end the value in the settings file and start lines
    // of its own there (a new section, another password).
    if (value.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos) {
        std::cerr << "Valor no válido para " << key
                  << ": no puede tener saltos de línea ni caracteres nulos\n";
        return kUsage;
    }
    const std::string error = setting->set(config, transport, value);
    if (!error.empty()) {
        std::cerr << "Valor no válido para " << key << ": " << error << "\n";
        return kUsage;
    }
    if (is_transport(*setting))
        SaveTransportSettings(transport);
    else
        config.Salvo();
    return kOk;
}

}  // namespace bultera::cli
