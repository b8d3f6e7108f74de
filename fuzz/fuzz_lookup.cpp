// The lookup condition and the clause-marker rewrites: the search text is one literal, the
// column one quoted name, and the rewrites keep the caller's lines and the markers in place.

#include "FuzzInput.h"

#include <stdexcept>

#include "db/ClauseMarkers.h"
#include "db/DatabaseError.h"
#include "db/OracleTokenizer.h"
#include "lookup/LookupSearch.h"

using db::oracle::detail::TokenKind;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::Input in(data, size);
    const std::uint8_t choice = in.byte();
    const QStringList ops = lookup::operatorList();
    const QString op = ops.at(choice % ops.size());
    // The same byte picks the operator and, by its high half, the case mode: 0x52 gives 5 % 3,
    // mode 2.
    const auto mode = static_cast<lookup::CaseMode>((choice >> 4) % 3);
    const QString column = in.text();
    const QString text = in.text();
    QStringList caller;
    while (!in.empty())
        caller << in.text();

    QString condition;
    try {
        condition = lookup::conditionLine(column, op, text, mode);
    } catch (const db::DatabaseError&) {
        // A refusal passes only when the text really holds a NUL; there is then no condition left
        // to examine.
        fuzz::check(text.contains(QChar(0)), "only NUL is refused");
        return 0;
    } catch (const std::invalid_argument&) {
        // The other accepted refusal needs a marker in the column or the text, so refusing
        // ordinary input fails the run.
        const auto marked = [](const QString& s) {
            return s.contains(db::kWhereMarker) || s.contains(db::kOrderByMarker);
        };
        fuzz::check(marked(column) || marked(text), "only a clause marker is refused");
        return 0;
    }
    const QByteArray bytes = condition.toUtf8();
    int strings = 0;
    int names = 0;
    for (const auto& t : db::oracle::detail::tokenize(std::string_view(bytes.constData(), std::size_t(bytes.size())))) {
        if (t.kind == TokenKind::Comment || t.kind == TokenKind::Bind)
            fuzz::fail("the search text left its literal", bytes.toStdString());
        // Each comparison adds 0 or 1, counting the tokens of that kind.
        strings += t.kind == TokenKind::String;
        names += t.kind == TokenKind::QuotedName;
    }
    fuzz::check(strings == 1 && names == 1, "one literal, one quoted column", bytes.toStdString());

    // Rewrites of a caller's statement, as the dialogs do them.
    QStringList lines = lookup::wrappedStatement(caller.join(QLatin1Char('\n')));
    lookup::placeCondition(lines, condition);
    // The list is searched for a whole equal line, so the condition must stand alone on its line,
    // unaltered.
    fuzz::check(lines.contains(condition), "the condition is placed");
    lookup::placeOrder(lines, column);
    // The order clause has to be the very last line, with the column quoted as an identifier.
    fuzz::check(lines.last() == QStringLiteral("ORDER BY ") + db::quotedIdentifier(column), "order placed");
    const int where = db::LinhaMarcador(lines, db::kWhereMarker);
    const int order = db::LinhaMarcador(lines, db::kOrderByMarker);
    fuzz::check(where > 0 && order > where, "markers in order");
    const db::ConditionSplit split = db::TrocaCondicao(lines);
    fuzz::check(split.head.size() + split.tail.size() <= lines.size(), "the split only removes lines");
    // The caller's own lines may carry no marker at all; here the split only has to return without
    // failing.
    db::TrocaCondicao(caller);
    return 0;
}
