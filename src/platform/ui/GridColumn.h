#pragma once

#include <QString>
#include <QVector>
#include <Qt>

#include "util/platform_export.h"

namespace kv {

class DBGrid;

// Marker of a column title in the grid's sort: "down" sorts the column ascending, "up"
// descending.
enum class SortMarker { None, Down, Up };

enum class FooterValueType { None, StaticText, Sum, RecordCount };

// One footer cell of a column; footer i of a column is shown in footer row i.
struct GridFooter {
    GridFooter(Qt::Alignment alignment = Qt::AlignLeft, FooterValueType valueType = FooterValueType::None,
               QString value = {})
        : alignment(alignment), valueType(valueType), value(std::move(value)) {}
    Qt::Alignment alignment;
    FooterValueType valueType;
    QString value; // the text of a static-text footer
};

enum class GridOperation { Insert = 1, Update = 2, Delete = 4, Append = 8 };
Q_DECLARE_FLAGS(GridOperations, GridOperation)

// A column as a window declares it (one row of its column table):
// {field, title, width, visible, read-only, check box, footers}.
struct GridColumnDef {
    GridColumnDef(QString fieldName = {}, QString title = {}, int width = 64, bool visible = true,
                  bool readOnly = false, bool checkBox = false, QVector<GridFooter> footers = {})
        : fieldName(std::move(fieldName)), title(std::move(title)), width(width), visible(visible),
          readOnly(readOnly), checkBox(checkBox), footers(std::move(footers)) {}
    GridColumnDef(const char *fieldName, const char *title, int width = 64, bool visible = true,
                  bool readOnly = false, bool checkBox = false, QVector<GridFooter> footers = {})
        : GridColumnDef(QString::fromUtf8(fieldName), QString::fromUtf8(title), width, visible, readOnly,
                        checkBox, std::move(footers)) {}
    QString fieldName;
    QString title;  // "A|B" puts the title B under a group header A shared by neighbours
    int width;
    bool visible;
    bool readOnly;
    bool checkBox;  // the field's "1" shows a ticked box, "0" an empty one
    QVector<GridFooter> footers;
};

// A column of a DBGrid. Columns form a collection in display order: a column's index is its
// position, and moving a column (by the user dragging its title, or by setIndex) changes the
// indexes of the others.
class KV_PLATFORM_EXPORT GridColumn {
public:
    DBGrid *grid() const { return m_grid; }

    const QString &fieldName() const { return m_def.fieldName; }
    void setFieldName(const QString &name);
    const QString &title() const { return m_def.title; }
    void setTitle(const QString &title);
    bool visible() const { return m_def.visible; }
    void setVisible(bool on);
    // The declared width, kept while the column is hidden.
    int width() const { return m_def.width; }
    void setWidth(int width);
    bool readOnly() const { return m_def.readOnly; }
    void setReadOnly(bool on);
    bool checkBox() const { return m_def.checkBox; }
    void setCheckBox(bool on);
    // A free integer setting of the column for its window (the data view frame uses it to
    // mark a row-number column).
    int tag() const { return m_tag; }
    void setTag(int tag) { m_tag = tag; }

    // Whether a click on the title sorts (and fires the grid's titleBtnClick).
    bool titleButton() const { return m_titleButton; }
    void setTitleButton(bool on);
    SortMarker sortMarker() const { return m_marker; }

    // Position in the collection (display order).
    int index() const;
    void setIndex(int position);

    const QVector<GridFooter> &footers() const { return m_def.footers; }
    int footerCount() const { return int(m_def.footers.size()); }
    void addFooter(const GridFooter &footer = {});
    void setFooter(int i, const GridFooter &footer);
    void setFooters(const QVector<GridFooter> &footers);

    int logicalIndex() const { return m_logical; } // the model column

private:
    friend class DBGrid;
    GridColumn(DBGrid *grid, int logical, const GridColumnDef &def) : m_grid(grid), m_def(def), m_logical(logical) {}
    void defChanged();

    DBGrid *m_grid;
    GridColumnDef m_def;
    int m_logical;
    int m_tag = 0;
    bool m_titleButton = false;
    SortMarker m_marker = SortMarker::None;
    bool m_dateFitted = false; // widened to its date text once the field's type was known
};

} // namespace kv

Q_DECLARE_OPERATORS_FOR_FLAGS(kv::GridOperations)
