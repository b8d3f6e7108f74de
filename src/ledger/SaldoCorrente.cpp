#include "ledger/SaldoCorrente.h"

#include "db/DatabaseError.h"
#include "db/Query.h"
#include "db/RowStore.h"

#include <QHash>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <numeric>
#include <string_view>
#include <unordered_map>

namespace ledger {

namespace {

// Quantities are NUMBER(18,5): counted in hundred-thousandths they add without rounding.
constexpr double kScale = 100000.0;
// Materials times days up to this many cells are counted in a table; beyond it, sorted.
constexpr std::int64_t kMaxCells = std::int64_t(1) << 24;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

std::int64_t units(double value)
{
    return std::llround(value * kScale);
}

int columnOf(const db::RowStore& rows, const char* name)
{
    const QString wanted = QString::fromLatin1(name);
    for (int c = 0; c < rows.columnCount(); ++c)
        if (rows.column(c).name.compare(wanted, Qt::CaseInsensitive) == 0)
            return c;
    throw db::DatabaseError(std::string("Coluna do conta corrente ausente: ") + name);
}

}  // namespace

ColunasSaldo ColunasSaldo::of(const db::RowStore& rows)
{
    ColunasSaldo c;
    c.sequencial = columnOf(rows, "SEQUENCIAL_MATERIAL");
    c.material = columnOf(rows, "CODIGO_MATERIAL");
    c.data = columnOf(rows, "DATA_SALDO");
    c.operacao = columnOf(rows, "OPERACAO");
    c.quantidade = columnOf(rows, "QUANTIDADE");
    c.unidades = columnOf(rows, "QUANTIDADE2");
    c.anteriorUn = columnOf(rows, "SALDO_ANTERIOR_UN");
    c.anteriorKg = columnOf(rows, "SALDO_ANTERIOR_KG");
    c.atualUn = columnOf(rows, "SALDO_ATUAL_UN");
    c.atualKg = columnOf(rows, "SALDO_ATUAL_KG");
    return c;
}

bool calculaSaldos(const db::RowStore& rows, const ColunasSaldo& c, std::vector<double>& un, std::vector<double>& kg)
{
    const int n = rows.rowCount();
    un.assign(std::size_t(n), kNaN);
    kg.assign(std::size_t(n), kNaN);
    if (n == 0)
        return true;

    const std::size_t count = std::size_t(n);
    std::vector<double> seq(count), mat(count), date(count), q(count), q2(count);
    std::vector<std::string_view> op(count);
    std::vector<std::uint8_t> noDate(count), noMat(count);
    rows.readNumbers(c.sequencial, 0, n, seq.data());
    rows.readNumbers(c.material, 0, n, mat.data());
    rows.readNumbers(c.data, 0, n, date.data());
    rows.readNumbers(c.quantidade, 0, n, q.data());
    rows.readNumbers(c.unidades, 0, n, q2.data());
    rows.readBytes(c.operacao, 0, n, op.data());
    rows.readNulls(c.data, 0, n, noDate.data());
    rows.readNulls(c.material, 0, n, noMat.data());

    // Entry order: the storage order unless a server sort put the rows otherwise.
    std::vector<int> order;
    if (!std::is_sorted(seq.begin(), seq.end())) {
        order.resize(std::size_t(n));
        std::iota(order.begin(), order.end(), 0);
        std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return seq[std::size_t(a)] < seq[std::size_t(b)]; });
    }
    auto rowAt = [&](int i) { return order.empty() ? i : order[std::size_t(i)]; };

    // Materials numbered as met; days from the earliest.
    std::vector<int> mid(count, -1);
    std::vector<int> firstRowOf;  // a row of each material, for its opening and closing
    std::unordered_map<double, int> ids;
    double lastMaterial = kNaN;
    int lastId = -1;
    double minDay = std::numeric_limits<double>::infinity();
    double maxDay = -minDay;
    for (int r = 0; r < n; ++r) {
        if (noDate[std::size_t(r)] || noMat[std::size_t(r)])
            continue;
        const double m = mat[std::size_t(r)];
        if (m != lastMaterial) {
            auto [it, added] = ids.try_emplace(m, int(ids.size()));
            if (added)
                firstRowOf.push_back(r);
            lastMaterial = m;
            lastId = it->second;
        }
        mid[std::size_t(r)] = lastId;
        const double day = std::floor(date[std::size_t(r)]);
        minDay = std::min(minDay, day);
        maxDay = std::max(maxDay, day);
    }
    const int materials = int(ids.size());
    if (materials == 0)
        return true;
    const std::int64_t span = std::int64_t(maxDay - minDay) + 1;

    auto signOf = [&](int r) -> int {
        const std::string_view o = op[std::size_t(r)];
        if (o == "E")
            return 1;
        if (o == "S")
            return -1;
        return 0;  // neither entry nor exit: moves nothing
    };

    std::vector<std::int64_t> totalUn(std::size_t(materials), 0), totalKg(std::size_t(materials), 0);
    if (std::int64_t(materials) * span <= kMaxCells) {
        // One pass in entry order counts each material's days and, for every row, its day so far;
        // the days are then turned into their openings, and each row adds its day's opening.
        const std::size_t cells = std::size_t(std::int64_t(materials) * span);
        std::vector<std::int64_t> dayUn(cells, 0), dayKg(cells, 0);
        std::vector<std::int64_t> partUn(count, 0), partKg(count, 0);
        std::vector<std::uint32_t> cellOf(count, 0);
        for (int i = 0; i < n; ++i) {
            const int r = rowAt(i);
            const int m = mid[std::size_t(r)];
            if (m < 0)
                continue;
            const std::size_t cell =
                std::size_t(std::int64_t(m) * span + std::int64_t(std::floor(date[std::size_t(r)]) - minDay));
            cellOf[std::size_t(r)] = std::uint32_t(cell);
            const int s = signOf(r);
            if (s != 0) {
                dayUn[cell] += s * units(q2[std::size_t(r)]);
                dayKg[cell] += s * units(q[std::size_t(r)]);
            }
            partUn[std::size_t(r)] = dayUn[cell];
            partKg[std::size_t(r)] = dayKg[cell];
        }
        for (int m = 0; m < materials; ++m) {
            std::int64_t accUn = 0, accKg = 0;
            const std::size_t base = std::size_t(std::int64_t(m) * span);
            for (std::int64_t d = 0; d < span; ++d) {
                const std::int64_t vUn = dayUn[base + std::size_t(d)], vKg = dayKg[base + std::size_t(d)];
                dayUn[base + std::size_t(d)] = accUn;
                dayKg[base + std::size_t(d)] = accKg;
                accUn += vUn;
                accKg += vKg;
            }
            totalUn[std::size_t(m)] = accUn;
            totalKg[std::size_t(m)] = accKg;
        }
        std::vector<double> openUn(count), openKg(count);
        rows.readNumbers(c.anteriorUn, 0, n, openUn.data());
        rows.readNumbers(c.anteriorKg, 0, n, openKg.data());
        for (int r = 0; r < n; ++r) {
            if (mid[std::size_t(r)] < 0)
                continue;
            const std::size_t cell = cellOf[std::size_t(r)];
            un[std::size_t(r)] = double(units(openUn[std::size_t(r)]) + dayUn[cell] + partUn[std::size_t(r)]) / kScale;
            kg[std::size_t(r)] = double(units(openKg[std::size_t(r)]) + dayKg[cell] + partKg[std::size_t(r)]) / kScale;
        }
    } else {
        // Too many days for a table (a period of decades): the rows sorted by material, day and
        // entry number, then one running sum per material.
        std::vector<int> byDay;
        byDay.reserve(std::size_t(n));
        for (int i = 0; i < n; ++i)
            if (mid[std::size_t(rowAt(i))] >= 0)
                byDay.push_back(rowAt(i));
        std::stable_sort(byDay.begin(), byDay.end(), [&](int a, int b) {
            if (mid[std::size_t(a)] != mid[std::size_t(b)])
                return mid[std::size_t(a)] < mid[std::size_t(b)];
            return std::floor(date[std::size_t(a)]) < std::floor(date[std::size_t(b)]);
        });
        for (const int r : byDay) {
            const int m = mid[std::size_t(r)];
            const int s = signOf(r);
            totalUn[std::size_t(m)] += s * units(q2[std::size_t(r)]);
            totalKg[std::size_t(m)] += s * units(q[std::size_t(r)]);
            un[std::size_t(r)] = double(units(rows.number(r, c.anteriorUn)) + totalUn[std::size_t(m)]) / kScale;
            kg[std::size_t(r)] = double(units(rows.number(r, c.anteriorKg)) + totalKg[std::size_t(m)]) / kScale;
        }
    }

    // The whole load ends each material on the closing balance its rows carry.
    for (int m = 0; m < materials; ++m) {
        const int r = firstRowOf[std::size_t(m)];
        if (units(rows.number(r, c.anteriorUn)) + totalUn[std::size_t(m)] != units(rows.number(r, c.atualUn))
            || units(rows.number(r, c.anteriorKg)) + totalKg[std::size_t(m)] != units(rows.number(r, c.atualKg)))
            return false;
    }
    return true;
}

