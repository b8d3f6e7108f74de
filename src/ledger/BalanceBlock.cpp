/*
 * Shows the balances of a ledger's current row as a grid of bold labels, units above quantities.
 * The constructor builds the labels once and keeps pointers to them; refresh then only replaces
 * their texts and passes the update on to the weight line. Position is separate: place works from
 * a remembered distance to the parent's right edge, so the parent has to call it again when its
 * width changes.
 */
#include "ledger/BalanceBlock.h"

#include "db/Query.h"
#include "framework/ToolBand.h"
#include "ledger/PesoUnidade.h"
#include "ui/Language.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>

namespace ledger {

namespace {

// Indexed like m_balance: the row is units or quantity, and the columns follow the order of the
// captions in the constructor. A change of order has to be made in both places, or figures end up
// under the wrong heading.
const char* const kBalanceFields[2][4] = {
    {"SALDO_ANTERIOR_UN", "ENTRADAS_UN", "SAIDAS_UN", "SALDO_ATUAL_UN"},
    {"SALDO_ANTERIOR_KG", "ENTRADAS_KG", "SAIDAS_KG", "SALDO_ATUAL_KG"},
};

const QColor kRed(255, 0, 0);
const QColor kNavy(0, 0, 128);

}  // namespace

QLabel* boldLabel(const QString& text, const QColor& colour, QWidget* parent)
{
    auto* label = new QLabel(parent);
    // Set before the text, because QLabel's default format would detect markup in it and render
    // it.
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    QFont font = framework::screenFont(8, true);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    return label;
}

BalanceBlock::BalanceBlock(QWidget* parent, db::Query* ledger)
    : QGroupBox(parent)
{
    setObjectName(QStringLiteral("GroupBox1"));
    resize(kWidth, kHeight);
    auto* grid = new QGridLayout(this);
    // Three rows of figures under the captions in the block's height.
    grid->setContentsMargins(8, 2, 8, 2);
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(0);
    struct Caption {
        const char* portuguese;
        const char* spanish;
        const char* english;
    };
    const Caption columns[] = {{"Inicial", "Inicial", "Opening"},
                               {"Entradas", "Entradas", "Entries"},
                               {"Saídas", "Salidas", "Exits"},
                               {"Saldo Atual", "Saldo Actual", "Current Balance"}};
    const Caption rows[] = {{"Unidade", "Unidad", "Units"}, {"Quantidade", "Cantidad", "Quantity"}};
    // Column 0 of the grid is left for the row captions and row 0 for the headings, hence the + 1
    // offsets here and below. Only the four figure columns stretch.
    for (int c = 0; c < 4; ++c) {
        QLabel* head = boldLabel(QString(), Qt::black, this);
        ui::bindText(head, "text", columns[c].portuguese, columns[c].spanish, columns[c].english);
        head->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        grid->addWidget(head, 0, c + 1);
        grid->setColumnStretch(c + 1, 1);
    }
    for (int r = 0; r < 2; ++r) {
        QLabel* caption = boldLabel(QString(), Qt::black, this);
        ui::bindText(caption, "text", rows[r].portuguese, rows[r].spanish, rows[r].english);
        grid->addWidget(caption, r + 1, 0);
        for (int c = 0; c < 4; ++c) {
            const QColor colour = c == 3 ? kRed : kNavy;  // "Saldo Atual" in red
            auto* cell = new QWidget(this);
            auto* line = new QHBoxLayout(cell);
            line->setContentsMargins(0, 0, 0, 0);
            line->setSpacing(3);
            QLabel* value = boldLabel(QString(), colour, cell);
            value->setObjectName(QStringLiteral("dbt") + QString::fromLatin1(kBalanceFields[r][c]));
            value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            line->addWidget(value, 1);
            m_balance[r][c] = value;
            // Only the quantity row carries a unit label, one for each column, so m_unit is
            // completely filled during this single pass.
            if (r == 1) {
                QLabel* unit = boldLabel(QString(), colour, cell);
                unit->setObjectName(QStringLiteral("dbtUnidade%1").arg(c + 1));
                unit->setMinimumWidth(22);
                line->addWidget(unit);
                m_unit[c] = unit;
            }
            grid->addWidget(cell, r + 1, c + 1);
        }
    }
    m_peso = new PesoMedio(this, ledger, nullptr);
}

void BalanceBlock::refresh(db::Query& ledger)
{
    // An open query without rows has no current record to read, so it blanks the labels just as a
    // closed one does.
    const bool row = ledger.isActive() && !ledger.isEmpty();
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 4; ++c)
            m_balance[r][c]->setText(
                row ? ledger.fieldByName(QString::fromLatin1(kBalanceFields[r][c])).displayText() : QString());
    const QString unit = row ? ledger.fieldByName(QStringLiteral("CODIGO_UNIDADE_MEDIDA")).asString() : QString();
    for (QLabel* label : m_unit)
        label->setText(unit);
    m_peso->atualizaBloco();
}

void BalanceBlock::place(int left)
{
    const int parentWidth = parentWidget()->width();
    // Any negative left means "keep the right distance". With a parent 1000 wide, place(370)
    // stores 1000 - 370 - 622 = 8; once the parent is 1200 wide, place() gives 1200 - 8 - 622 =
    // 570. The block needs a parent, whose width is read above.
    if (left < 0)
        left = parentWidth - m_rightMargin - kWidth;
    setGeometry(left, 6, kWidth, kHeight);
    m_rightMargin = parentWidth - left - kWidth;
}

}  // namespace ledger
