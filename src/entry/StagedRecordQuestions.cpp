/*
 * Implements the two questions the entry windows ask before changing staged records: deleting one
 * and refusing to renumber one. The dialogs decide, while the actual deletion is left to
 * BigGoodsStaging and the new record to the dataset itself.
 */
#include "entry/StagedRecordQuestions.h"

#include <QPointer>
#include <QTimer>
#include <QVector>

#include "data/DataSet.h"
#include "entry/BigGoodsStaging.h"
#include "ui/Dialogs.h"
#include "util/Error.h"

namespace kv {

bool deleteStagedRecordAsked(DataSet &staged, const QString &caption)
{
    // An empty result means there is no staged record to delete, so nothing is asked.
    const std::optional<QString> code = BigGoodsStaging::stagedRecordToDelete(staged);
    if (!code)
        return false;
    // Cancel is the default button, so a plain Enter never deletes.
    if (Dialogs::show(QStringLiteral("详细：确定要删除运单%1吗？删除后不会上传。").arg(*code), caption, Dialogs::Icon::Question,
                      Dialogs::Ok | Dialogs::Cancel, Dialogs::Cancel) != Dialogs::Ok)
        return false;
    try {
        BigGoodsStaging::deleteStagedRecord(staged);
        return true;
    } catch (...) {
        Dialogs::showCurrentError();
        return false;
    }
}

void refuseRenumbering(DataSet &staged, const QString &wasNumber, const QString &caption, QObject *context,
                       std::function<void()> moved)
{
    // The typed number is trimmed before it is shown; wasNumber is shown as given.
    const QString typed = staged.fieldByName(QStringLiteral("BILL_CODE"))->asString().trimmed();
    const Dialogs::Button answer = Dialogs::show(
        QStringLiteral("详细：运单%1已经暂存，单号不能改成%2。\n"
                       "按“确定”：%1保持原样，%2作为一条新运单录入；\n"
                       "按“取消”：回到这条运单修改。")
            .arg(wasNumber, typed),
        caption, Dialogs::Icon::Question, Dialogs::Ok | Dialogs::Cancel, Dialogs::Ok);
    if (answer == Dialogs::Ok) {
        QVector<QVariant> values;
        // Every field's current value is copied now, because the cancel below discards the edit.
        for (int i = 0; i < staged.fieldCount(); ++i)
            values << staged.field(i)->value();
        QPointer<DataSet> ds(&staged);
        // The zero timer defers the work until the aborted post has unwound. QPointer and the
        // context object make it do nothing once the dataset or the window is gone.
        QTimer::singleShot(0, context, [ds, values, moved = std::move(moved)] {
            // If the record has left edit meanwhile, nothing is moved.
            if (!ds || ds->state() != DataSetState::Edit)
                return;
            try {
                ds->cancel(); // the staged record as it was stored
                ds->append();
                // Values are matched by field position, and both bounds keep the loop inside the
                // smaller of the two layouts.
                for (int i = 0; i < values.size() && i < ds->fieldCount(); ++i)
                    ds->field(i)->setValue(values[i]);
                if (moved)
                    moved();
            } catch (...) {
                Dialogs::showCurrentError(); // a refusal was shown already; the new record stays in edit
            }
        });
    }
    // Runs for either answer, so the post that called this always ends without saving.
    abortSilently();
}

} // namespace kv
