/*
 * Holds the chart's wording as one constant table and serves it in two ways. chartTexts exposes
 * the whole table, while chartText searches it for one key and hands the three variants to
 * ui::languageText to choose from. Placeholders such as %1 come back unfilled, so the caller
 * supplies the values.
 */
#include "ledger/ChartTexts.h"

#include "ui/Language.h"

#include <QByteArray>

namespace ledger {

namespace {

// Each row lists key, Portuguese, Spanish and English, in the order of ChartText's fields;
// swapping two strings still compiles but shows the wrong language. A placeholder must appear in
// all three variants, as in DIFERE, where %1 is the chart's final balance and %2 the Current
// Balance. Singular texts such as NEG_1 have the number written in, while NEG_N takes it through
// %1. In the FILTRO_ rows the pattern in parentheses is file dialog syntax and stays the same in
// each language.
const ChartText kTexts[] = {
    {"CAPTION", "Gráfico do Saldo do Produto", "Gráfico del Saldo del Producto", "Product Balance Chart"},
    {"SEM_PRODUTO", "Informe o Produto e carregue a Conta Corrente para ver o gráfico.",
     "Informe el Producto y cargue la Cuenta Corriente para ver el gráfico.",
     "Enter the Product and load the Stock Ledger to see the chart."},
    {"MEDIDA_QTD", "Quantidade", "Cantidad", "Quantity"},
    {"MEDIDA_UN", "Unidade", "Unidad", "Units"},
    {"SALDO", "Saldo", "Saldo", "Balance"},
    {"ENTRADAS", "Entradas", "Entradas", "Entries"},
    {"MOVIMENTOS", "Movimentações", "Movimientos", "Movements"},
    {"SAIDAS", "Saídas", "Salidas", "Exits"},
    {"NEGATIVO", "Saldo negativo", "Saldo negativo", "Negative balance"},
    {"EIXO_MOV", "Entradas / Saídas do dia", "Entradas / Salidas del día", "Day's entries / exits"},
    {"PERIODO", "%1 a %2", "%1 a %2", "%1 to %2"},
    {"NEG_0", "Nenhum período com saldo negativo", "Ningún período con saldo negativo",
     "No period with a negative balance"},
    {"NEG_1", "1 período com saldo negativo", "1 período con saldo negativo", "1 period with a negative balance"},
    {"NEG_N", "%1 períodos com saldo negativo", "%1 períodos con saldo negativo",
     "%1 periods with a negative balance"},
    {"IGN_1", "1 movimento ignorado (sem data, quantidade ou operação)",
     "1 movimiento ignorado (sin fecha, cantidad u operación)", "1 movement skipped (no date, quantity or operation)"},
    {"IGN_N", "%1 movimentos ignorados (sem data, quantidade ou operação)",
     "%1 movimientos ignorados (sin fecha, cantidad u operación)",
     "%1 movements skipped (no date, quantity or operation)"},
    {"VAZIO", "Nenhuma movimentação no período; sem movimentações a Conta Corrente não informa o saldo inicial",
     "Ningún movimiento en el período; sin movimientos la Cuenta Corriente no informa el saldo inicial",
     "No movements in the period; without movements the Stock Ledger does not give the opening balance"},
    {"DIFERE", "O saldo final do gráfico (%1) difere do Saldo Atual (%2)",
     "El saldo final del gráfico (%1) difiere del Saldo Actual (%2)",
     "The chart's final balance (%1) differs from the Current Balance (%2)"},
    {"CANCELADO", "Leitura das movimentações cancelada; o gráfico está vazio.",
     "Lectura de los movimientos cancelada; el gráfico está vacío.",
     "Reading the movements was cancelled; the chart is empty."},
    {"SALVAR_TITULO", "Salvar imagem do gráfico", "Guardar imagen del gráfico", "Save chart image"},
    {"ARQ_EXISTE", "Arquivo já existe. Deseja substituí-lo?", "El archivo ya existe. ¿Desea reemplazarlo?",
     "File already exists. Do you want to replace it?"},
    {"EXTENSAO", "Extensão de arquivo não suportada!", "¡Extensión de archivo no soportada!",
     "File extension not supported!"},
    {"ERRO_GRAVAR", "Não foi possível salvar a imagem em %1: %2", "No fue posible guardar la imagen en %1: %2",
     "Could not save the image to %1: %2"},
    {"FILTRO_PNG", "Imagem PNG (*.png)", "Imagen PNG (*.png)", "PNG image (*.png)"},
    {"FILTRO_PDF", "Documento PDF (*.pdf)", "Documento PDF (*.pdf)", "PDF document (*.pdf)"},
};

} // namespace

std::span<const ChartText> chartTexts()
{
    // The span points at the static table itself, so it copies nothing and stays valid while the
    // program runs.
    return kTexts;
}

QString chartText(const char* key, int language)
{
    // Keys are compared exactly, including case, and the first match wins, so a duplicate key
    // further down would never be reached. A linear search is enough for a table this short.
    for (const ChartText& t : kTexts)
        if (qstrcmp(t.key, key) == 0)
            return ui::languageText(language, t.pt, t.es, t.en);
    // A mistyped key ends here and shows up as a blank text, not as an error.
    return {};
}

}  // namespace ledger
