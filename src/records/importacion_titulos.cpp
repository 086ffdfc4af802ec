/*
 * Matches a client sheet's title row to the import's fields, either by tolerant title comparison
 * or through a saved profile, and renders the result as text. Every comparison goes through
 * TituloNormalizado, which folds case, accents and punctuation. A title is looked up first among
 * the template's own titles, then among the table of whole titles, and only then by single words.
 * CorrespondenciaPorTitulos builds a TCorrespondencia that way, PerfilDesdeTitulos turns it into a
 * profile of title strings, and CorrespondenciaDePerfil resolves such a profile back to column
 * indexes by title or letter.
 */
#include "records/importacion_titulos.h"

#include <algorithm>
#include <cctype>
#include <set>
#include <sstream>

#include "records/importacion_columnas.h"
#include "shell/text_utils.h"

namespace bultera {

namespace {

// Latin letters with accents as their base letter; what a title in Spanish
// or Portuguese holds.
char sin_acento(char32_t c) {
    // Each group is a UTF-8 string scanned code point by code point. The ordinal marks and the
    // degree sign map to a blank, so they separate words.
    static const std::pair<const char*, char> grupos[] = {
        {"àáâãäå", 'a'}, {"ÀÁÂÃÄÅ", 'a'}, {"èéêë", 'e'},  {"ÈÉÊË", 'e'}, {"ìíîï", 'i'},
        {"ÌÍÎÏ", 'i'},   {"òóôõö", 'o'},  {"ÒÓÔÕÖ", 'o'}, {"ùúûü", 'u'}, {"ÙÚÛÜ", 'u'},
        {"çÇ", 'c'},     {"ñÑ", 'n'},     {"ºª°", ' '},
    };
    for (const auto& [letras, base] : grupos) {
        const std::string_view s(letras);
        for (std::size_t i = 0; i < s.size();)
            if (NextCodePoint(s, i) == c) return base;
    }
    // Any other non-ASCII character, such as a symbol or an unlisted letter, becomes a blank and
    // so splits words instead of being kept.
    return ' ';
}

// A field, with the normalized titles that name it outright and the words that name it wherever
// they appear in a title.
struct Nombres {
    int campo;
    std::vector<const char*> exactos;   // whole normalized titles
    std::vector<const char*> palabras;  // a word of the title names it
};

// Fields in the order a title is tried against their words: the more
// particular ones first ("Nome do produto" is a description, "Número do
// pedido" an order, before "nome" and "número" are taken as name and number).
const std::vector<Nombres>& nombres() {
    // The bare numbers are layout column numbers with no named constant (e-mail, phone, freight,
    // insurance, length, width, height by the template titles). An empty word list, as for order
    // and number, means the field is taken only by a whole title.
    static const std::vector<Nombres> tabla = {
        {kCampoPedido,
         {"pedido", "order", "order number", "order id", "numero do pedido", "numero del pedido",
          "n do pedido", "id do pedido", "order no", "orden"},
         {}},
        {kCampoDescripcion,
         {"descricao", "descripcion", "description", "mercadoria", "mercaderia", "produto",
          "producto", "product", "item", "nome do produto", "product name", "articulo"},
         {"descricao", "descripcion", "description", "mercadoria", "mercaderia", "produto",
          "producto", "product"}},
        {kCampoCodigoHs,
         {"ncm", "codigo arancelario", "hs", "hs code", "sh", "codigo hs", "tariff code"},
         {"ncm", "arancelario", "hs"}},
        {kCampoDocumento,
         {"cpf", "cnpj", "cpf cnpj", "documento", "document", "tax id", "documento do destinatario",
          "documento del destinatario"},
         {"cpf", "cnpj", "documento", "document"}},
        {kCampoCodigoPostal,
         {"cep", "codigo postal", "zip", "zip code", "postal code", "postcode", "cp"},
         {"cep", "zip", "postal"}},
        {30,
         {"e mail", "email", "correo", "correo electronico", "e mail destinatario"},
         {"email", "mail", "correo"}},
        {10,
         {"telefone", "telefono", "phone", "celular", "tel", "fone", "whatsapp", "movil"},
         {"telefone", "telefono", "phone", "celular", "fone"}},
        {kCampoCantidad,
         {"quantidade", "cantidad", "qty", "quantity", "qtd", "qtde", "cant"},
         {"quantidade", "cantidad", "qty", "quantity", "qtd", "qtde"}},
        {kCampoPeso, {"peso", "weight", "peso kg", "peso g"}, {"peso", "weight"}},
        {28, {"flete", "frete", "freight"}, {"frete", "freight"}},
        {29, {"seguro", "insurance", "valor do seguro"}, {"insurance"}},
        {kCampoValor,
         {"valor", "value", "price", "preco", "precio", "valor unitario", "unit price",
          "preco unitario", "precio unitario"},
         {"valor", "value", "price", "preco", "precio"}},
        {kCampoComplemento,
         {"complemento", "complement", "address 2", "apto", "bairro"},
         {"complemento", "complement"}},
        {kCampoNumero, {"numero", "number", "nro", "no", "num", "n"}, {}},
        {kCampoEstado, {"uf", "estado", "state", "provincia"}, {"uf", "estado", "state"}},
        {kCampoCiudad, {"cidade", "ciudad", "city", "municipio"}, {"cidade", "ciudad", "city"}},
        {kCampoDireccion,
         {"endereco", "direccion", "address", "logradouro", "rua", "street", "calle", "address 1"},
         {"endereco", "direccion", "address", "logradouro"}},
        {25, {"largo", "comprimento", "length"}, {"comprimento", "length"}},
        {26, {"ancho", "largura", "width"}, {"largura", "width"}},
        {27, {"alto", "altura", "height"}, {"altura", "height"}},
        {kCampoDestinatario,
         {"destinatario", "nome do destinatario", "nombre del destinatario", "nome destinatario",
          "nombre destinatario", "recipient", "recipient name", "nome", "nombre", "name", "cliente",
          "nome do cliente", "customer", "customer name", "nome completo", "full name",
          "comprador"},
         {"destinatario", "recipient", "nome", "nombre", "name", "cliente", "customer"}},
    };
    return tabla;
}

// Splits on whitespace. On a normalized title that means single blanks, so "peso kg" gives "peso"
// and "kg".
std::vector<std::string> palabras(const std::string& normalizado) {
    std::vector<std::string> out;
    std::istringstream in(normalizado);
    for (std::string w; in >> w;) out.push_back(w);
    return out;
}

// The template's titles, normalized, by column.
const std::map<std::string, int>& titulos_de_plantilla() {
    // Keys are normalized template titles, so "Peso (kg)" is found as "peso kg". Número and
    // Complemento are added because they are fields with no column in the layout. emplace keeps
    // the first entry if two titles normalize alike.
    static const std::map<std::string, int> mapa = [] {
        std::map<std::string, int> m;
        const auto& t = TitulosDeColumnas();
        for (int k : ColumnasLeidas())
            m.emplace(TituloNormalizado(t[static_cast<std::size_t>(k - 1)]), k);
        m.emplace(TituloNormalizado("Número"), kCampoNumero);
        m.emplace(TituloNormalizado("Complemento"), kCampoComplemento);
        return m;
    }();
    return mapa;
}

}  // namespace

std::string TituloNormalizado(const std::string& titulo) {
    std::string out;
    bool blanco = true;
    // Walks UTF-8 code points: ASCII letters and digits are lowered, non-ASCII goes through
    // sin_acento, and anything else is a blank. blanco starts true, so leading blanks are dropped
    // and runs collapse; " Peso (g) " gives "peso g".
    for (std::size_t i = 0; i < titulo.size();) {
        const char32_t c = NextCodePoint(titulo, i);
        char a = ' ';
        if (c < 128 && std::isalnum(static_cast<int>(c)))
            a = static_cast<char>(std::tolower(static_cast<int>(c)));
        else if (c >= 128)
            a = sin_acento(c);
        if (a == ' ') {
            if (!blanco) out += ' ';
            blanco = true;
        } else {
            out += a;
            blanco = false;
        }
    }
    // Runs collapse to one blank, so at most one trailing blank can remain.
    if (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

std::string NombreDeCampo(int campo) {
    // Número and Complemento have keys above the layout range and are named here. Other fields
    // take their column's title, so an unread column gives "No se lee", and an out-of-range field
    // gives an empty name.
    if (campo == kCampoNumero) return "Número";
    if (campo == kCampoComplemento) return "Complemento";
    const auto& t = TitulosDeColumnas();
    if (campo >= 1 && campo <= static_cast<int>(t.size()))
        return t[static_cast<std::size_t>(campo - 1)];
    return {};
}

int CampoPorNombre(const std::string& nombre) {
    const auto& m = titulos_de_plantilla();
    const auto it = m.find(TituloNormalizado(nombre));
    // 0 means no field; the fields are numbered from 1.
    return it == m.end() ? 0 : it->second;
}

const std::vector<int>& CamposDeHoja() {
    static const std::vector<int> campos = [] {
        std::vector<int> c;
        for (int k : ColumnasLeidas()) {
            c.push_back(k);
            // Número and Complemento go right after the address, so the reports list the parts of
            // the split address together.
            if (k == kCampoDireccion) {
                c.push_back(kCampoNumero);
                c.push_back(kCampoComplemento);
            }
        }
        return c;
    }();
    return campos;
}

namespace {

// The field a whole title names, or 0.
int campo_exacto(const std::string& n) {
    if (n.empty()) return 0;
    // The template's own titles come before the table, so a sheet written from the template maps
    // straight back to its columns.
    if (const auto it = titulos_de_plantilla().find(n); it != titulos_de_plantilla().end())
        return it->second;
    // When a title is listed under two fields, table order decides which one takes it.
    for (const Nombres& f : nombres())
        for (const char* e : f.exactos)
            if (n == e) return f.campo;
    return 0;
}

// The field a word of the title names, or 0.
int campo_por_palabra(const std::string& n) {
    // The first field in table order with any matching word wins. E.g. "valor do frete" has the
    // words valor, do and frete; freight comes before value in the table, so the title takes
    // freight (28).
    const std::vector<std::string> ws = palabras(n);
    for (const Nombres& f : nombres())
        for (const char* p : f.palabras)
            if (std::find(ws.begin(), ws.end(), p) != ws.end()) return f.campo;
    return 0;
}

}  // namespace

int CampoDeTitulo(const std::string& titulo) {
    const std::string n = TituloNormalizado(titulo);
    const int exacto = campo_exacto(n);
    // Word matching is tried only when no whole title matched and the title is not empty.
    return exacto != 0 || n.empty() ? exacto : campo_por_palabra(n);
}

std::vector<int> TCorrespondencia::SinUso() const {
    std::set<int> usadas;
    // Collects the column indexes already taken. A column counts as unused only when no field has
    // it and its title is not blank.
    for (const auto& [campo, col] : columnas) usadas.insert(col);
    std::vector<int> out;
    for (int i = 0; i < static_cast<int>(titulos.size()); ++i)
        if (!usadas.count(i) && !Trim(titulos[static_cast<std::size_t>(i)]).empty())
            out.push_back(i);
    return out;
}

std::optional<TCorrespondencia> CorrespondenciaPorTitulos(const std::vector<std::string>& titulos) {
    TCorrespondencia c;
    c.titulos = titulos;
    // Whole titles first, so that "Valor do frete" does not take the value
    // before "Valor" is seen.
    std::set<int> tomadas;
    // A field keeps the first column that names it, and a column fills at most one field, so a
    // second column with the same title stays unused. The word pass only looks at columns the
    // whole-title pass left.
    for (auto* por : {&campo_exacto, &campo_por_palabra})
        for (int i = 0; i < static_cast<int>(titulos.size()); ++i) {
            if (tomadas.count(i)) continue;
            const int campo = (*por)(TituloNormalizado(titulos[static_cast<std::size_t>(i)]));
            if (campo == 0 || c.columnas.count(campo)) continue;
            c.columnas.emplace(campo, i);
            tomadas.insert(i);
        }
    // The words of the weight column's title decide the unit. A separate word g, gr, gramas,
    // gramos or grams marks grams, so "Peso (g)" does and "Peso kg" does not.
    if (const auto it = c.columnas.find(kCampoPeso); it != c.columnas.end()) {
        const std::vector<std::string> ws =
            palabras(TituloNormalizado(titulos[static_cast<std::size_t>(it->second)]));
        for (const char* g : {"g", "gr", "gramas", "gramos", "grams"})
            if (std::find(ws.begin(), ws.end(), g) != ws.end()) c.gramos = true;
    }
    const auto tiene = [&c](int campo) { return c.columnas.count(campo) > 0; };
    if (!tiene(kCampoDestinatario) || !tiene(kCampoDocumento) || !tiene(kCampoCodigoPostal) ||
        !(tiene(kCampoDireccion) || tiene(kCampoCiudad)))
        return std::nullopt;
    return c;
}

bool EsTituloDePlantilla(const std::vector<std::string>& columnas) {
    const auto& t = TitulosDeColumnas();
    // Only three template columns are checked, each at its fixed index (6, 11 and 15 counted from
    // 1) and compared after normalization. A row too short to hold one of them fails.
    for (int k : {kCampoDestinatario, kCampoCodigoPostal, kCampoDocumento}) {
        const std::size_t i = static_cast<std::size_t>(k - 1);
        if (i >= columnas.size() || TituloNormalizado(columnas[i]) != TituloNormalizado(t[i]))
            return false;
    }
    return true;
}

std::string LetraDeColumna(int indice) {
    std::string s;
    // Bijective base 26 over the 1-based number: each step takes (n-1)%26 as a letter. Index 27
    // gives n = 28, which yields 'B'; then n = 1, which yields 'A'; the result is "AB".
    for (int n = indice + 1; n > 0; n = (n - 1) / 26) s.insert(s.begin(), char('A' + (n - 1) % 26));
    return s;
}

std::optional<int> ColumnaPorTituloOLetra(const std::vector<std::string>& titulos,
                                          const std::string& titulo_o_letra) {
    // A title match is tried first, so a sheet titled "A" or "CP" is taken by its title before it
    // is read as a letter.
    const std::string buscado = TituloNormalizado(titulo_o_letra);
    for (int i = 0; i < static_cast<int>(titulos.size()); ++i)
        if (!buscado.empty() && TituloNormalizado(titulos[static_cast<std::size_t>(i)]) == buscado)
            return i;
    const std::string letra = UpperCase(Trim(titulo_o_letra));
    // A letter is one to three of A to Z after trimming and upper-casing, so at most "ZZZ".
    if (letra.empty() || letra.size() > 3 ||
        !std::all_of(letra.begin(), letra.end(), [](char ch) { return ch >= 'A' && ch <= 'Z'; }))
        return std::nullopt;
    int n = 0;
    // Inverse of LetraDeColumna: "AB" gives 1*26+2 = 28, which is index 27.
    for (char ch : letra) n = n * 26 + (ch - 'A' + 1);
    // A letter past the title row is a title the sheet lacks ("COD").
    if (n > static_cast<int>(titulos.size())) return std::nullopt;
    return n - 1;
}

std::string NumeroConPunto(const std::string& celda) {
    std::string s = Trim(celda);
    // The last comma and the last point decide which one is the decimal mark.
    const std::size_t coma = s.rfind(',');
    const std::size_t punto = s.rfind('.');
    // Without a comma the trimmed cell is returned as it is, so "1.234" stays a decimal.
    if (coma == std::string::npos) return s;
    if (punto != std::string::npos && punto > coma) {
        // 1,234.56: the commas separate thousands.
        s.erase(std::remove(s.begin(), s.end(), ','), s.end());
        return s;
    }
    // 1.234,56 or 2,5: the points separate thousands, the comma is decimal.
    s.erase(std::remove(s.begin(), s.end(), '.'), s.end());
    std::replace(s.begin(), s.end(), ',', '.');
    return s;
}

std::string SinPuntuacion(const std::string& celda) {
    const std::string s = Trim(celda);
    std::string digitos;
    // Any character other than a digit, point, hyphen, slash or blank means the cell is not such a
    // code, and the trimmed cell is returned whole. "529.982.247-25" gives "52998224725"; "AB123"
    // stays "AB123".
    for (char ch : s) {
        if (std::isdigit(static_cast<unsigned char>(ch)))
            digitos += ch;
        else if (ch != '.' && ch != '-' && ch != '/' && ch != ' ')
            return s;
    }
    return digitos;
}

std::optional<TCorrespondencia> CorrespondenciaDePerfil(const TPerfilHoja& perfil,
                                                        const std::vector<std::string>& titulos,
                                                        std::vector<std::string>& faltan) {
    // faltan is cleared so it lists only this row's misses. Every profile title is tried before
    // giving up, so the caller gets all the missing ones at once.
    faltan.clear();
    TCorrespondencia c;
    c.titulos = titulos;
    c.gramos = perfil.gramos;
    c.valores = perfil.valores;
    for (const auto& [campo, titulo] : perfil.columnas) {
        // Each profile entry may be a title or a column letter. A letter beyond the row's titles
        // counts as missing.
        const auto col = ColumnaPorTituloOLetra(titulos, titulo);
        if (col)
            c.columnas[campo] = *col;
        else
            faltan.push_back(titulo);
    }
    if (!faltan.empty()) return std::nullopt;
    return c;
}

TPerfilHoja PerfilDesdeTitulos(const std::string& nombre, const std::vector<std::string>& titulos) {
    TPerfilHoja p;
    p.nombre = nombre;
    TCorrespondencia c;
    if (auto hallada = CorrespondenciaPorTitulos(titulos)) {
        c = *hallada;
    } else {
        // Fewer fields than a title row needs: whatever the titles name.
        for (int i = 0; i < static_cast<int>(titulos.size()); ++i)
            if (const int campo = CampoDeTitulo(titulos[static_cast<std::size_t>(i)]);
                campo != 0 && !c.columnas.count(campo))
                c.columnas.emplace(campo, i);
    }
    // The profile stores titles, not indexes, so it still applies when a later sheet moves its
    // columns. valores and modo are left empty.
    for (const auto& [campo, col] : c.columnas)
        p.columnas[campo] = titulos[static_cast<std::size_t>(col)];
    p.gramos = c.gramos;
    return p;
}

std::vector<std::string> LineasDeCorrespondencia(const TCorrespondencia& c) {
    std::vector<std::string> out;
    // Lines follow the CamposDeHoja order, not the map's order. A field outside that list never
    // appears.
    for (int campo : CamposDeHoja()) {
        if (const auto it = c.columnas.find(campo); it != c.columnas.end()) {
            const std::size_t col = static_cast<std::size_t>(it->second);
            // A blank or missing title is shown by its column letter instead; index 2 gives
            // "columna C".
            std::string linea = NombreDeCampo(campo) + " \u2190 " +
                                (col < c.titulos.size() && !Trim(c.titulos[col]).empty()
                                     ? c.titulos[col]
                                     : "columna " + LetraDeColumna(it->second));
            if (campo == kCampoPeso && c.gramos) linea += ", en gramos";
            out.push_back(std::move(linea));
        }
        // A fixed value is printed after the field's column line when the field has both.
        if (const auto v = c.valores.find(campo); v != c.valores.end())
            out.push_back(NombreDeCampo(campo) + ": " + v->second);
    }
    return out;
}

}  // namespace bultera
