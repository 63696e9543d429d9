#pragma once

#include <QWidget>

#include "entry/BigGoodsRules.h"
#include "ui/DBGrid.h"
#include "ui/Dialogs.h"
#include "util/Error.h"

namespace kv {

// Shows a refusal of the entry rules as both entry windows show it: input errors and notices
// in a message box with their icon, errors through the standard error display.
inline void showEntryRefusal(const EntryRefusal &r)
{
    switch (r.severity) {
    case EntrySeverity::Error:
        Dialogs::showError(Error(r.text));
        break;
    case EntrySeverity::Warning:
        Dialogs::show(r.text, r.caption, Dialogs::Icon::Warning);
        break;
    case EntrySeverity::Information:
        Dialogs::show(r.text, r.caption, Dialogs::Icon::Information);
        break;
    }
}

// The controls a refusal of the entry rules may put the focus on; a window without a control
// (the center window has no sub-waybill box) leaves it null and the focus where it is.
struct EntryFocusTargets {
    QWidget *billCode = nullptr;
    QWidget *weight = nullptr;
    QWidget *pieces = nullptr;
    QWidget *memo = nullptr;
    QWidget *deliverySite = nullptr;
    DBGrid *grid = nullptr;
};

inline void moveEntryFocus(EntryFocus focus, const EntryFocusTargets &t)
{
    const auto to = [](QWidget *w) {
        if (w)
            w->setFocus();
    };
    const auto column = [&t](const char *field) {
        if (t.grid)
            t.grid->setSelectedField(QString::fromLatin1(field));
    };
    switch (focus) {
    case EntryFocus::None:
        break;
    case EntryFocus::BillCode:
        to(t.billCode);
        break;
    case EntryFocus::Weight:
        to(t.weight);
        break;
    case EntryFocus::Pieces:
        to(t.pieces);
        break;
    case EntryFocus::Memo:
        if (t.memo)
            t.memo->setEnabled(true); // the box is enabled only for more than one piece
        to(t.memo);
        break;
    case EntryFocus::DeliverySite:
        to(t.deliverySite);
        break;
    case EntryFocus::GridDispatchSite:
        column("DISPATCH_SITE");
        break;
    case EntryFocus::GridBillCode:
        column("BILL_CODE");
        break;
    case EntryFocus::GridUnderlingSite:
        column("DISPATCH_UNDERLING_SITE");
        break;
    }
}

} // namespace kv
