#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace bultera {

// The fields a sheet's column may fill. A field of the import layout is the
// number of its column in the fixed order (6 the recipient, 17 the weight...);
// a store's export also splits the address, whose parts have keys of their own.
inline constexpr int kCampoPedido = 2;
inline constexpr int kCampoDestinatario = 6;
inline constexpr int kCampoEstado = 7;
inline constexpr int kCampoCiudad = 8;
inline constexpr int kCampoDireccion = 9;
inline constexpr int kCampoCodigoPostal = 11;
inline constexpr int kCampoDocumento = 15;
inline constexpr int kCampoCantidad = 16;
inline constexpr int kCampoPeso = 17;
inline constexpr int kCampoDescripcion = 19;
inline constexpr int kCampoValor = 23;
inline constexpr int kCampoCodigoHs = 24;
inline constexpr int kCampoNumero = 101;
inline constexpr int kCampoComplemento = 102;

// The name of a field as the template titles it ("Destinatario", "Número"),
// and a field by such a name (any case, accents ignored); 0 when none.
std::string NombreDeCampo(int campo);
int CampoPorNombre(const std::string& nombre);
// Every field, in the order the reports list them.
const std::vector<int>& CamposDeHoja();

// A title as the names are compared: lower case, accents and punctuation
// gone, words separated by one blank ("Nome do Destinatário" -> "nome do
// destinatario", "Peso (g)" -> "peso g").
std::string TituloNormalizado(const std::string& titulo);

// Which column of a sheet fills each field.
struct TCorrespondencia {
    std::map<int, int> columnas;       // field -> column index (from 0)
    std::vector<std::string> titulos;  // the sheet's title row, as it stands
    bool gramos = false;  // the weight is in grams ("Peso (g)", or the profile says so)
    // Fields the sheet lacks, with the value every row takes (from a profile).
    std::map<int, std::string> valores;
    // Columns that no field takes, by index, title present.
    std::vector<int> SinUso() const;
};

// The field a title names (Spanish, Portuguese or English, the template's
// own titles too), or 0.
int CampoDeTitulo(const std::string& titulo);

// A title row read by its titles: each field from the first column that
// names it. Nothing when the row does not name at least the recipient, the
// document, the postal code and the address or the city.
std::optional<TCorrespondencia> CorrespondenciaPorTitulos(const std::vector<std::string>& titulos);

// Whether a row is the template's own title line (as `importar --plantilla`
// writes it): its recipient, postal code and document columns hold their
// titles in their places. Such a file keeps the fixed order.
bool EsTituloDePlantilla(const std::vector<std::string>& columnas);

// The match as the window and `perfil` show it, one line per field taken:
// "Destinatario ← Nome do destinatário", then the fixed values
// ("Flete: 5").
std::vector<std::string> LineasDeCorrespondencia(const TCorrespondencia& c);

// A saved match of a client's sheet: its name, which sheet title (or
// column letter) fills each field, the fixed value of fields the sheet
// lacks, the weight unit and the distribution mode (a code; empty: the
// import's).
struct TPerfilHoja {
    std::string nombre;
    std::map<int, std::string> columnas;
    std::map<int, std::string> valores;
    bool gramos = false;
    std::string modo;
};

// The match a profile makes of a title row. `faltan` gets the profile's
// titles the row lacks; nothing is returned when any is missing.
std::optional<TCorrespondencia> CorrespondenciaDePerfil(const TPerfilHoja& perfil,
                                                        const std::vector<std::string>& titulos,
                                                        std::vector<std::string>& faltan);

// A profile guessed from a title row: each field taken by a title, named by
// that title.
TPerfilHoja PerfilDesdeTitulos(const std::string& nombre, const std::vector<std::string>& titulos);

// A column given by its title (any case, accents ignored) or by its letter
// ("C", "AB") within the row; the index from 0, or nothing when the row has
// no such column.
std::optional<int> ColumnaPorTituloOLetra(const std::vector<std::string>& titulos,
                                          const std::string& titulo_o_letra);
// The letter of a column index from 0 ("A", "AB").
std::string LetraDeColumna(int indice);

// A number cell as a store writes it, made a number the import reads: a
// decimal comma ("2,5", "1.234,56") becomes a point, thousand separators go.
std::string NumeroConPunto(const std::string& celda);
// A CPF, CNPJ or CEP with its punctuation taken off ("529.982.247-25"):
// digits only, when the cell holds nothing but digits, blanks and ".-/";
// otherwise as it stands (a passport number).
std::string SinPuntuacion(const std::string& celda);

}  // namespace bultera
