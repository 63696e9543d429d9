#pragma once

#include <QWidget>

#include "ui/DBGrid.h"
#include "ui/DataSource.h"
#include "ui/GridPrintSettings.h"

class QLabel;

namespace kv {

// The frame every work window embeds to show its rows: a data-aware grid with two footer rows,
// the data source that the window points at its dataset, a hidden caption strip, and the print
// settings of the grid (DataViewPrint), by which the host's print and PDF export lay out pages.
// On top of the grid it keeps a record-count footer, clickable titles that sort, a per-machine
// column layout (widths and order) in the module's settings file, and a guard that disables the
// grid while its dataset is being edited.
//
// Life: the layout is restored and the footers are set up when the frame is first shown
// (frameCreated), so the window's column declarations are in place by then; the layout is
// saved when the frame is destroyed. Windows embed it as DataView1 (DataView2...) and declare
// their columns on DataViewGrid.
class TDataView : public QWidget {
    Q_OBJECT
    // The base window hands the host the grid of its registered data view.
    Q_PROPERTY(QObject *grid READ gridObject)
public:
    // A column titled "序号" whose tag is this value shows the record number of each row.
    static constexpr int kRowNumberTag = 1;

    explicit TDataView(QWidget *parent = nullptr);
    ~TDataView() override;

    // --- components
    DBGrid *DataViewGrid = nullptr;
    // Bound to DataViewGrid: millimetres, 2.0 mm margins all round, a page header of 宋体 14 px
    // bold and a page footer of 宋体 14 px, each with a single rule line.
    GridPrintComponent *DataViewPrint = nullptr;
    DataSource *DS = nullptr;
    QLabel *Panel1 = nullptr; // the title strip over the grid, hidden unless a window shows it

    QObject *gridObject() const { return DataViewGrid; }

    // --- the settings file of the column layouts: the frame's own path, or else the module's
    // (set once when the module is loaded)
    static void setDefaultSettingsPath(const QString &path);
    static QString defaultSettingsPath();
    void setSettingsPath(const QString &path) { m_settingsPath = path; }
    QString settingsPath() const;

    // The section of this grid: the names of the window, the frame and the grid, each followed
    // by "." ("frm_biggoodInput.DataView1.DataViewGrid."), stopping at the first without a name.
    QString layoutSection() const;
    // Writes the widths and order of the visible, named and titled columns; a file that cannot
    // be written raises kv::Error. The file's folder is not created.
    void SaveColumnLayout(const QString &path);
    // Reads them back; a missing file or key leaves the declared layout as it is.
    void RestoreColumnLayout(const QString &path);

    // Widens the declared columns in proportion to the grid's font: the pixel widths of a
    // window's column table are those of the design font (digits 6 px wide), and a wider font
    // would cut numbers off. Never narrows a column.
    void fitDeclaredWidthsToFont();
    // Whether the creation step fits the declared widths to the font (when the frame is first
    // shown, with the font it is drawn in), before a stored layout replaces them with the user's.
    // On in every window, so a waybill number shows whole in any grid at the default layout.
    void setWidthsFollowFont(bool on) { m_widthsFollowFont = on; }

    // The creation step: restores the layout from the settings file, then adds the record-count
    // footer and the title buttons. Runs once; the first show of the frame runs it.
    void frameCreated();
    bool isCreated() const { return m_created; }
    // The destruction step: saves the layout (after frameCreated only). Raises kv::Error when
    // the file cannot be written; the destructor shows that error instead.
    void saveLayout();
    // "记录数" over the record count on the first visible column with a field, and a title
    // button on every visible column.
    void addRecordCountFooter();

    // --- handlers
    // The data source's state handler: the grid is disabled while the dataset is edited.
    // A window may replace it through DS->onStateChange.
    void DSStateChange(DataSource &sender);
    void DataViewGridTitleBtnClick(int index, GridColumn *column);
    void DataViewGridDrawColumnCell(DBGrid &grid, QPainter *painter, const QRect &rect, GridColumn *column,
                                    int modelRow, QStyle::State state);
    void DataViewGridGetCellParams(DBGrid &grid, GridColumn *column, int modelRow, QColor &background);

    // Alternating row colours; off in every window of the module.
    bool rowColouring() const { return m_rowColouring; }
    void setRowColouring(bool on);

protected:
    void showEvent(QShowEvent *event) override;

private:
    QString m_settingsPath;
    QString m_section; // fixed when the frame was created
    bool m_created = false;
    bool m_widthsFollowFont = true;
    bool m_rowColouring = false;
};

} // namespace kv
