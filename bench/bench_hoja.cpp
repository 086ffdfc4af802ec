// Reads one spreadsheet file as the import does and prints its rows, the
// time and the process's peak memory. One file a run, so that the peak is
// that file's alone; bench/hoja runs it on workbooks and text of the same
// rows and on hostile workbooks.
//
//   bench_hoja FILE

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <exception>

#include "shell/hoja_calculo.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "uso: bench_hoja ARCHIVO\n");
        return 2;
    }
    const auto start = std::chrono::steady_clock::now();
    std::size_t filas = 0;
    std::string resultado = "leído";
    try {
        bultera::TAvisosHoja avisos;
        filas = bultera::LeerArchivoHoja(argv[1], &avisos).size();
        if (!avisos.empty()) resultado = "leído con avisos";
    } catch (const std::exception& e) {
        resultado = std::string("rechazado: ") + e.what();
    }
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    rusage uso{};
    getrusage(RUSAGE_SELF, &uso);
    std::printf("%-28s %8zu filas %8.2f s %8.1f MB pico  %s\n", argv[1], filas, s,
                static_cast<double>(uso.ru_maxrss) / 1024.0, resultado.c_str());
    return 0;
}
