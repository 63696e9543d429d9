/*
 * Builds the widgets the three query windows share and turns the clerk's criteria into a checked
 * QueryMode. Windows call criteriaPanel and dateGroup while constructing, and startAtToday once
 * the boxes exist. On each query they call readQueryMode and then reopen. dateGroup hands the
 * boxes and labels it creates back through reference parameters, so each window keeps them in its
 * own named fields. reopen closes the dataset before setting the command text, so the new
 * statement is the one that runs.
 */
#include "queries/QueryWindowParts.h"

#include <QCheckBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>

#include "data/ClientDataSet.h"
#include "frames/SiteLookupBox.h"
#include "frames/frame_InputList.h"
#include "services/DateServices.h"
#include "ui/DBDateTimeEdit.h"
#include "ui/DBLookupComboBox.h"
#include "util/DateText.h"

namespace kv::QueryWindowParts {

QFrame *criteriaPanel(QWidget *window)
{
    auto *panel = new QFrame(window);
    panel->setObjectName(QStringLiteral("Panel1"));
    panel->setFrameShape(QFrame::Panel);
    panel->setFrameShadow(QFrame::Raised);
    panel->setFixedHeight(103);
    return panel;
}

// The out parameters are only written, never read. All four widgets are parented to the group and
// laid out with the labels in column 0 and the boxes in column 1.
QGroupBox *dateGroup(QWidget *parent, const QString &caption, const QString &startCaption, const QString &endCaption,
                     DBDateTimeEdit *&start, DBDateTimeEdit *&end, QLabel *&startLabel, QLabel *&endLabel)
{
    auto *group = new QGroupBox(caption, parent);
    auto *grid = new QGridLayout(group);
    grid->setContentsMargins(6, 4, 6, 4);
    startLabel = new QLabel(startCaption, group);
    startLabel->setObjectName(QStringLiteral("Label1"));
    endLabel = new QLabel(endCaption, group);
    endLabel->setObjectName(QStringLiteral("Label2"));
    start = new DBDateTimeEdit(group);
    start->setObjectName(QStringLiteral("ehStartDate"));
    start->setKind(DBDateTimeEdit::Kind::DateTime);
    start->setMinimumWidth(150);
    end = new DBDateTimeEdit(group);
    end->setObjectName(QStringLiteral("ehEndDate"));
    end->setKind(DBDateTimeEdit::Kind::DateTime);
    end->setMinimumWidth(150);
    grid->addWidget(startLabel, 0, 0);
    grid->addWidget(start, 0, 1);
    grid->addWidget(endLabel, 1, 0);
    grid->addWidget(end, 1, 1);
    return group;
}

// Both texts come from the same todayBounds call, so start and end fall on the same workstation
// day.
void startAtToday(DBDateTimeEdit *start, DBDateTimeEdit *end)
{
    const DayBounds today = todayBounds();
    start->setText(today.start);
    end->setText(today.end);
}

DBLookupComboBox *siteBox(QWidget *parent, const char *name, DataSource *list)
{
    // Uses width 120. The list may be null: the windows pass null here and attach a source in
    // FormCreate.
    return siteLookupBox(parent, name, 120, list);
}

QPushButton *hiddenQueryButton(QWidget *parent)
{
    auto *button = new QPushButton(QStringLiteral("查询"), parent);
    button->setObjectName(QStringLiteral("Button1"));
    button->setVisible(false);
    return button;
}

std::optional<QueryMode> readQueryMode(TInputList *list, DBDateTimeEdit *start, DBDateTimeEdit *end)
{
    QueryMode mode;
    // The check box alone decides the mode; in waybill mode the date boxes are neither read nor
    // checked.
    if (list->CheckBox1->isChecked()) {
        QString inList;
        list->GetBillCodeInList(inList);
        // An empty IN list means the list refused, so no mode is returned rather than a query with
        // no waybill condition.
        if (inList.isEmpty())
            return std::nullopt;
        mode.billInList = inList;
        return mode;
    }
    // The values the boxes hold are checked and sent, never their displayed text.
    const QDateTime from = start->value(), to = end->value();
    // An invalid value reaches CheckDateRange as empty text. A true result ends here with no mode,
    // so no query runs.
    if (CheckDateRange(from.isValid() ? formatDateTime(from) : QString(), to.isValid() ? formatDateTime(to) : QString(),
                       kMaxSpanDays, true))
        return std::nullopt;
    mode.dates = {from, to};
    return mode;
}

void reopen(ClientDataSet *cds, const QString &sql)
{
    cds->close();
    cds->setCommandText(sql);
    cds->open();
}

} // namespace kv::QueryWindowParts
