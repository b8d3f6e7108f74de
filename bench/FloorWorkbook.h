#pragma once

// The floor of the export benchmarks: a workbook written straight through libxlsxwriter, set up
// as the module's export sets up its own (constant memory, one sheet, bold captions, day dates).

#include <QFile>
#include <QString>
#include <QStringList>

#include <xlsxwriter.h>

namespace bench {

struct FloorSheet {
    lxw_workbook* book = nullptr;
    lxw_worksheet* sheet = nullptr;
    lxw_format* date = nullptr;  // dd/mm/yyyy
};

// Opens the workbook at path and writes the captions on its first row.
inline FloorSheet openFloorSheet(const QString& path, const QStringList& captions)
{
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    FloorSheet s;
    s.book = workbook_new_opt(QFile::encodeName(path).constData(), &options);
    s.sheet = workbook_add_worksheet(s.book, "Planilha1");
    lxw_format* bold = workbook_add_format(s.book);
    format_set_bold(bold);
    s.date = workbook_add_format(s.book);
    format_set_num_format(s.date, "dd/mm/yyyy");
    for (int c = 0; c < captions.size(); ++c)
        worksheet_write_string(s.sheet, 0, static_cast<lxw_col_t>(c), captions[c].toUtf8().constData(), bold);
    return s;
}

} // namespace bench
