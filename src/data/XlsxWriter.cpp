#include "data/XlsxWriter.h"

#include "ui/ReplacingFile.h"

#include <QFile>

#include <xlsxwriter.h>

#include <memory>
#include <stdexcept>
#include <string>

namespace data {

namespace {

struct WorkbookFree {
    void operator()(lxw_workbook* workbook) const { lxw_workbook_free(workbook); }
};
using WorkbookPtr = std::unique_ptr<lxw_workbook, WorkbookFree>;

[[noreturn]] void fail(const QString& path, lxw_error error)
{
    throw std::runtime_error("Falha ao gravar o arquivo " + path.toStdString() + ": " + lxw_strerror(error));
}

void check(const QString& path, lxw_error error)
{
    if (error != LXW_NO_ERROR)
        fail(path, error);
}

} // namespace

void writeXlsx(SheetSource& source, const QString& path)
{
    const QStringList header = source.header();
    const int rows = source.rowCount();
    if (rows > static_cast<int>(LXW_ROW_MAX) - 1)
        throw std::runtime_error("O grid tem linhas demais para o formato XLSX (máximo de 1.048.575).");
    if (header.size() > LXW_COL_MAX)
        throw std::runtime_error("O grid tem colunas demais para o formato XLSX (máximo de 16.384).");

    // The workbook goes to a temporary file beside the target, renamed over it once complete.
    ui::ReplacingFile output(path);
    output.file().close();
    const QByteArray fileName = QFile::encodeName(output.temporaryName());
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    WorkbookPtr workbook(workbook_new_opt(fileName.constData(), &options));
    if (!workbook)
        throw std::runtime_error("Falha ao criar o arquivo " + path.toStdString() + ".");
    lxw_worksheet* sheet = workbook_add_worksheet(workbook.get(), "Planilha1");
    lxw_format* headerFormat = workbook_add_format(workbook.get());
    format_set_bold(headerFormat);
    lxw_format* dateFormat = workbook_add_format(workbook.get());
    format_set_num_format(dateFormat, "dd/mm/yyyy");
    lxw_format* dateTimeFormat = workbook_add_format(workbook.get());
    format_set_num_format(dateTimeFormat, "dd/mm/yyyy hh:mm:ss");
    if (!sheet || !headerFormat || !dateFormat || !dateTimeFormat)
        fail(path, LXW_ERROR_MEMORY_MALLOC_FAILED);

    const int columns = static_cast<int>(header.size());
    for (int c = 0; c < columns; ++c) {
        QString caption = header[c].left(kMaxCellText);
        check(path, worksheet_write_string(sheet, 0, static_cast<lxw_col_t>(c), caption.toUtf8().constData(), headerFormat));
    }
    double number = 0;
    std::string_view text;
    for (int r = 0; r < rows; ++r) {
        const auto row = static_cast<lxw_row_t>(r + 1);
        for (int c = 0; c < columns; ++c) {
            const auto col = static_cast<lxw_col_t>(c);
            lxw_error error = LXW_NO_ERROR;
            switch (source.cell(r, c, number, text)) {
            case CellKind::Empty:
                break;
            case CellKind::Number:
                error = worksheet_write_number(sheet, row, col, number, nullptr);
                break;
            case CellKind::Date:
                error = worksheet_write_number(sheet, row, col, number, dateFormat);
                break;
            case CellKind::DateTime:
                error = worksheet_write_number(sheet, row, col, number, dateTimeFormat);
                break;
            case CellKind::Text:
                error = worksheet_write_string(sheet, row, col, text.data(), nullptr);
                break;
            }
            if (error != LXW_NO_ERROR)
                fail(path, error);
        }
    }
    // Closing writes the file and frees the workbook whatever the outcome.
    const lxw_error error = workbook_close(workbook.release());
    check(path, error);
    output.commit();
}

} // namespace data
