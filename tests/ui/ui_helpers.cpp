#include "ui_helpers.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QWidget>
#include <memory>

namespace bultera::test {

QPointer<QTimer> AlAbrirseModal(std::function<void(QWidget*)> accion) {
    QPointer<QWidget> antes = QApplication::activeModalWidget();
    auto* reloj = new QTimer;
    auto espera = std::make_shared<QElapsedTimer>();
    espera->start();
    QObject::connect(reloj, &QTimer::timeout, reloj, [reloj, espera, antes, accion] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal != nullptr && modal != antes.data() && modal->isVisible()) {
            reloj->stop();
            reloj->deleteLater();
            accion(modal);
            return;
        }
        if (espera->elapsed() > 10000) {
            reloj->stop();
            reloj->deleteLater();
            ADD_FAILURE() << "no se abrió ninguna ventana modal";
        }
    });
    reloj->start(10);
    return reloj;
}

void ResponderMensaje(QString* texto) {
    AlAbrirseModal([texto](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        if (box == nullptr) {
            ADD_FAILURE() << "se esperaba un mensaje y se abrió " << w->objectName().toStdString();
            w->close();
            return;
        }
        if (texto) {
            *texto = box->text();
            if (!box->informativeText().isEmpty()) *texto += QLatin1Char('\n') + box->informativeText();
        }
        if (box->defaultButton() != nullptr)
            box->defaultButton()->click();
        else if (box->escapeButton() != nullptr)
            box->escapeButton()->click();
        else
            box->buttons().first()->click();
    });
}

void Pulsar(QWidget* ventana, const char* boton) {
    auto* b = ventana->findChild<QAbstractButton*>(QString::fromLatin1(boton));
    ASSERT_NE(b, nullptr) << boton;
    b->click();
}

void Captura(QWidget* ventana, const std::string& nombre) {
    QDir().mkpath(QStringLiteral(BULTERA_SCREENSHOTS));
    const QString archivo =
        QStringLiteral(BULTERA_SCREENSHOTS "/%1.png").arg(QString::fromStdString(nombre));
    EXPECT_TRUE(ventana->grab().save(archivo)) << archivo.toStdString();
}

int VentanasAbiertas() {
    int abiertas = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible()) ++abiertas;
    return abiertas;
}

}  // namespace bultera::test
