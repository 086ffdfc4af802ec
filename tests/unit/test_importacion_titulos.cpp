// Titles of a client's sheet matched to the import's fields, and the cells
// a store writes made what the import reads.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "records/importacion_columnas.h"
#include "records/importacion_titulos.h"

namespace bultera {
namespace {

// Portuguese, Spanish and English titles are matched in any case, and 0 means no field. "CEP"
// matches but "C.E.P." does not. Some fields appear by number: 28 is the column the fixed layout
// calls Flete.
TEST(ImportacionTitulos, TitlesInThreeLanguagesNameTheirField) {
    const struct {
        const char* titulo;
        int campo;
    } casos[] = {
        {"Nome do Destinatário", kCampoDestinatario},
        {"NOMBRE", kCampoDestinatario},
        {"Customer name", kCampoDestinatario},
        {"CPF/CNPJ", kCampoDocumento},
        {"Documento", kCampoDocumento},
        {"C.E.P.", 0},
        {"CEP", kCampoCodigoPostal},
        {"Código Postal", kCampoCodigoPostal},
        {"ZIP code", kCampoCodigoPostal},
        {"UF", kCampoEstado},
        {"State", kCampoEstado},
        {"Cidade", kCampoCiudad},
        {"Endereço", kCampoDireccion},
        {"Número", kCampoNumero},
        {"Complemento", kCampoComplemento},
        {"Telefone", 10},
        {"Peso (g)", kCampoPeso},
        {"Weight", kCampoPeso},
        {"Descrição do produto", kCampoDescripcion},
        {"NCM", kCampoCodigoHs},
        {"Quantidade", kCampoCantidad},
        {"Preço", kCampoValor},
        {"Valor do frete", 28},
        {"E-mail", 30},
        {"Pedido", kCampoPedido},
        {"Order", kCampoPedido},
        {"Data do pedido", 0},
        {"SKU", 0},
        {"Dirección (calle, número, otros datos)", kCampoDireccion},
        {"Código arancelario", kCampoCodigoHs},
    };
    for (const auto& c : casos) EXPECT_EQ(CampoDeTitulo(c.titulo), c.campo) << c.titulo;
}

TEST(ImportacionTitulos, ARowIsReadByTitlesOnlyWhenItNamesTheFourFields) {
    // Columns count from 0. "Valor" at 2 takes the value field over "Valor do frete" at 1, which
    // goes to field 28. The first "Nome", at 6, becomes the recipient, so the second one at 8 is
    // left unused. "Peso (g)" sets gramos.
    const auto c = CorrespondenciaPorTitulos(
        {"Pedido", "Valor do frete", "Valor", "CEP", "Cidade", "CPF", "Nome", "Peso (g)", "Nome"});
    ASSERT_TRUE(c);
    EXPECT_EQ(c->columnas.at(kCampoValor), 2) << "a whole title before a word of another";
    EXPECT_EQ(c->columnas.at(28), 1);
    EXPECT_EQ(c->columnas.at(kCampoDestinatario), 6) << "the first column that names it";
    EXPECT_TRUE(c->gramos);
    EXPECT_THAT(c->SinUso(), ::testing::ElementsAre(8));

    // A match needs recipient, document, postal code and either an address or a city. Each of
    // these two rows lacks one of them, while the English row has all four.
    EXPECT_FALSE(CorrespondenciaPorTitulos({"Nome", "CPF", "CEP"})) << "no address nor city";
    EXPECT_FALSE(CorrespondenciaPorTitulos({"Nome", "CEP", "Cidade"})) << "no document";
    EXPECT_TRUE(CorrespondenciaPorTitulos({"name", "document", "zip", "address"}));
    // The template's own title line keeps the fixed order.
    EXPECT_TRUE(EsTituloDePlantilla(TitulosDeColumnas()));
    EXPECT_FALSE(EsTituloDePlantilla({"Nome", "CPF", "CEP", "Cidade"}));
}

// A title is matched in any case first, and failing that, a column letter. "D" lies past the three
// titles, so it gives nothing. Letters count from 0, so AB is 26 + 1 = 27, and LetraDeColumna
// turns 27 back into "AB".
TEST(ImportacionTitulos, ColumnsByTitleOrLetterAndCellsAsAStoreWritesThem) {
    const std::vector<std::string> t{"Quem", "Doc", "Caixa"};
    EXPECT_EQ(ColumnaPorTituloOLetra(t, "doc"), 1);
    EXPECT_EQ(ColumnaPorTituloOLetra(t, "C"), 2);
    EXPECT_EQ(ColumnaPorTituloOLetra(t, "D"), std::nullopt) << "past the titles";
    EXPECT_EQ(ColumnaPorTituloOLetra(std::vector<std::string>(30), "AB"), 27);
    EXPECT_EQ(ColumnaPorTituloOLetra(t, "Outro"), std::nullopt);
    EXPECT_EQ(LetraDeColumna(0), "A");
    EXPECT_EQ(LetraDeColumna(27), "AB");

    // Whether the comma or the point comes first, the last of the two is kept as the decimal
    // point: "1.234,56" and "1,234.56" both give "1234.56".
    for (const auto& [celda, numero] :
         std::vector<std::pair<std::string, std::string>>{{"2,5", "2.5"},
                                                          {"1.234,56", "1234.56"},
                                                          {"1,234.56", "1234.56"},
                                                          {"7", "7"},
                                                          {" 3.5 ", "3.5"}})
        EXPECT_EQ(NumeroConPunto(celda), numero) << celda;
    // Dots, slashes and hyphens go, while digits and letters stay.
    EXPECT_EQ(SinPuntuacion("529.982.247-25"), "52998224725");
    EXPECT_EQ(SinPuntuacion("11.222.333/0001-81"), "11222333000181");
    EXPECT_EQ(SinPuntuacion("13083-970"), "13083970");
    EXPECT_EQ(SinPuntuacion("AB123456"), "AB123456") << "a passport keeps its letters";

    // A profile names each field by title or by letter: "quem" matches the title "Quem" and "B" is
    // column 1. "Cidade" matches neither, so it is listed in faltan and no match is made.
    std::vector<std::string> faltan;
    TPerfilHoja p;
    p.nombre = "X";
    p.columnas = {{kCampoDestinatario, "quem"}, {kCampoDocumento, "B"}, {kCampoCiudad, "Cidade"}};
    EXPECT_FALSE(CorrespondenciaDePerfil(p, t, faltan));
    EXPECT_THAT(faltan, ::testing::ElementsAre("Cidade"));
    p.columnas.erase(kCampoCiudad);
    const auto c = CorrespondenciaDePerfil(p, t, faltan);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->columnas.at(kCampoDocumento), 1);
}

}  // namespace
}  // namespace bultera
