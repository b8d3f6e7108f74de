/*
 * Works out weight per unit and marks the ledger movements whose weight strays too far from the
 * average of the period's entries. The free functions do the arithmetic and read the tolerance;
 * PesoMedio shows four averages in the balance block, a count line below it, and answers for
 * single grid rows through marcada and dica. Those two depend on m_tolerancia, which
 * atualizaContagem sets and limpa removes, so no row is marked until a count has been started on a
 * ledger with entries. The averages are refreshed separately, by atualizaBloco.
 */
#include "ledger/PesoUnidade.h"

#include "data/ModuleSettings.h"
#include "db/Query.h"
#include "db/RowStore.h"
#include "framework/ToolBand.h"
#include "ledger/BalanceBlock.h"
#include "ui/grid/GridView.h"
#include "ui/Language.h"

#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLocale>
#include <QSettings>

#include <memory>

#include <cmath>
#include <stdexcept>

namespace ledger {

namespace {

// A percentage of the reference weight, used when the setting is absent or blank.
constexpr double kToleranciaPadrao = 10.0;

// A null of a numeric type would convert to 0 and pass for a real quantity, so it is refused
// first. NaN and infinity are refused too. out means something only when the result is true.
bool number(const QVariant& v, double& out)
{
    if (!v.isValid() || v.isNull())
        return false;
    bool ok = false;
    out = v.toDouble(&ok);
    return ok && std::isfinite(out);
}

}  // namespace

// 250 kg over 100 units gives 2.5. Missing, non-numeric or zero units give no weight at all, which
// callers must tell apart from a weight of 0. Two negative amounts give a positive weight.
std::optional<double> pesoPorUnidade(const QVariant& kg, const QVariant& units)
{
    double k = 0, u = 0;
    if (!number(kg, k) || !number(units, u) || u == 0)
        return std::nullopt;
    return k / u;
}

// The reader and the error message both take the key from here, so the message names the key that
// was read.
QString nomeToleranciaPeso()
{
    return QStringLiteral("ToleranciaPeso");
}

// Blank means the default, but a value that is present and unusable throws instead of falling back
// to it. Zero is accepted, and then any difference counts as outside.
double toleranciaPeso(const QVariant& value)
{
    const QString text = value.isValid() && !value.isNull() ? value.toString().trimmed() : QString();
    if (text.isEmpty())
        return kToleranciaPadrao;
    // A comma or a point before the decimals, as the user's keyboard gives it.
    QString plain = text;
    // Thousands separators do not get through: 1,234.5 becomes 1.234.5, which is no number and
    // throws.
    plain.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double percent = plain.toDouble(&ok);
    if (!ok || !std::isfinite(percent) || percent < 0)
        throw std::runtime_error(
            QStringLiteral("A configuração %1 (seção [Estoque] de %2) deve ser um número maior ou igual a zero, "
                           "em porcentagem; está \"%3\".")
                .arg(nomeToleranciaPeso(), QStringLiteral("conta_corrente_produto.ini"), text.left(40))
                .toStdString());
    return percent;
}

double toleranciaPeso()
{
    const QSettings settings(ModuleSettings::configurationFile(), QSettings::IniFormat);
    return toleranciaPeso(settings.value(QStringLiteral("Estoque/") + nomeToleranciaPeso()));
}

// With a reference of 2.5 and a tolerance of 10 the limit is 0.25: a movement of 2.8 is outside,
// one of 2.7 is not. The comparison is strict, so a difference equal to the limit is inside. A
// missing weight or a zero reference gives nothing to judge by, and the movement counts as inside.
bool foraDaTolerancia(std::optional<double> movement, std::optional<double> reference, double tolerance)
{
    if (!movement || !reference || *reference == 0)
        return false;
    return std::fabs(*movement - *reference) > std::fabs(*reference) * tolerance / 100.0;
}

// --- on the ledger screen ---

namespace {

// Reads from the record the query stands on, so the caller first makes sure that there is one. The
// cast allows the lookup on a const query; only a value is read.
QVariant campo(const db::Query& q, const char* name)
{
    return const_cast<db::Query&>(q).fieldByName(QString::fromLatin1(name)).value();
}

QString kg(double value)
{
    return QLocale().toString(value, 'f', 3);
}

int idioma()
{
    return ui::LangDispatcher::currentLanguage();
}

}  // namespace

// Being a child of the block, this object is destroyed with it. Without a grid layout the labels
// are still created, so the other methods can set their texts, but they are not placed.
PesoMedio::PesoMedio(QGroupBox* block, db::Query* ledger, ui::GridView* grid)
    : QObject(block), m_block(block), m_ledger(ledger), m_grid(grid)
{
    setObjectName(QStringLiteral("PesoMedio"));
    auto* layout = qobject_cast<QGridLayout*>(block->layout());
    // rowCount() is the index just past the last row. It is read once, because adding the caption
    // raises it and the values would land a row lower.
    const int row = layout ? layout->rowCount() : 3;
    auto bold = [block](const QString& text, const QColor& colour) { return boldLabel(text, colour, block); };
    QLabel* caption = bold(QStringLiteral("Peso Médio"), Qt::black);
    caption->setObjectName(QStringLiteral("lblPesoMedio"));
    ui::bindText(caption, "text", "Peso Médio", "Peso Medio", "Average Weight");
    if (layout)
        layout->addWidget(caption, row, 0);
    // Column 0 holds the caption, so the values take columns 1 to 4. The last one, the current
    // balance, is red.
    for (int c = 0; c < 4; ++c) {
        QLabel* value = bold(QString(), c == 3 ? QColor(255, 0, 0) : QColor(0, 0, 128));
        value->setObjectName(QStringLiteral("dbtPESO_MEDIO_%1").arg(c + 1));
        value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        if (layout)
            layout->addWidget(value, row, c + 1);
        valores[c] = value;
    }

    // The count line belongs to the block's parent and lies outside the block, so Qt neither moves
    // nor hides it with the block; the event filter below does that.
    lblPesoTolerancia = new QLabel(block->parentWidget());
    lblPesoTolerancia->setObjectName(QStringLiteral("lblPesoTolerancia"));
    lblPesoTolerancia->setTextFormat(Qt::PlainText);
    lblPesoTolerancia->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    lblPesoTolerancia->setFont(framework::screenFont(8, true));
    lblPesoTolerancia->hide();
    block->installEventFilter(this);
    segueBloco();
}

// Only watches: the event goes on to the base class, and the block still handles it as usual.
bool PesoMedio::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_block) {
        switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::Hide: segueBloco(); break;
        default: break;
        }
    }
    return QObject::eventFilter(watched, event);
}

