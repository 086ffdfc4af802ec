// The checks before a label is bought: documents, postal codes, tariff codes,
// telephones, e-mails and the numbers the service returns.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "records/verificaciones.h"

namespace bultera {
namespace {

struct Caso {
    const char* texto;
    bool valido;
};

TEST(Verificaciones, Cpf) {
    const Caso casos[] = {
        {"52998224725", true},      {"529.982.247-25", true}, {"11144477735", true},
        {" 111.444.777-35 ", true}, {"52998224724", false},   // second check digit wrong
        {"52998224715", false},                               // first check digit wrong
        {"11111111111", false},     {"00000000000", false},   // all one digit
        {"5299822472", false},      {"529982247250", false},  // wrong length
        {"529,982,247-25", false},  {"529982247a5", false},   // unknown signs, letters
        {"", false},
    };
    for (const Caso& c : casos) EXPECT_EQ(CpfValido(c.texto), c.valido) << c.texto;
}

TEST(Verificaciones, Cnpj) {
    const Caso casos[] = {
        {"11222333000181", true},     {"11.222.333/0001-81", true}, {"19131100000002", true},
        {"11222333000182", false},    {"11222333000191", false},    // wrong check digits
        {"00000000000000", false},    {"11111111111111", false},    // all one digit
        {"1122233300018", false},     {"112223330001810", false},   // wrong length
        {"52998224725", false},                                     // a CPF is not a CNPJ
        {"11.222.333_0001-81", false},
    };
    for (const Caso& c : casos) EXPECT_EQ(CnpjValido(c.texto), c.valido) << c.texto;
}

TEST(Verificaciones, CepShape) {
    EXPECT_EQ(DigitosDeCep("01310-100"), "01310100");
    EXPECT_EQ(DigitosDeCep("01310100"), "01310100");
    EXPECT_EQ(DigitosDeCep(" 20040-020 "), "20040020");
    for (const char* malo : {"", "0131010", "013101000", "0131-0100", "01310-10", "0131O100",
                             "01.310-100", "01310--100"})
        EXPECT_EQ(DigitosDeCep(malo), "") << malo;
}

TEST(Verificaciones, CepAgainstTheStateRanges) {
    struct CasoCep {
        const char* cep;
        const char* estado;
        bool dentro;
    };
    const CasoCep casos[] = {
        {"01000000", "SP", true},  {"19999999", "SP", true},  {"00999999", "SP", false},
        {"20000000", "SP", false}, {"20000000", "RJ", true},  {"28999999", "RJ", true},
        {"29000000", "RJ", false}, {"29000000", "ES", true},  {"69000000", "AM", true},
        {"69299999", "AM", true},  {"69300000", "AM", false}, {"69300000", "RR", true},
        {"69399999", "RR", true},  {"69400000", "AM", true},  {"69899999", "AM", true},
        {"69900000", "AC", true},  {"70000000", "DF", true},  {"72799999", "DF", true},
        {"72800000", "DF", false}, {"72800000", "GO", true},  {"73000000", "DF", true},
        {"73699999", "DF", true},  {"73700000", "GO", true},  {"76799999", "GO", true},
        {"76800000", "RO", true},  {"77000000", "TO", true},  {"90000000", "RS", true},
        {"99999999", "RS", true},  {"89999999", "SC", true},  {"89999999", "RS", false},
        {"01310100", "XX", false}, {"01310100", "", false},   {"0131010", "SP", false},
    };
    for (const CasoCep& c : casos)
        EXPECT_EQ(CepDelEstado(c.cep, c.estado), c.dentro) << c.cep << " " << c.estado;
}

TEST(Verificaciones, EveryStateHasARange) {
    for (const char* uf : {"AC", "AL", "AP", "AM", "BA", "CE", "DF", "ES", "GO", "MA",
                           "MT", "MS", "MG", "PA", "PB", "PR", "PE", "PI", "RJ", "RN",
                           "RS", "RO", "RR", "SC", "SP", "SE", "TO"}) {
        bool alguno = false;
        for (long n = 1000000; n <= 99999999 && !alguno; n += 100000) {
            char cep[9];
            std::snprintf(cep, sizeof cep, "%08ld", n);
            alguno = CepDelEstado(cep, uf);
        }
        EXPECT_TRUE(alguno) << uf;
    }
}

TEST(Verificaciones, TariffCodes) {
    const Caso casos[] = {
        {"610910", true},  {"6109100", true},  {"61091000", true}, {"6109.10.00", true},
        {"61091", false},  {"610910001", false}, {"", false},      {"ABC123", false},
        {"6109-10", false},
    };
    for (const Caso& c : casos) EXPECT_EQ(CodigoArancelValido(c.texto), c.valido) << c.texto;
}

TEST(Verificaciones, Telephones) {
    const Caso casos[] = {
        {"1155550000", true},        {"11955550000", true},        {"(11) 95555-0000", true},
        {"+55 11 95555-0000", true}, {"+55 (21) 5555-0000", true}, {"+5511955550000", true},
        {"555-0000", false},         {"119555500001", false},      {"+55 555-0000", false},
        {"11 5555 000O", false},     {"tel 1155550000", false},
    };
    for (const Caso& c : casos) EXPECT_EQ(TelefonoValido(c.texto), c.valido) << c.texto;
}

TEST(Verificaciones, Emails) {
    const Caso casos[] = {
        {"ana@example.com.br", true}, {"a.b+c@x.io", true},  {"ana@example", false},
        {"@example.com", false},      {"ana@@example.com", false}, {"ana@.example.com", false},
        {"ana@example.com.", false},  {"ana maria@example.com", false},
        {"ana@example..com", false},  {"ana", false},
    };
    for (const Caso& c : casos) EXPECT_EQ(EmailValido(c.texto), c.valido) << c.texto;
}

TEST(Verificaciones, S10Numbers) {
    EXPECT_EQ(DigitoS10("47312482"), '9');
    EXPECT_EQ(DigitoS10("00000001"), '4');
    EXPECT_EQ(DigitoS10("00000008"), '0');  // 11 - 10 gives 0
    EXPECT_EQ(DigitoS10("00000000"), '5');  // 11 - 0 gives 5
    EXPECT_EQ(DigitoS10("0000000"), '\0');
    const Caso casos[] = {
        {"RR473124829GB", true}, {"LX000000014UY", true}, {"LX000000080UY", true},
        {"LX000000005UY", true}, {"RR473124828GB", false},  // wrong check digit
        {"rr473124829GB", false}, {"RR473124829G", false},  {"RR4731248290GB", false},
        {"R1473124829GB", false}, {"RR47312482XGB", false}, {"", false},
    };
    for (const Caso& c : casos) EXPECT_EQ(S10Valido(c.texto), c.valido) << c.texto;
}

TDatosVerificables bueno() {
    TDatosVerificables d;
    d.tipoDocumento = "CPF";
    d.documento = "529.982.247-25";
    d.estado = "SP";
    d.cep = "01310-100";
    d.peso = 1.5;
    d.telefono = "+55 11 95555-0000";
    d.email = "ana@example.com.br";
    d.mercaderias = {{"610910", 2, 30}};
    return d;
}

std::vector<std::string> controles(const std::vector<TFalloDeEntrada>& avisos) {
    std::vector<std::string> c;
    for (const auto& a : avisos) c.push_back(a.control);
    return c;
}

TEST(Verificaciones, AGoodPackageHasNoWarning) {
    EXPECT_TRUE(AvisosAntesDeComprar(bueno()).empty());
    TDatosVerificables sin_contacto = bueno();
    sin_contacto.telefono.clear();
    sin_contacto.email.clear();
    EXPECT_TRUE(AvisosAntesDeComprar(sin_contacto).empty());
    TDatosVerificables pasaporte = bueno();
    pasaporte.tipoDocumento = "PASSAPORTE";
    pasaporte.documento = "FX123456";
    EXPECT_TRUE(AvisosAntesDeComprar(pasaporte).empty());
}

TEST(Verificaciones, WarningsComeInOrderWithTheirControls) {
    TDatosVerificables d = bueno();
    d.documento = "52998224724";
    d.cep = "20040-020";  // Rio, not São Paulo
    d.peso = 0;
    d.telefono = "555";
    d.email = "ana";
    d.mercaderias = {{"61", 0, -1}};
    const auto avisos = AvisosAntesDeComprar(d);
    EXPECT_EQ(controles(avisos),
              (std::vector<std::string>{"txtRecDocumento", "txtRecCodPostal", "listaMercaderia",
                                        "listaMercaderia", "listaMercaderia", "txtPeso",
                                        "txtRecEMail", "txtRecTelefono"}));
    EXPECT_EQ(avisos[1].mensaje, "El código postal 20040020 no corresponde al estado SP");
    EXPECT_EQ(avisos[2].mensaje, "El código arancelario de la mercadería 1 debe tener de 6 a 8 dígitos");

    TDatosVerificables vacio = bueno();
    vacio.mercaderias.clear();
    vacio.tipoDocumento = "CNPJ";
    vacio.documento = "11222333000181";
    EXPECT_EQ(controles(AvisosAntesDeComprar(vacio)), std::vector<std::string>{"listaMercaderia"});
    vacio.tipoDocumento = "PASSAPORTE";
    vacio.documento = " ";
    EXPECT_EQ(AvisosAntesDeComprar(vacio).at(1).mensaje, "Falta el número de pasaporte del receptor");
}

TEST(Verificaciones, WarningsReadAsOneLine) {
    EXPECT_EQ(TextoDeAvisos({}), "");
    EXPECT_EQ(TextoDeAvisos({{"a", "uno"}, {"b", "dos"}}), "uno; dos");
}


// A state and a document type are what the CEP and the document are checked
// by: without them, or with a type the checks do not know, the package is held.
TEST(Verificaciones, NoStateOrAnUnknownDocumentTypeIsAWarning) {
    TDatosVerificables sin_estado = bueno();
    sin_estado.estado = " ";
    const auto a = AvisosAntesDeComprar(sin_estado);
    ASSERT_EQ(a.size(), 1u);
    EXPECT_EQ(a[0].control, "cmbEstadosBraDescripcion");
    EXPECT_THAT(a[0].mensaje, ::testing::StartsWith("Falta el estado del receptor"));
    for (const char* tipo : {"", "RG"}) {
        SCOPED_TRACE(tipo);
        TDatosVerificables d = bueno();
        d.tipoDocumento = tipo;
        const auto b = AvisosAntesDeComprar(d);
        ASSERT_EQ(b.size(), 1u);
        EXPECT_EQ(b[0].control, "cmbRecTipoDoc");
    }
}

TEST(Verificaciones, ACpfOrCnpjGoesAsItsDigits) {
    EXPECT_EQ(DocumentoParaEnviar("CPF", "123 456 789 09"), "12345678909");
    EXPECT_EQ(DocumentoParaEnviar("cnpj", "11.222.333/0001-81"), "11222333000181");
    EXPECT_EQ(DocumentoParaEnviar("PASSAPORTE", " FX-123456 "), "FX-123456");
}

// Every figure as the request writes it: finite, within the field's width,
// the weight and each value above 0 once rounded, each quantity a whole
// number from 1. The message names the figure.
TEST(Verificaciones, FiguresTheRequestCannotCarryAreRefused) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const auto paquete = [] {
        TCifrasDelPedido c;
        c.peso = 1.5;
        c.flete = 12.5;
        c.seguro = 100;
        c.altura = 10;
        c.largo = 20;
        c.ancho = 15;
        c.mercaderias = {{"610910", 2, 30}};
        return c;
    };
    EXPECT_TRUE(CifrasQueNoSeEnvian(paquete()).empty());
    const struct Caso {
        const char* que;
        void (*cambio)(TCifrasDelPedido&, double, double);
        const char* control;  // empty: nothing refused
        const char* mensaje;
    } casos[] = {
        {"peso +inf", [](TCifrasDelPedido& c, double i, double) { c.peso = i; }, "txtPeso",
         "El peso del paquete no es un número finito"},
        {"peso NaN", [](TCifrasDelPedido& c, double, double n) { c.peso = n; }, "txtPeso",
         "El peso del paquete no es un número finito"},
        {"peso 1e-9", [](TCifrasDelPedido& c, double, double) { c.peso = 1e-9; }, "txtPeso",
         "El peso del paquete se enviaría como 0.00 g: debe ser mayor que 0"},
        {"peso 0.00001 (0.01 g)", [](TCifrasDelPedido& c, double, double) { c.peso = 0.00001; },
         "", ""},
        {"peso 1e300", [](TCifrasDelPedido& c, double, double) { c.peso = 1e300; }, "txtPeso",
         "El peso del paquete es demasiado grande"},
        {"cantidad 0.4", [](TCifrasDelPedido& c, double, double) { c.mercaderias[0].cantidad = 0.4; },
         "listaMercaderia",
         "La cantidad de la mercadería 1 debe ser un número entero mayor que 0 (se enviaría 0)"},
        {"cantidad 2.5", [](TCifrasDelPedido& c, double, double) { c.mercaderias[0].cantidad = 2.5; },
         "listaMercaderia", "debe ser un número entero mayor que 0 (se enviaría 3)"},
        {"cantidad 0", [](TCifrasDelPedido& c, double, double) { c.mercaderias[0].cantidad = 0; },
         "listaMercaderia", "debe ser un número entero mayor que 0"},
        {"cantidad +inf", [](TCifrasDelPedido& c, double i, double) { c.mercaderias[0].cantidad = i; },
         "listaMercaderia", "La cantidad de la mercadería 1 no es un número finito"},
        {"valor 0.004", [](TCifrasDelPedido& c, double, double) { c.mercaderias[0].valor = 0.004; },
         "listaMercaderia",
         "El valor de la mercadería 1 se enviaría como 0.00: debe ser mayor que 0"},
        {"valor 1e300", [](TCifrasDelPedido& c, double, double) { c.mercaderias[0].valor = 1e300; },
         "listaMercaderia", "El valor de la mercadería 1 es demasiado grande"},
        {"valor 999999999.99 (12 caracteres)",
         [](TCifrasDelPedido& c, double, double) { c.mercaderias[0].valor = 999999999.99; }, "", ""},
        {"flete NaN", [](TCifrasDelPedido& c, double, double n) { c.flete = n; }, "txtFlete",
         "El flete no es un número finito"},
        {"seguro 1e13", [](TCifrasDelPedido& c, double, double) { c.seguro = 1e13; }, "txtSeguro",
         "El valor del seguro es demasiado grande"},
        {"ancho -inf", [](TCifrasDelPedido& c, double i, double) { c.ancho = -i; }, "txtAncho",
         "El ancho no es un número finito"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.que);
        TCifrasDelPedido cifras = paquete();
        c.cambio(cifras, inf, nan);
        const auto fallos = CifrasQueNoSeEnvian(cifras);
        if (!*c.control) {
            EXPECT_TRUE(fallos.empty()) << TextoDeAvisos(fallos);
            continue;
        }
        ASSERT_EQ(fallos.size(), 1u) << TextoDeAvisos(fallos);
        EXPECT_EQ(fallos[0].control, c.control);
        EXPECT_THAT(fallos[0].mensaje, ::testing::HasSubstr(c.mensaje));
    }
}

}  // namespace
}  // namespace bultera
