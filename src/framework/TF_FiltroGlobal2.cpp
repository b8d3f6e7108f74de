/*
 * Runs a modal dialog where the user builds a list of criteria, then rewrites the condition
 * section of a query and reopens it. The criteria live as records in Q_Criterio, a cached buffer.
 * Edits in the row controls go through writeField into the buffer, and the buffer's signals go
 * through syncRows, loadRow and markCurrentRow back to the controls. Filtro drives the whole pass:
 * it saves the query's parameters, runs the dialog, turns each record into a condition line, tries
 * the result on QryTeste and only then touches the caller's query. The flag m_loading breaks the
 * loop between controls and buffer, and OK tells the caller whether the filter was applied.
 */
#include "framework/TF_FiltroGlobal2.h"

#include "db/ClauseMarkers.h"
#include "db/DatabaseError.h"
#include "db/Query.h"
#include "framework/CriteriaSql.h"
#include "framework/FrameworkStatements.h"
#include "framework/ToolBand.h"
#include "framework/WindowSupport.h"
#include "ui/Guard.h"
#include "ui/Language.h"
#include "ui/Messages.h"

#include <QComboBox>
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QScopeGuard>
#include <QScopedValueRollback>
#include <QScrollArea>
#include <QScrollBar>
#include <QShowEvent>
#include <QVBoxLayout>

namespace {

constexpr int kRowHeight = 29;
// Eight rows of 29 pixels give a viewport of 232 pixels; further rows are reached by scrolling.
constexpr int kVisibleRows = 8;

const QString kConector = QStringLiteral("CONECTOR");
const QString kCampo = QStringLiteral("CAMPO");
const QString kOperador = QStringLiteral("OPERADOR");
const QString kValor1 = QStringLiteral("VALOR1");
const QString kValor2 = QStringLiteral("VALOR2");
// Compared with the text shown in DBComboBox2, so this word and the next must match the entries of
// framework::operatorWords() exactly.
const QString kNulo = QStringLiteral("NULO");
const QString kEntre = QStringLiteral("ENTRE");

// Left and width of each control of a panel row; the column titles line up with them.
struct Slot {
    // Pixels from the left edge of the row.
    int left;
    int width;
};
// Each slot starts two pixels after the previous one ends: 3 + 48 = 51, so the field box starts at
// 53. The last one ends at 470 + 114 = 584, inside the 602 pixel dialog with space left for the
// vertical scroll bar.
constexpr Slot kConectorSlot{3, 48};
constexpr Slot kCampoSlot{53, 192};
constexpr Slot kOperadorSlot{247, 105};
constexpr Slot kValor1Slot{354, 114};
constexpr Slot kValor2Slot{470, 114};

// Sets three text roles because line edits and combo boxes don't all draw their text with the same
// one. The control takes 4 + 21 = 25 of the row's 29 pixels in height.
void styleControl(QWidget* w, const Slot& slot)
{
    w->setFont(framework::screenFont(8, true));
    QPalette pal = w->palette();
    pal.setColor(QPalette::Text, framework::navyColor());
    pal.setColor(QPalette::ButtonText, framework::navyColor());
    pal.setColor(QPalette::WindowText, framework::navyColor());
    w->setPalette(pal);
    w->setGeometry(slot.left, 4, slot.width, 21);
}

QComboBox* pickList(QWidget* parent, const QString& name, const Slot& slot, const QStringList& items)
{
    auto* box = new QComboBox(parent);
    box->setObjectName(name);
    box->setEditable(false);
    box->addItems(items);
    // Adding items to an empty combo box selects the first one, so the choice is cleared here; a
    // row without a record must look blank.
    box->setCurrentIndex(-1);
    box->setCursor(Qt::PointingHandCursor);
    styleControl(box, slot);
    return box;
}

QLineEdit* valueEdit(QWidget* parent, const QString& name, const Slot& slot)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(name);
    edit->setMaxLength(40);
    styleControl(edit, slot);
    return edit;
}

void copyParam(db::Param& to, const db::Param& from)
{
    // Tested before the type, because converting a null value would turn it into 0 or an empty
    // string. The type is passed along so that the target stays a typed null.
    if (from.isNull()) {
        to.setNull(from.type());
        return;
    }
    switch (from.type()) {
    case db::ParamType::Float:
        to.setAsFloat(from.value().toDouble());
        break;
    case db::ParamType::Text:
        to.setAsString(from.value().toString());
        break;
    case db::ParamType::Date:
        to.setAsDate(from.value().toDateTime());
        break;
    // Without a known type there is no conversion to choose, so the raw value is handed over.
    case db::ParamType::Unknown:
        to.setValue(from.value());
        break;
    }
}

