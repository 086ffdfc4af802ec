#include "ui/arranque.h"

#include <QMessageBox>
#include <QPushButton>
#include <filesystem>

#include "data/base_embebida.h"
#include "data/db_error.h"
#include "data/driver_lookup.h"
#include "data/version_esquema.h"
#include "platform/data_sources.h"
#include "startup/db_login.h"
#include "ui/qt_adapters.h"
#include "ui/ui_comun.h"

namespace bultera {

namespace {

// Asks to create the embedded database (or to register the file that is
// already there). The database file, or empty when the operator gives up.
std::string OfrecerBaseEmbebida(const std::string& alias, QWidget* parent) {
    const std::string archivo = RutaBaseEmbebida(alias);
    // An empty file holds no database (a driver left it): it is made anew.
    std::error_code ec;
    const bool existe = std::filesystem::exists(archivo, ec) &&
                        !(std::filesystem::is_regular_file(archivo, ec) &&
                          std::filesystem::file_size(archivo, ec) == 0);
    QMessageBox box(QMessageBox::Question, QStringLiteral("Bultera"),
                    DriverDescription(alias).empty()
                        ? QStringLiteral("No existe el origen de datos «%1».").arg(aQ(alias))
                        : QStringLiteral("No existe la base de datos del origen de datos «%1».")
                              .arg(aQ(alias)),
                    QMessageBox::NoButton, parent);
    box.setObjectName(QStringLiteral("dlgBaseEmbebida"));
    box.setInformativeText(
        existe ? QStringLiteral("Hay una base de datos en %1. ¿Usarla con el origen de datos «%2»?")
                     .arg(aQ(archivo), aQ(alias))
               : QStringLiteral("¿Crear la base de datos de este puesto en %1?").arg(aQ(archivo)));
    QPushButton* crear = box.addButton(existe ? QStringLiteral("&Usar") : QStringLiteral("&Crear"),
                                       QMessageBox::AcceptRole);
    crear->setObjectName(QStringLiteral("btnCrear"));
    box.addButton(QStringLiteral("&Salir"), QMessageBox::RejectRole)
        ->setObjectName(QStringLiteral("btnSalir"));
    box.setDefaultButton(crear);
    box.exec();
    if (box.clickedButton() != crear) return {};
    try {
        if (existe)
            RegisterSqliteDataSource(alias, archivo);
        else
            CrearBaseEmbebida(alias, archivo);
        return archivo;
    } catch (const std::exception& e) {
        MostrarExcepcion(parent, e);
        return {};
    }
}

// The failure, in words that say which kind it is.
std::string ExplicoFallo(const DBConn& db, const std::string& alias) {
    switch (db.LastFailure()) {
        case TFalloConexion::LoginRechazado:
            return "La base de datos rechazó el usuario o la contraseña.\n\n" + db.LastError();
        case TFalloConexion::ServidorInaccesible:
            return "No se pudo llegar al servidor de la base de datos.\n\n" + db.LastError();
        case TFalloConexion::SinOrigenDeDatos:
            return "No existe el origen de datos \"" + alias + "\".\n\n" + db.LastError();
        default:
            return db.LastError();
    }
}

// Tells why the database did not open; true when the operator wants to try again.
bool OfrecerReintento(const std::string& alias, const std::string& error, QWidget* parent) {
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Bultera"),
                    QStringLiteral("No se pudo abrir la base de datos «%1».").arg(aQ(alias)),
                    QMessageBox::NoButton, parent);
    box.setObjectName(QStringLiteral("dlgErrorConexion"));
    box.setInformativeText(aQ(error));
    QPushButton* reintentar =
        box.addButton(QStringLiteral("&Reintentar"), QMessageBox::AcceptRole);
    reintentar->setObjectName(QStringLiteral("btnReintentar"));
    box.addButton(QStringLiteral("&Salir"), QMessageBox::RejectRole)
        ->setObjectName(QStringLiteral("btnSalir"));
    box.exec();
    return box.clickedButton() == reintentar;
}

// An older database is upgraded before any window works on it, and the
// operator told once; a newer one is refused.
bool Preparada(DBConn& db, QWidget* parent) {
    try {
        const std::string aviso = PrepararBaseAbierta(db);
        if (!aviso.empty()) QMessageBox::information(parent, QStringLiteral("Bultera"), aQ(aviso));
        return true;
    } catch (const std::exception& e) {
        MostrarExcepcion(parent, e);
        db.DeConnect();
        return false;
    }
}

}  // namespace

bool AbrirBaseDeDatos(const StartupArgs& args, DBConn& db, QWidget* parent) {
    const StartupArgs porOmision;
    // The file of an embedded database made just now. It is opened by its
    // path: the driver manager may go on answering from the data-source
    // list it read before the new source was registered.
    std::string creada;
    for (;;) {
        DbLogin login;
        try {
            login = ResolveDbLogin(args.user, args.password);
        } catch (const std::exception& e) {
            // A settings file that cannot be read: told with its path, and
            // not taken for an empty one.
            MostrarExcepcion(parent, e);
            return false;
        }
        TDBParameters p;
        p.Alias = args.alias;
        p.Path = creada;
        p.Username = login.user;
        p.Password = login.password;
        if (args.host) {
            // Remote data mode: the service holds the database; nothing local to offer.
            p.Tipo = TDBAccess::BdWebData;
            db.Host = WebDataHost(*args.host);
            std::string error;
            try {
                if (db.Connect(p, "")) return Preparada(db, parent);
                error = db.LastError();
            } catch (const std::exception& e) {
                error = e.what();
            }
            if (!OfrecerReintento(args.alias, error, parent)) return false;
            continue;
        }
        if (db.Connect(p, "")) return Preparada(db, parent);

        const bool sin_base = db.LastFailure() == TFalloConexion::SinBaseDeDatos;
        const bool sin_origen = db.LastFailure() == TFalloConexion::SinOrigenDeDatos ||
                                DriverDescription(args.alias).empty();
        if (creada.empty() && (sin_origen || sin_base)) {
            if (args.alias == porOmision.alias) {
                creada = OfrecerBaseEmbebida(args.alias, parent);
                if (creada.empty()) return false;
                continue;
            }
            const std::string error =
                sin_base ? db.LastError()
                         : "No existe el origen de datos \"" + args.alias +
                               "\". Indique otro con /ALIAS= o créelo en el administrador de ODBC.";
            if (!OfrecerReintento(args.alias, error, parent)) return false;
            continue;
        }
        if (!OfrecerReintento(args.alias, ExplicoFallo(db, args.alias), parent)) return false;
    }
}

}  // namespace bultera
