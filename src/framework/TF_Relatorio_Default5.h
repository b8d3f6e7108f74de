#pragma once

#include "ui/Report.h"

#include <QImage>

#include <functional>
#include <optional>

// Report base: page header with the current company's logo (QRImage1, loaded once per report),
// the title QRLabel1 and a line; page footer with a line, the system's name, issue date and time
// and page number. Derived reports add their column header and detail.
class TF_Relatorio_Default5 : public ui::Report {
    Q_OBJECT
    Q_DISABLE_COPY(TF_Relatorio_Default5)
public:
    explicit TF_Relatorio_Default5(QObject* parent = nullptr);
    ~TF_Relatorio_Default5() override;

    // Where the logo comes from (CarregaLogotipo unless replaced); returns the previous source.
    using LogoSource = std::function<std::optional<QImage>()>;
    static LogoSource setLogoSource(LogoSource source);

    ui::ReportItem& QRImage1();
    ui::ReportItem& QRLabel1();
    bool logoLoaded() const { return m_logoLoaded; }

protected:
    void beforePrint() override;             // QuickRepBeforePrint
    void beforePageHeader(int page) override; // QRBand2BeforePrint

    // Loads the logo into QRImage1 once per report; a failure leaves the box empty.
    void AtualizaLogotipo();

private:
    bool m_logoLoaded = false;
};