framework::LiteralKind literalKind(db::FieldType type)
{
    switch (type) {
    case db::FieldType::Text:
        return framework::LiteralKind::Text;
    case db::FieldType::DateTime:
        return framework::LiteralKind::Date;
    // Every type other than text and date is written as a number, so a new field type that needs
    // another literal form needs its own case here.
    default:
        return framework::LiteralKind::Number;
    }
}

}  // namespace

// --- TF_FiltroGlobal2Row ---

TF_FiltroGlobal2Row::TF_FiltroGlobal2Row(QWidget* parent)
    : QFrame(parent),
      DBComboBox3(pickList(this, QStringLiteral("DBComboBox3"), kConectorSlot,
                           {QStringLiteral("E"), QStringLiteral("OU")})),
      DBComboBox1(pickList(this, QStringLiteral("DBComboBox1"), kCampoSlot, {})),
      DBComboBox2(pickList(this, QStringLiteral("DBComboBox2"), kOperadorSlot, framework::operatorWords())),
      DBEdit1(valueEdit(this, QStringLiteral("DBEdit1"), kValor1Slot)),
      DBEdit2(valueEdit(this, QStringLiteral("DBEdit2"), kValor2Slot))
{
    // A new criterion starts with IGUAL, which takes no second value; DBEdit2Click changes the
    // cursor once ENTRE is chosen.
    DBEdit2->setCursor(Qt::ForbiddenCursor);
    setFixedHeight(kRowHeight);
    // Without this the Window colour that setCurrent puts in the palette would not be painted.
    setAutoFillBackground(true);
    setCurrent(false);
}

// Only the look changes here. The buffer decides which record is current, and markCurrentRow
// passes that on to every row.
void TF_FiltroGlobal2Row::setCurrent(bool current)
{
    QPalette pal = palette();
    pal.setColor(QPalette::Window, current ? QColor(222, 231, 247) : framework::faceColor());
    setPalette(pal);
    setFrameShape(current ? QFrame::Box : QFrame::NoFrame);
}

// --- TF_FiltroGlobal2 ---

