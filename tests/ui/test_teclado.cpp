// The keyboard: in every window each Alt letter reaches one control.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QGroupBox>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QTabWidget>
#include <QTest>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "objetos_test.h"
#include "shell/error_report.h"
#include "ui/frmAvisoDeError.h"
#include "ui/frmConfig.h"
#include "ui/frmDespacho.h"
#include "ui/frmImportar.h"
#include "ui/frmListado.h"
#include "ui/frmListadoDespachos.h"
#include "ui/frmListadoSacas.h"
#include "ui/frmMercaderia.h"
#include "ui/frmNumerarDespacho.h"
#include "ui/frmNumerarPaquetes.h"
#include "ui/frmNumerarSacas.h"
#include "ui/frmPaquete.h"
#include "ui/frmPaquetesSinSaca.h"
#include "ui/frmPrincipal.h"
#include "ui/frmSaca.h"
#include "ui_helpers.h"

namespace bultera::test {
namespace {

// Adds nothing to ObjetosTest; it exists to run the test on each engine.
class TecladoTest : public ObjetosTest {};
BULTERA_ON_EVERY_ENGINE(TecladoTest);

// The Alt letter of a caption ("Ti&po:" is "P"), empty when it has none.
QString Letra(const QString& texto) {
    // QKeySequence::mnemonic gives Alt plus the character after a single '&'. It is empty when
    // there is none, and "&&" is a literal ampersand.
    const QKeySequence tecla = QKeySequence::mnemonic(texto);
    if (tecla.isEmpty()) return {};
    // tecla[0].key() drops the Alt modifier, so only the key is turned into text, in upper case so
    // "p" and "P" are one letter. "Ti&po:" gives Alt+P, key P, "P".
    return QKeySequence(tecla[0].key()).toString(QKeySequence::PortableText).toUpper();
}

// The captions of the controls that can be seen at once in `ventana`, by
// Alt letter: labels, buttons, check boxes, group titles and tab titles.
std::map<QString, QStringList> LetrasVisibles(QWidget* ventana) {
    std::map<QString, QStringList> letras;
    const auto anoto = [&](const QString& texto) {
        const QString l = Letra(texto);
        if (!l.isEmpty()) letras[l] << texto;
    };
    for (QWidget* w : ventana->findChildren<QWidget*>()) {
        // isVisibleTo skips widgets on hidden tab pages, which is why Choques visits each page on
        // its own.
        if (!w->isVisibleTo(ventana)) continue;
        // The else-if chain counts a widget once, by the first type it matches.
        if (auto* l = qobject_cast<QLabel*>(w))
            anoto(l->text());
        else if (auto* b = qobject_cast<QAbstractButton*>(w))
            anoto(b->text());
        else if (auto* g = qobject_cast<QGroupBox*>(w))
            anoto(g->title());
        else if (auto* t = qobject_cast<QTabWidget*>(w))
            for (int i = 0; i < t->count(); ++i) anoto(t->tabText(i));
    }
    return letras;
}

// Every clash of `ventana`: one line per letter that two captions share,
// for each page of its tabs and each menu.
QStringList Choques(QWidget* ventana) {
    QStringList choques;
    // Each letter carried by more than one caption becomes one line, as "where: Alt+P en Ti&po:,
    // &Peso".
    const auto reviso = [&](const std::map<QString, QStringList>& letras, const QString& donde) {
        for (const auto& [letra, textos] : letras)
            if (textos.size() > 1)
                choques << donde + ": Alt+" + letra + " en " + textos.join(QStringLiteral(", "));
    };
    const auto tabs = ventana->findChildren<QTabWidget*>();
    // A window without tabs is checked once. A window with tabs is checked once per page of each
    // tab widget.
    if (tabs.isEmpty()) reviso(LetrasVisibles(ventana), ventana->windowTitle());
    for (QTabWidget* t : tabs) {
        for (int i = 0; i < t->count(); ++i) {
            t->setCurrentIndex(i);
            reviso(LetrasVisibles(ventana), ventana->windowTitle() + " › " + t->tabText(i));
        }
        // The first page is shown again afterwards.
        t->setCurrentIndex(0);
    }
    // Menus are not shown, so their letters come from the action lists rather than from
    // visibility. The bar's titles and each menu's items are separate scopes.
    for (QMenuBar* barra : ventana->findChildren<QMenuBar*>()) {
        std::map<QString, QStringList> letras;
        for (QAction* a : barra->actions())
            if (!Letra(a->text()).isEmpty()) letras[Letra(a->text())] << a->text();
        reviso(letras, ventana->windowTitle() + " › menú");
    }
    for (QMenu* menu : ventana->findChildren<QMenu*>()) {
        std::map<QString, QStringList> letras;
        for (QAction* a : menu->actions())
            if (!Letra(a->text()).isEmpty()) letras[Letra(a->text())] << a->text();
        reviso(letras, ventana->windowTitle() + " › " + menu->title());
    }
    return choques;
}

// Each window is built, shown, checked and closed in turn. Clashes from every window are gathered
// into one failure that lists them all.
TEST_P(TecladoTest, EveryWindowsAltLettersAreUnique) {
    Objetos& o = *o_;
    const std::vector<std::pair<const char*, std::function<QWidget*()>>> ventanas = {
        {"principal",
         [&] {
             // The main window is built empty and then given the objects.
             auto* w = new TformPrincipal;
             w->setObjetos(o);
             return w;
         }},
        {"paquete", [&] { return new TformPaquete(o); }},
        {"mercadería", [] { return new TformMercaderia; }},
        {"saca", [&] { return new TFormSaca(o); }},
        {"despacho", [&] { return new TFormDespacho(o); }},
        {"listado", [&] { return new TformListado(o); }},
        {"listado de sacas", [&] { return new TformListadoSacas(o); }},
        {"listado de despachos", [&] { return new TFormListadoDespachos(o); }},
        {"paquetes sin saca", [&] { return new TFormPaquetesSinSaca(o); }},
        {"numerar paquetes", [&] { return new TformNumerarPaquetes(o); }},
        {"numerar sacas", [&] { return new TFormNumerarSacas(o); }},
        {"numerar despacho", [&] { return new TformNumerarDespacho(o); }},
        {"importar", [&] { return new TFormImportar(o); }},
        {"configuración", [&] { return new TFormConfig(o); }},
        {"aviso de error",
         [] { return new TformAvisoDeError(ErrorReport{"Paquete", "No se pudo", "x", "select 1"}); }},
    };
    QStringList todos;
    for (const auto& [nombre, crear] : ventanas) {
        // Names the window in any failure raised while it is checked.
        SCOPED_TRACE(nombre);
        // unique_ptr deletes the window at the end of each pass, after close.
        std::unique_ptr<QWidget> w(crear());
        w->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
        todos << Choques(w.get());
        w->close();
    }
    EXPECT_TRUE(todos.isEmpty()) << todos.join(QStringLiteral("\n")).toStdString();
}

}  // namespace
}  // namespace bultera::test
