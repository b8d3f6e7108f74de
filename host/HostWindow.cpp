/*
 * Builds the host's menu window and forwards its two ledger actions to the module library. Both
 * actions meet in openLedger(), which turns an exception into a log line and a message box. The
 * module is held by reference, so it must outlive the window.
 */
#include "HostWindow.h"

#include "ModuleLibrary.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>

#include <cstdio>
#include <exception>

HostWindow::HostWindow(ModuleLibrary& module, const QString& sessionText, QWidget* parent)
    : QMainWindow(parent)
    , m_module(module)
{
    setObjectName(QStringLiteral("HostWindow"));
    setWindowTitle(QStringLiteral("Talvo ERP - host de desenvolvimento"));
    auto* label = new QLabel(QStringLiteral("Sessão: %1").arg(sessionText), this);
    label->setAlignment(Qt::AlignCenter);
    setCentralWidget(label);

    QMenu* file = menuBar()->addMenu(QStringLiteral("&Arquivo"));
    QAction* quit = file->addAction(QStringLiteral("&Sair"), this, &QWidget::close);
    quit->setObjectName(QStringLiteral("Sair1"));

    QMenu* stock = menuBar()->addMenu(QStringLiteral("&Estoque"));
    QAction* ledger = stock->addAction(QStringLiteral("Conta Corrente Produto"), this, [this] { openLedger(false); });
    ledger->setObjectName(QStringLiteral("ContaCorrenteProduto1"));
    QAction* ledgerModal =
        stock->addAction(QStringLiteral("Conta Corrente Produto (modal)"), this, [this] { openLedger(true); });
    ledgerModal->setObjectName(QStringLiteral("ContaCorrenteProdutoModal1"));
    resize(720, 420);
}

HostWindow::~HostWindow() = default;

void HostWindow::closeEvent(QCloseEvent* event)
{
    // The base class handles the event first; the explicit quit then ends the event loop even
    // while ledger windows are still visible.
    QMainWindow::closeEvent(event);
    QCoreApplication::quit();
}

void HostWindow::openLedger(bool modal)
{
    try {
        m_module.openLedger(modal);
    } catch (const std::exception& e) {
        // The log line is written first because the message box blocks until somebody answers it.
        std::fprintf(stderr, "host: the ledger failed to open: %s\n", e.what());
        QMessageBox::critical(this, windowTitle(), QString::fromUtf8(e.what()));
    }
}
