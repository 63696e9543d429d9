#include "module/ufrm_Basic.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>

#include "data/ClientDataSet.h"
#include "module/HostContext.h"
#include "module/QueryCriteria.h"
#include "module/udm_BasicData.h"
#include "ui/DBEdit.h"
#include "ui/Dialogs.h"
#include "util/Error.h"

namespace kv {

class Tfrm_Basic::KeyPreview : public QObject {
public:
    explicit KeyPreview(Tfrm_Basic *window) : QObject(window), m_window(window) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        m_window->previewKey(watched, event);
        return false;
    }

private:
    Tfrm_Basic *m_window;
};

Tfrm_Basic::Tfrm_Basic(QWidget *parent) : QWidget(parent)
{
    QFont font(QStringLiteral("宋体"));
    font.setPointSize(9);
    setFont(font);
    setBackgroundRole(QPalette::Button);
    setAutoFillBackground(true);
    resize(696, 480);
}

Tfrm_Basic::~Tfrm_Basic()
{
    // Reached without a close (the host tore its main window down): the subclass is already
    // gone, so its dataset handlers and the views it connected must not hear of the close.
    const auto dataSets = findChildren<DataSet *>();
    for (DataSet *ds : dataSets) {
        ds->beforeClose = nullptr;
        ds->blockSignals(true);
    }
    FormDestroy();
}

QString Tfrm_Basic::queryCriteria() const { return queryCriteriaText(*this); }

void Tfrm_Basic::createForm()
{
    auto *mainWindow = qobject_cast<QMainWindow *>(hostMainWindow());
    QMdiArea *area = mainWindow ? qobject_cast<QMdiArea *>(mainWindow->centralWidget()) : nullptr;
    if (!area)
        throw Error(QStringLiteral("宿主程序的主窗体没有多文档区域！"));

    m_subWindow = area->addSubWindow(this, Qt::SubWindow | Qt::WindowTitleHint |
                                               Qt::WindowSystemMenuHint |
                                               Qt::WindowMaximizeButtonHint |
                                               Qt::WindowCloseButtonHint);
    m_subWindow->setAttribute(Qt::WA_DeleteOnClose);
    connect(area, &QMdiArea::subWindowActivated, this, &Tfrm_Basic::subWindowActivated);
    // Key preview: the window sees the keys of its controls before they do.
    if (!m_keyPreview) {
        m_keyPreview = new KeyPreview(this);
        qApp->installEventFilter(m_keyPreview);
    }

    try {
        FormCreate();
    } catch (...) {
        Dialogs::showCurrentError();
    }
}

void Tfrm_Basic::showForm()
{
    if (!m_subWindow)
        throw Error(QStringLiteral("窗体尚未创建！"));
    if (m_subWindow->isHidden()) {
        FormShow();
        m_subWindow->showMaximized();
    }
    m_subWindow->raise();
    if (QMdiArea *area = m_subWindow->mdiArea())
        area->setActiveSubWindow(m_subWindow);
}

void Tfrm_Basic::FormCreate()
{
    notifyHost(MsgWindowCreated);

    m_closingByHost = false;
    m_dataView = nullptr;
    m_dataSet = nullptr;
    m_saveButton = nullptr;
    m_queryButton = nullptr;
    m_right1 = m_right2 = m_right3 = false;

    m_searchHost = hostMainWindow();
    m_searchHook = QMetaMethod();
    if (m_searchHost) {
        const QMetaObject *meta = m_searchHost->metaObject();
        const int index = meta->indexOfMethod("ResetSearch(QObject*)");
        if (index >= 0)
            m_searchHook = meta->method(index);
    }

    ServerConnection *connection = dm_BasicData ? dm_BasicData->HostConnection : nullptr;
    const auto clientDataSets = findChildren<ClientDataSet *>();
    for (ClientDataSet *cds : clientDataSets)
        cds->setRemoteServer(connection);
}

void Tfrm_Basic::subWindowActivated(QMdiSubWindow *window)
{
    if (!window || window != m_subWindow)
        return;
    // A slot is no place for an exception to leave through.
    try {
        FormActivate();
    } catch (...) {
        Dialogs::showCurrentError();
    }
}

void Tfrm_Basic::FormActivate()
{
    if (!m_closingByHost)
        notifyHost(MsgWindowActivated);
    callSearchHook(dataViewGrid());
}

void Tfrm_Basic::FormClose(CloseAction &action)
{
    const auto clientDataSets = findChildren<ClientDataSet *>();
    if (!m_closingByHost) {
        for (ClientDataSet *cds : clientDataSets) {
            if (!cds->active() || cds->changeCount() <= 0)
                continue;
            const Dialogs::Button answer =
                Dialogs::show(QStringLiteral("详细：您所做的操作并未保存，确定要关闭吗？"),
                              caption(), Dialogs::Icon::Question, Dialogs::Ok | Dialogs::Cancel,
                              Dialogs::Cancel);
            if (answer != Dialogs::Ok) {
                action = CloseAction::None;
                return;
            }
        }
    }
    for (ClientDataSet *cds : clientDataSets) {
        if (cds->active())
            cds->close();
    }
    notifyHost(MsgWindowClosed);
    if (m_instanceRef)
        *m_instanceRef = nullptr;
    action = CloseAction::Free;
}

