#pragma once

#include "framework/TF_Single_Form5.h"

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

    // Asks, then runs the recalculation of the period; a failure propagates to the caller.
    void SpeedButton2Click();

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
