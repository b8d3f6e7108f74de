#pragma once

#include <QObject>
#include <QString>

#include <QHash>

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace db {
class Query;
class RowStore;
}

namespace ledger {

// Where the running balance reads its figures in the ledger rows.
struct ColunasSaldo {
    int sequencial = -1;  // SEQUENCIAL_MATERIAL
    int material = -1;    // CODIGO_MATERIAL
    int data = -1;        // DATA_SALDO
    int operacao = -1;    // OPERACAO
    int quantidade = -1;  // QUANTIDADE (the _KG measure)
    int unidades = -1;    // QUANTIDADE2 (the _UN measure)
    int anteriorUn = -1;  // SALDO_ANTERIOR_UN
    int anteriorKg = -1;  // SALDO_ANTERIOR_KG
    int atualUn = -1;     // SALDO_ATUAL_UN
    int atualKg = -1;     // SALDO_ATUAL_KG
    int menor = -1;       // MENOR_DATA_SALDO and MAIOR_DATA_SALDO: the material's first and last
    int maior = -1;       // days in the period (-1 when the rows lack them)

    // By the ledger's field names; throws when one is missing (but the two optional ones).
    static ColunasSaldo of(const db::RowStore& rows);
};

// Each movement's balance in both measures: its material's opening balance plus the movements of
// the period in balance-date order, a day's movements in entry order, up to and including it.
// So the last movement of a day carries the day's closing balance (the chart's point and the
// stock table's balance of that day), and a backdated movement counts on its own day. rows must
// hold every movement of the load, in any order; un and kg get one value per row (NaN for a row
// without a date or a material). Quantities add exactly to the fifth decimal, the ledger's own
// precision. Returns false when the rows' last balances do not meet the closing balances they
// carry: then they are not the whole load (a criterion narrowed it) and the figures are wrong.
bool calculaSaldos(const db::RowStore& rows, const ColunasSaldo& columns, std::vector<double>& un,
                   std::vector<double>& kg);

// calculaSaldos with its working memory kept from one call to the next: a ledger recomputes
// after every reload, and a million rows' scratch costs more to map than to fill.
class CalculoSaldos {
public:
    bool calcula(const db::RowStore& rows, const ColunasSaldo& columns, std::vector<double>& un,
                 std::vector<double>& kg);

private:
    struct Dia {
        std::int64_t un = 0;
        std::int64_t kg = 0;
    };
    struct Material {
        double codigo = 0;
        int linha = 0;           // a row of it: its opening and closing balances
        std::int64_t base = -1;  // its first day's cell
        std::int64_t primeiro = 0;  // that day
        std::int64_t dias = 0;      // and how many days it has
        std::int64_t totalUn = 0;
        std::int64_t totalKg = 0;
    };

    void recomeca();
    int numero(double codigo, int row);
    enum Passo { kFeito, kPorDia, kOrdena };
    Passo emOrdem(const db::RowStore& rows, const ColunasSaldo& c, std::vector<double>& un, std::vector<double>& kg,
                  bool porMaterial);
    void ordenado(const db::RowStore& rows, const ColunasSaldo& c, std::vector<double>& un, std::vector<double>& kg);

    std::vector<Material> m_materiais;
    // Every material's days from the rows' first to their last: the day's sum, then its opening.
    std::vector<Dia> m_dias;
    // Per row, its day's cell.
    std::vector<std::uint32_t> m_celula;
    // Material numbers by code: open addressing on the code's bits.
    std::vector<std::uint64_t> m_chaves;
    std::vector<std::int32_t> m_numeros;
};

// Keeps the columns SALDO_UNIDADE and SALDO_QUANTIDADE of a ledger data set filled as its rows
// arrive. With the whole load held, the module computes them (calculaSaldos). In load-on-demand
// mode the rows arrive in entry order, so every earlier movement of a row's day is held: its
// balance is that day's opening, from the day-by-day figures the load kept (read once per load),
// plus the day's movements held up to it. After a server sort or under a criterion the database
// gives the balances of the rows just read, in one statement per batch.
class SaldosCorrentes : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY(SaldosCorrentes)
public:
    explicit SaldosCorrentes(db::Query* ledger, QObject* parent = nullptr);

    // True while a criterion narrows the statement: the rows held are never the whole load.
    std::function<bool()> narrowed;

    static QString campoUnidade() { return QStringLiteral("SALDO_UNIDADE"); }
    static QString campoQuantidade() { return QStringLiteral("SALDO_QUANTIDADE"); }
    static bool ehCampoDeSaldo(const QString& field);

    // Fills the rows [first, last] that have no balance yet (every row when the load is whole).
    void preenche(int first, int last);

signals:
    void filled();

private:
    void doServidor(const std::vector<int>& rows);
    void emOrdem(int first, int last);

    db::Query* m_ledger;
    // Entry-order batches: the load's day openings and the day sums of the rows held so far, in
    // hundred-thousandths, by (material, day).
    using Chave = std::pair<double, double>;
    using Par = std::pair<std::int64_t, std::int64_t>;
    QString m_carga;
    QHash<Chave, Par> m_abertura;
    QHash<Chave, Par> m_parcial;
    int m_seguidas = 0;  // rows taken in entry order
    CalculoSaldos m_calculo;
    std::vector<double> m_un, m_kg;
};

}  // namespace ledger
