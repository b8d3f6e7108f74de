#pragma once

#include <QMainWindow>

class ModuleLibrary;

// The host's main window: a menu that opens the ledger the way the ERP's menu does.
class HostWindow : public QMainWindow {
    Q_OBJECT
    Q_DISABLE_COPY(HostWindow)
public:
    HostWindow(ModuleLibrary& module, const QString& sessionText, QWidget* parent = nullptr);
    ~HostWindow() override;

    // Opens the ledger; a failure of the module is shown and logged, never thrown into Qt.
    void openLedger(bool modal);

protected:
    // Closing the ERP's main window ends the session, ledgers still open included.
    void closeEvent(QCloseEvent* event) override;

private:
    ModuleLibrary& m_module;
};
