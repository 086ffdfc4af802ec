#include "data/DBRequest.h"

#include <pugixml.hpp>

#include <charconv>

#include "data/db_error.h"
#include "https/HttpsClient.h"
#include "shell/Funciones.h"
#include "shell/Funciones_Xml.h"
#include "shell/text_utils.h"

namespace bultera {

namespace {

const char* action_name(TDBAction a) {
    switch (a) {
        case TDBAction::DbConnect:
            return "CONNECT";
        case TDBAction::DbActive:
            return "ACTIVE";
        case TDBAction::DbExecSql:
            return "EXECSQL";
    }
    return "";
}

// The characters Windows-1252 holds in 0x80..0x9F besides Latin-1.
bool in_cp1252(char32_t cp) {
    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return true;
    static constexpr char32_t extra[] = {0x20AC, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                         0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x017D, 0x2018,
                                         0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x02DC,
                                         0x2122, 0x0161, 0x203A, 0x0153, 0x017E, 0x0178};
    for (char32_t e : extra)
        if (e == cp) return true;
    return false;
}

// The round trip through the ANSI code page: what it cannot hold is "?".
std::string through_ansi(const std::string& s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        // A broken sequence is a character no code page holds.
        const char32_t cp = NextCodePoint(s, i);
        AppendUtf8(out, in_cp1252(cp) ? cp : U'?');
    }
    return out;
}

std::string url_encode(const std::string& s) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(s.size() * 3 / 2);
    for (char ch : s) {
        const auto c = static_cast<unsigned char>(ch);
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
            std::string_view("!$'()*-._@").find(static_cast<char>(c)) != std::string_view::npos) {
            out += static_cast<char>(c);
        } else if (c == ' ') {
            out += '+';
        } else {
            // Bytes from 128 up are already the character's UTF-8 bytes.
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 0x0F];
        }
    }
    return out;
}

int to_int(const std::string& text) {
    long long v = 0;
    auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    (void)p;
    return ec == std::errc() ? static_cast<int>(v) : 0;
}

std::string format_real(double v) {
    char buf[64];
    auto [p, ec] = std::to_chars(buf, buf + sizeof buf, v);
    return ec == std::errc() ? std::string(buf, p) : "0";
}

// The first 8 characters read as yyyyMMdd (the zero date when they are not
// a valid date), written back as the tables hold dates.
std::string date_text(const std::string& value) {
    return DateToYYYYMMDD(strYYYYMMDDtodate(value.substr(0, 8)));
}

std::string value_for(TFieldType type, const std::string& raw) {
    switch (type) {
        case TFieldType::ftInteger:
            return std::to_string(to_int(Trim(raw)));
        case TFieldType::ftFloat:
        case TFieldType::ftCurrency: {
            const std::string t = Trim(raw);
            double v = 0;
            auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
            (void)p;
            return format_real(ec == std::errc() ? v : 0.0);
        }
        case TFieldType::ftDate:
            return date_text(raw);
        case TFieldType::ftDateTime:
            return date_text(raw);  // the time of day is not read
        case TFieldType::ftTime:
            return "00:00:00";
        case TFieldType::ftString:
            break;
    }
    return Trim(raw);
}

class WebDataBackend final : public StatementBackend {
public:
    explicit WebDataBackend(TDBRequest& request)
        : request_(request), sesion_(request.Sesion()), nacida_(*sesion_) {}

