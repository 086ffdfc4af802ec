#pragma once

#include "platform/printing.h"

namespace bultera {

// The print setup dialog of the windows: Qt's print dialog over the
// printers that CUPS knows. Installs itself for the prints of this process
// while it lives.
class DialogoImpresoraQt : public TDialogoImpresora {
public:
    DialogoImpresoraQt();
    ~DialogoImpresoraQt() override;
    DialogoImpresoraQt(const DialogoImpresoraQt&) = delete;
    DialogoImpresoraQt& operator=(const DialogoImpresoraQt&) = delete;

    std::optional<std::string> ElegirImpresora(const std::string& titulo) override;
};

}  // namespace bultera
