#include "platform/data_sources.h"

#include <odbcinst.h>

#include "shell/bultera_error.h"

namespace bultera {

namespace {

std::string installer_error() {
    DWORD code = 0;
    char message[512] = {0};
    WORD length = 0;
    if (SQLInstallerError(1, &code, message, sizeof message, &length) == SQL_SUCCESS)
        return message;
    return "error del instalador ODBC";
}

struct ConfigMode {
    explicit ConfigMode(UWORD mode) {
        SQLGetConfigMode(&previous);
        SQLSetConfigMode(mode);
    }
    ~ConfigMode() { SQLSetConfigMode(previous); }
    UWORD previous = ODBC_BOTH_DSN;
};

}  // namespace

void RegisterSqliteDataSource(const std::string& name, const std::string& database_path) {
    ConfigMode user(ODBC_USER_DSN);
    if (!SQLWriteDSNToIni(name.c_str(), kSqliteOdbcDriver))
        throw BulteraError("No se pudo registrar el origen de datos " + name + ": " +
                           installer_error());
    if (!SQLWritePrivateProfileString(name.c_str(), "Database", database_path.c_str(), "ODBC.INI"))
        throw BulteraError("No se pudo registrar el origen de datos " + name + ": " +
                           installer_error());
    SQLWritePrivateProfileString(name.c_str(), "Description", "Bultera", "ODBC.INI");
}

std::string DataSourceDatabase(const std::string& name) {
    ConfigMode both(ODBC_BOTH_DSN);
    char value[4096] = {0};
    SQLGetPrivateProfileString(name.c_str(), "Database", "", value, sizeof value, "ODBC.INI");
    return value;
}

}  // namespace bultera