    int execute(const std::string& sql) override {
        vigente(sql);
        set_query(sql);
        const std::string answer = request_.Send(TDBAction::DbActive);
        try {
            AddData(answer, ds_);
        } catch (const DbError& e) {
            std::string mensaje;
            bool well_formed = false;
            WebAnswerOk(answer, mensaje, nullptr, &well_formed);
            if (!well_formed) throw sin_respuesta(e.engine_message(), sql);
            throw DbError(e.engine_message(), e.sqlstate(), e.native_code(), sql);
        }
        names_.clear();
        for (const auto& c : ds_.columns) names_.push_back(c.name);
        first_ = true;
        return static_cast<int>(names_.size());
    }
    std::string run(const std::string& sql) override {
        vigente(sql);
        set_query(sql);
        const std::string answer = request_.Send(TDBAction::DbExecSql);
        // A refused statement must reach the caller as an engine error does:
        // the key reservation moves on past a taken key only on hearing it.
        // No answer at all is a lost link: a save that went unheard must not
        // pass for done (a postal number stored so would be lost).
        std::string mensaje, sqlstate;
        bool well_formed = false;
        long native = 0;
        if (!WebAnswerOk(answer, mensaje, &sqlstate, &well_formed, &native)) {
            if (!well_formed) throw sin_respuesta(mensaje, sql);
            throw DbError(mensaje, sqlstate, native, sql);
        }
        return answer;
    }
    bool fetch() override {
        // The loaded table stands on its first row; the first fetch keeps it.
        if (first_)
            first_ = false;
        else if (ds_.position < ds_.rows.size())
            ++ds_.position;
        return ds_.position < ds_.rows.size();
    }
    std::optional<std::string> get_text(int i) override {
        return ds_.rows.at(ds_.position).at(static_cast<std::size_t>(i));
    }
    const std::vector<std::string>& column_names() const override { return names_; }
    void close() noexcept override {
        ds_.Clear();
        names_.clear();
    }
    bool valid() const override { return *sesion_ == nacida_; }
    std::vector<TMemColumn> column_defs() const override { return ds_.columns; }
    const TMemTable* loaded() const override { return &ds_; }

private:
    void vigente(const std::string& sql) const {
        if (!valid())
            throw DbError(
                "La sesión con el servicio de datos terminó: la consulta es de una conexión "
                "anterior",
                "08003", 0, sql);
    }
    // A link failure (SQLSTATE 08S01), with the transport's reason.
    DbError sin_respuesta(const std::string& mensaje, const std::string& sql) const {
        const std::string motivo = request_.LastTransportError();
        return DbError(mensaje + " (" + request_.Host + ")" + (motivo.empty() ? "" : ": " + motivo),
                       "08S01", 0, sql);
    }

    void set_query(const std::string& sql) {
        request_.Query.clear();
        std::size_t start = 0;
        while (start < sql.size()) {
            std::size_t end = sql.find('\n', start);
            if (end == std::string::npos) end = sql.size();
            request_.Query.push_back(sql.substr(start, end - start));
            start = end + 1;
        }
    }

    TDBRequest& request_;
    std::shared_ptr<const std::uint64_t> sesion_;
    std::uint64_t nacida_;
    TWebDataSet ds_;
    std::vector<std::string> names_;
    bool first_ = true;
};

}  // namespace

TDBRequest::TDBRequest() = default;
TDBRequest::~TDBRequest() { CerrarSesion(); }

THttpsClient& TDBRequest::Pag() {
    if (!pag_) pag_ = std::make_unique<THttpsClient>();
    return *pag_;
}

std::string EncodeWebQuery(const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& line : lines) text.append(line).append("\r\n");
    return url_encode(through_ansi(EscXmlFirmaIso(text)));
}

void TDBRequest::CreateRequest(TDBAction Operacion, std::stringstream& Ms) const {
    Ms.str({});
    Ms.clear();
    // The login goes as it is: the service reads these elements verbatim.
    Ms << "<xml>\r\n"
       << "<Alias>" << Alias << "</Alias>\r\n"
       << "<Username>" << UserName << "</Username>\r\n"
       << "<Password>" << Password << "</Password>\r\n"
       << "<Action>" << action_name(Operacion) << "</Action>\r\n"
       << "<Query>" << EncodeWebQuery(Query) << "</Query>\r\n"
       << "</xml>\r\n";
    Ms.seekg(0);
}

std::string TDBRequest::Execute(std::stringstream& Ms) {
    Ms.clear();
    Ms.seekg(0);
    return Pag().Post(Host, Ms);
}

std::string TDBRequest::Send(TDBAction Operacion) {
    std::stringstream ms;
    CreateRequest(Operacion, ms);
    return Execute(ms);
}

std::string TDBRequest::LastTransportError() const { return pag_ ? pag_->LastError() : std::string{}; }

