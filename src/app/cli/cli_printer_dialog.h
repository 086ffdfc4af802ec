#pragma once

#include <optional>
#include <string>

#include "platform/printing.h"

namespace bultera::cli {

// The print setup dialog of the command line: the printer named with
// --impresora, or a clear error when there is none to choose.
class DialogoImpresoraCli : public TDialogoImpresora {
public:
    explicit DialogoImpresoraCli(std::optional<std::string> impresora)
        : impresora_(std::move(impresora)) {
        SetDialogoImpresora(this);
    }
    ~DialogoImpresoraCli() override { SetDialogoImpresora(nullptr); }
    DialogoImpresoraCli(const DialogoImpresoraCli&) = delete;
    DialogoImpresoraCli& operator=(const DialogoImpresoraCli&) = delete;

    std::optional<std::string> ElegirImpresora(const std::string& titulo) override;

private:
    std::optional<std::string> impresora_;
};

}  // namespace bultera::cli
