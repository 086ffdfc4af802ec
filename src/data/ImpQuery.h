#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "data/DbObj.h"

namespace bultera {

class StatementBackend;

// The statement lines of a query. Any change closes the query's open result,
// as editing a statement does in the engines the application was built on.
class TStrings {
public:
    explicit TStrings(std::function<void()> on_change = {}) : on_change_(std::move(on_change)) {}

    void Clear();
    void Add(const std::string& line);
    void SetText(const std::vector<std::string>& lines);
    std::string Text() const;  // lines joined by line breaks
    const std::vector<std::string>& lines() const { return lines_; }
    std::size_t Count() const { return lines_.size(); }
    const std::string& operator[](std::size_t i) const { return lines_.at(i); }

private:
    void changed();
    std::vector<std::string> lines_;
    std::function<void()> on_change_;
};

// One field of the current row. NULL reads as 0 or an empty text.
class TField {
public:
    TField(std::string name, std::optional<std::string> value)
        : name_(std::move(name)), value_(std::move(value)) {}

    const std::string& FieldName() const { return name_; }
    bool IsNull() const { return !value_; }
    std::string AsString() const { return value_.value_or(std::string{}); }
    int AsInteger() const;
    long long AsLargeInt() const;
    double AsFloat() const;

private:
    std::string name_;
    std::optional<std::string> value_;
};

// The query object: a statement as text lines, a forward-only result, and the
// literals and key reservation that the records build their SQL with.
class TImpQuery {
public:
    explicit TImpQuery(DBConn& Db, bool UniDirectional = true);
    ~TImpQuery();
    TImpQuery(const TImpQuery&) = delete;
    TImpQuery& operator=(const TImpQuery&) = delete;

    TStrings& SQL() { return sql_; }
    // Replaces the lines; closes the result only when the text differs.
    void SetQuery(const std::vector<std::string>& Value);

    bool Active() const;
    void SetActive(bool Value);
    void Open() { SetActive(true); }
    void Close();
    void Disconnect() { Close(); }

    bool Eof() const;
    void Next();
    // The field of that name in the current row; names match without regard
    // to case. With dialect "DBF" only the first 10 characters count.
    // A missing field raises DbError.
    TField FieldByName(const std::string& FieldName) const;
    int FieldCount() const;
    TField Field(int index) const;

    // Executes the statement; returns the remote answer for the remote kind,
    // otherwise an empty text.
    std::string ExecSQL();

    std::string StrQuoted(const std::string& s, bool ReplaceQuote = true, bool btrim = true) const;
    // Six decimals with a point, rounded as FormatoFijo rounds; every finite
    // value is written in full, NaN and the infinities raise BulteraError.
    std::string FloatToStr(double valor) const;

    // Reserves a key in Tabla: inserts a row holding only the key and returns
    // it. With ValorID 0 the key is MAX + 1, moving on past keys that another
    // client takes meanwhile; after ProximoCodigoMaxIntentos taken keys it
    // raises DbError naming the table and the engine's last message. Any
    // other failure of an insert raises at once.
    int ProximoCodigo(const std::string& Tabla, int ValorID, const std::string& nombre_clave);
    static constexpr int ProximoCodigoMaxIntentos = 100;

    const std::string& Driver() const { return driver_; }
    void SetDriver(const std::string& d) { driver_ = d; }
    TDBAccess Tipo() const { return tipo_; }
    DBConn& Database() const { return db_; }

    // One switchable trace of every statement run, for tests and diagnosis.
    static void SetTrace(std::function<void(const std::string&)> trace);

private:
    void fetch_row();
    void require_open(const char* operation) const;
    // Makes the statement of the connection's kind when there is none yet.
    StatementBackend& backend(const std::string& text);

    DBConn& db_;
    bool unidirectional_;
    std::string driver_;
    TDBAccess tipo_;
    TStrings sql_;
    std::unique_ptr<StatementBackend> stmt_;
    std::vector<std::string> columns_;
    std::vector<std::optional<std::string>> row_;
    bool eof_ = true;
};

}  // namespace bultera
