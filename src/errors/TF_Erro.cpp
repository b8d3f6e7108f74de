/*
 * Turns an exception into something the user can read. Translate looks for a marker in the
 * technical text: with it, the accounting inconsistencies are recorded, shown on their own screen
 * and reset; without it, the database phrases a message that this dialog shows modally. The dialog
 * object is reused, so m_showing marks an open box and m_waiting holds the failures that arrive
 * meanwhile. The text on display lives in sMensagemTecnica and m_memoText, which are set before
 * exec() because the copy action reads them while the box is open.
 */
#include "errors/TF_Erro.h"

#include "db/Query.h"
#include "errors/ErrorStatements.h"
#include "errors/TF_ProcessarContabilizacaoInconsistencia.h"
#include "ui/Guard.h"
#include "ui/Language.h"

#include <QAction>
#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QLinearGradient>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPointer>
#include <QRadialGradient>
#include <QScopeGuard>
#include <QScreen>
#include <QToolButton>

#include <memory>

namespace {

const QColor kNavy(0, 0, 128);

// Background of the dialog: white fading into a pale blue, with a soft band on the left
// behind the icon and a thin frame, since the window has no border of its own.
QPixmap backgroundPicture(const QSize& size)
{
    QPixmap pm(size);
    pm.fill(Qt::white);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient wash(0, 0, 0, size.height());
    wash.setColorAt(0.0, QColor(255, 255, 255));
    wash.setColorAt(1.0, QColor(226, 236, 250));
    p.fillRect(pm.rect(), wash);
    QLinearGradient band(0, 0, 150, 0);
    band.setColorAt(0.0, QColor(190, 210, 240));
    band.setColorAt(1.0, QColor(255, 255, 255, 0));
    p.fillRect(QRect(0, 0, 150, size.height()), band);
    p.setPen(QPen(QColor(120, 150, 200), 1));
    // The half-pixel offset centres the one-pixel pen on the outermost pixels: for a width of 479
    // the frame runs from 0.5 to 478.5, so it is neither blurred nor cut at the edge.
    p.drawRect(QRectF(0.5, 0.5, size.width() - 1.0, size.height() - 1.0));
    p.setPen(QPen(QColor(200, 214, 236), 1));
    // The divider spans the memo's width, from 159 to 479 - 15 = 464, and lies between the memo's
    // bottom at 161 and the button's top at 169.
    p.drawLine(QPointF(159, 164.5), QPointF(size.width() - 15, 164.5));
    return pm;
}

// The warning sign: an amber triangle with rounded corners and a dark exclamation mark, on a
// transparent ground.
QPixmap iconPicture(const QSize& size)
{
    QPixmap pm(size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal w = size.width();
    const qreal h = size.height();
    QPainterPath triangle;
    triangle.moveTo(w / 2, 3);
    triangle.lineTo(w - 3, h - 4);
    triangle.lineTo(3, h - 4);
    triangle.closeSubpath();
    QPainterPathStroker rounder;
    rounder.setWidth(4);
    rounder.setJoinStyle(Qt::RoundJoin);
    // Uniting the triangle with its own 4-pixel outline grows it by 2 pixels on each side and
    // rounds the corners. The insets of 3 and 4 pixels above leave room for that growth.
    const QPainterPath shape = triangle.united(rounder.createStroke(triangle));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 40));
    // The shadow is painted first, so the sign covers it except for the strip at the lower right.
    p.drawPath(shape.translated(1.5, 1.5));
    QLinearGradient fill(0, 0, 0, h);
    fill.setColorAt(0.0, QColor(255, 222, 89));
    fill.setColorAt(1.0, QColor(242, 160, 20));
    p.setBrush(fill);
    p.setPen(QPen(QColor(176, 110, 0), 1.2));
    p.drawPath(shape);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(40, 30, 10));
    const qreal cx = w / 2;
    QPainterPath bar;
    bar.moveTo(cx - 3.2, h * 0.32);
    bar.lineTo(cx + 3.2, h * 0.32);
    bar.lineTo(cx + 1.8, h * 0.68);
    bar.lineTo(cx - 1.8, h * 0.68);
    bar.closeSubpath();
    p.drawPath(bar);
    p.drawEllipse(QPointF(cx, h * 0.79), 2.8, 2.8);
    return pm;
}

// Pairs are folded to a single line feed first; otherwise the last step would turn CR LF into CR
// CR LF. A lone CR also counts as a line break, so "a\r\nb\rc" becomes "a\r\nb\r\nc".
QString toCrLf(QString text)
{
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(u'\r', u'\n');
    text.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
    return text;
}

