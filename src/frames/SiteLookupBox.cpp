/*
 * Builds the site lookup boxes. setUpSiteLookup keys, lists and indexes a box by site fields.
 * siteLookupBox makes a named box with the code-and-name drop-down and a minimum width, and
 * attaches its list source when one is given.
 */
#include "frames/SiteLookupBox.h"

#include "ui/Named.h"

namespace kv {

void setUpSiteLookup(DBLookupComboBox *box, const QVector<LookupColumn> &columns)
{
    box->setKeyField(QStringLiteral("SITE_NAME"));
    box->setListField(QStringLiteral("SITE_NAME"));
    box->setIndexField(QStringLiteral("site_code"));
    box->setDropDownColumns(columns);
}

QVector<LookupColumn> siteCodeAndNameColumns()
{
    return {{QStringLiteral("SITE_CODE"), QStringLiteral("网点编号"), 80},
            {QStringLiteral("SITE_NAME"), QStringLiteral("网点名称"), 120}};
}

DBLookupComboBox *siteLookupBox(QWidget *parent, const char *name, int minimumWidth, DataSource *list)
{
    auto *box = named(new DBLookupComboBox(parent), name);
    setUpSiteLookup(box, siteCodeAndNameColumns());
    box->setMinimumWidth(minimumWidth);
    // A null list leaves the list source unset here.
    if (list)
        box->setListSource(list);
    return box;
}

} // namespace kv
