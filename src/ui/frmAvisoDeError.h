#pragma once

#include <QDialog>

#include "shell/error_report.h"

namespace bultera {

// The report of a failed save: form, description, error and statement, in a
// read-only text the operator can select and copy. Closed from its title
// bar (or Esc).
class TformAvisoDeError : public QDialog {
    Q_OBJECT
public:
    TformAvisoDeError(const ErrorReport& report, QWidget* parent = nullptr);
};

// Sends the core's error reports to this window, shown modally over the
// active window.
void InstalarAvisoDeErrorQt();

}  // namespace bultera