// bottom() is the last row of pixels inside the block, so one more puts the line directly beneath:
// top 10 and height 80 give bottom 89 and the line at 90. Both widgets share a parent, so the
// coordinates match. Call this after each change of text too, since an empty line is hidden.
void PesoMedio::segueBloco()
{
    const QRect r = m_block->geometry();
    lblPesoTolerancia->setGeometry(r.left(), r.bottom() + 1, r.width(), 16);
    lblPesoTolerancia->setVisible(m_block->isVisible() && !lblPesoTolerancia->text().isEmpty());
}

// The pairs follow the order of the labels made in the constructor. A column without units, such
// as a period with no exits, is left blank instead of showing a zero weight.
void PesoMedio::atualizaBloco()
{
    const bool row = m_ledger->isActive() && !m_ledger->isEmpty();
    const char* const pairs[4][2] = {{"SALDO_ANTERIOR_KG", "SALDO_ANTERIOR_UN"},
                                     {"ENTRADAS_KG", "ENTRADAS_UN"},
                                     {"SAIDAS_KG", "SAIDAS_UN"},
                                     {"SALDO_ATUAL_KG", "SALDO_ATUAL_UN"}};
    for (int c = 0; c < 4; ++c) {
        const std::optional<double> w =
            row ? pesoPorUnidade(campo(*m_ledger, pairs[c][0]), campo(*m_ledger, pairs[c][1])) : std::nullopt;
        valores[c]->setText(w ? kg(*w) : QString());
    }
}

// Dropping the tolerance also stops marcada from marking rows. The four averages stay as they are.
void PesoMedio::limpa()
{
    m_tolerancia.reset();
    lblPesoTolerancia->clear();
    segueBloco();
}

// Languages other than 2 and 3 get the Portuguese text. None, one and several have their own
// wording.
QString PesoMedio::textoContagem(int count)
{
    switch (idioma()) {
    case 2:
        return count == 0   ? QStringLiteral("Ningún movimiento fuera de la tolerancia de peso")
               : count == 1 ? QStringLiteral("1 movimiento fuera de la tolerancia de peso")
                            : QStringLiteral("%1 movimientos fuera de la tolerancia de peso").arg(count);
    case 3:
        return count == 0   ? QStringLiteral("No movements outside the weight tolerance")
               : count == 1 ? QStringLiteral("1 movement outside the weight tolerance")
                            : QStringLiteral("%1 movements outside the weight tolerance").arg(count);
    default:
        return count == 0   ? QStringLiteral("Nenhuma movimentação fora da tolerância de peso")
               : count == 1 ? QStringLiteral("1 movimentação fora da tolerância de peso")
                            : QStringLiteral("%1 movimentações fora da tolerância de peso").arg(count);
    }
}

