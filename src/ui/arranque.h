#pragma once

#include <memory>

#include "data/DbObj.h"
#include "startup/startup_args.h"

class QWidget;

namespace bultera {

// Opens the database of the start-up switches for the windows. When it
// cannot be opened, a dialog names the data source and the engine's
// message and offers to try again; for the default data source that does
// not exist yet it offers to create the embedded database, as
// `bultera-cli init` does. With /HOST= it connects through the remote data
// service at that address instead. False when the operator gives up: the
// application must not go on with a closed connection.
bool AbrirBaseDeDatos(const StartupArgs& args, DBConn& db, QWidget* parent = nullptr);

}  // namespace bultera
