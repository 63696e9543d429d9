/*
 * Saves a center window's pending changes: it posts any open edit, refuses when nothing is
 * pending, then applies through the modify log and applyUpdates while a FirstRefusal guard records
 * the server's first rejection reason. Every outcome ends in a dialog, and the result tells the
 * caller whether nothing was left pending.
 */
#include "center/CenterSave.h"

#include <optional>

#include "data/ClientDataSet.h"
#include "services/ModifyLog.h"
#include "ui/BusyCursor.h"
#include "ui/Dialogs.h"
#include "util/Error.h"

namespace kv {

namespace {

// Keeps the first reason the server gives for refusing a row of `ds`, while the dataset's own
// reconcile handler (if any) still sees every refusal.
class FirstRefusal {
public:
    // The previous handler is kept and chained, and the destructor puts it back, so the guard must
    // not outlive the save it wraps.
    explicit FirstRefusal(ClientDataSet &ds) : m_ds(ds), m_previous(ds.onReconcileError)
    {
        m_ds.onReconcileError = [this](ClientDataSet &row, const ServerError &error, UpdateKind kind) {
            if (m_text.isEmpty())
                m_text = error.message();
            // With no previous handler the row is skipped, so its change stays pending, which the
            // save then detects through changeCount.
            return m_previous ? m_previous(row, error, kind) : ReconcileAction::Skip;
        };
    }
    ~FirstRefusal() { m_ds.onReconcileError = m_previous; }
    // A copy would leave two guards restoring the handler and a lambda bound to the wrong object.
    FirstRefusal(const FirstRefusal &) = delete;
    FirstRefusal &operator=(const FirstRefusal &) = delete;
    const QString &text() const { return m_text; }

private:
    ClientDataSet &m_ds;
    decltype(ClientDataSet::onReconcileError) m_previous;
    QString m_text;
};

// Rethrows to recover a message: the program's Error first, then standard exceptions read as
// UTF-8, then a fixed unknown-error text.
QString errorText(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const Error &e) {
        return e.message();
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("未知错误");
    }
}

} // namespace

QStringList centerSaveCheckFields()
{
    return {QStringLiteral("SEND_SITE"),        QStringLiteral("DISPATCH_SITE"),     QStringLiteral("WEIGHT"),
            QStringLiteral("PIECE_NUMBER"),     QStringLiteral("BIG_GOODS_TYPE"),    QStringLiteral("BL_RECORD_AUDITOR"),
            QStringLiteral("CENTER_ACCEPT_FEE"), QStringLiteral("BIG_GOODS_FEE"),    QStringLiteral("DISPATCH_FEE"),
            QStringLiteral("SEND_DATE"),        QStringLiteral("REGISTER_MAN")};
}

bool saveCenterChanges(ClientDataSet &query, ClientDataSet &log, const QString &caption)
{
    try {
        // Posts a record still being edited first, so its before-post rules run before any change
        // is counted.
        query.checkBrowseMode();
    } catch (const Abort &) {
        return false; // the refusal was shown by the post itself
    } catch (...) {
        Dialogs::show(QStringLiteral("详细：") + errorText(std::current_exception()), caption, Dialogs::Icon::Warning);
        return false;
    }
    // Checked after that post, so a record just posted from an edit counts as a change.
    if (!query.active() || query.changeCount() == 0) {
        Dialogs::show(QStringLiteral("详细：没有任何数据需要保存！"), QStringLiteral("数据保存"), Dialogs::Icon::Warning);
        return false;
    }

    QString failure;
    {
        // Closing this scope ends the busy cursor and restores the reconcile handler before any
        // dialog is shown.
        BusyCursor busy;
        FirstRefusal refusal(query);
        try {
            ApplyWithModifyLog(query, log, QStringLiteral("运单表"), QStringLiteral("Bill_Code"),
                               {QStringLiteral("send_site"), QStringLiteral("DISPATCH_SITE"), QStringLiteral("SEND_DATE"),
                                QStringLiteral("DISPATCH_FEE"), QStringLiteral("REGISTER_MAN")});
            // A second apply runs only for changes that ApplyWithModifyLog left pending.
            if (query.changeCount() > 0)
                query.applyUpdates(0);
            // A refusal the apply reported without raising leaves the changes pending.
            if (query.changeCount() > 0)
                failure = refusal.text().isEmpty()
                              ? QStringLiteral("服务器没有接受%1条修改，数据没有保存。").arg(query.changeCount())
                              : refusal.text();
        } catch (...) {
            failure = errorText(std::current_exception());
        }
    }
    if (!failure.isEmpty()) {
        Dialogs::show(QStringLiteral("详细：") + failure, caption, Dialogs::Icon::Warning);
        return false;
    }
    Dialogs::show(QStringLiteral("详细：数据保存成功！"), caption, Dialogs::Icon::Information);
    return true;
}

} // namespace kv
