#pragma once

#include <QDialog>
#include <QString>

#include <exception>
#include <functional>
#include <vector>

class QAction;
class QLabel;
class QMenu;
class QPlainTextEdit;
class QToolButton;

// The module's error dialog: shows the database's translation of a failure's technical text in
// a small borderless box; the context menu copies both texts. One shared instance (F_Erro)
// lives from module load to LibExit and is reused for every failure.
class TF_Erro : public QDialog {
    Q_OBJECT
    Q_DISABLE_COPY(TF_Erro)
public:
    explicit TF_Erro(QWidget* parent = nullptr);
    ~TF_Erro() override;

    // The module's exception handler. A text holding "CTB_ONLINE" records the accounting run's
    // inconsistencies, shows them when there are any and resets them; any other text is
    // translated by the database and shown modally. Failures of either path propagate.
    void Translate(QObject* sender, const std::exception& e);

    // Closes the dialog with the result OK (the OK button and the "Fechar" item).
    void SpeedButton1Click();
    // Puts the displayed and the technical text on the clipboard.
    void Copiarinformaestcnicas1Click();

    // The memo's text as the dialog holds it: lines separated by CR LF.
    QString memoText() const;

    QString sMensagemTecnica;  // technical text of the failure last shown, unchanged

    // Hands the screens the dialog opens to their owner (set by the module at load, so that
    // this layer needs nothing of the module's).
    std::function<void(QWidget* screen)> adoptScreen;

    // Components, named as the dialog names them.
    QLabel* Image1 = nullptr;
    QLabel* Image2 = nullptr;
    QPlainTextEdit* Memo1 = nullptr;
    QToolButton* SpeedButton1 = nullptr;
    QMenu* PopupMenu1 = nullptr;
    QAction* Copiarinformaestcnicas1 = nullptr;
    QAction* Fechar1 = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private:
    // The database's message for a technical text.
    QString translation(const QString& technicalText);
    void showInconsistencies();
    void setMemoText(const QString& text);

    QString m_memoText;

    // Failures raised while the dialog was open, shown once it is closed, in order.
    struct Waiting {
        QString technicalText;
        QString message;
    };
    std::vector<Waiting> m_waiting;
    bool m_showing = false;
};