TF_FiltroGlobal2::TF_FiltroGlobal2(QWidget* parent)
    : QDialog(parent), Panel_ToolBar(new framework::ToolBand(25, true, this)), ToolBar1(Panel_ToolBar->ToolBar1),
      B_OK(ToolBar1->addButton(QStringLiteral("B_OK"), QStringLiteral("&OK"), 76, framework::ToolPicture::Ok)),
      B_Cancela(ToolBar1->addButton(QStringLiteral("B_Cancela"), QStringLiteral("&Cancela"), 76,
                                    framework::ToolPicture::Cancel)),
      Panel2(new QWidget(this)), Label5(new QLabel(QStringLiteral("Critério de Seleção"), Panel2)),
      Label1(new QLabel(QStringLiteral("Campo"), Panel2)), Label2(new QLabel(QStringLiteral("Operador"), Panel2)),
      Label3(new QLabel(QStringLiteral("Valor"), Panel2)), DBNavigator1(new QWidget(Panel2)),
      DBNavigator1Insert(new framework::SpeedButton(DBNavigator1)),
      DBNavigator1Delete(new framework::SpeedButton(DBNavigator1)), DBCtrlGrid1(new QScrollArea(this)),
      Q_Criterio(new db::Query(this)), QryTeste(new db::Query(this)), m_rowsLayout(nullptr)
{
    // The buffer's handlers are connected near the end, once the rows layout they fill exists. The
    // last step builds the first row.
    setObjectName(QStringLiteral("F_FiltroGlobal2"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowCloseButtonHint);
    framework::applyScreenLook(this, Qt::black, 602, 309);
    setFixedSize(602, 309);

    B_OK->setShowHint(false);
    B_Cancela->setShowHint(false);
    ui::connect(B_OK, &QAbstractButton::clicked, this, [this] { B_OK1Click(); });
    ui::connect(B_Cancela, &QAbstractButton::clicked, this, [this] { B_Cancela1Click(); });

    auto* translations = new ui::TranslationTable(this);
    translations->setObjectName(QStringLiteral("siLang_F_FiltroGlobal2"));
    translations->bind({
        {this, "windowTitle", "Filtro", "Filtro", "Filter"},
        {B_OK, "text", "&OK", "&OK", "&OK"},
        {B_Cancela, "text", "&Cancela", "&Cancela", "&Cancel"},
        {Label5, "text", "Critério de Seleção", "Criterio de Selección", "Selection Criteria"},
        {Label1, "text", "Campo", "Campo", "Field"},
        {Label2, "text", "Operador", "Operador", "Operator"},
        {Label3, "text", "Valor", "Valor", "Value"},
        {DBNavigator1Insert, "hint", "Inserir registro", "Insertar registro", "Insert record"},
        {DBNavigator1Delete, "hint", "Excluir registro", "Borrar registro", "Delete record"},
    });

    // Header: title, column titles and the navigator.
    Panel2->setObjectName(QStringLiteral("Panel2"));
    // 309 - 37 - 232 leaves 40 pixels, which must hold the title at the top and the column titles
    // at y = 23.
    Panel2->setFixedHeight(309 - 37 - kRowHeight * kVisibleRows);
    Label5->setObjectName(QStringLiteral("Label5"));
    Label5->setFont(framework::screenFont(10, true));
    Label5->move(5, 2);
    Label5->adjustSize();
    const std::pair<QLabel*, Slot> titles[] = {{Label1, kCampoSlot}, {Label2, kOperadorSlot}, {Label3, kValor1Slot}};
    const char* titleNames[] = {"Label1", "Label2", "Label3"};
    for (std::size_t i = 0; i < 3; ++i) {
        titles[i].first->setObjectName(QString::fromLatin1(titleNames[i]));
        // Uses the same slots as the row controls, so moving a slot moves its title too. The two
        // extra pixels bring the title in from the control's edge.
        titles[i].first->move(titles[i].second.left + 2, 23);
        titles[i].first->adjustSize();
    }
    DBNavigator1->setObjectName(QStringLiteral("DBNavigator1"));
    DBNavigator1->setGeometry(530, 2, 56, 20);
    DBNavigator1Insert->setObjectName(QStringLiteral("DBNavigator1Insert"));
    DBNavigator1Insert->setPicture(framework::ToolPicture::New);
    DBNavigator1Insert->setGeometry(0, 0, 28, 20);
    DBNavigator1Delete->setObjectName(QStringLiteral("DBNavigator1Delete"));
    DBNavigator1Delete->setPicture(framework::ToolPicture::Delete);
    DBNavigator1Delete->setGeometry(28, 0, 28, 20);
    ui::connect(DBNavigator1Insert, &QAbstractButton::clicked, this, [this] { insertCriterion(); });
    ui::connect(DBNavigator1Delete, &QAbstractButton::clicked, this, [this] { deleteCriterion(); });

    // The repeating panel: one row per criterion, eight rows in sight.
    DBCtrlGrid1->setObjectName(QStringLiteral("DBCtrlGrid1"));
    DBCtrlGrid1->setFrameShape(QFrame::NoFrame);
    // The rows panel follows the viewport's width and is at least as tall as the viewport, which
    // is why the layout below needs a stretch.
    DBCtrlGrid1->setWidgetResizable(true);
    DBCtrlGrid1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Shown even when all rows fit, so the width left for the rows does not change as criteria are
    // added.
    DBCtrlGrid1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // One click on a scroll arrow moves by one whole criterion.
    DBCtrlGrid1->verticalScrollBar()->setSingleStep(kRowHeight);
    DBCtrlGrid1->setFixedHeight(kRowHeight * kVisibleRows);
    auto* rowsPanel = new QWidget;
    rowsPanel->setObjectName(QStringLiteral("DBCtrlGrid1Rows"));
    m_rowsLayout = new QVBoxLayout(rowsPanel);
    m_rowsLayout->setContentsMargins(0, 0, 0, 0);
    m_rowsLayout->setSpacing(0);
    // Takes up the spare height below the rows and keeps them packed at the top. It has to stay
    // the last item, as syncRows inserts new rows just before it.
    m_rowsLayout->addStretch(1);
    DBCtrlGrid1->setWidget(rowsPanel);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(Panel_ToolBar);
    layout->addWidget(Panel2);
    layout->addWidget(DBCtrlGrid1);

    Q_Criterio->setObjectName(QStringLiteral("Q_Criterio"));
    prepareCriteriaBuffer(*Q_Criterio);
    Q_Criterio->afterInsert = [this](db::Query&) { Q_CriterioAfterInsert(); };
    // Opening, closing, inserting and removing can change the number of records, so these four
    // rebuild the row list. A changed record reloads just its own row, and a move only repaints
    // the highlight.
    connect(Q_Criterio, &db::Query::opened, this, [this] { syncRows(); });
    connect(Q_Criterio, &db::Query::closed, this, [this] { syncRows(); });
    connect(Q_Criterio, &db::Query::rowInserted, this, [this] { syncRows(); });
    connect(Q_Criterio, &db::Query::rowRemoved, this, [this] { syncRows(); });
    connect(Q_Criterio, &db::Query::rowChanged, this, [this](int row) { loadRow(row); });
    connect(Q_Criterio, &db::Query::currentChanged, this, [this] { markCurrentRow(); });

    QryTeste->setObjectName(QStringLiteral("QryTeste"));
    QryTeste->setDatabaseName(QStringLiteral("Data_Base"));
    // The test only has to reach the server; one row is enough.
    QryTeste->setBatchSize(1);

    // The buffer is still closed at this point, so this creates one blank, disabled row and
    // disables both navigator buttons.
    syncRows();
}

// Q_Criterio is a child object, deleted by the QObject base destructor after m_rows has been
// destroyed. A signal it sends that late would run syncRows on dead members.
TF_FiltroGlobal2::~TF_FiltroGlobal2()
{
    // The buffer's signals must not reach rows that are already gone.
    Q_Criterio->disconnect(this);
}

// Gives a query the statement and cached-update setup that a criteria buffer needs. Criteria are
// edited in the cache, so the query must be set up here before it is opened.
void TF_FiltroGlobal2::prepareCriteriaBuffer(db::Query& query)
{
    query.setDatabaseName(QStringLiteral("Data_Base"));
    query.setSql(framework::criteriaBufferSql());
    query.setCachedUpdates(true);
    // Upd_Criterio: comments only; they let the cache take edits and are never sent.
    db::UpdateSql upd;
    upd.modifySql = {QStringLiteral("/* inserido para permitir alterar */")};
    upd.insertSql = {QStringLiteral("/* inserido para permitir inserir */")};
    upd.deleteSql = {QStringLiteral("/* inserido para permitir excluir */")};
    query.setUpdateSql(upd);
}

// Leaves the caller's statement untouched until the trial has succeeded. Cancelling, a bad
// criterion or a failed trial all return with OK false and the old statement in place. On success
// the query is reopened with the new conditions and its earlier parameter values.
void TF_FiltroGlobal2::Filtro(db::Query& query)
{
    // The field list and the field types come from the open result set, so a closed query gives
    // nothing to choose from. The check also guarantees that first() below has an element.
    if (!query.isActive() || query.fieldCount() == 0)
        throw db::DatabaseError("Não é possível filtrar: a consulta não está aberta.");

    // 1. Field list.
    m_fieldNames = query.fieldNames();
    // New criteria start with the query's first field, see Q_CriterioAfterInsert.
    CampoDefault = m_fieldNames.first();
    for (TF_FiltroGlobal2Row* r : m_rows) {
        r->DBComboBox1->clear();
        r->DBComboBox1->addItems(m_fieldNames);
    }
    // 2. Parameter values, by position.
    ParametersValues.clear();
    for (int i = 0; i < query.params().count(); ++i)
        ParametersValues.push_back(query.params()[i]);
    // Empties the saved values on every way out, including exceptions, so values from one query
    // cannot reach the next call.
    const auto clearSaved = qScopeGuard([this] { ParametersValues.clear(); });
    // 3.
    const QStringList statement = query.sql();

    // 4.
    if (!Q_Criterio->isActive())
        Q_Criterio->open();
    // Needed even when the buffer was already open: refilling the field boxes above left each one
    // on its first entry, and this puts back the field stored in each record. Criteria from an
    // earlier call reappear for the same reason, as the buffer is not emptied here.
    syncRows();
    // Makes the first criterion the highlighted one when the dialog appears.
    Q_Criterio->first();
    OK = false;
    if (exec() != QDialog::Accepted)
        return;

    // 5.
    Q_Criterio->first();
    // Splits the statement around its condition section. The new section goes between head and
    // tail, so whatever the old one held is replaced, not added to.
    const db::ConditionSplit split = db::TrocaCondicao(statement);

    // 6. One condition line per criterion.
    QStringList conditions;
    // With no criteria the loop below does not run and this stays true, so an empty list also goes
    // on to the trial and is applied.
    bool valid = true;
    int count = 0;
    for (; !Q_Criterio->eof(); Q_Criterio->next()) {
        framework::Criterion c;
        c.conector = Q_Criterio->fieldByName(kConector).asString();
        c.campo = Q_Criterio->fieldByName(kCampo).asString();
        c.operador = Q_Criterio->fieldByName(kOperador).asString();
        c.valor1 = Q_Criterio->fieldByName(kValor1).asString();
        c.valor2 = Q_Criterio->fieldByName(kValor2).asString();
        // The name is looked up in the query being filtered, because the buffer may hold a
        // criterion kept from a query with other fields. An unknown name ends the loop and leads
        // to the error message.
        const int fieldIndex = query.fieldIndex(c.campo.trimmed());
        if (fieldIndex < 0) {
            valid = false;
            break;
        }
        // The second argument marks the first line, which has no condition before it to connect
        // to. The field's type decides how the typed values are written as literals.
        framework::CriterionLine line =
            framework::buildCriterionLine(c, count == 0, literalKind(query.field(fieldIndex).type()));
        // The keys of CamposCalculados have to be in upper case to be found here. Each value is a
        // text with %1 where the condition goes.
        const auto computed = CamposCalculados.constFind(c.campo.trimmed().toUpper());
        if (computed != CamposCalculados.constEnd() && line.status == framework::CriterionLine::Status::Ok) {
            // The connector stays outside; the condition on the field goes inside.
            const QString condition =
                framework::buildCriterionLine(c, true, literalKind(query.field(fieldIndex).type())).line.trimmed();
            // The condition is built a second time as if it were the first line, which gives it
            // without its connector. Searching from the end finds it after the connector. With
            // condition C and the text "P %1 Q", the line "OU C" becomes "OU P C Q".
            const int at = line.line.lastIndexOf(condition);
            line.line = line.line.left(at) + computed->arg(condition);
        }
        // A wrong date gets its own message with the expected format and then abandons the call,
        // so the general message further down is not shown as well.
        if (line.status == framework::CriterionLine::Status::InvalidDate) {
            ui::messageDlg(ui::languageText("Data Inválida!\n\rFormato válido : DD/MM/AAAA",
                                            "¡Fecha Inválida!\n\rFormato válido : DD/MM/AAAA",
                                            "Invalid Date!\n\rValid format : DD/MM/YYYY"),
                           ui::DialogKind::Error, ui::Button::Ok);
            ui::silentAbort();
        }
        if (line.status != framework::CriterionLine::Status::Ok) {
            valid = false;
            break;
        }
        conditions << line.line;
        ++count;
    }
    // The tail is left out on purpose: the trial adds its own condition after these lines, and
    // that would not fit behind the tail's clauses.
    const QStringList lines = split.head + framework::conditionSection(conditions);

    // 7.
    bool tested = false;
    // An invalid criterion skips the trial and leaves tested false, so both kinds of failure share
    // one message.
    if (valid) {
        QryTeste->setSql(lines);
        tested = TestaCriterio(*QryTeste);
    }
    // 9.
    if (!tested) {
        ui::messageDlg(ui::languageText("Erro no Critério de Seleção!", "¡Error en el Criterio de Selección!",
                                        "Error in the Selection Criteria!"),
                       ui::DialogKind::Error, ui::Button::Ok);
        return;
    }
    // 8.
    query.setSql(lines + split.tail);
    // Must come after the statement is set, since the parameters belong to the new text, and
    // before the query is opened with them.
    restoreParameters(query);
    query.open();
    // Set last, so it stays false when open() throws.
    OK = true;
}

// Lets the server judge the statement: it is correct if it opens. The test query is closed again
// whatever the result, and its rows are not used.
bool TF_FiltroGlobal2::TestaCriterio(db::Query& test)
{
    QStringList lines = test.sql();
    // Tells the helper whether the buffer holds any criteria, because the added line follows a
    // condition section in one case and none in the other.
    lines << framework::trialCondition(!Q_Criterio->isEmpty());
    test.setSql(lines);
    restoreParameters(test);
    try {
        test.open();
    } catch (const std::exception&) {
        // the statement is wrong: that is the answer
    }
    // Read after the try block, so a failed open simply leaves this false and no error reaches the
    // user from here.
    const bool opened = test.isActive();
    test.close();
    return opened;
}

void TF_FiltroGlobal2::restoreParameters(db::Query& query) const
{
    // Example: A and B were saved and A belonged to the old conditions, so the new statement has
    // only B, at index 0. Position alone would give it A's value; the search by name finds B's.
    // With no name match the value at the same position is used, and beyond the saved list the
    // parameter is left as it is.
    db::Params& params = query.params();
    for (int i = 0; i < params.count(); ++i) {
        // By position; a parameter whose name was saved keeps its own value even when an
        // earlier one went away with the old condition section.
        const db::Param* saved = nullptr;
        // The loop does not stop at a match, so the last saved parameter of that name wins when a
        // name occurs more than once.
        for (const db::Param& p : ParametersValues)
            if (p.name().compare(params[i].name(), Qt::CaseInsensitive) == 0)
                saved = &p;
        if (!saved && i < static_cast<int>(ParametersValues.size()))
            saved = &ParametersValues[std::size_t(i)];
        if (saved)
            copyParam(params[i], *saved);
    }
}

void TF_FiltroGlobal2::B_OK1Click()
{
    done(QDialog::Accepted);
}

void TF_FiltroGlobal2::B_Cancela1Click()
{
    done(QDialog::Rejected);
}

// Runs inside insert(), before the record is posted, so the values set here become part of the new
// record.
void TF_FiltroGlobal2::Q_CriterioAfterInsert()
{
    Q_Criterio->fieldByName(kConector).setValue(QStringLiteral("E"));
    Q_Criterio->fieldByName(kOperador).setValue(QStringLiteral("IGUAL"));
    // Record numbers start at 1 and row indexes at 0.
    const int current = Q_Criterio->recNo() - 1;
    // When the user picks a field in the blank row, that choice causes the insert and is written
    // by writeField right afterwards, so the default is not needed. If a value was typed first,
    // the box is empty and the record gets CampoDefault.
    const bool boxShowsField = current >= 0 && current < rowCount()
        && !m_rows[std::size_t(current)]->DBComboBox1->currentText().isEmpty();
    if (!boxShowsField)
        Q_Criterio->fieldByName(kCampo).setValue(CampoDefault);
}

// NULO takes no value, so the edit is locked while that operator is shown.
void TF_FiltroGlobal2::DBEdit1Click(TF_FiltroGlobal2Row* row)
{
    const bool nulo = row->DBComboBox2->currentText() == kNulo;
    row->DBEdit1->setReadOnly(nulo);
    row->DBEdit1->setCursor(nulo ? Qt::ForbiddenCursor : Qt::IBeamCursor);
}

// Only ENTRE uses a second value. The state is worked out again on each focus or click, so it
// follows the operator shown at that moment.
void TF_FiltroGlobal2::DBEdit2Click(TF_FiltroGlobal2Row* row)
{
    const bool entre = row->DBComboBox2->currentText() == kEntre;
    row->DBEdit2->setReadOnly(!entre);
    row->DBEdit2->setCursor(entre ? Qt::IBeamCursor : Qt::ForbiddenCursor);
}

// Clears values the new operator has no use for, so they don't stay behind in the record. NULO
// clears both, ENTRE clears neither and any other operator clears only the second.
void TF_FiltroGlobal2::DBComboBox2Change(TF_FiltroGlobal2Row* row)
{
    const QString op = row->DBComboBox2->currentText();
    if (op == kNulo)
        writeField(row, kValor1, QString());
    if (op != kEntre)
        writeField(row, kValor2, QString());
}

// Watches the five controls of each row. Focus makes that row's record current, which has to
// happen before its edits are handled. Other events go straight to the base class.
bool TF_FiltroGlobal2::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::FocusIn && type != QEvent::MouseButtonRelease && type != QEvent::MouseButtonDblClick)
        return QDialog::eventFilter(watched, event);
    auto* control = qobject_cast<QWidget*>(watched);
    // The controls are direct children of their row, so the parent identifies the row. A control
    // put inside another container would no longer be recognised.
    auto* row = control ? qobject_cast<TF_FiltroGlobal2Row*>(control->parentWidget()) : nullptr;
    if (!row)
        return QDialog::eventFilter(watched, event);
    ui::guard(this, [&] {
        if (type == QEvent::FocusIn)
            selectRow(indexOf(row));
        if (control == row->DBEdit1 && type == QEvent::MouseButtonRelease)
            DBEdit1Click(row);
        if (control == row->DBEdit2)
            DBEdit2Click(row);
    });
    // The event is only observed; returning true would keep the control from getting its focus or
    // click.
    return false;
}

