/*
 * Turns rows of filter criteria into SQL condition lines. buildCriterionLine looks up the
 * operator, has the value rewritten as a number, text, date or list literal, and hands back a line
 * only when each part it needs was accepted. conditionSection then puts the finished lines under
 * the WHERE marker, and trialCondition supplies the closing line of a test run. Nothing here talks
 * to the database or keeps state between calls, so a rejected value shows only as an empty
 * optional or a status other than Ok.
 */
#include "framework/CriteriaSql.h"

#include "db/ClauseMarkers.h"
#include "db/Format.h"
#include "db/Literal.h"

#include <QDate>
#include <QRegularExpression>

namespace framework {

namespace {

// Pairs a word of the operator box with its SQL token. Three words share LIKE; what tells them
// apart is where buildCriterionLine puts the percent signs.
struct Operator {
    const char* word;
    const char* token;
};

// Alphabetical, as the operator box shows them.
constexpr Operator kOperators[] = {
    {"CONTENDO", "LIKE"}, {"DENTRO", "IN"},  {"DIFERENTE", "<>"},  {"ENTRE", "BETWEEN"},
    {"FINALIZADO", "LIKE"}, {"IGUAL", "="},  {"INICIADO", "LIKE"}, {"MAIOR", ">"},
    {"MAIOR IGUAL", ">="},  {"MENOR", "<"},  {"MENOR IGUAL", "<="}, {"NULO", "IS NULL"},
};

const QRegularExpression& numberPattern()
{
    // \A and \z tie the match to the whole text; a $ would let a trailing line break through.
    // "5.", ".5" and "-3.20" match, while "", "1,5" and "1e5" do not.
    static const QRegularExpression re(QStringLiteral(R"(\A[+-]?(\d+(\.\d*)?|\.\d+)\z)"));
    return re;
}

// What PostgreSQL's lexer reads as blank. Any other space (U+00A0, U+2000...) is a letter to it
// and would join the next literal into a name.
bool isSqlBlank(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f';
}

// An empty result means the value cannot be written as that kind, and the caller must drop the
// whole row.
std::optional<QString> literalOf(const QString& text, LiteralKind kind)
{
    switch (kind) {
    case LiteralKind::Text:
        // No database text holds a NUL; libpq would cut the statement there.
        if (text.contains(QChar(0)))
            return std::nullopt;
        return db::textLiteral(text);
    case LiteralKind::Number:
        return numberLiteral(text);
    case LiteralKind::Date:
        return dateLiteral(text);
    }
    return std::nullopt;
}

}  // namespace

const QStringList& operatorWords()
{
    static const QStringList words = [] {
        QStringList list;
        for (const Operator& op : kOperators)
            list << QString::fromLatin1(op.word);
        return list;
    }();
    return words;
}

// The comparison is exact and case-sensitive, so the caller trims the word first.
QString operatorToken(const QString& word)
{
    for (const Operator& op : kOperators)
        if (word == QLatin1String(op.word))
            return QString::fromLatin1(op.token);
    return {};
}

// Nothing is trimmed or converted here: " 5" with its leading blank is refused.
std::optional<QString> numberLiteral(const QString& text)
{
    if (numberPattern().match(text).hasMatch())
        return text;
    return std::nullopt;
}

std::optional<QString> dateLiteral(const QString& text)
{
    const QDate date = db::textToDate(text);
    if (!date.isValid())
        return std::nullopt;
    // Written from the parsed date, never from the typed text: 5 March 2024 becomes
    // TO_DATE('05/03/2024', 'DD-MM-YYYY').
    return QStringLiteral("TO_DATE('") + date.toString(QStringLiteral("dd/MM/yyyy"))
        + QStringLiteral("', 'DD-MM-YYYY')");
}

std::optional<QString> inListLiteral(const QString& text)
{
    // Literals separated by commas, blanks around them allowed; nothing else.
    const QString list = text.trimmed();
    int i = 0;
    const int n = list.size();
    auto skipBlanks = [&] {
        while (i < n && list.at(i).isSpace())
            ++i;
    };
    int items = 0;
    QString out;
    // Each turn reads one item, then either reaches the end of the text or takes one comma. After
    // "1," the next turn finds nothing left and refuses the list.
    while (true) {
        skipBlanks();
        if (i >= n)
            return std::nullopt;  // empty list or a trailing comma
        if (list.at(i) == QLatin1Char('\'')) {
            ++i;
            bool closed = false;
            QString value;
            while (i < n) {
                if (list.at(i) == QLatin1Char('\'')) {
                    // A doubled quote is one quote inside the item, a single one closes it: 'a''b'
                    // yields the value a'b.
                    if (i + 1 < n && list.at(i + 1) == QLatin1Char('\'')) {
                        value += QLatin1Char('\'');
                        i += 2;
                        continue;
                    }
                    ++i;
                    closed = true;
                    break;
                }
                value += list.at(i);
                ++i;
            }
            if (!closed || value.contains(QChar(0)))
                return std::nullopt;
            // The item is typed in standard notation; it is written again so that a backslash in
            // it means the same under any session setting.
            out += db::textLiteral(value);
        } else {
            const int start = i;
            // A bare item runs to the next comma or blank, so "1 2" stops after the 1 and is
            // refused below for want of a comma.
            while (i < n && list.at(i) != QLatin1Char(',') && !list.at(i).isSpace())
                ++i;
            if (!numberLiteral(list.mid(start, i - start)))
                return std::nullopt;
            out += list.mid(start, i - start);
        }
        ++items;
        // Remembers where the item ended, so that the separator can be copied once the comma is
        // known to be there.
        const int gap = i;
        skipBlanks();
        if (i >= n)
            break;
        if (list.at(i) != QLatin1Char(','))
            return std::nullopt;
        ++i;
        skipBlanks();
        // The comma and the blanks as typed, less those PostgreSQL would not read as blank.
        for (int k = gap; k < i; ++k)
            if (list.at(k) == QLatin1Char(',') || isSqlBlank(list.at(k)))
                out += list.at(k);
    }
    if (items == 0)
        return std::nullopt;
    return QLatin1Char('(') + out + QLatin1Char(')');
}

// For a second row holding OU, MAIOR and 10 on a number field, the line is OR, two blanks, the
// quoted field and "> 10".
CriterionLine buildCriterionLine(const Criterion& c, bool first, LiteralKind kind)
{
    // Starts as Invalid with an empty line, so each early return below rejects the row without
    // further work.
    CriterionLine result;
    QString connector;
    // The first row follows WHERE directly, so whatever connector it holds is ignored.
    if (!first) {
        const QString word = c.conector.trimmed();
        if (word == QLatin1String("E"))
            connector = QStringLiteral("AND");
        else if (word == QLatin1String("OU"))
            connector = QStringLiteral("OR");
        else
            return result;
    }
    const QString word = c.operador.trimmed();
    const QString token = operatorToken(word);
    const QString field = c.campo.trimmed();
    if (token.isEmpty() || field.isEmpty())
        return result;

    QString value;
    if (word == QLatin1String("NULO")) {
        // no value
    } else if (word == QLatin1String("DENTRO")) {
        // The kind of the field plays no part here: a list may hold numbers and quoted texts
        // alike, and a bad one is Invalid even for a date field.
        const auto list = inListLiteral(c.valor1);
        if (!list)
            return result;
        value = *list;
    } else {
        // The percent signs go in before the literal is made, so they end up inside its quotes:
        // abc under CONTENDO becomes %abc%. On a number field they make the value fail the number
        // pattern, which rejects the row.
        QString text = c.valor1.trimmed();
        if (word == QLatin1String("CONTENDO"))
            text = QLatin1Char('%') + text + QLatin1Char('%');
        else if (word == QLatin1String("INICIADO"))
            text += QLatin1Char('%');
        else if (word == QLatin1String("FINALIZADO"))
            text.prepend(QLatin1Char('%'));
        auto literal = literalOf(text, kind);
        if (!literal) {
            result.status = kind == LiteralKind::Date ? CriterionLine::Status::InvalidDate
                                                      : CriterionLine::Status::Invalid;
            return result;
        }
        value = *literal;
        // Only ENTRE reads valor2, and both ends must be valid: 1 and 9 give "1 AND 9" after
        // BETWEEN.
        if (word == QLatin1String("ENTRE")) {
            auto second = literalOf(c.valor2.trimmed(), kind);
            if (!second) {
                result.status = kind == LiteralKind::Date ? CriterionLine::Status::InvalidDate
                                                          : CriterionLine::Status::Invalid;
                return result;
            }
            value += QStringLiteral(" AND ") + *second;
        }
    }
    // Statements are rewritten by finding marker comments in their lines: a value must never
    // carry one into the condition section.
    if (value.contains(db::kWhereMarker) || value.contains(db::kOrderByMarker))
        return result;

    // For the first row the connector is empty and the line starts with the two blanks; for NULO
    // the value is empty and the line ends in a blank.
    result.line = connector + QStringLiteral("  ") + db::quotedIdentifier(field) + QLatin1Char(' ') + token
        + QLatin1Char(' ') + value;
    result.status = CriterionLine::Status::Ok;
    return result;
}

// The first line must have been built with first set, since a connector right after WHERE is a
// syntax error. Without criteria no lone WHERE is left behind.
QStringList conditionSection(const QStringList& criterionLines)
{
    if (criterionLines.isEmpty())
        return {};
    return QStringList{db::kWhereMarker, QStringLiteral("WHERE ")} + criterionLines;
}

QString trialCondition(bool hasCriteria)
{
    return hasCriteria ? QStringLiteral("AND 1 = 0") : QStringLiteral("WHERE 1 = 0");
}

}  // namespace framework
