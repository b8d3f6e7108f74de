#pragma once

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>

#include <vector>

// Translations of the grid suite's own texts (column menu, filter row, footer, empty view...),
// read from the file traducaodevexpress.ini beside the host executable.
//
// File format: UTF-8 INI. Each [section] is one language, in the order the sections appear in
// the file (the language list). Each line "TextId=text" gives the grid suite's text for that id;
// "\n" in a text stands for a line break. Lines starting with ';' or '#' and blank lines are
// ignored; keys before the first section are ignored. Example:
//
//   [Português]
//   GridNoData=<Sem dados para exibir>
//   [Español]
//   GridNoData=<No hay datos para mostrar>
//
// The data module selects index 1 of the list (the second section), or the last one when the
// file has fewer, and activates the localizer. While active it sets the grid suite's texts
// (ui::GridTexts) from these ids:
//   cxSFilterBoxAllCaption     the filter drop-down entry that clears the filter ("(Todos)")
//   cxSFilterBoxBlanksCaption  the filter drop-down entry of empty cells ("(Vazios)")
// An id missing from the selected language keeps the built-in text.
class GridLocalizer : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY(GridLocalizer)
public:
    explicit GridLocalizer(QObject* parent = nullptr);
    ~GridLocalizer() override;

    // Replaces the languages with the file's; false (and nothing loaded) when it cannot be read.
    bool loadFromFile(const QString& path);
    // Section names in file order.
    QStringList languages() const;

    // Selected language (0-based index in languages()), -1 when none.
    int languageIndex() const;
    void setLanguageIndex(int index);

    bool isActive() const;
    void setActive(bool active);

    // The selected language's text for id while active and present; builtIn otherwise.
    QString text(const QString& id, const QString& builtIn) const;

    // The localizer the data module activated last (null when none).
    static GridLocalizer* current();

private:
    void apply() const;

    struct Language {
        QString name;
        QHash<QString, QString> texts;
    };
    std::vector<Language> m_languages;
    int m_index = -1;
    bool m_active = false;
};
