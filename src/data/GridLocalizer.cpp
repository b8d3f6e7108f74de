/*
 * Parses a sectioned translation file into one id-to-text table per language and copies the chosen
 * language's texts into the shared ui::GridTexts. Loading, choosing a language and switching on or
 * off all end in apply(), which works those texts out again from the current state. A load drops
 * the selection, so setLanguageIndex must follow it. One process-wide pointer names the localizer
 * in charge, and while it is set the other instances leave the shared texts alone.
 */
#include "data/GridLocalizer.h"

#include "ui/grid/GridTypes.h"

#include <QFile>
#include <QPointer>

namespace {

QPointer<GridLocalizer>& currentLocalizer()
{
    // QPointer turns null by itself when the localizer it names is destroyed, so no dangling
    // pointer stays behind.
    static QPointer<GridLocalizer> localizer;
    return localizer;
}

} // namespace

GridLocalizer::GridLocalizer(QObject* parent)
    : QObject(parent)
{
}

GridLocalizer::~GridLocalizer()
{
    // Puts the built-in texts back, unless another localizer has taken charge meanwhile.
    if (m_active)
        setActive(false);
}

bool GridLocalizer::loadFromFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    std::vector<Language> languages;
    const QString content = QString::fromUtf8(file.readAll());
    for (QString line : content.split(QLatin1Char('\n'))) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')) || line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            languages.push_back({line.mid(1, line.size() - 2).trimmed(), {}});
            continue;
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        // eq is -1 without a "=" and 0 with an empty id; both lines are skipped.
        if (eq <= 0 || languages.empty())
            continue;
        // Only the first "=" separates, so "Id=a=b" gives the text "a=b".
        QString value = line.mid(eq + 1).trimmed();
        value.replace(QLatin1String("\\n"), QLatin1String("\n"));
        languages.back().texts.insert(line.left(eq).trimmed(), value);
    }
    m_languages = std::move(languages);
    // The old index could point at another language, or past the end, in the new list.
    m_index = -1;
    apply();
    return true;
}

QStringList GridLocalizer::languages() const
{
    QStringList names;
    for (const Language& language : m_languages)
        names << language.name;
    return names;
}

int GridLocalizer::languageIndex() const
{
    return m_index;
}

void GridLocalizer::setLanguageIndex(int index)
{
    // With two languages 0 and 1 are kept, while 2 becomes -1 and brings the built-in texts back.
    m_index = (index >= 0 && index < static_cast<int>(m_languages.size())) ? index : -1;
    apply();
}

bool GridLocalizer::isActive() const
{
    return m_active;
}

void GridLocalizer::setActive(bool active)
{
    m_active = active;
    QPointer<GridLocalizer>& current = currentLocalizer();
    if (active)
        current = this;
    else if (current == this)
        current = nullptr;
    apply();
}

void GridLocalizer::apply() const
{
    const GridLocalizer* inCharge = GridLocalizer::current();
    if (inCharge != nullptr && inCharge != this)
        return;
    // A fresh object supplies the defaults, because the shared instance may still hold an earlier
    // translation.
    const ui::GridTexts builtIn;
    ui::GridTexts& texts = ui::GridTexts::instance();
    texts.all = text(QStringLiteral("cxSFilterBoxAllCaption"), builtIn.all);
    texts.blanks = text(QStringLiteral("cxSFilterBoxBlanksCaption"), builtIn.blanks);
}

QString GridLocalizer::text(const QString& id, const QString& builtIn) const
{
    // The index test must come before the cast below, where -1 would turn into a huge position.
    if (!m_active || m_index < 0)
        return builtIn;
    const auto& texts = m_languages[static_cast<size_t>(m_index)].texts;
    const auto it = texts.constFind(id);
    return it == texts.constEnd() ? builtIn : it.value();
}

GridLocalizer* GridLocalizer::current()
{
    return currentLocalizer();
}
