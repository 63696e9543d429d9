#include "module/QueryCriteria.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QRegularExpression>

#include "frames/frame_InputList.h"
#include "services/BillCodeText.h"
#include "ui/DBDateTimeEdit.h"
#include "ui/DBLookupComboBox.h"

namespace kv {

namespace {

// The layout that places the widget, searched from its parent's top layout down.
QLayout *layoutHolding(QLayout *layout, QWidget *widget)
{
    if (!layout)
        return nullptr;
    if (layout->indexOf(widget) >= 0)
        return layout;
    for (int i = 0; i < layout->count(); ++i) {
        if (QLayout *inner = layout->itemAt(i)->layout()) {
            if (QLayout *found = layoutHolding(inner, widget))
                return found;
        }
    }
    return nullptr;
}

// The caption a clerk reads beside a box: the label whose buddy it is, else the label placed
// just before it (to its left in a grid).
QString labelOf(QWidget *box)
{
    QWidget *parent = box->parentWidget();
    if (!parent)
        return {};
    for (QLabel *label : parent->findChildren<QLabel *>(Qt::FindDirectChildrenOnly)) {
        if (label->buddy() == box)
            return label->text();
    }
    QLayout *layout = layoutHolding(parent->layout(), box);
    if (!layout)
        return {};
    const int index = layout->indexOf(box);
    QLayoutItem *before = nullptr;
    if (auto *grid = qobject_cast<QGridLayout *>(layout)) {
        int row = 0, column = 0, rowSpan = 0, columnSpan = 0;
        grid->getItemPosition(index, &row, &column, &rowSpan, &columnSpan);
        before = column > 0 ? grid->itemAtPosition(row, column - 1) : nullptr;
    } else if (index > 0) {
        before = layout->itemAt(index - 1);
    }
    auto *label = before ? qobject_cast<QLabel *>(before->widget()) : nullptr;
    return label ? label->text() : QString();
}

// "寄件日期(31天以内)" and "寄件日期31天" are both the sending date.
QString withoutSpanHint(const QString &title)
{
    static const QRegularExpression hint(QStringLiteral("\\s*[（(]?\\d+\\s*天(以内)?[)）]?\\s*$"));
    QString out = title;
    out.remove(hint);
    out.remove(QLatin1Char('&'));
    return out.trimmed();
}

QString named(const QString &name, const QString &value)
{
    return name.isEmpty() ? value : name + QStringLiteral("：") + value;
}

} // namespace

QString queryCriteriaText(const QWidget &window)
{
    for (TInputList *list : window.findChildren<TInputList *>()) {
        if (!list->CheckBox1->isChecked())
            continue;
        // Lines as the query reads them (a break may be CR, LF or both); blank ones hold no number.
        int numbers = 0;
        for (const QString &line : billCodeLines(list->Memo1->toPlainText()))
            numbers += line.trimmed().isEmpty() ? 0 : 1;
        return QStringLiteral("按单号查询：共 %1 个单号").arg(numbers);
    }

    QStringList parts;
    // Date-time boxes, grouped by their group box ("开始" and "结束" inside "寄件日期").
    QList<QWidget *> grouped;
    for (QGroupBox *group : window.findChildren<QGroupBox *>()) {
        QStringList dates;
        for (DBDateTimeEdit *box : group->findChildren<DBDateTimeEdit *>(Qt::FindDirectChildrenOnly)) {
            if (box->dataSource())
                continue;
            grouped << box;
            if (!box->isEmpty())
                dates << box->text();
        }
        if (!dates.isEmpty())
            parts << named(withoutSpanHint(group->title()), dates.join(QStringLiteral(" 至 ")));
    }
    for (DBDateTimeEdit *box : window.findChildren<DBDateTimeEdit *>()) {
        if (!box->dataSource() && !grouped.contains(box) && !box->isEmpty())
            parts << named(labelOf(box), box->text());
    }
    for (DBLookupComboBox *box : window.findChildren<DBLookupComboBox *>()) {
        if (!box->dataSource() && !box->text().trimmed().isEmpty())
            parts << named(labelOf(box), box->text().trimmed());
    }
    return parts.join(QStringLiteral("  "));
}

} // namespace kv