// One statement on a temporary query over the module's connection, freed before returning.
void runBlock(const QStringList& statement)
{
    db::Query query;
    query.setDatabaseName(QStringLiteral("Data_Base"));
    query.setSql(statement);
    query.execSql();
}

} // namespace

TF_Erro::TF_Erro(QWidget* parent) : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("F_Erro"));
    ui::bindText(this, "windowTitle", "Mensagem", "Mensaje", "Message");
    setFixedSize(479, 208);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);

    QFont sansSerif8;
    sansSerif8.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans")});
    sansSerif8.setPointSize(8);
    setFont(sansSerif8);

    // Created before its siblings, which Qt stacks in order of creation, so the picture stays
    // beneath the icon, the memo and the button.
    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(0, 0, 479, 208);
    Image1->setPixmap(backgroundPicture(Image1->size()));

    Image2 = new QLabel(this);
    Image2->setObjectName(QStringLiteral("Image2"));
    Image2->setGeometry(164, 14, 53, 57);
    Image2->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Image2->setAttribute(Qt::WA_TranslucentBackground);
    Image2->setPixmap(iconPicture(QSize(48, 49)));

    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setGeometry(159, 71, 305, 90);
    Memo1->setFrameShape(QFrame::NoFrame);
    Memo1->setReadOnly(true);
    Memo1->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    Memo1->setFocusPolicy(Qt::StrongFocus);
    Memo1->setFont(sansSerif8);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QPalette memoPal = Memo1->palette();
    memoPal.setColor(QPalette::Text, kNavy);
    memoPal.setColor(QPalette::Base, Qt::transparent);
    Memo1->setPalette(memoPal);
    // Together with the transparent base colour this lets the background picture show through the
    // memo.
    Memo1->viewport()->setAutoFillBackground(false);
    // Replaces the memo's standard menu: a right click emits customContextMenuRequested, which is
    // answered below with PopupMenu1.
    Memo1->setContextMenuPolicy(Qt::CustomContextMenu);

    SpeedButton1 = new QToolButton(this);
    SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
    SpeedButton1->setGeometry(270, 169, 100, 25);
    SpeedButton1->setText(QStringLiteral("&OK"));
    SpeedButton1->setAutoRaise(true);
    SpeedButton1->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // A click on the button leaves the focus in the memo, where the shortcuts of Fechar1 work.
    SpeedButton1->setFocusPolicy(Qt::NoFocus);
    SpeedButton1->setCursor(Qt::PointingHandCursor);
    QFont bold = sansSerif8;
    bold.setBold(true);
    SpeedButton1->setFont(bold);
    QPalette buttonPal = SpeedButton1->palette();
    buttonPal.setColor(QPalette::ButtonText, kNavy);
    SpeedButton1->setPalette(buttonPal);

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    Copiarinformaestcnicas1 = PopupMenu1->addAction(QString());
    ui::bindText(Copiarinformaestcnicas1, "text", "Copiar informações técnicas", "Copiar informaciones técnicas",
                 "Copy technical details");
    Copiarinformaestcnicas1->setObjectName(QStringLiteral("Copiarinformaestcnicas1"));
    Fechar1 = PopupMenu1->addAction(QString());
    ui::bindText(Fechar1, "text", "Fechar", "Cerrar", "Close");
    Fechar1->setObjectName(QStringLiteral("Fechar1"));
    Fechar1->setShortcuts({QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)});
    Fechar1->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    // The menu's shortcuts work while the memo has the focus, as the memo owns the menu.
    Memo1->addAction(Copiarinformaestcnicas1);
    Memo1->addAction(Fechar1);

    ui::connect(SpeedButton1, &QToolButton::clicked, this, [this] { SpeedButton1Click(); });
    ui::connect(Fechar1, &QAction::triggered, this, [this] { SpeedButton1Click(); });
    ui::connect(Copiarinformaestcnicas1, &QAction::triggered, this, [this] { Copiarinformaestcnicas1Click(); });
    ui::connect(Memo1, &QWidget::customContextMenuRequested, this,
                [this](const QPoint& pos) { PopupMenu1->popup(Memo1->viewport()->mapToGlobal(pos)); });

    setFocusProxy(Memo1);
}

TF_Erro::~TF_Erro() = default;

void TF_Erro::showEvent(QShowEvent* event)
{
    // Centred anew on each show, within the area that task bars leave free. With 1920 x 1040
    // available, the centre (959, 519) less the dialog's own centre (239, 103) puts the corner at
    // (720, 416).
    if (QScreen* s = screen())
        move(s->availableGeometry().center() - rect().center());
    QDialog::showEvent(event);
    Memo1->setFocus(Qt::OtherFocusReason);
}