void TF_FiltroGlobal2::keyPressEvent(QKeyEvent* event)
{
    // QDialog treats Escape as a rejection, so it sees the key only when the helper has not dealt
    // with it.
    if (!framework::passOnPlainEscape(event))
        QDialog::keyPressEvent(event);
}

void TF_FiltroGlobal2::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    ui::guard(this, [&] { framework::centreOnFirstShow(this, event, m_placed); });
}

// --- the panel rows and the buffer ---

void TF_FiltroGlobal2::syncRows()
{
    // A closed buffer counts as having no records.
    const int records = Q_Criterio->isActive() ? Q_Criterio->recordCount() : 0;
    // At least one row remains, so the user can start typing without inserting first. No records
    // still give one row; five records give five.
    const std::size_t shown = std::size_t(std::max(records, 1));
    while (m_rows.size() < shown) {
        auto* row = new TF_FiltroGlobal2Row(DBCtrlGrid1->widget());
        row->setObjectName(QStringLiteral("DBCtrlGrid1Row%1").arg(m_rows.size()));
        row->DBComboBox1->addItems(m_fieldNames);
        row->DBComboBox1->setCurrentIndex(-1);
        // Goes in before the stretch, which stays last.
        m_rowsLayout->insertWidget(m_rowsLayout->count() - 1, row);
        for (QWidget* control : {static_cast<QWidget*>(row->DBComboBox3), static_cast<QWidget*>(row->DBComboBox1),
                                 static_cast<QWidget*>(row->DBComboBox2), static_cast<QWidget*>(row->DBEdit1),
                                 static_cast<QWidget*>(row->DBEdit2)})
            control->installEventFilter(this);
        // The signals activated and textEdited are sent only for the user's own input, so filling
        // the controls from loadRow does not write back to the buffer.
        ui::connect(row->DBComboBox3, &QComboBox::activated, this,
                    [this, row] { writeField(row, kConector, row->DBComboBox3->currentText()); });
        ui::connect(row->DBComboBox1, &QComboBox::activated, this,
                    [this, row] { writeField(row, kCampo, row->DBComboBox1->currentText()); });
        ui::connect(row->DBComboBox2, &QComboBox::activated, this, [this, row] {
            // The operator is stored before DBComboBox2Change runs, because each write reloads the
            // rows and an unsaved choice would be lost.
            writeField(row, kOperador, row->DBComboBox2->currentText());
            DBComboBox2Change(row);
        });
        ui::connect(row->DBEdit1, &QLineEdit::textEdited, this,
                    [this, row](const QString& text) { writeField(row, kValor1, text); });
        ui::connect(row->DBEdit2, &QLineEdit::textEdited, this,
                    [this, row](const QString& text) { writeField(row, kValor2, text); });
        m_rows.push_back(row);
    }
    while (m_rows.size() > shown) {
        TF_FiltroGlobal2Row* row = m_rows.back();
        m_rows.pop_back();
        row->hide();
        // The call may come from a signal of one of this row's own controls, so the row must
        // outlive the handler. It has already left m_rows, so indexOf no longer finds it.
        row->deleteLater();
    }
    // Rows are matched to records by position alone, so after an insert or removal every row may
    // have to show another record.
    for (int i = 0; i < rowCount(); ++i)
        loadRow(i);
    const bool active = Q_Criterio->isActive();
    for (TF_FiltroGlobal2Row* row : m_rows)
        row->setEnabled(active);
    DBNavigator1Delete->setEnabled(active && records > 0);
    DBNavigator1Insert->setEnabled(active);
    markCurrentRow();
}