// --- the ledger's two columns ---

SaldosCorrentes::SaldosCorrentes(db::Query* ledger, QObject* parent)
    : QObject(parent), m_ledger(ledger)
{
}

bool SaldosCorrentes::ehCampoDeSaldo(const QString& field)
{
    return field.compare(campoUnidade(), Qt::CaseInsensitive) == 0
           || field.compare(campoQuantidade(), Qt::CaseInsensitive) == 0;
}

void SaldosCorrentes::preenche(int first, int last)
{
    if (!m_ledger->isActive())
        return;
    const int colUn = m_ledger->fieldIndex(campoUnidade());
    const int colKg = m_ledger->fieldIndex(campoQuantidade());
    if (colUn < 0 || colKg < 0)
        return;
    const db::RowStore& rows = m_ledger->rows();
    const int n = rows.rowCount();
    if (n == 0)
        return;
    if (m_ledger->allFetched() && !(narrowed && narrowed())) {
        std::vector<std::uint8_t> empty(static_cast<std::size_t>(n));
        rows.readNulls(colUn, 0, n, empty.data());
        if (std::find(empty.begin(), empty.end(), std::uint8_t(1)) == empty.end())
            return;
        std::vector<double> un, kg;
        if (calculaSaldos(rows, ColunasSaldo::of(rows), un, kg)) {
            m_ledger->setComputedValues(colUn, 0, un.data(), n);
            m_ledger->setComputedValues(colKg, 0, kg.data(), n);
            emit filled();
            return;
        }
        // Not the whole load after all: the database knows each movement's place.
        first = 0;
        last = n - 1;
    }
    // Entry order, no criterion, the batch right after the rows taken: the day openings suffice.
    if (m_ledger->readOrderColumn().isEmpty() && !(narrowed && narrowed()) && (first == 0 || first == m_seguidas)) {
        emOrdem(first, last);
        emit filled();
        return;
    }
    std::vector<int> wanted;
    for (int r = std::max(first, 0); r <= std::min(last, n - 1); ++r)
        if (rows.isNull(r, colUn) && !rows.isNull(r, m_ledger->fieldIndex(QStringLiteral("SEQUENCIAL_MATERIAL"))))
            wanted.push_back(r);
    if (wanted.empty())
        return;
    doServidor(wanted);
    emit filled();
}

