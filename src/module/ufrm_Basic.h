#pragma once

#include <QAbstractButton>
#include <QMdiSubWindow>
#include <QMetaMethod>
#include <QPointer>
#include <QWidget>

#include "hostapi/HostInterface.h"

class QKeyEvent;

namespace kv {

class DataSet;

// The base of every work window: an MDI child of the host's main window that tells the host
// when it is created, activated and closed, lets the host reach its grid, dataset and save and
// query buttons, puts its client datasets on the host's connection and asks before unsaved
// client-dataset changes are dropped.
//
// Life of a window: construct (controls and datasets as children) -> createForm() (into the MDI
// area, then FormCreate, whose errors are shown and do not stop the window) -> SetRights,
// SetInstanceRef -> showForm() (FormShow, visible maximised, brought to the front).
class Tfrm_Basic : public QWidget {
    Q_OBJECT
    // What the host reads from the active window.
    Q_PROPERTY(QObject *SaveButton READ saveButtonObject)
    Q_PROPERTY(QObject *QueryButton READ queryButtonObject)
    Q_PROPERTY(QObject *DataViewGrid READ dataViewGrid)
    Q_PROPERTY(QWidget *DataView READ dataView)
    Q_PROPERTY(QObject *DataSet READ dataSetObject)
    Q_PROPERTY(bool Right1 READ right1)
    Q_PROPERTY(bool Right2 READ right2)
    Q_PROPERTY(bool Right3 READ right3)
    Q_PROPERTY(bool ClosingByHost READ closingByHost)
    // The criteria of the rows shown, in one line, for the head of a printed list.
    Q_PROPERTY(QString QueryCriteria READ queryCriteria)

public:
    // What a close request ends in: the window stays, or it is freed.
    enum class CloseAction { None, Free };

    explicit Tfrm_Basic(QWidget *parent = nullptr);
    ~Tfrm_Basic() override;

    // Makes the window an MDI child of the host's main window and runs FormCreate. An error of
    // FormCreate is shown by the standard error display and the window goes on; a missing host
    // main window or MDI area throws.
    void createForm();
    // Runs FormShow when the window becomes visible, shows it maximised and brings it to the
    // front. Errors of FormShow propagate.
    void showForm();
    QMdiSubWindow *subWindow() const { return m_subWindow; }
    QString caption() const { return windowTitle(); }

    // --- registrations read by the host (none allowed for each)
    void RegisterControls(QWidget *dataView, DataSet *dataSet, QAbstractButton *saveButton,
                          QAbstractButton *queryButton);
    QWidget *dataView() const { return m_dataView; }
    // A different data view is registered and handed to the host's search at once.
    void setDataView(QWidget *dataView);
    DataSet *dataSet() const;
    void setDataSet(DataSet *dataSet);
    QAbstractButton *saveButton() const;
    void setSaveButton(QAbstractButton *button);
    QAbstractButton *queryButton() const;
    void setQueryButton(QAbstractButton *button);
    // The grid of the registered data view: its "grid" property, or the data view itself.
    QObject *dataViewGrid() const;

    // --- rights and the instance slot, handed over by exec
    void SetRights(const QString &code);
    bool right1() const { return m_right1; }
    bool right2() const { return m_right2; }
    bool right3() const { return m_right3; }
    void SetInstanceRef(QPointer<Tfrm_Basic> *slot) { m_instanceRef = slot; }
    bool closingByHost() const { return m_closingByHost; }
    // The window's criteria controls as they stand (queryCriteriaText).
    QString queryCriteria() const;

protected:
    // The window's creation handler; overrides run the inherited one first.
    virtual void FormCreate();
    virtual void FormShow() {}
    virtual void FormActivate();
    virtual void FormClose(CloseAction &action);
    // Closes every open dataset of the window, of any class.
    void FormDestroy();
    // Enter without modifiers moves the focus to the next control. The key is not consumed.
    virtual void FormKeyDown(QKeyEvent *event);

    // Sends a window message to the host's main window and returns after it was handled.
    void notifyHost(HostMessage message);
    // The host's ResetSearch with the given grid (or none).
    void callSearchHook(QObject *grid);

    bool event(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    // Key preview: an application-wide filter object of its own, so that a window that also
    // filters some of its controls directly still sees each key once.
    class KeyPreview;
    void previewKey(QObject *watched, QEvent *event);
    void subWindowActivated(QMdiSubWindow *window);

    QPointer<QMdiSubWindow> m_subWindow;
    bool m_closingByHost = false;
    QPointer<QWidget> m_dataView;
    QPointer<QObject> m_dataSet;
    QPointer<QAbstractButton> m_saveButton;
    QPointer<QAbstractButton> m_queryButton;
    QPointer<Tfrm_Basic> *m_instanceRef = nullptr;
    bool m_right1 = false, m_right2 = false, m_right3 = false;
    QPointer<QObject> m_searchHost;
    QMetaMethod m_searchHook;
    KeyPreview *m_keyPreview = nullptr;

    QObject *saveButtonObject() const;
    QObject *queryButtonObject() const;
    QObject *dataSetObject() const { return m_dataSet; }
};

} // namespace kv
