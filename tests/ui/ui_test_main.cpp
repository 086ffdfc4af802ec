// The window tests run in one application object, the program's own, on
// Qt's offscreen platform unless another is asked for.

#include <gtest/gtest.h>

#include <cstdlib>

#include "ui/aplicacion.h"
#include "ui/frmAvisoDeError.h"

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    Q_INIT_RESOURCE(bultera);
    bultera::TAplicacion app(argc, argv);
    bultera::InstalarAvisoDeErrorQt();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
