#pragma once

#include <QVector>

#include "ui/DBLookupComboBox.h"

class QWidget;

namespace kv {

class DataSource;

// The site lookup boxes of the windows: a site is chosen, shown and kept by its name
// (SITE_NAME), and a typed site code names its site. `columns` are the drop-down's columns.
void setUpSiteLookup(DBLookupComboBox *box, const QVector<LookupColumn> &columns);

// The drop-down of the criteria boxes: the site's code and name.
QVector<LookupColumn> siteCodeAndNameColumns();

// A criteria box under its component name, listing `list` when one is given.
DBLookupComboBox *siteLookupBox(QWidget *parent, const char *name, int minimumWidth, DataSource *list = nullptr);

} // namespace kv
