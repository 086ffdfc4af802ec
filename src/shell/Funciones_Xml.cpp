#include "shell/Funciones_Xml.h"

#include <charconv>
#include <sstream>
#include <string_view>
#include <utility>
#include <vector>

#include "shell/Funciones.h"
#include "shell/saco_campo.h"
#include "shell/text_utils.h"

namespace bultera {

namespace {

constexpr std::string_view kXmlNamespace = "http://www.w3.org/XML/1998/namespace";

std::string_view prefix_of(std::string_view qname) {
    const auto colon = qname.find(':');
    return colon == std::string_view::npos ? std::string_view() : qname.substr(0, colon);
}

std::string_view local_name_of(std::string_view qname) {
    const auto colon = qname.find(':');
    return colon == std::string_view::npos ? qname : qname.substr(colon + 1);
}

bool is_namespace_declaration(std::string_view attribute_name) {
    return attribute_name == "xmlns" || attribute_name.starts_with("xmlns:");
}

// The namespace URI that `prefix` ("" for the default namespace) stands for
// at `element`. pugixml does not resolve prefixes, so the declarations are
// looked up through the ancestors. An undeclared prefix gives no namespace.
std::string_view namespace_uri(pugi::xml_node element, std::string_view prefix) {
    if (prefix == "xml") return kXmlNamespace;
    std::string declaration = "xmlns";
    if (!prefix.empty()) declaration.append(":").append(prefix);
    for (pugi::xml_node n = element; n.type() == pugi::node_element; n = n.parent()) {
        if (pugi::xml_attribute a = n.attribute(declaration.c_str())) return a.value();
    }
    return {};
}

std::string_view element_namespace(pugi::xml_node element) {
    return namespace_uri(element, prefix_of(element.name()));
}

// The DOM-style child lookup: the first child element whose name or local
// name equals `name` exactly, passing over children that are not in the
// parent's own namespace.
pugi::xml_node find_node(pugi::xml_node parent, std::string_view name) {
    if (!parent) return {};
    const std::string_view parent_ns = element_namespace(parent);
    for (pugi::xml_node child : parent.children()) {
        if (child.type() != pugi::node_element) continue;
        const std::string_view qname = child.name();
        if ((qname == name || local_name_of(qname) == name) &&
            element_namespace(child) == parent_ns) {
            return child;
        }
    }
    return {};
}

// The element's text when it holds nothing but text, else empty.
std::string text_only(pugi::xml_node element) {
    const pugi::xml_node first = element.first_child();
    if (!first || first.next_sibling()) return {};
    if (first.type() != pugi::node_pcdata && first.type() != pugi::node_cdata) return {};
    return first.value();
}

// The value text of steps 1 to 3 shared by the IXmlValor readers.
std::string raw_value(pugi::xml_node nodo, const std::string& nombre_nodo) {
    pugi::xml_node child = find_node(nodo, nombre_nodo);
    if (!child) child = IXMLFind_Child_Node(nodo, nombre_nodo);
    return child ? text_only(child) : std::string();
}

// The first `count` characters (code points) of UTF-8 text.
std::string first_chars(const std::string& s, std::size_t count) {
    std::size_t seen = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const bool starts_char = (static_cast<unsigned char>(s[i]) & 0xC0) != 0x80;
        if (starts_char && seen++ == count) return s.substr(0, i);
    }
    return s;
}

void replace_all(std::string& s, std::string_view from, std::string_view to) {
    for (std::size_t pos = s.find(from); pos != std::string::npos;
         pos = s.find(from, pos + to.size())) {
        s.replace(pos, from.size(), to);
    }
}

// Skips one leading "+" before a digit: from_chars takes "-" but not "+".
std::string_view without_plus(std::string_view s) {
    if (s.size() > 1 && s[0] == '+' && s[1] != '-') s.remove_prefix(1);
    return s;
}

}  // namespace

std::string ExtractSoapBody(const std::string& s) {
    pugi::xml_document doc;
    // load_buffer honours the encoding the reply declares and hands back UTF-8.
    if (!doc.load_buffer(s.data(), s.size(), pugi::parse_default, pugi::encoding_auto)) return {};
    const pugi::xml_node body = find_node(doc.document_element(), "Body");
    const pugi::xml_node payload = body.first_child();
    if (!payload) return {};

    pugi::xml_document out;
    pugi::xml_node copy = out.append_copy(payload);
    if (copy.type() == pugi::node_element) {
        // Declarations made on the Body or the Envelope, nearest first, unless
        // the payload makes its own: without them the printed payload would use
        // prefixes it never declares.
        std::vector<std::pair<std::string, std::string>> inherited;
        for (pugi::xml_node n = payload.parent(); n.type() == pugi::node_element; n = n.parent()) {
            for (pugi::xml_attribute a : n.attributes()) {
                const std::string_view name = a.name();
                if (!is_namespace_declaration(name) || payload.attribute(a.name())) continue;
                bool seen = false;
                for (const auto& d : inherited) seen = seen || d.first == name;
                if (!seen) inherited.emplace_back(a.name(), a.value());
            }
        }
        const pugi::xml_attribute first_own = copy.first_attribute();
        for (const auto& [name, value] : inherited) {
            pugi::xml_attribute added = first_own
                                            ? copy.insert_attribute_before(name.c_str(), first_own)
                                            : copy.append_attribute(name.c_str());
            added.set_value(value.c_str());
        }
    }
    std::ostringstream markup;
    copy.print(markup, "", pugi::format_raw);
    return markup.str();
}