void SaldosCorrentes::emOrdem(int first, int last)
{
    const QString carga = m_ledger->readContext();
    if (carga.isEmpty())
        return;
    if (first == 0 || carga != m_carga) {
        m_parcial.clear();
        m_seguidas = 0;
    }
    if (carga != m_carga) {
        m_abertura.clear();
        m_carga = carga;
        db::Query days;
        days.setDatabaseName(m_ledger->databaseName());
        days.setSql({
            QStringLiteral("SELECT /*PRG 6238*/ CODIGO_MATERIAL, DIA, ENTRADAS_UN, ENTRADAS_KG, SAIDAS_UN, SAIDAS_KG,"),
            QStringLiteral("       SALDO_UN, SALDO_KG"),
            QStringLiteral("  FROM TABLE(talvo_pcp.pkg_consulta_estoque.saldos_dias(:carga))"),
        });
        days.paramByName(QStringLiteral("carga")).setAsString(carga);
        days.setBatchSize(10000);
        days.open();
        days.fetchAll();
        const db::RowStore& d = days.rows();
        for (int r = 0; r < d.rowCount(); ++r) {
            // The day's opening: its closing less its own movements.
            const std::int64_t un = units(d.number(r, 6)) - units(d.number(r, 2)) + units(d.number(r, 4));
            const std::int64_t kg = units(d.number(r, 7)) - units(d.number(r, 3)) + units(d.number(r, 5));
            m_abertura.insert({d.number(r, 0), std::floor(d.number(r, 1))}, {un, kg});
        }
        days.close();
    }
    const db::RowStore& rows = m_ledger->rows();
    const ColunasSaldo c = ColunasSaldo::of(rows);
    const int colUn = m_ledger->fieldIndex(campoUnidade());
    const int colKg = m_ledger->fieldIndex(campoQuantidade());
    const int end = std::min(last, rows.rowCount() - 1);
    const int count = end - first + 1;
    if (count <= 0)
        return;
    std::vector<double> un(static_cast<std::size_t>(count), kNaN), kg(static_cast<std::size_t>(count), kNaN);
    for (int r = first; r <= end; ++r) {
        if (rows.isNull(r, c.material) || rows.isNull(r, c.data))
            continue;
        const Chave key{rows.number(r, c.material), std::floor(rows.number(r, c.data))};
        const auto opening = m_abertura.constFind(key);
        if (opening == m_abertura.constEnd())
            continue;  // not a day of the load: left to the database, never guessed
        const std::string_view op = rows.bytes(r, c.operacao);
        const int sign = op == "E" ? 1 : op == "S" ? -1 : 0;
        Par& part = m_parcial[key];
        part.first += sign * units(rows.number(r, c.unidades));
        part.second += sign * units(rows.number(r, c.quantidade));
        un[static_cast<std::size_t>(r - first)] = double(opening->first + part.first) / kScale;
        kg[static_cast<std::size_t>(r - first)] = double(opening->second + part.second) / kScale;
    }
    m_seguidas = end + 1;
    m_ledger->setComputedValues(colUn, first, un.data(), count);
    m_ledger->setComputedValues(colKg, first, kg.data(), count);
}

