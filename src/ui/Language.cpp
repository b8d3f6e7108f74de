/*
 * Keeps the user interface in one of three languages and switches it while screens are open. A
 * dispatcher holds the language number, and its change signal makes the connected translation
 * tables write the matching texts into their bound properties again. One dispatcher can be current
 * for the process: tables made without a dispatcher are listed in followers() and moved over by
 * setCurrent(), and Qt's own dialogs follow it through a QTranslator. This shared state sits in
 * function statics without locks, so switching and binding belong on the GUI thread.
 */
#include "ui/Language.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>
#include <QVariant>

#include <algorithm>
#include <optional>

namespace ui {

namespace {

QPointer<LangDispatcher>& currentDispatcher()
{
    // A QPointer, so a dispatcher that has been destroyed reads as null.
    static QPointer<LangDispatcher> dispatcher;
    return dispatcher;
}

// Tables that follow whichever dispatcher is current.
std::vector<QPointer<TranslationTable>>& followers()
{
    static std::vector<QPointer<TranslationTable>> tables;
    return tables;
}

// Forgets the tables of closed screens.
void pruneFollowers()
{
    auto& tables = followers();
    tables.erase(std::remove_if(tables.begin(), tables.end(), [](const auto& t) { return t.isNull(); }), tables.end());
}

// The result minus one is a valid index into Texts::cell: language 3 stays 3 (cell 2), while 0 or
// 7 becomes 1 (cell 0).
int validLanguage(int language)
{
    return (language >= LangDispatcher::Portuguese && language <= LangDispatcher::English)
        ? language
        : LangDispatcher::Portuguese;
}

// Qt's own dialogs (the file chooser, the print preview, their standard buttons) speak the
// module's language through the translations the distribution packages; English needs none.
// Only the translator installed here is ever removed: the host may have its own. Without a
// language (no current dispatcher, as when the module unloads) the host's dialogs are left to
// the host's own translators.
void followInQtDialogs(std::optional<int> language)
{
    // The translator is a child of the application and may be destroyed with it; the QPointer is
    // null then, and the removal below is skipped.
    static QPointer<QTranslator> installed;
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return;
    // The old translator goes before the new language is looked at, so a switch to English or to
    // no dispatcher also leaves none of ours installed.
    if (installed) {
        QCoreApplication::removeTranslator(installed);
        delete installed;
    }
    if (!language)
        return;
    const char* name = *language == LangDispatcher::Spanish ? "qtbase_es"
                       : *language == LangDispatcher::English ? nullptr
                                                              : "qtbase_pt_BR";
    if (!name)
        return;
    auto* translator = new QTranslator(app);
    if (translator->load(QString::fromLatin1(name), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QCoreApplication::installTranslator(translator);
        installed = translator;
    } else {
        delete translator;  // not installed on this machine: Qt's English stays
    }
}

} // namespace

LangDispatcher::LangDispatcher(QObject* parent)
    : QObject(parent)
{
}

LangDispatcher::~LangDispatcher()
{
    // A QPointer is cleared in ~QObject, which runs after this body, so the comparison still
    // recognises this object. Its followers are then detached and fall back to Portuguese.
    if (currentDispatcher() == this)
        setCurrent(nullptr);
}

int LangDispatcher::activeLanguage() const
{
    return m_language;
}

void LangDispatcher::setActiveLanguage(int language)
{
    language = validLanguage(language);
    // Compared after the correction: 9 while Portuguese is active becomes 1 and ends here without
    // a signal.
    if (language == m_language)
        return;
    // Stored before the signal, because retranslate() asks the dispatcher for its language and
    // does not take the signal's argument.
    m_language = language;
    // Qt's dialogs are shared by the process, so a dispatcher that is not current changes the
    // tables connected to it and leaves the dialogs alone.
    if (currentDispatcher() == this)
        followInQtDialogs(language);
    emit languageChanged(language);
}

LangDispatcher* LangDispatcher::current()
{
    return currentDispatcher();
}

void LangDispatcher::setCurrent(LangDispatcher* dispatcher)
{
    // Replaced before the tables are told, so that a listener of retranslated() calling
    // currentLanguage() already gets the new dispatcher's.
    currentDispatcher() = dispatcher;
    pruneFollowers();
    // Loops over a copy: follow() sets properties and emits a signal, and code run by these may
    // create a table, which appends to followers(). The null test covers a table destroyed during
    // the loop, the flag one that setDispatcher() has tied to a dispatcher of its own.
    for (const QPointer<TranslationTable>& table : std::vector<QPointer<TranslationTable>>(followers()))
        if (table && table->m_followsCurrent)
            table->follow(dispatcher);
    followInQtDialogs(dispatcher ? std::optional<int>(dispatcher->activeLanguage()) : std::nullopt);
}

int LangDispatcher::currentLanguage()
{
    LangDispatcher* d = currentDispatcher();
    return d ? d->activeLanguage() : Portuguese;
}

// Unlike a TranslationTable, this has no fallback for blank texts: an empty Spanish string is
// returned empty.
QString languageText(int language, const char* portuguese, const char* spanish, const char* english)
{
    switch (language) {
    case LangDispatcher::Spanish: return QString::fromUtf8(spanish);
    case LangDispatcher::English: return QString::fromUtf8(english);
    default: return QString::fromUtf8(portuguese);
    }
}

QString languageText(const char* portuguese, const char* spanish, const char* english)
{
    return languageText(LangDispatcher::currentLanguage(), portuguese, spanish, english);
}

void bindText(QObject* target, const char* property, const char* portuguese, const char* spanish,
              const char* english)
{
    // The table goes with its control.
    auto* table = new TranslationTable(target);
    // The table holds this one binding, so controls with equal object names cannot overwrite each
    // other's texts here.
    table->bind(target, property, QString::fromUtf8(portuguese), QString::fromUtf8(spanish),
                QString::fromUtf8(english));
}

TranslationTable::TranslationTable(QObject* parent, LangDispatcher* dispatcher)
    : QObject(parent)
{
    if (dispatcher) {
        setDispatcher(dispatcher);
        return;
    }
    m_followsCurrent = true;
    // Now and then drops dead entries, since setCurrent(), the other place that prunes, may run
    // just once. With 255 entries of which 200 are alive, the list shrinks to 200 before this
    // table becomes the 201st.
    if (followers().size() % 256 == 255)
        pruneFollowers();
    followers().push_back(this);
    follow(LangDispatcher::current());
}

TranslationTable::~TranslationTable() = default;

// Null is accepted and means Portuguese from now on. The table's entry in followers() stays until
// the table dies; the cleared flag makes setCurrent() pass over it.
void TranslationTable::setDispatcher(LangDispatcher* dispatcher)
{
    m_followsCurrent = false;
    follow(dispatcher);
}

void TranslationTable::follow(LangDispatcher* dispatcher)
{
    // Without this the table would go on retranslating at every change of the dispatcher it has
    // left. On the first call the connection is still empty and nothing happens.
    disconnect(m_connection);
    m_dispatcher = dispatcher;
    if (dispatcher)
        m_connection = connect(dispatcher, &LangDispatcher::languageChanged, this, &TranslationTable::retranslate);
    retranslate();
}

LangDispatcher* TranslationTable::dispatcher() const
{
    return m_dispatcher;
}

int TranslationTable::language() const
{
    return m_dispatcher ? m_dispatcher->activeLanguage() : LangDispatcher::Portuguese;
}

// Properties already bound to key keep their old text until the next retranslate().
void TranslationTable::addText(const QString& key, const QString& portuguese, const QString& spanish,
                               const QString& english)
{
    Texts& t = m_texts[key];
    t.cell[0] = portuguese;
    t.cell[1] = spanish;
    t.cell[2] = english;
}

bool TranslationTable::contains(const QString& key) const
{
    return m_texts.contains(key);
}

QString TranslationTable::text(const QString& key) const
{
    return text(key, language());
}

QString TranslationTable::text(const QString& key, int language) const
{
    const auto it = m_texts.constFind(key);
    if (it == m_texts.cend())
        return {};
    // With language 2 and a blank Spanish cell, cell[1] is empty and cell[0], the Portuguese text,
    // is returned.
    const QString& own = it->cell[validLanguage(language) - 1];
    return own.isEmpty() ? it->cell[0] : own;
}

void TranslationTable::bind(QObject* target, const char* property, const QString& key)
{
    if (!target)
        return;
    // Bindings are applied in the order they were added, so if a property is bound twice the later
    // key wins on each retranslation.
    m_bindings.push_back({target, QByteArray(property), key});
    target->setProperty(property, text(key));
}

void TranslationTable::bind(QObject* target, const char* property, const QString& portuguese,
                            const QString& spanish, const QString& english)
{
    if (!target)
        return;
    // The name is read now: give the target its objectName before binding, and one that is unique
    // in this table. Two targets sharing name and property share the key, and the texts added last
    // serve both.
    const QString key = target->objectName() + QLatin1Char('.') + QString::fromLatin1(property);
    addText(key, portuguese, spanish, english);
    bind(target, property, key);
}

void TranslationTable::bind(std::initializer_list<Caption> captions)
{
    for (const Caption& c : captions)
        bind(c.target, c.property, QString::fromUtf8(c.portuguese), QString::fromUtf8(c.spanish),
             QString::fromUtf8(c.english));
}

void TranslationTable::retranslate()
{
    // Must come first, as the loop below uses the targets without a null test. Code triggered by
    // setProperty() must not bind to this table, because that could move m_bindings under the
    // loop.
    std::erase_if(m_bindings, [](const Binding& b) { return b.target.isNull(); });
    for (const Binding& b : m_bindings)
        b.target->setProperty(b.property.constData(), text(b.key));
    // Sent after the properties are set, so listeners can read the new texts from the controls.
    emit retranslated(language());
}

} // namespace ui