std::string EscXmlFirmaIso(const std::string& s) {
    // The replacements only produce ASCII, which no later replacement looks
    // for, so one pass gives what replacing "$", then U+00A1..U+00FF, then
    // U+00A0 one after the other gives. In UTF-8 the characters U+00A0..U+00FF
    // are the byte C2 followed by A0..BF, or C3 followed by 80..BF.
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        const auto lead = static_cast<unsigned char>(s[i]);
        if (lead == '$') {
            out += "&#036;";
            continue;
        }
        if ((lead == 0xC2 || lead == 0xC3) && i + 1 < s.size()) {
            const auto next = static_cast<unsigned char>(s[i + 1]);
            const unsigned code = ((lead & 0x1Fu) << 6) | (next & 0x3Fu);
            if ((next & 0xC0) == 0x80 && code >= 0xA0 && code != 0xAD) {
                out += "&#" + std::to_string(code) + ";";
                ++i;
                continue;
            }
        }
        out += s[i];
    }
    return out;
}

std::string IXmlValorStr(pugi::xml_node nodo, const std::string& nombre_nodo) {
    return Trim(raw_value(nodo, nombre_nodo));
}

int IXmlValorInt(pugi::xml_node nodo, const std::string& nombre_nodo) {
    const std::string text = EscXml(raw_value(nodo, nombre_nodo), 0);
    const std::string_view digits = without_plus(text);
    int value = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    return (ec == std::errc() && end == digits.data() + digits.size()) ? value : 0;
}

double IXmlValorReal(pugi::xml_node nodo, const std::string& nombre_nodo) {
    // The same reading as a number box: a point, an optional sign and
    // exponent, and the whole text or 0.
    return ValorDeTexto(EscXml(raw_value(nodo, nombre_nodo), 0));
}

TDate IXmlValorDate(pugi::xml_node nodo, const std::string& nombre_nodo,
                    const std::string& formatDate) {
    const pugi::xml_node child = find_node(nodo, nombre_nodo);
    std::string text = first_chars(child ? text_only(child) : std::string(), 10);
    if (formatDate == "yyyy-MM-dd" || formatDate == "yyyy/MM/dd") {
        auto part = [&](std::size_t pos, std::size_t len) {
            return pos < text.size() ? text.substr(pos, len) : std::string();
        };
        text = part(0, 4) + part(5, 2) + part(8, 2);
    }
    return strYYYYMMDDtodate(text);
}

pugi::xml_node IXMLFind_Child_Node(pugi::xml_node Root, const std::string& Nodename) {
    if (!Root) return {};
    const std::string wanted = UpperCase(Nodename);
    pugi::xml_node match;
    // Every match replaces the one before: with several, the last one wins.
    for (pugi::xml_node child : Root.children()) {
        if (child.type() != pugi::node_element) continue;
        const std::string_view name = child.name();
        // Most names carry no prefix: compared in place, as large answers
        // (a remote result of thousands of rows) look up every value this way.
        const bool same = name.find(':') == std::string_view::npos
                              ? SameText(name, wanted)
                              : UpperCase(NodeName_sin_NS(child.name())) == wanted;
        if (same) match = child;
    }
    return match;
}

std::string NodeName_sin_NS(const std::string& name) {
    if (name.find(':') == std::string::npos) return name;
    return saco_campo(name, 2, ':', 0, false);
}

std::string EscXml(const std::string& s, int largo) {
    // Order matters: "&" first so the entity it makes is not touched again,
    // and the two-character repairs before the lone U+00C3 of step 22.
    static constexpr std::pair<std::string_view, std::string_view> kReplacements[] = {
        {"&", "&amp;"},
        {"<", ""},
        {">", ""},
        {"\xC3\x81", "A"},  // Á
        {"\xC3\x89", "E"},  // É
        {"\xC3\x8D", "I"},  // Í
        {"\xC3\x93", "O"},  // Ó
        {"\xC3\x9A", "U"},  // Ú
        {"\xC3\xA1", "a"},  // á
        {"\xC3\xA9", "e"},  // é
        {"\xC3\xAD", "i"},  // í
        {"\xC3\xB3", "o"},  // ó
        {"\xC3\xBA", "u"},  // ú
        {"\xC3\x91", "N"},  // Ñ
        {"\xC3\xB1", "n"},  // ñ
        // UTF-8 read one byte a character as Windows-1252:
        {"\xC3\x83\xC2\xB1", "n"},      // U+00C3 U+00B1, was ñ
        {"\xC3\x83\xC2\xB3", "o"},      // U+00C3 U+00B3, was ó
        {"\xC3\x83\xC2\xAD", "i"},      // U+00C3 U+00AD, was í
        {"\xC3\x83\xE2\x80\x98", "N"},  // U+00C3 U+2018, was Ñ
        {"\n", ""},
        {"\r", ""},
        {"\xC3\x83", "A"},  // U+00C3; with the next step, Á read as Windows-1252
        {"\xC2\x81", ""},   // U+0081
    };
    std::string r = s;
    for (const auto& [from, to] : kReplacements) replace_all(r, from, to);
    if (largo > 0) r = first_chars(r, static_cast<std::size_t>(largo));
    return Trim(r);
}

}  // namespace bultera
