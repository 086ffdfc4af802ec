#include "data/db_error.h"

#include <algorithm>
#include <cctype>

namespace bultera {

namespace {

bool word_char(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

// A column that holds a password, by its name.
bool password_column(std::string name) {
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return name.find("password") != std::string::npos || name == "pwd" || name == "pass" ||
           name.ends_with("_pass") || name.ends_with("_pwd");
}

}  // namespace

std::string OcultarClaves(const std::string& sql) {
    std::string out;
    out.reserve(sql.size());
    std::size_t i = 0;
    while (i < sql.size()) {
        if (sql[i] == '\'') {  // a text literal is copied whole: names inside it do not count
            std::size_t end = i + 1;
            while (end < sql.size() && !(sql[end] == '\'' && (end + 1 >= sql.size() || sql[end + 1] != '\'')))
                end += sql[end] == '\'' ? 2 : 1;
            end = std::min(end + 1, sql.size());
            out.append(sql, i, end - i);
            i = end;
            continue;
        }
        if (!word_char(sql[i])) {
            out += sql[i++];
            continue;
        }
        std::size_t end = i;
        while (end < sql.size() && word_char(sql[end])) ++end;
        out.append(sql, i, end - i);
        const bool secret = password_column(sql.substr(i, end - i));
        i = end;
        if (!secret) continue;
        std::size_t eq = i;
        while (eq < sql.size() && (sql[eq] == ' ' || sql[eq] == '\t')) ++eq;
        if (eq >= sql.size() || sql[eq] != '=') continue;
        std::size_t value = eq + 1;
        while (value < sql.size() && (sql[value] == ' ' || sql[value] == '\t')) ++value;
        out.append(sql, i, value - i);
        std::size_t after = value;
        if (after < sql.size() && sql[after] == '\'') {
            ++after;
            while (after < sql.size()) {
                if (sql[after] == '\'') {
                    if (after + 1 < sql.size() && sql[after + 1] == '\'') {
                        after += 2;
                        continue;
                    }
                    ++after;
                    break;
                }
                ++after;
            }
            out += "'****'";
        } else if (after < sql.size() && sql[after] == '{') {  // a braced connection-string value
            ++after;
            while (after < sql.size()) {
                if (sql[after] == '}') {
                    if (after + 1 < sql.size() && sql[after + 1] == '}') {  // "}}" is a brace
                        after += 2;
                        continue;
                    }
                    ++after;
                    break;
                }
                ++after;
            }
            out += "****";
        } else {
            while (after < sql.size() && sql[after] != ';' && sql[after] != ',' &&
                   sql[after] != ' ' && sql[after] != '\n' && sql[after] != ')')
                ++after;
            if (after > value) out += "****";
        }
        i = after;
    }
    return out;
}

namespace {
std::string compose(const std::string& message, const std::string& sqlstate) {
    return sqlstate.empty() ? message : "[" + sqlstate + "] " + message;
}
}  // namespace

DbError::DbError(std::string message, std::string sqlstate, long native_code, std::string statement)
    : BulteraError(compose(message, sqlstate)),
      engine_message_(std::move(message)),
      sqlstate_(std::move(sqlstate)),
      native_code_(native_code),
      statement_(OcultarClaves(statement)) {}

bool DbError::is_constraint_violation() const {
    // SQLite's driver reports a taken key as HY000 with native code 19.
    return sqlstate_.starts_with("23") || (sqlstate_ == "HY000" && native_code_ == 19);
}

bool DbError::is_duplicate_key() const {
    if (sqlstate_ == "23505") return true;  // PostgreSQL's own code
    if (!is_constraint_violation()) return false;
    // SQLite's driver and the generic 23000 say which constraint only in words.
    std::string text = engine_message_;
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text.find("unique") != std::string::npos || text.find("duplicate") != std::string::npos ||
           text.find("primary key") != std::string::npos;
}

bool DbError::is_connection_error() const {
    // 57P: the server ended the session (shut down, or the session was
    // terminated by its administrator).
    return sqlstate_.starts_with("08") || sqlstate_.starts_with("57P");
}

}  // namespace bultera
