#pragma once

// How an exported workbook shows, as independent readers see it: openpyxl for .xlsx, xlrd for
// .xls, and LibreOffice where it is installed.

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QString>

#include <stdexcept>
#include <string>

namespace testsupport {

// Dumps how the first sheet shows: each column's stored width (digits, padding included), the
// header's boldness, the first data row's format code and value kind, and the frozen rows and
// columns.
inline const char* const kLookReader = R"PY(
import json, sys, datetime
path = sys.argv[1]
out = {'columns': []}
def kind(v):
    if isinstance(v, datetime.datetime): return 'd'
    if isinstance(v, (int, float)) and not isinstance(v, bool): return 'n'
    return 's' if isinstance(v, str) else 'e'
if path.lower().endswith('.xlsx'):
    import openpyxl
    from openpyxl.utils import get_column_letter, coordinate_to_tuple
    ws = openpyxl.load_workbook(path).worksheets[0]
    for c in range(1, ws.max_column + 1):
        dim = ws.column_dimensions.get(get_column_letter(c))
        cell = ws.cell(2, c)
        out['columns'].append({'caption': ws.cell(1, c).value, 'width': dim.width if dim is not None else None,
                               'bold': bool(ws.cell(1, c).font.b), 'dataBold': bool(cell.font.b),
                               'format': cell.number_format, 'kind': kind(cell.value)})
    row, col = coordinate_to_tuple(ws.freeze_panes) if ws.freeze_panes else (1, 1)
    out['frozen'] = [row - 1, col - 1]
else:
    import xlrd
    book = xlrd.open_workbook(path, formatting_info=True)
    sh = book.sheet_by_index(0)
    def xf(r, c): return book.xf_list[sh.cell_xf_index(r, c)]
    for c in range(sh.ncols):
        info = sh.colinfo_map.get(c)
        x = sh.cell(1, c)
        k = {xlrd.XL_CELL_DATE: 'd', xlrd.XL_CELL_NUMBER: 'n', xlrd.XL_CELL_TEXT: 's'}.get(x.ctype, 'e')
        out['columns'].append({'caption': sh.cell_value(0, c), 'width': info.width / 256 if info else None,
                               'bold': book.font_list[xf(0, c).font_index].weight >= 700,
                               'dataBold': book.font_list[xf(1, c).font_index].weight >= 700,
                               'format': book.format_map[xf(1, c).format_key].format_str, 'kind': k})
    out['frozen'] = [sh.horz_split_pos, sh.vert_split_pos] if sh.panes_are_frozen else [0, 0]
json.dump(out, sys.stdout)
)PY";

inline QJsonObject readLook(const QString& path)
{
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QString::fromUtf8(kLookReader), path});
    if (!python.waitForFinished(300000) || python.exitCode() != 0)
        throw std::runtime_error("reader failed: " + python.readAllStandardError().toStdString());
    return QJsonDocument::fromJson(python.readAllStandardOutput()).object();
}

// LibreOffice's reading of a workbook, where it is installed: the file converted headlessly to
// .xlsx in outDir; "" when there is no LibreOffice.
inline QString convertedByLibreOffice(const QString& path, const QString& outDir)
{
    const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    if (soffice.isEmpty())
        return {};
    QProcess office;
    office.start(soffice, {QStringLiteral("-env:UserInstallation=file://") + outDir + QStringLiteral("/profile"),
                           QStringLiteral("--headless"), QStringLiteral("--convert-to"), QStringLiteral("xlsx"),
                           QStringLiteral("--outdir"), outDir, path});
    if (!office.waitForFinished(300000) || office.exitCode() != 0)
        throw std::runtime_error("LibreOffice failed: " + office.readAllStandardError().toStdString());
    const QString converted = outDir + QLatin1Char('/') + QFileInfo(path).completeBaseName() + QStringLiteral(".xlsx");
    if (!QFile::exists(converted))
        throw std::runtime_error("LibreOffice wrote nothing: " + office.readAllStandardOutput().toStdString());
    return converted;
}

} // namespace testsupport