// Reads the cells by row number without moving the buffer's current record. A row without a record
// is shown empty.
void TF_FiltroGlobal2::loadRow(int index)
{
    if (m_loading || index < 0 || index >= rowCount())
        return;
    TF_FiltroGlobal2Row* row = m_rows[std::size_t(index)];
    const bool hasRecord = Q_Criterio->isActive() && index < Q_Criterio->recordCount();
    auto cell = [&](const QString& field) -> QString {
        if (!hasRecord)
            return {};
        const int col = Q_Criterio->fieldIndex(field);
        return col < 0 ? QString() : Q_Criterio->rows().value(index, col).toString();
    };
    QScopedValueRollback<bool> loading(m_loading, true);
    auto choose = [](QComboBox* box, const QString& value) {
        // A value missing from the list gives -1 and leaves the box blank.
        const int at = box->findText(value.trimmed());
        if (box->currentIndex() != at)
            box->setCurrentIndex(at);
    };
    auto put = [](QLineEdit* edit, const QString& value) {
        // Setting the text moves the cursor to the end, so an edit that already shows the value is
        // left alone. This keeps the cursor in place while the user types in the middle of a
        // value.
        if (edit->text() != value)
            edit->setText(value);
    };
    choose(row->DBComboBox3, cell(kConector));
    choose(row->DBComboBox1, cell(kCampo));
    choose(row->DBComboBox2, cell(kOperador));
    put(row->DBEdit1, cell(kValor1));
    put(row->DBEdit2, cell(kValor2));
}

