#include "shell/ocultar_claves.h"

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

}  // namespace bultera