void Tfrm_Basic::FormDestroy()
{
    const auto dataSets = findChildren<DataSet *>();
    for (DataSet *ds : dataSets) {
        if (ds->active()) {
            try {
                ds->close();
            } catch (...) {
                // A destructor cannot report; the dataset goes with the window either way.
            }
        }
    }
}

void Tfrm_Basic::FormKeyDown(QKeyEvent *event)
{
    if (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter)
        return;
    // The keypad's Enter carries the keypad flag; it is not a modifier the user holds.
    if ((event->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
        return;
    if (QGuiApplication::mouseButtons() != Qt::NoButton)
        return;
    // A box whose text is not yet a value of its field takes it now: a text that cannot be
    // converted is refused here and the box keeps the focus, instead of the refusal arriving in
    // the middle of the focus change, where it would leave the focus half moved.
    if (auto *edit = qobject_cast<DBEdit *>(QApplication::focusWidget()); edit && edit->hasPendingText()) {
        try {
            edit->updateRecord();
        } catch (...) {
            Dialogs::showCurrentError();
            edit->setFocus();
            edit->selectAll();
            return;
        }
    }
    focusNextChild();
}

void Tfrm_Basic::closeEvent(QCloseEvent *event)
{
    CloseAction action = CloseAction::Free;
    FormClose(action);
    if (action == CloseAction::None) {
        event->ignore();
        return;
    }
    event->accept();
    // The window is freed: its datasets close now, while the whole window still exists.
    FormDestroy();
    // Closing the frame destroys it (and this window with it); when the frame itself started
    // the close, this call returns at once and the frame finishes its own close.
    if (m_subWindow)
        m_subWindow->close();
}

bool Tfrm_Basic::event(QEvent *event)
{
    if (HostMessageEvent::is(event, MsgCloseByHost)) {
        m_closingByHost = true;
        return true;
    }
    return QWidget::event(event);
}

void Tfrm_Basic::previewKey(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType())
        return;
    auto *target = static_cast<QWidget *>(watched);
    // A key travels up the parents when a control ignores it; only its first stop, the control
    // with the focus, counts.
    if (target == QApplication::focusWidget() && (target == this || isAncestorOf(target)))
        FormKeyDown(static_cast<QKeyEvent *>(event));
}

void Tfrm_Basic::notifyHost(HostMessage message)
{
    QWidget *host = hostMainWindow();
    if (!host)
        return;
    HostMessageEvent e(message, this);
    QCoreApplication::sendEvent(host, &e);
}

void Tfrm_Basic::callSearchHook(QObject *grid)
{
    if (!m_searchHost || !m_searchHook.isValid())
        throw Error(QStringLiteral("宿主程序的主窗体没有发布ResetSearch！"));
    m_searchHook.invoke(m_searchHost.data(), Qt::DirectConnection, Q_ARG(QObject *, grid));
}

// ---------------------------------------------------------------- registrations

void Tfrm_Basic::RegisterControls(QWidget *dataView, DataSet *dataSet,
                                  QAbstractButton *saveButton, QAbstractButton *queryButton)
{
    setDataView(dataView);
    setDataSet(dataSet);
    setSaveButton(saveButton);
    setQueryButton(queryButton);
}

void Tfrm_Basic::setDataView(QWidget *dataView)
{
    if (m_dataView == dataView)
        return;
    m_dataView = dataView;
    callSearchHook(dataViewGrid());
}

DataSet *Tfrm_Basic::dataSet() const { return static_cast<DataSet *>(m_dataSet.data()); }

void Tfrm_Basic::setDataSet(DataSet *dataSet) { m_dataSet = dataSet; }

QAbstractButton *Tfrm_Basic::saveButton() const { return m_saveButton; }

void Tfrm_Basic::setSaveButton(QAbstractButton *button) { m_saveButton = button; }

QAbstractButton *Tfrm_Basic::queryButton() const { return m_queryButton; }

void Tfrm_Basic::setQueryButton(QAbstractButton *button) { m_queryButton = button; }

QObject *Tfrm_Basic::saveButtonObject() const { return m_saveButton.data(); }

QObject *Tfrm_Basic::queryButtonObject() const { return m_queryButton.data(); }

QObject *Tfrm_Basic::dataViewGrid() const
{
    if (!m_dataView)
        return nullptr;
    if (auto *grid = m_dataView->property("grid").value<QObject *>())
        return grid;
    return m_dataView.data();
}

void Tfrm_Basic::SetRights(const QString &code)
{
    auto flag = [&code](int i) { return code.size() > i && code[i] == QLatin1Char('1'); };
    m_right1 = flag(0);
    m_right2 = flag(1);
    m_right3 = flag(2);
}

} // namespace kv
