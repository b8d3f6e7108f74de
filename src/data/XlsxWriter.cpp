/*
 * Writes a SheetSource as an .xlsx workbook through libxlsxwriter in a single forward pass. The
 * size limits are checked first; then the workbook is opened on a temporary file, formats and
 * widths are set per column, and captions and cells follow row by row. A failure on the way, in
 * the library or in the source, throws before output.commit(), so only a finished workbook takes
 * the target's place. The workbook belongs to a unique_ptr until workbook_close() takes it over.
 */
#include "data/XlsxWriter.h"

#include "ui/ReplacingFile.h"

#include <QFile>
#include <QHash>

#include <xlsxwriter.h>

#include <algorithm>
#include <array>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace data {

namespace {

struct WorkbookFree {
    // Runs when the workbook was never closed, for example because a cell write or the source
    // threw: it releases the memory without assembling a file.
    void operator()(lxw_workbook* workbook) const { lxw_workbook_free(workbook); }
};
using WorkbookPtr = std::unique_ptr<lxw_workbook, WorkbookFree>;

[[noreturn]] void fail(const QString& path, lxw_error error)
{
    // The message names the target the caller asked for, although the library is writing to the
    // temporary file.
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
    // The captions take one row of the sheet: 1,048,576 less 1 leaves 1,048,575 for data.
    if (rows > static_cast<int>(LXW_ROW_MAX) - 1)
        throw std::runtime_error("O grid tem linhas demais para o formato XLSX (máximo de 1.048.575).");
    if (header.size() > LXW_COL_MAX)
        throw std::runtime_error("O grid tem colunas demais para o formato XLSX (máximo de 16.384).");

    // The workbook goes to a temporary file beside the target, renamed over it once complete.
    ui::ReplacingFile output(path);
    // Only the name is needed here, as libxlsxwriter opens the file itself.
    output.file().close();
    const QByteArray fileName = QFile::encodeName(output.temporaryName());
    lxw_workbook_options options{};
    // The library writes each row out once the next one begins, so memory does not grow with the
    // grid. In return, cells must be written in row order, as the loops below do.
    options.constant_memory = LXW_TRUE;
    WorkbookPtr workbook(workbook_new_opt(fileName.constData(), &options));
    if (!workbook)
        throw std::runtime_error("Falha ao criar o arquivo " + path.toStdString() + ".");
    lxw_worksheet* sheet = workbook_add_worksheet(workbook.get(), "Planilha1");
    lxw_format* headerFormat = workbook_add_format(workbook.get());
    if (!sheet || !headerFormat)
        fail(path, LXW_ERROR_MEMORY_MALLOC_FAILED);
    format_set_bold(headerFormat);
    worksheet_freeze_panes(sheet, 1, 0);

    // One format per distinct code; each column's number, date and date-time cells take theirs.
    const int columns = static_cast<int>(header.size());
    QHash<QString, lxw_format*> formats;
    // The three slots follow the order of kinds: 0 Number, 1 Date, 2 DateTime. The cell loop
    // relies on these positions, and a slot left null means General.
    std::vector<std::array<lxw_format*, 3>> columnFormats(static_cast<std::size_t>(columns));
    const CellKind kinds[] = {CellKind::Number, CellKind::Date, CellKind::DateTime};
    for (int c = 0; c < columns; ++c) {
        const SheetColumn look = source.column(c);
        for (std::size_t k = 0; k < 3; ++k) {
            const QString code = cellFormat(look, kinds[k]);
            // Only Number can be empty here, since cellFormat gives both date kinds a default
            // code.
            if (code.isEmpty())
                continue;
            // A known code returns its format, and a new one inserts a null that is filled in
            // below; ten columns of "#,##0.00" thus share one format. The reference holds only for
            // this pass, as a later insertion may move the entries.
            lxw_format*& format = formats[code];
            if (!format) {
                format = workbook_add_format(workbook.get());
                if (!format)
                    fail(path, LXW_ERROR_MEMORY_MALLOC_FAILED);
                format_set_num_format(format, code.toUtf8().constData());
            }
            columnFormats[static_cast<std::size_t>(c)][k] = format;
        }
        // A width of 0 keeps the sheet's default, and one of 300 is cut to 255.
        if (look.width > 0)
            check(path, worksheet_set_column(sheet, static_cast<lxw_col_t>(c), static_cast<lxw_col_t>(c),
                                             std::min(look.width, kMaxColumnWidth), nullptr));
    }

    for (int c = 0; c < columns; ++c) {
        // The library rejects a longer string with an error, which check() would turn into a
        // failed export.
        QString caption = header[c].left(kMaxCellText);
        check(path, worksheet_write_string(sheet, 0, static_cast<lxw_col_t>(c), caption.toUtf8().constData(), headerFormat));
    }
    double number = 0;
    std::string_view text;
    for (int r = 0; r < rows; ++r) {
        // Sheet row 0 holds the captions, so data row 0 goes to sheet row 1.
        const auto row = static_cast<lxw_row_t>(r + 1);
        for (int c = 0; c < columns; ++c) {
            const auto col = static_cast<lxw_col_t>(c);
            const auto& format = columnFormats[static_cast<std::size_t>(c)];
            lxw_error error = LXW_NO_ERROR;
            // number and text are reused for every cell, and text stays valid only until the next
            // call, so each value is written before the source is asked again.
            switch (source.cell(r, c, number, text)) {
            case CellKind::Empty:
                break;
            case CellKind::Number:
                error = worksheet_write_number(sheet, row, col, number, format[0]);
                break;
            case CellKind::Date:
                // A sheet stores a date as a plain day count, and only the format makes it show as
                // a date: 2.25 is day 2 at 06:00.
                error = worksheet_write_number(sheet, row, col, number, format[1]);
                break;
            case CellKind::DateTime:
                error = worksheet_write_number(sheet, row, col, number, format[2]);
                break;
            case CellKind::Text:
                // The length is not passed on, so this depends on the source ending its text with
                // a NUL.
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
