// bultera: the windows.

#include <memory>
#include <string>
#include <vector>

#include "data/DbObj.h"
#include "records/Config.h"
#include "startup/inicializo_objetos.h"
#include "startup/startup_args.h"
#include "ui/aplicacion.h"
#include "ui/arranque.h"
#include "ui/dialogo_impresora_qt.h"
#include "ui/frmAvisoDeError.h"
#include "ui/frmPrincipal.h"
#include "ui/ui_comun.h"

int main(int argc, char** argv) {
    using namespace bultera;
    Q_INIT_RESOURCE(bultera);
    TAplicacion app(argc, argv);  // takes Qt's own options out of argv
    const StartupArgs args = ParseStartupArgs(std::vector<std::string>(argv + 1, argv + argc));

    TformPrincipal principal;
    DialogoImpresoraQt dialogoImpresora;
    InstalarAvisoDeErrorQt();

    DBConn dbBultera;
    if (!AbrirBaseDeDatos(args, dbBultera)) return 1;
    std::unique_ptr<Objetos> objetos;
    try {
        objetos = Inicializo_Objetos(dbBultera);
        objetos->_Configuracion->Cargo();
    } catch (const std::exception& e) {
        // A database without the application's tables, say: nothing to work on.
        MostrarExcepcion(nullptr, e);
        return 1;
    }
    principal.setObjetos(*objetos);

    principal.show();
    const int status = app.exec();
    SetErrorReportHandler(nullptr);
    return status;
}