QString PesoMedio::textoSemEntradas()
{
    switch (idioma()) {
    case 2: return QStringLiteral("Sin entradas en el período: no hay peso de referencia para la tolerancia");
    case 3: return QStringLiteral("No entries in the period: no reference weight for the tolerance");
    default: return QStringLiteral("Sem entradas no período: não há peso de referência para a tolerância");
    }
}

// Clearing comes first, so a tolerance setting that throws leaves no earlier count or marks
// behind.
void PesoMedio::atualizaContagem()
{
    limpa();
    if (!m_ledger->isActive() || m_ledger->isEmpty())
        return;
    // Without a weight for the entries there is no reference; m_tolerancia stays empty and no row
    // is marked.
    if (!pesoPorUnidade(campo(*m_ledger, "ENTRADAS_KG"), campo(*m_ledger, "ENTRADAS_UN"))) {
        lblPesoTolerancia->setText(textoSemEntradas());
        segueBloco();
        return;
    }
    m_tolerancia = toleranciaPeso();
    // The whole load, also the rows not read yet: counted where they are.
    const auto query = std::make_unique<db::Query>();
    query->setDatabaseName(m_ledger->databaseName());
    query->setSql({QStringLiteral("SELECT /*PRG 6238*/ talvo_pcp.pkg_consulta_estoque.fora_tolerancia(:carga, "
                                  ":tolerancia) FROM DUAL")});
    query->paramByName(QStringLiteral("carga")).setAsString(m_ledger->readContext());
    // QString::number writes a decimal point in every locale, so 7.5 goes out as 7.5 even where
    // the user's system shows a comma.
    query->paramByName(QStringLiteral("tolerancia")).setAsString(QString::number(*m_tolerancia, 'g', 12));
    query->open();
    const int count = query->isEmpty() ? 0 : int(query->field(0).asFloat());
    lblPesoTolerancia->setText(textoContagem(count));
    segueBloco();
}

// Each row brings its own reference, as the period's entries are columns of the ledger. Values are
// taken through the grid because viewRow counts the grid's rows. A movement without units has no
// weight and is not marked.
bool PesoMedio::marcada(int viewRow) const
{
    if (!m_tolerancia || !m_grid)
        return false;
    const std::optional<double> movement =
        pesoPorUnidade(m_grid->value(viewRow, QStringLiteral("QUANTIDADE")), m_grid->value(viewRow, QStringLiteral("QUANTIDADE2")));
    const std::optional<double> reference =
        pesoPorUnidade(m_grid->value(viewRow, QStringLiteral("ENTRADAS_KG")), m_grid->value(viewRow, QStringLiteral("ENTRADAS_UN")));
    return foraDaTolerancia(movement, reference, *m_tolerancia);
}

QString PesoMedio::dica(int viewRow) const
{
    if (!marcada(viewRow))
        return {};
    // These weights can be dereferenced unchecked: marcada returned true, which it does only when
    // both exist and the tolerance is set.
    const double movement = *pesoPorUnidade(m_grid->value(viewRow, QStringLiteral("QUANTIDADE")),
                                            m_grid->value(viewRow, QStringLiteral("QUANTIDADE2")));
    const double reference = *pesoPorUnidade(m_grid->value(viewRow, QStringLiteral("ENTRADAS_KG")),
                                             m_grid->value(viewRow, QStringLiteral("ENTRADAS_UN")));
    // Up to six significant digits without trailing zeros, so 10 shows as 10, while the weights
    // keep three decimals.
    const QString tol = QLocale().toString(*m_tolerancia, 'g', 6);
    switch (idioma()) {
    case 2:
        return QStringLiteral("Peso por unidad: %1; entradas del período: %2 (tolerancia %3 %)")
            .arg(kg(movement), kg(reference), tol);
    case 3:
        return QStringLiteral("Weight per unit: %1; entries of the period: %2 (tolerance %3 %)")
            .arg(kg(movement), kg(reference), tol);
    default:
        return QStringLiteral("Peso por unidade: %1; entradas do período: %2 (tolerância %3 %)")
            .arg(kg(movement), kg(reference), tol);
    }
}

}  // namespace ledger
