#include "postal/base64.h"

#include <openssl/evp.h>

#include <algorithm>
#include <memory>

namespace bultera {

namespace {

bool EnAlfabeto(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
           c == '/';
}

struct LiberaContexto {
    void operator()(EVP_ENCODE_CTX* ctx) const { EVP_ENCODE_CTX_free(ctx); }
};

// OpenSSL's decoder would skip blanks anywhere and stop at a "-"; the text is
// checked here first so that only what the format allows gets through.
bool Depurar(const std::string& texto, std::string& limpio) {
    std::size_t fin = texto.size();
    while (fin > 0 && (texto[fin - 1] == ' ' || texto[fin - 1] == '\r' || texto[fin - 1] == '\n'))
        --fin;
    limpio.reserve(fin);
    for (std::size_t i = 0; i < fin; ++i) {
        const char c = texto[i];
        if (c == '\r' || c == '\n') continue;
        if (!EnAlfabeto(c) && c != '=') return false;
        limpio += c;
    }
    return limpio.size() % 4 == 0;
}

}  // namespace

std::vector<unsigned char> DecodeBase64(const std::string& texto) {
    std::string limpio;
    if (!Depurar(texto, limpio) || limpio.empty()) return {};

    std::unique_ptr<EVP_ENCODE_CTX, LiberaContexto> ctx(EVP_ENCODE_CTX_new());
    if (!ctx) return {};
    EVP_DecodeInit(ctx.get());

    std::vector<unsigned char> bytes(limpio.size() / 4 * 3 + 3);
    std::size_t escritos = 0;
    // EVP takes int lengths: feed it in slices (a multiple of 4 characters).
    constexpr std::size_t kTramo = 1 << 20;
    for (std::size_t desde = 0; desde < limpio.size(); desde += kTramo) {
        const std::size_t largo = std::min(kTramo, limpio.size() - desde);
        int n = 0;
        if (EVP_DecodeUpdate(ctx.get(), bytes.data() + escritos, &n,
                             reinterpret_cast<const unsigned char*>(limpio.data() + desde),
                             static_cast<int>(largo)) < 0)
            return {};
        escritos += static_cast<std::size_t>(n);
    }
    int n = 0;
    if (EVP_DecodeFinal(ctx.get(), bytes.data() + escritos, &n) < 0) return {};
    escritos += static_cast<std::size_t>(n);
    bytes.resize(escritos);
    return bytes;
}

std::string EncodeBase64(const std::vector<unsigned char>& bytes) {
    std::string texto;
    constexpr std::size_t kTramo = 3 * (1 << 18);  // whole groups of three bytes
    for (std::size_t desde = 0; desde < bytes.size(); desde += kTramo) {
        const std::size_t largo = std::min(kTramo, bytes.size() - desde);
        std::string parte((largo + 2) / 3 * 4 + 1, '\0');
        const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(parte.data()),
                                      bytes.data() + desde, static_cast<int>(largo));
        parte.resize(static_cast<std::size_t>(n));
        texto += parte;
    }
    return texto;
}

}  // namespace bultera