void SaldosCorrentes::doServidor(const std::vector<int>& wanted)
{
    const QString carga = m_ledger->readContext();
    if (carga.isEmpty())
        return;
    const int colSeq = m_ledger->fieldIndex(QStringLiteral("SEQUENCIAL_MATERIAL"));
    const int colUn = m_ledger->fieldIndex(campoUnidade());
    const int colKg = m_ledger->fieldIndex(campoQuantidade());
    const db::RowStore& rows = m_ledger->rows();
    // A statement of bounded size per part, however many rows a criterion left.
    constexpr std::size_t kPart = 2000;
    const auto query = std::make_unique<db::Query>();
    query->setDatabaseName(m_ledger->databaseName());
    query->setSql({
        QStringLiteral("SELECT /*PRG 6238*/ SEQUENCIAL_MATERIAL, SALDO_UN, SALDO_KG"),
        QStringLiteral("  FROM TABLE(talvo_pcp.pkg_consulta_estoque.saldos_movimentos(:carga, :sequenciais))"),
    });
    query->setBatchSize(int(kPart));
    for (std::size_t from = 0; from < wanted.size(); from += kPart) {
        const std::size_t to = std::min(wanted.size(), from + kPart);
        QHash<qint64, int> rowOf;
        QStringList numbers;
        for (std::size_t i = from; i < to; ++i) {
            const qint64 seq = qint64(rows.number(wanted[i], colSeq));
            rowOf.insert(seq, wanted[i]);
            numbers << QString::number(seq);
        }
        query->close();
        query->paramByName(QStringLiteral("carga")).setAsString(carga);
        query->paramByName(QStringLiteral("sequenciais")).setAsString(numbers.join(QLatin1Char(',')));
        query->open();
        query->fetchAll();
        const db::RowStore& got = query->rows();
        for (int r = 0; r < got.rowCount(); ++r) {
            const auto it = rowOf.constFind(qint64(got.number(r, 0)));
            if (it == rowOf.constEnd())
                continue;
            const double un = got.isNull(r, 1) ? kNaN : got.number(r, 1);
            const double kg = got.isNull(r, 2) ? kNaN : got.number(r, 2);
            m_ledger->setComputedValues(colUn, *it, &un, 1);
            m_ledger->setComputedValues(colKg, *it, &kg, 1);
        }
        query->close();
    }
}

}  // namespace ledger
