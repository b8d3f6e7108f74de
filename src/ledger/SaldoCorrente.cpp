#include "ledger/SaldoCorrente.h"

#include "db/DatabaseError.h"
#include "db/Query.h"
#include "db/RowStore.h"
#include "ledger/BalanceEngine.h"

#include <QHash>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <numeric>
#include <string_view>
#include <unordered_map>

namespace ledger {

namespace {

// Quantities are NUMBER(18,5): counted in hundred-thousandths they add without rounding.
constexpr double kScale = 100000.0;
// Day cells of all materials together up to this many; a wider load (a period of decades) is
// sorted instead.
constexpr std::int64_t kMaxCells = std::int64_t(1) << 22;
// Rows read per column at a time: the columns of one chunk stay in the first caches.
constexpr int kChunk = 4096;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr std::uint64_t kVazia = ~std::uint64_t(0);  // a NaN's bits: no material code has them
constexpr std::uint32_t kSemCelula = ~std::uint32_t(0);  // a row without a date or a material

// Half away from zero, as llround, without the library call (two per row were most of the
// pass). Beyond NUMBER(18,5) nothing is exact anyway: such a value is held at the edge.
std::int64_t units(double value)
{
    const double scaled = value * kScale;
    if (!(std::fabs(scaled) < 9e18))
        return scaled > 0 ? std::int64_t(9e18) : scaled < 0 ? -std::int64_t(9e18) : 0;
    const auto whole = static_cast<std::int64_t>(scaled);
    const double fraction = scaled - static_cast<double>(whole);
    return whole + std::int64_t(fraction >= 0.5) - std::int64_t(fraction <= -0.5);
}

// +1 for an entry, -1 for an exit, 0 for anything else (it moves nothing). Without a branch on
// the operation: entries and exits alternate at random and a mispredicted branch a row was a
// third of the pass.
int signOf(std::string_view operation)
{
    const char first = operation.empty() ? '\0' : operation.front();
    return int(operation.size() == 1) * (int(first == 'E') - int(first == 'S'));
}

// The day of a date (days since 1899), false for a date no ledger holds.
bool dayOf(double date, std::int64_t& day)
{
    if (!(std::fabs(date) < 1e9))
        return false;
    day = static_cast<std::int64_t>(date);
    if (date < double(day))
        --day;
    return true;
}

std::uint64_t bitsOf(double code)
{
    if (code == 0)
        code = 0;  // -0 and 0 are one material
    std::uint64_t bits;
    std::memcpy(&bits, &code, sizeof bits);
    return bits;
}

// The first slot of a code in a table of size slots (a power of two): the top bits of a
// Fibonacci product, since a small whole number's double has its low bits all zero.
std::size_t slot(std::uint64_t key, std::size_t size)
{
    return std::size_t((key * 0x9E3779B97F4A7C15ull) >> (64 - std::countr_zero(size)));
}

}  // namespace

ColunasSaldo ColunasSaldo::of(const db::RowStore& rows)
{
    auto required = [&](const char* name) {
        const int c = columnOf(rows, name);
        if (c < 0)
            throw db::DatabaseError(std::string("Coluna do conta corrente ausente: ") + name);
        return c;
    };
    ColunasSaldo c;
    c.sequencial = required("SEQUENCIAL_MATERIAL");
    c.material = required("CODIGO_MATERIAL");
    c.data = required("DATA_SALDO");
    c.operacao = required("OPERACAO");
    c.quantidade = required("QUANTIDADE");
    c.unidades = required("QUANTIDADE2");
    c.anteriorUn = required("SALDO_ANTERIOR_UN");
    c.anteriorKg = required("SALDO_ANTERIOR_KG");
    c.atualUn = required("SALDO_ATUAL_UN");
    c.atualKg = required("SALDO_ATUAL_KG");
    c.menor = columnOf(rows, "MENOR_DATA_SALDO");
    c.maior = columnOf(rows, "MAIOR_DATA_SALDO");
    return c;
}

bool calculaSaldos(const db::RowStore& rows, const ColunasSaldo& c, std::vector<double>& un, std::vector<double>& kg)
{
    CalculoSaldos calculo;
    return calculo.calcula(rows, c, un, kg);
}

// The material's number, numbering it (row: where it was met) when new.
int CalculoSaldos::numero(double codigo, int row)
{
    const std::uint64_t key = bitsOf(codigo);
    std::size_t mask = m_chaves.size() - 1;
    std::size_t i = slot(key, m_chaves.size());
    while (m_chaves[i] != kVazia) {
        if (m_chaves[i] == key)
            return m_numeros[i];
        i = (i + 1) & mask;
    }
    const int number = int(m_materiais.size());
    Material m;
    m.codigo = codigo;
    m.linha = row;
    m_materiais.push_back(std::move(m));
    m_chaves[i] = key;
    m_numeros[i] = number;
    if (m_materiais.size() * 2 > m_chaves.size()) {
        // Half full: twice the room, every code placed again.
        std::vector<std::uint64_t> keys(m_chaves.size() * 2, kVazia);
        std::vector<std::int32_t> numbers(keys.size(), -1);
        mask = keys.size() - 1;
        for (std::size_t k = 0; k < m_chaves.size(); ++k) {
            if (m_chaves[k] == kVazia)
                continue;
            std::size_t j = slot(m_chaves[k], keys.size());
            while (keys[j] != kVazia)
                j = (j + 1) & mask;
            keys[j] = m_chaves[k];
            numbers[j] = m_numeros[k];
        }
        m_chaves.swap(keys);
        m_numeros.swap(numbers);
    }
    return number;
}

// No material numbered yet.
void CalculoSaldos::recomeca()
{
    m_materiais.clear();
    if (m_chaves.empty()) {
        m_chaves.assign(1024, kVazia);
        m_numeros.assign(1024, -1);
    } else {
        std::fill(m_chaves.begin(), m_chaves.end(), kVazia);
    }
}

bool CalculoSaldos::calcula(const db::RowStore& rows, const ColunasSaldo& c, std::vector<double>& un,
                            std::vector<double>& kg)
{
    const int n = rows.rowCount();
    un.resize(std::size_t(n));
    kg.resize(std::size_t(n));
    if (n == 0)
        return true;
    Passo done = emOrdem(rows, c, un, kg, c.menor >= 0 && c.maior >= 0);
    if (done == kPorDia)
        done = emOrdem(rows, c, un, kg, false);
    if (done == kOrdena)
        ordenado(rows, c, un, kg);
    // The whole load ends each material on the closing balance its rows carry.
    for (const Material& m : m_materiais) {
        if (units(rows.number(m.linha, c.anteriorUn)) + m.totalUn != units(rows.number(m.linha, c.atualUn))
            || units(rows.number(m.linha, c.anteriorKg)) + m.totalKg != units(rows.number(m.linha, c.atualKg)))
            return false;
    }
    return true;
}

// Rows in entry order (as the ledger reads them), with room for every material's days: those
// of its first and last movements in the period, as the load's figures on its rows give them
// (porMaterial), else those of the rows' first and last. One pass over the rows sums each
// material's days and keeps, for every row, its day's cell and the day's sum up to it (in the
// row's own output, as whole hundred-thousandths); the sums become each day's opening, the
// material's opening included; a last pass over what was kept adds the row's opening.
// kPorDia when a row lies outside its material's figures (the rows' own span is then read),
// kOrdena when the rows are not in entry order (a server sort) or the days would not fit.
CalculoSaldos::Passo CalculoSaldos::emOrdem(const db::RowStore& rows, const ColunasSaldo& c, std::vector<double>& un,
                                            std::vector<double>& kg, bool porMaterial)
{
    const int n = rows.rowCount();
    recomeca();

    double seq[kChunk], mat[kChunk], date[kChunk], q[kChunk], q2[kChunk];
    std::string_view op[kChunk];
    std::uint8_t noMat[kChunk], noDate[kChunk];

    std::int64_t first = 0, span = 0;
    if (!porMaterial) {
        // The days the rows span: every material gets a cell for each.
        first = std::numeric_limits<std::int64_t>::max();
        std::int64_t last = std::numeric_limits<std::int64_t>::min();
        for (int start = 0; start < n; start += kChunk) {
            const int count = std::min(kChunk, n - start);
            rows.readNumbers(c.data, start, count, date);
            rows.readNulls(c.data, start, count, noDate);
            for (int i = 0; i < count; ++i) {
                std::int64_t day = 0;
                if (!noDate[i] && dayOf(date[i], day)) {
                    first = std::min(first, day);
                    last = std::max(last, day);
                }
            }
        }
        if (first > last) {
            std::fill(un.begin(), un.end(), kNaN);
            std::fill(kg.begin(), kg.end(), kNaN);
            return kFeito;
        }
        span = last - first + 1;
        if (span > kMaxCells)
            return kOrdena;
    }
    m_dias.clear();
    m_celula.resize(std::size_t(n));

    double lastSeq = -std::numeric_limits<double>::infinity();
    double lastCode = kNaN;
    // the last material met: its first cell, the day of that cell and how many it has
    std::int64_t base = 0, firstDay = 0, days = 0;
    for (int start = 0; start < n; start += kChunk) {
        const int count = std::min(kChunk, n - start);
        rows.readNumbers(c.sequencial, start, count, seq);
        rows.readNumbers(c.material, start, count, mat);
        rows.readNulls(c.material, start, count, noMat);
        rows.readNumbers(c.data, start, count, date);
        rows.readNulls(c.data, start, count, noDate);
        rows.readBytes(c.operacao, start, count, op);
        rows.readNumbers(c.quantidade, start, count, q);
        rows.readNumbers(c.unidades, start, count, q2);
        for (int i = 0; i < count; ++i) {
            const std::size_t r = std::size_t(start + i);
            if (seq[i] < lastSeq)
                return kOrdena;
            lastSeq = seq[i];
            std::int64_t day = 0;
            if (noMat[i] || noDate[i] || !dayOf(date[i], day) || std::isnan(mat[i])) {
                m_celula[r] = kSemCelula;
                continue;
            }
            if (mat[i] != lastCode) {
                lastCode = mat[i];
                Material& m = m_materiais[std::size_t(numero(lastCode, int(r)))];
                if (m.base < 0) {
                    // a new material: its days' cells
                    m.primeiro = first;
                    m.dias = span;
                    if (porMaterial) {
                        std::int64_t last = 0;
                        if (rows.isNull(int(r), c.menor) || rows.isNull(int(r), c.maior)
                            || !dayOf(rows.number(int(r), c.menor), m.primeiro)
                            || !dayOf(rows.number(int(r), c.maior), last) || last < m.primeiro)
                            return kPorDia;
                        m.dias = last - m.primeiro + 1;
                    }
                    if (std::int64_t(m_dias.size()) + m.dias > kMaxCells)
                        return porMaterial ? kPorDia : kOrdena;
                    m.base = std::int64_t(m_dias.size());
                    m_dias.resize(m_dias.size() + std::size_t(m.dias));
                }
                base = m.base;
                firstDay = m.primeiro;
                days = m.dias;
            }
            if (std::uint64_t(day - firstDay) >= std::uint64_t(days))
                return kPorDia;  // outside its material's figures (never in the rows' own span)
            const std::size_t cell = std::size_t(base + (day - firstDay));
            Dia& d = m_dias[cell];
            const int s = signOf(op[i]);
            d.un += s * units(q2[i]);
            d.kg += s * units(q[i]);
            m_celula[r] = std::uint32_t(cell);
            std::memcpy(&un[r], &d.un, sizeof d.un);
            std::memcpy(&kg[r], &d.kg, sizeof d.kg);
        }
    }

    for (Material& m : m_materiais) {
        const std::int64_t openUn = units(rows.number(m.linha, c.anteriorUn));
        const std::int64_t openKg = units(rows.number(m.linha, c.anteriorKg));
        std::int64_t accUn = openUn, accKg = openKg;
        for (std::int64_t k = 0; k < m.dias; ++k) {
            Dia& d = m_dias[std::size_t(m.base + k)];
            const Dia sums = d;
            d.un = accUn;
            d.kg = accKg;
            accUn += sums.un;
            accKg += sums.kg;
        }
        m.totalUn = accUn - openUn;
        m.totalKg = accKg - openKg;
    }

    double sumUn[kChunk], sumKg[kChunk];
    for (int start = 0; start < n; start += kChunk) {
        const int count = std::min(kChunk, n - start);
        double* outUn = un.data() + start;
        double* outKg = kg.data() + start;
        const std::uint32_t* cells = m_celula.data() + start;
        for (int i = 0; i < count; ++i) {
            if (cells[i] == kSemCelula) {
                sumUn[i] = sumKg[i] = kNaN;
                continue;
            }
            const Dia& opening = m_dias[cells[i]];
            std::int64_t partUn, partKg;
            std::memcpy(&partUn, &outUn[i], sizeof partUn);
            std::memcpy(&partKg, &outKg[i], sizeof partKg);
            sumUn[i] = double(opening.un + partUn);
            sumKg[i] = double(opening.kg + partKg);
        }
        // apart, so that the divisions go two at a time
        for (int i = 0; i < count; ++i) {
            outUn[i] = sumUn[i] / kScale;
            outKg[i] = sumKg[i] / kScale;
        }
    }
    return kFeito;
}

// Any order, any span: the rows put in entry order, sorted by material and day (stable, so a
// day keeps its entry order), then one running sum per material.
void CalculoSaldos::ordenado(const db::RowStore& rows, const ColunasSaldo& c, std::vector<double>& un,
                             std::vector<double>& kg)
{
    const int n = rows.rowCount();
    recomeca();
    std::vector<int> order;
    order.reserve(std::size_t(n));
    std::vector<std::int64_t> days(std::size_t(n), 0);
    std::vector<int> number(std::size_t(n), -1);
    for (int r = 0; r < n; ++r) {
        un[std::size_t(r)] = kg[std::size_t(r)] = kNaN;
        std::int64_t day = 0;
        if (rows.isNull(r, c.material) || rows.isNull(r, c.data) || !dayOf(rows.number(r, c.data), day)
            || std::isnan(rows.number(r, c.material)))
            continue;
        days[std::size_t(r)] = day;
        order.push_back(r);
    }
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return rows.number(a, c.sequencial) < rows.number(b, c.sequencial); });
    // numbered in entry order, so each material's row is its first movement
    for (const int r : order)
        number[std::size_t(r)] = numero(rows.number(r, c.material), r);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        if (number[std::size_t(a)] != number[std::size_t(b)])
            return number[std::size_t(a)] < number[std::size_t(b)];
        return days[std::size_t(a)] < days[std::size_t(b)];
    });
    for (const int r : order) {
        Material& m = m_materiais[std::size_t(number[std::size_t(r)])];
        const int s = signOf(rows.bytes(r, c.operacao));
        m.totalUn += s * units(rows.number(r, c.unidades));
        m.totalKg += s * units(rows.number(r, c.quantidade));
        un[std::size_t(r)] = double(units(rows.number(m.linha, c.anteriorUn)) + m.totalUn) / kScale;
        kg[std::size_t(r)] = double(units(rows.number(m.linha, c.anteriorKg)) + m.totalKg) / kScale;
    }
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
        if (m_calculo.calcula(rows, ColunasSaldo::of(rows), m_un, m_kg)) {
            m_ledger->setComputedValues(colUn, 0, m_un.data(), n);
            m_ledger->setComputedValues(colKg, 0, m_kg.data(), n);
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
