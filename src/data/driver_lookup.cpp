#include "data/driver_lookup.h"

#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>

#include "data/odbc.h"

namespace bultera {

namespace {

std::string upper(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return s;
}

// Walks one list of data sources (user or system) for the name.
std::string find_in(SQLUSMALLINT first, const std::string& wanted) {
    SQLHENV env = odbc::Environment::instance().handle();
    SQLCHAR name[SQL_MAX_DSN_LENGTH + 1];
    SQLCHAR description[512];
    SQLSMALLINT name_len = 0, description_len = 0;
    SQLUSMALLINT direction = first;
    for (;;) {
        SQLRETURN rc = SQLDataSources(env, direction, name, sizeof name, &name_len, description,
                                      sizeof description, &description_len);
        if (rc != SQL_SUCCESS && rc != SQL_SUCCESS_WITH_INFO) return {};
        direction = SQL_FETCH_NEXT;
        if (upper(reinterpret_cast<char*>(name)) == wanted) {
            std::string found(reinterpret_cast<char*>(description));
            if (!found.empty()) {
                // The list must be walked to its end before another walk can
                // start from its first entry again.
                while (SQLDataSources(env, SQL_FETCH_NEXT, name, sizeof name, &name_len,
                                      description, sizeof description,
                                      &description_len) == SQL_SUCCESS) {
                }
                return found;
            }
        }
    }
}

}  // namespace

std::string DriverDescription(const std::string& alias) {
    const std::string wanted = upper(alias);
    if (wanted.empty()) return {};
    std::string description = find_in(SQL_FETCH_FIRST_USER, wanted);
    if (description.empty()) description = find_in(SQL_FETCH_FIRST_SYSTEM, wanted);
    return description;
}

std::string DialectFromDescription(const std::string& description) {
    static constexpr std::array<std::pair<const char*, const char*>, 8> table{{
        {"ACCESS", "ACCESS"},
        {"INTERBASE", "INTERBASE"},
        {"ADAPTIVE", "SYBASE"},
        {"IB7", "INTERBASE"},
        {"SQL SERVER", "SQLSERVER"},
        {"ORACLE", "ORACLE"},
        {"MYSQL", "MYSQL"},
        {"DBASE", "DBF"},
    }};
    const std::string text = upper(description);
    std::string dialect;
    for (const auto& [substring, name] : table)
        if (text.find(substring) != std::string::npos) dialect = name;  // last hit wins
    return dialect;
}

std::string Driver_ODBC(const std::string& alias) {
    return DialectFromDescription(DriverDescription(alias));
}

}  // namespace bultera
