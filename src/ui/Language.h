#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>

#include <initializer_list>
#include <vector>

namespace ui {

// The active language of the module: 1 Portuguese, 2 Spanish, 3 English. Screens' translation
// tables follow it. The data module creates one and makes it the current dispatcher.
class LangDispatcher : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY(LangDispatcher)
public:
    static constexpr int Portuguese = 1;
    static constexpr int Spanish = 2;
    static constexpr int English = 3;

    explicit LangDispatcher(QObject* parent = nullptr);
    ~LangDispatcher() override;  // stops being the current dispatcher

    int activeLanguage() const;
    // Sets the language; a number outside 1..3 means Portuguese. Emits languageChanged when the
    // language changes.
    void setActiveLanguage(int language);

    // The process-wide dispatcher (null when none); the data module sets it.
    static LangDispatcher* current();
    static void setCurrent(LangDispatcher* dispatcher);
    // Active language of the current dispatcher; Portuguese when there is none.
    static int currentLanguage();

signals:
    void languageChanged(int language);

private:
    int m_language = Portuguese;
};

// The one of three texts (UTF-8) that belongs to language; Portuguese for any other number.
QString languageText(int language, const char* portuguese, const char* spanish, const char* english);
// ... in the current dispatcher's language.
QString languageText(const char* portuguese, const char* spanish, const char* english);

// A screen's translation table: texts by key in the three languages, and object properties
// (text, toolTip, windowTitle, a grid column's caption...) bound to keys so they retranslate
// when the dispatcher's language changes. A blank cell keeps the Portuguese text.
class TranslationTable : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY(TranslationTable)
public:
    // Follows dispatcher; when null, whichever dispatcher is current, also one made current
    // later (the module's shared screens are made before its data module).
    explicit TranslationTable(QObject* parent = nullptr, LangDispatcher* dispatcher = nullptr);
    ~TranslationTable() override;

    void setDispatcher(LangDispatcher* dispatcher);  // retranslates at once; stops following the current one
    LangDispatcher* dispatcher() const;
    int language() const;  // the dispatcher's, Portuguese without one

    // Adds or replaces the texts of key (empty means no text of its own for that language).
    void addText(const QString& key, const QString& portuguese, const QString& spanish = {},
                 const QString& english = {});
    bool contains(const QString& key) const;
    // Text of key in the table's language (Portuguese when that cell is blank; empty for an
    // unknown key).
    QString text(const QString& key) const;
    QString text(const QString& key, int language) const;

    // Keeps target's property (e.g. "text", "toolTip", "windowTitle", "caption") at key's text;
    // sets it now. A destroyed target is forgotten.
    void bind(QObject* target, const char* property, const QString& key);
    // Adds the texts under the key "<objectName>.<property>" and binds them.
    void bind(QObject* target, const char* property, const QString& portuguese, const QString& spanish,
              const QString& english);
    // One line of a screen's table of captions: a property and its three texts (UTF-8).
    struct Caption {
        QObject* target;
        const char* property;
        const char* portuguese;
        const char* spanish;
        const char* english;
    };
    // Binds every line of the table as the call above does.
    void bind(std::initializer_list<Caption> captions);

    // Applies the current language to every bound property.
    void retranslate();

signals:
    void retranslated(int language);

private:
    friend class LangDispatcher;
    void follow(LangDispatcher* dispatcher);

    bool m_followsCurrent = false;
    struct Binding {
        QPointer<QObject> target;
        QByteArray property;
        QString key;
    };

    struct Texts {
        QString cell[3];
    };
    QPointer<LangDispatcher> m_dispatcher;
    QMetaObject::Connection m_connection;
    QHash<QString, Texts> m_texts;
    std::vector<Binding> m_bindings;
};

// Keeps target's property at its text in the current language, also after a later switch: for
// controls of screens that keep no translation table of their own (a screen that lives from
// the module's load on must not keep the language it was made in).
void bindText(QObject* target, const char* property, const char* portuguese, const char* spanish,
              const char* english);

} // namespace ui