void TF_FiltroGlobal2::markCurrentRow()
{
    // With no current record this is -1, which matches no row, so none is highlighted.
    const int current = Q_Criterio->isActive() ? Q_Criterio->recNo() - 1 : -1;
    for (int i = 0; i < rowCount(); ++i)
        m_rows[std::size_t(i)]->setCurrent(i == current);
}

int TF_FiltroGlobal2::indexOf(const TF_FiltroGlobal2Row* row) const
{
    for (std::size_t i = 0; i < m_rows.size(); ++i)
        if (m_rows[i] == row)
            return static_cast<int>(i);
    return -1;
}

// Row index 2 is record 3. The blank row has no record to select, and a row that is already
// current causes no further move.
void TF_FiltroGlobal2::selectRow(int index)
{
    if (m_loading || index < 0 || !Q_Criterio->isActive() || index >= Q_Criterio->recordCount())
        return;
    if (Q_Criterio->recNo() != index + 1)
        Q_Criterio->setRecNo(index + 1);
}

// Stores one control's value as a complete edit, posted at once, so the buffer is not left in edit
// mode between keystrokes.
void TF_FiltroGlobal2::writeField(TF_FiltroGlobal2Row* row, const QString& field, const QString& value)
{
    const int index = indexOf(row);
    if (m_loading || index < 0 || !Q_Criterio->isActive())
        return;
    {
        // The row's controls keep what the user is typing; they are reloaded once at the end.
        QScopedValueRollback<bool> loading(m_loading, true);
        if (Q_Criterio->isEmpty()) {
            Q_Criterio->insert();  // the blank row becomes the first criterion
        } else {
            // The row being edited need not be the current record, so the buffer is moved first;
            // otherwise the value would go into another criterion.
            if (Q_Criterio->recNo() != index + 1)
                Q_Criterio->setRecNo(index + 1);
            Q_Criterio->edit();
        }
        Q_Criterio->fieldByName(field).setValue(value);
        Q_Criterio->post();
    }
    // Has to stand outside the block above: while m_loading is set, loadRow returns at once and
    // the rows would keep their old contents.
    syncRows();
}

void TF_FiltroGlobal2::insertCriterion()
{
    if (!Q_Criterio->isActive())
        return;
    Q_Criterio->insert();
    // Posted at once, so the record holds the defaults from Q_CriterioAfterInsert even if the user
    // enters nothing more.
    Q_Criterio->post();
    const int current = Q_Criterio->recNo() - 1;
    // The insert has already updated the row list through syncRows; the check covers a record that
    // has no row.
    if (current >= 0 && current < rowCount()) {
        TF_FiltroGlobal2Row* row = m_rows[std::size_t(current)];
        DBCtrlGrid1->ensureWidgetVisible(row, 0, 0);
        row->DBComboBox1->setFocus();
    }
}

void TF_FiltroGlobal2::deleteCriterion()
{
    // Removing the last criterion leaves one blank row, which syncRows provides when the buffer
    // reports the removal.
    if (Q_Criterio->isActive() && !Q_Criterio->isEmpty())
        Q_Criterio->deleteRecord();
}
