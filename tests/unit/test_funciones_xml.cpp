#include <gtest/gtest.h>

#include <pugixml.hpp>
#include <string>

#include "shell/Funciones_Xml.h"

namespace bultera {
namespace {

using std::chrono::year;

pugi::xml_node load(pugi::xml_document& doc, const std::string& text) {
    const pugi::xml_parse_result ok = doc.load_string(text.c_str());
    EXPECT_TRUE(ok) << ok.description() << " in " << text;
    return doc.document_element();
}

TEST(ExtractSoapBody, PayloadParsesOnItsOwnWithInheritedNamespaces) {
    const std::string reply =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
        "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\""
        " xmlns:ns2=\"urn:correo\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">"
        "<soap:Header/>"
        "<soap:Body>\n  <ns2:RequestShipTrackingNumberResponse a=\"1\">"
        "<return xsi:nil=\"false\"><trackingNumber>LB123</trackingNumber></return>"
        "</ns2:RequestShipTrackingNumberResponse></soap:Body></soap:Envelope>";
    const std::string body = ExtractSoapBody(reply);

    pugi::xml_document doc;
    const pugi::xml_node root = load(doc, body);
    EXPECT_STREQ(root.name(), "ns2:RequestShipTrackingNumberResponse");
    EXPECT_STREQ(root.attribute("xmlns:ns2").value(), "urn:correo");
    EXPECT_STREQ(root.attribute("xmlns:xsi").value(), "http://www.w3.org/2001/XMLSchema-instance");
    EXPECT_STREQ(root.attribute("a").value(), "1");
    EXPECT_EQ(IXmlValorStr(IXMLFind_Child_Node(root, "return"), "trackingNumber"), "LB123");
}

TEST(ExtractSoapBody, NearestDeclarationWinsAndOwnOnesStay) {
    const std::string reply =
        "<e:Envelope xmlns:e=\"urn:env\" xmlns:p=\"urn:outer\" xmlns=\"urn:default\">"
        "<e:Body xmlns:p=\"urn:inner\"><r xmlns=\"urn:own\"><p:x/></r></e:Body></e:Envelope>";
    pugi::xml_document doc;
    const pugi::xml_node root = load(doc, ExtractSoapBody(reply));
    EXPECT_STREQ(root.attribute("xmlns:p").value(), "urn:inner");
    EXPECT_STREQ(root.attribute("xmlns").value(), "urn:own");
    EXPECT_STREQ(root.attribute("xmlns:e").value(), "urn:env");
}

TEST(ExtractSoapBody, HonoursDeclaredEncoding) {
    const std::string reply =
        "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>"
        "<Envelope><Body><r>Espa\xF1"
        "a</r></Body></Envelope>";
    EXPECT_EQ(ExtractSoapBody(reply), "<r>España</r>");
}

TEST(ExtractSoapBody, EmptyWhenNoPayload) {
    const struct {
        const char* reply;
        const char* why;
    } cases[] = {
        {"", "empty reply"},
        {"<html><body>Service Unavailable", "not well-formed"},
        {"<Envelope><Header/></Envelope>", "no Body"},
        {"<s:Envelope xmlns:s=\"urn:s\"><s:Body/></s:Envelope>", "Body without child"},
        {"<Envelope><body><r/></body></Envelope>", "name differs in case"},
        {"<Envelope><Header><Body><r/></Body></Header></Envelope>", "Body not a child of the root"},
        // The lookup passes over a Body outside the envelope's namespace.
        {"<s:Envelope xmlns:s=\"urn:s\"><Body><r/></Body></s:Envelope>", "unqualified Body"},
        {"<s:Envelope xmlns:s=\"urn:s\"><x:Body xmlns:x=\"urn:x\"><r/></x:Body></s:Envelope>",
         "Body in another namespace"},
    };
    for (const auto& c : cases) EXPECT_EQ(ExtractSoapBody(c.reply), "") << c.why;
}

TEST(EscXmlFirmaIso, NumericReferencesForDollarAndLatin1) {
    const struct {
        const char* s;
        const char* expected;
    } cases[] = {
        {"5$ ñ", "5&#036; &#241;"},
        {"¡ÿ", "&#161;&#255;"},
        {"\xC2\xA0", "&#160;"},  // no-break space
        {"¿À", "&#191;&#192;"},
        {"a\xC2\xAD"
         "b",
         "a\xC2\xAD"
         "b"},  // soft hyphen stays
        {"&<>\"", "&<>\""},
        {"\xC2\x9F", "\xC2\x9F"},  // U+009F, below the range
        {"€Ā", "€Ā"},              // above the range
    };
    for (const auto& c : cases) EXPECT_EQ(EscXmlFirmaIso(c.s), c.expected) << c.s;
}

TEST(EscXml, ReplacementsInOrder) {
    const struct {
        const char* s;
        int largo;
        const char* expected;
    } cases[] = {
        {"Mañana<br>", 0, "Mananabr"},
        {"A&B", 0, "A&amp;B"},
        {"<&>", 0, "&amp;"},
        {"ÁÉÍÓÚ áéíóú Ññ", 0, "AEIOU aeiou Nn"},
        // UTF-8 that went through Windows-1252 once.
        {"Espa\xC3\x83\xC2\xB1"
         "a",
         0, "Espana"},
        {"Acci\xC3\x83\xC2\xB3"
         "n",
         0, "Accion"},
        {"Pa\xC3\x83\xC2\xAD"
         "s",
         0, "Pais"},
        {"\xC3\x83\xE2\x80\x98"
         "ANDU",
         0, "NANDU"},
        {"\xC3\x83\xC2\x81"
         "rbol",
         0, "Arbol"},
        {"l1\r\nl2\n", 0, "l1l2"},
        {"  x  ", 0, "x"},
        // Cut counts characters, then the result is trimmed.
        {"  abcdef", 4, "ab"},
        {"çç€x", 3, "çç€"},
        {"abc", 10, "abc"},
    };
    for (const auto& c : cases) EXPECT_EQ(EscXml(c.s, c.largo), c.expected) << c.s;
}

TEST(NodeNameSinNS, StripsPrefix) {
    EXPECT_EQ(NodeName_sin_NS("soap:Body"), "Body");
    EXPECT_EQ(NodeName_sin_NS("a:b:c"), "b");
    EXPECT_EQ(NodeName_sin_NS("Body"), "Body");
}

TEST(IXMLFindChildNode, LastMatchWithoutPrefixOrCase) {
    pugi::xml_document doc;
    const pugi::xml_node root =
        load(doc,
             "<r xmlns:a=\"urn:a\" xmlns:b=\"urn:b\">"
             "<a:Return n=\"1\"/><other/><b:return n=\"2\"/><returns/></r>");
    EXPECT_STREQ(IXMLFind_Child_Node(root, "RETURN").attribute("n").value(), "2");
    EXPECT_FALSE(IXMLFind_Child_Node(root, "missing"));
    EXPECT_FALSE(IXMLFind_Child_Node(pugi::xml_node(), "RETURN"));
}

TEST(IXmlValor, StringLookupOrderAndTextOnly) {
    pugi::xml_document doc;
    const pugi::xml_node root =
        load(doc,
             "<r xmlns:p=\"urn:p\">"
             "<p:Valor>uno</p:Valor><VALOR> dos </VALOR>"
             "<Nombre>\n  Ana  </Nombre><Nombre>segundo</Nombre>"
             "<Mixto>a<b/>c</Mixto><Vacio/><Dato><![CDATA[ 5 ]]></Dato></r>");
    // The prefixed child is in another namespace, so the first lookup passes
    // it over; the second finds the last case-blind match.
    EXPECT_EQ(IXmlValorStr(root, "Valor"), "dos");
    EXPECT_EQ(IXmlValorStr(root, "Nombre"), "Ana");  // first lookup: first match
    EXPECT_EQ(IXmlValorStr(root, "Mixto"), "");
    EXPECT_EQ(IXmlValorStr(root, "Vacio"), "");
    EXPECT_EQ(IXmlValorStr(root, "Falta"), "");
    EXPECT_EQ(IXmlValorStr(root, "Dato"), "5");
}

TEST(IXmlValor, IntAndRealConversions) {
    pugi::xml_document doc;
    const pugi::xml_node root =
        load(doc,
             "<r><a>42</a><b> -7 </b><c>4x</c><d></d><e><x>1</x></e><f>99999999999</f><g>+5</g>"
             "<h>1.5</h><i>-2.5E3</i><j>1e-2</j><k>1,5</k><l>inf</l><m>3.</m><n>1e</n></r>");
    const struct {
        const char* name;
        int as_int;
        double as_real;
    } cases[] = {
        {"a", 42, 42.0},   {"b", -7, -7.0},         {"c", 0, 0.0},       {"d", 0, 0.0},
        {"e", 0, 0.0},     {"f", 0, 99999999999.0}, {"g", 5, 5.0},       {"h", 0, 1.5},
        {"i", 0, -2500.0}, {"j", 0, 0.01},          {"k", 0, 0.0},       {"l", 0, 0.0},
        {"m", 0, 3.0},     {"n", 0, 0.0},           {"missing", 0, 0.0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IXmlValorInt(root, c.name), c.as_int) << c.name;
        EXPECT_DOUBLE_EQ(IXmlValorReal(root, c.name), c.as_real) << c.name;
    }
}

TEST(IXmlValor, DateFormatsAndFirstLookupOnly) {
    pugi::xml_document doc;
    const pugi::xml_node root =
        load(doc,
             "<r xmlns:p=\"urn:p\"><a>2024-03-15T10:30:00</a><b>20240315</b><c>2024/02/30</c>"
             "<d>2024/02/29</d><p:e>20240315</p:e><f>20240315 10:30</f></r>");
    EXPECT_EQ(IXmlValorDate(root, "a", "yyyy-MM-dd"), year(2024) / 3 / 15);
    EXPECT_EQ(IXmlValorDate(root, "b", "yyyyMMdd"), year(2024) / 3 / 15);
    EXPECT_EQ(IXmlValorDate(root, "f", "yyyyMMdd"), year(2024) / 3 / 15);
    EXPECT_EQ(IXmlValorDate(root, "c", "yyyy/MM/dd"), ZeroDate);
    EXPECT_EQ(IXmlValorDate(root, "d", "yyyy/MM/dd"), year(2024) / 2 / 29);
    EXPECT_EQ(IXmlValorDate(root, "a", "yyyyMMdd"), ZeroDate);
    // IXmlValorStr finds this one through its second lookup; the date reader does not.
    EXPECT_EQ(IXmlValorStr(root, "e"), "20240315");
    EXPECT_EQ(IXmlValorDate(root, "e", "yyyyMMdd"), ZeroDate);
}

}  // namespace
}  // namespace bultera
