#pragma once

#include "framework/TF_Single_Form5.h"

#include <QString>

#include <exception>

class MaskedDateEdit;
class QLabel;
class QProgressBar;
class QShowEvent;

// Stock recalculation: the database brings the stock up to date for a period and commits.
class TF_AtualizaEstoque : public TF_Single_Form5 {
    Q_OBJECT
    Q_DISABLE_COPY(TF_AtualizaEstoque)
public:
    explicit TF_AtualizaEstoque(QWidget* parent = nullptr);
    ~TF_AtualizaEstoque() override;

    // Asks, then runs the recalculation of the period; a failure propagates to the caller. A
    // refusal of the online accounting run goes to the exception handler (which lists its
    // inconsistencies), then the dialog says that nothing was recalculated and why.
    void SpeedButton2Click();

    // The accounting run's own sentence in a failure's text (null when the failure is not the
    // run's, empty when the run gave none).
    static QString causaContabil(const std::exception_ptr& failure);
    // The message shown once the run's refusal has been handled.
    static QString avisoNadaRecalculado(const QString& cause);

    QLabel* Label1;
    MaskedDateEdit* AdrockDateTimeEdit1;
    MaskedDateEdit* AdrockDateTimeEdit2;
    framework::SpeedButton* SpeedButton2;
    QProgressBar* Gauge1;

protected:
    // Both dates become the workstation's date.
    virtual void FormShow();
    void showEvent(QShowEvent* event) override;
};