void TF_Erro::Translate(QObject* /*sender*/, const std::exception& e)
{
    const QString technicalText = QString::fromUtf8(e.what());
    if (technicalText.contains(QStringLiteral("CTB_ONLINE"), Qt::CaseSensitive)) {
        showInconsistencies();
        return;
    }
    // Phrased before m_showing is tested, so a queued failure already carries its message and
    // needs no database call when its turn comes. If the lookup throws, nothing has been queued or
    // shown yet.
    const QString message = translation(technicalText);
    if (m_showing) {
        // A failure raised while the dialog is open (a timer, a nested loop) waits for the user
        // to close the one being read, instead of replacing it.
        m_waiting.push_back({technicalText, message});
        return;
    }
    m_showing = true;
    // Clears the flag on every way out, an exception from exec() included; a flag left set would
    // send later failures to the queue with no box to follow.
    const auto shown = qScopeGuard([this] { m_showing = false; });
    sMensagemTecnica = technicalText;
    setMemoText(message);
    exec();
    // exec() runs a nested event loop, so the queue can grow during this loop, which goes on until
    // it is empty. The entry is copied and erased before exec(), as a push_back could invalidate a
    // reference into the vector. If B and C arrive while A is read, the user sees A, B, C.
    while (!m_waiting.empty()) {
        const Waiting next = m_waiting.front();
        m_waiting.erase(m_waiting.begin());
        sMensagemTecnica = next.technicalText;
        setMemoText(next.message);
        exec();
    }
}

QString TF_Erro::translation(const QString& technicalText)
{
    // The database phrases the message; the whole text goes to it, unparsed.
    db::Query query;
    query.setDatabaseName(QStringLiteral("Data_Base"));
    query.setSql(errors::errorMessageSql());
    // Bound as a parameter rather than pasted into the SQL, so quotes in an error text do not end
    // a literal.
    query.paramByName(QStringLiteral("1")).setAsString(technicalText);
    query.open();
    return query.fieldByName(QStringLiteral("mensagem")).asString();
}

void TF_Erro::showInconsistencies()
{
    // A QPointer, since adoptScreen hands the screen to another owner: if it is destroyed while
    // exec() runs, the pointer becomes null and the cleanup skips it.
    QPointer<TF_ProcessarContabilizacaoInconsistencia> screen;
    std::exception_ptr failure;
    try {
        runBlock(errors::recordInconsistenciesSql());
        screen = new TF_ProcessarContabilizacaoInconsistencia(nullptr);
        if (adoptScreen)
            adoptScreen(screen.data());
        // The screen's constructor has already opened this query. The rows are read again here,
        // after adoptScreen has run, and isEmpty() judges this second result; with no rows the
        // screen is not shown.
        screen->Q_Inconsistencia->close();
        screen->Q_Inconsistencia->open();
        if (!screen->Q_Inconsistencia->isEmpty())
            screen->exec();
    } catch (...) {
        // Kept instead of leaving at once, so that the reset below runs first and the caller still
        // gets the original exception.
        failure = std::current_exception();
    }
    // The remembered failure is reset whatever happened to the recording or the screen.
    if (screen)
        screen->deleteLater();
    runBlock(errors::resetInconsistenciesSql());
    if (failure)
        std::rethrow_exception(failure);
}

void TF_Erro::setMemoText(const QString& text)
{
    // The CR LF form is stored apart because the memo works with plain line feeds. memoText() and
    // the copy action read this copy, not the widget.
    m_memoText = toCrLf(text);
    Memo1->setPlainText(QString(m_memoText).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
}

QString TF_Erro::memoText() const
{
    return m_memoText;
}

void TF_Erro::SpeedButton1Click()
{
    // Ends the running exec(), so control returns to Translate, which then shows the next waiting
    // failure if there is one.
    done(QDialog::Accepted);
}

void TF_Erro::Copiarinformaestcnicas1Click()
{
    const QString crlf = QStringLiteral("\r\n");
    // Each entry is followed by CR LF, the last one too, and the empty entry gives the blank line
    // between the two blocks. The technical text keeps its own line breaks.
    const QStringList lines = {
        QStringLiteral("****** Mensagem Exibida ******"),
        m_memoText,
        QString(),
        QStringLiteral("****** Mensagem Técnica ******"),
        sMensagemTecnica,
    };
    QString text;
    for (const QString& line : lines)
        text += line + crlf;
    QGuiApplication::clipboard()->setText(text);
}
