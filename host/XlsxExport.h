#pragma once

#include <QString>

#include "GridExport.h"

namespace kv {

class GridSnapshot;

// Writes the grid as a workbook (.xlsx) of one sheet named after the caption: the titles of the
// visible columns in a bold first row that stays in view when scrolling, then one row per
// visible grid row in the grid's order, numbers as numbers and dates as dates (shown
// yyyy-mm-dd hh:mm:ss) rather than text, the columns as wide as in the grid, and the footers
// (the captions, the sums and the record count, bold) as the last rows.
//
// The file appears whole or not at all: it is written beside `path` and renamed over it.
// Returns false when `progress` stopped the writing (no file is left then); throws kv::Error
// when the file cannot be written.
bool exportGridXlsx(const GridSnapshot &grid, const QString &caption, const QString &path,
                    const ExportProgress &progress = {});

// The caption as a sheet name: at most 31 characters, none of [ ] : * ? / \.
QString xlsxSheetName(const QString &caption);

} // namespace kv