std::optional<TFieldType> Get_FieldTypeD(const std::string& name) {
    static const std::pair<const char*, TFieldType> kTypes[] = {
        {"ftString", TFieldType::ftString},     {"ftSmallint", TFieldType::ftInteger},
        {"ftInteger", TFieldType::ftInteger},   {"ftWord", TFieldType::ftInteger},
        {"ftFloat", TFieldType::ftFloat},       {"ftCurrency", TFieldType::ftCurrency},
        {"ftDate", TFieldType::ftDate},         {"ftTime", TFieldType::ftTime},
        {"ftDateTime", TFieldType::ftDateTime}};
    for (const auto& [n, t] : kTypes)
        if (name == n) return t;
    return std::nullopt;
}

namespace {

// WebAnswerOk on an answer already parsed (or not) into doc.
bool answer_ok(const pugi::xml_document& doc, bool parsed, const std::string& answer,
               std::string& mensaje, std::string* sqlstate, bool* well_formed,
               long* native_error) {
    if (well_formed) *well_formed = parsed;
    if (!parsed) {
        mensaje = answer.empty() ? "El servicio de datos no respondió"
                                 : "El servicio de datos dio una respuesta ilegible";
        return false;
    }
    const pugi::xml_node root = doc.document_element();
    if (IXmlValorInt(root, "Error") == 0) return true;
    mensaje = IXmlValorStr(root, "Message");
    if (mensaje.empty()) mensaje = "El servicio de datos rechazó el pedido";
    if (sqlstate) *sqlstate = IXmlValorStr(root, "SqlState");
    if (native_error) *native_error = IXmlValorInt(root, "NativeError");
    return false;
}

bool parse_answer(pugi::xml_document& doc, const std::string& answer) {
    return doc.load_string(answer.c_str()) && doc.document_element();
}

}  // namespace

bool WebAnswerOk(const std::string& answer, std::string& mensaje, std::string* sqlstate,
                 bool* well_formed, long* native_error) {
    pugi::xml_document doc;
    const bool parsed = parse_answer(doc, answer);
    return answer_ok(doc, parsed, answer, mensaje, sqlstate, well_formed, native_error);
}

void AddData(const std::string& answer, TWebDataSet& ds) {
    ds.Clear();
    std::string mensaje, sqlstate;
    long native = 0;
    pugi::xml_document doc;
    const bool parsed = parse_answer(doc, answer);
    if (!answer_ok(doc, parsed, answer, mensaje, &sqlstate, nullptr, &native))
        throw DbError(mensaje, sqlstate, native);
    const pugi::xml_node root = doc.document_element();

    if (pugi::xml_node fields = IXMLFind_Child_Node(root, "Fields")) {
        for (pugi::xml_node col : fields.children()) {
            if (col.type() != pugi::node_element) continue;
            ds.AddField(
                IXmlValorStr(col, "FieldName"),
                Get_FieldTypeD(IXmlValorStr(col, "FieldType")).value_or(TFieldType::ftString),
                IXmlValorInt(col, "FieldSize"));
        }
    }
    ds.Open();
    if (pugi::xml_node data = IXMLFind_Child_Node(root, "Data")) {
        for (pugi::xml_node row : data.children()) {
            if (row.type() != pugi::node_element) continue;
            std::vector<std::optional<std::string>> values(ds.columns.size());
            for (pugi::xml_node v : row.children()) {
                if (v.type() != pugi::node_element) continue;
                const std::string name = IXmlValorStr(v, "FieldName");
                for (std::size_t i = 0; i < ds.columns.size(); ++i) {
                    if (ds.columns[i].name != name) continue;
                    // Read whole, not trimmed: a text keeps its inner blanks
                    // and the column type decides what to trim.
                    pugi::xml_node fv = IXMLFind_Child_Node(v, "FieldValue");
                    values[i] = value_for(ds.columns[i].type, fv.text().as_string());
                    break;
                }
            }
            ds.Append(std::move(values));
        }
    }
    ds.First();
}

std::unique_ptr<StatementBackend> MakeWebDataBackend(TDBRequest& request) {
    return std::make_unique<WebDataBackend>(request);
}

}  // namespace bultera
