#pragma once

#include <pugixml.hpp>
#include <string>

#include "shell/Funciones.h"

namespace bultera {

// The markup of the first child of the reply's SOAP Body, as pugixml writes
// it (no indentation). The namespace declarations in force on that child are
// written onto it, so the text parses on its own. Empty when `s` is not
// well-formed XML or has no Body with a child.
std::string ExtractSoapBody(const std::string& s);

// "$" and the characters U+00A0 to U+00FF except the soft hyphen U+00AD as
// numeric character references ("&#036;", "&#241;"); everything else as is.
std::string EscXmlFirmaIso(const std::string& s);

// Trimmed text of the child element `nombre_nodo` of `nodo`. The child is
// looked for first by its name or local name, letter case kept, among the
// children in `nodo`'s own namespace; failing that with IXMLFind_Child_Node.
// Empty when there is no such child or it holds more than text.
std::string IXmlValorStr(pugi::xml_node nodo, const std::string& nombre_nodo);
// The child's text as a decimal integer; 0 when missing or not a number.
int IXmlValorInt(pugi::xml_node nodo, const std::string& nombre_nodo);
// The child's text as a real with a point and optional exponent; 0 when
// missing or not a number.
double IXmlValorReal(pugi::xml_node nodo, const std::string& nombre_nodo);
// The child's date, found by the first lookup only. `formatDate`
// "yyyy-MM-dd" and "yyyy/MM/dd" read the separated form (a time after it is
// ignored); any other format reads yyyyMMdd. ZeroDate when not a valid date.
TDate IXmlValorDate(pugi::xml_node nodo, const std::string& nombre_nodo,
                    const std::string& formatDate);

// The last direct child element of `Root` whose name, without namespace
// prefix and ignoring letter case, is `Nodename`; an empty node when none.
pugi::xml_node IXMLFind_Child_Node(pugi::xml_node Root, const std::string& Nodename);

// `name` without its namespace prefix: "soap:Body" gives "Body".
std::string NodeName_sin_NS(const std::string& name);

// Text made safe to embed in an element: "&" escaped, "<" and ">" dropped,
// Spanish accented letters made plain, line breaks dropped and UTF-8 text
// that was once read as Windows-1252 repaired. Cut to `largo` characters
// when `largo` > 0, then trimmed.
std::string EscXml(const std::string& s, int largo);

}  // namespace bultera
