// The criteria line builder: whatever is typed, a value becomes literals only, never a name,
// comment, bind or marker.

#include "FuzzInput.h"

#include "db/ClauseMarkers.h"
#include "db/OracleTokenizer.h"
#include "framework/CriteriaSql.h"

using db::oracle::detail::TokenKind;

// Turns the fuzzer's bytes into one criterion, has the builder make its line, then tokenizes that
// line as Oracle text and checks each token's kind. The first byte picks connector, operator,
// literal kind and a flag; the field and two values follow.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::Input in(data, size);
    const std::uint8_t choice = in.byte();
    const QStringList& words = framework::operatorWords();
    framework::Criterion c;
    c.conector = (choice & 1) ? QStringLiteral("E") : QStringLiteral("OU");
    // These picks share bits: 0x85 gives connector E, operator index 66 modulo the word count,
    // kind 4 % 3 = 1 and the flag set.
    c.operador = words.at((choice >> 1) % words.size());
    const auto kind = static_cast<framework::LiteralKind>((choice >> 5) % 3);
    // Order matters, as each call consumes up to the next 0x1F; once the input runs out, the
    // remaining texts are empty.
    c.campo = in.text();
    c.valor1 = in.text();
    c.valor2 = in.text();

    const framework::CriterionLine line = framework::buildCriterionLine(c, choice & 0x80, kind);
    // A refused criterion yields no line to judge, so it counts as a pass.
    if (line.status != framework::CriterionLine::Status::Ok)
        return 0;
    fuzz::check(!line.line.contains(db::kWhereMarker) && !line.line.contains(db::kOrderByMarker),
                "no marker in a line");
    const QByteArray bytes = line.line.toUtf8();
    const auto tokens = db::oracle::detail::tokenize(std::string_view(bytes.constData(), std::size_t(bytes.size())));
    int names = 0;
    for (const auto& t : tokens) {
        switch (t.kind) {
        case TokenKind::Comment:
        case TokenKind::Bind:
            // fail() never returns, so this cannot fall into the next case.
            fuzz::fail("a value became a comment or bind", bytes.toStdString());
        case TokenKind::QuotedName:
            fuzz::check(++names == 1, "the field is the only quoted name", bytes.toStdString());
            break;
        case TokenKind::String:
            fuzz::check(db::oracle::detail::stringValue(t).has_value(), "a literal that reads back",
                        bytes.toStdString());
            break;
        case TokenKind::Name:
            // Connector, operator words, AND of ENTRE, TO_DATE of dates: nothing from the value.
            if (!t.is("AND") && !t.is("OR") && !t.is("LIKE") && !t.is("IN") && !t.is("BETWEEN") && !t.is("IS")
                && !t.is("NULL") && !t.is("TO_DATE"))
                fuzz::fail("a value became a name", bytes.toStdString());
            break;
        default:
            break;
        }
    }
    // The loop stops at a second quoted name; this catches a line with none.
    fuzz::check(names == 1, "the field is one quoted name", bytes.toStdString());
    return 0;
}
