#include "services/ValidateLookupText.h"

#include "ui/DBLookupComboBox.h"
#include "util/Error.h"

namespace kv {

namespace {

// One exact, case-sensitive search of the list; the list's current row becomes the match.
bool locateText(DataSet *list, const QString &field, const QString &text)
{
    if (field.isEmpty() || !list->findField(field))
        return false;
    try {
        return list->locate(field, text);
    } catch (const Error &) {
        return false; // a text that is no value of the field's type names no row by it
    }
}

} // namespace

void ValidateLookupText(QObject *sender)
{
    auto *box = qobject_cast<DBLookupComboBox *>(sender);
    if (!box)
        return;
    if (DataSource *source = box->dataSource(); source && source->dataSet() && !source->isEditing())
        return;
    const QString text = box->text();
    if (text.isEmpty())
        return;
    DataSet *list = box->listDataSet();
    if (list && list->active()) {
        // The index field first, then the key field, then the list field.
        const bool found = locateText(list, box->indexField(), text) || locateText(list, box->keyField(), text) ||
                           locateText(list, box->listField(), text);
        if (found) {
            Field *key = list->findField(box->keyField());
            box->setText(key ? key->asString() : text);
            return;
        }
    }
    box->setFocus();
    box->setText(QString());
}

} // namespace kv
