#pragma once

// Probes of the module's work windows for the tests of the entry point and of the base window:
// a window of the tests' own, datasets with pending changes, and the way to the open windows.
// Only for tests that link the module: it needs the base layer's headers.

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>

#include "data/ClientDataSet.h"
#include "module/ufrm_BasicBoot.h"
#include "support/TestHost.h"
#include "util/Error.h"

namespace kvtest {

// Deletes the windows whose deletion is pending, as the event loop would.
inline void flushDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

// The module's open work window of that name, as the boot window all work windows are.
inline kv::Tfrm_BasicBoot *bootWindow(const TestHost &host, const QString &name)
{
    return qobject_cast<kv::Tfrm_BasicBoot *>(host.moduleWindow(name));
}

// A client dataset of the window with `changes` posted rows pending.
inline kv::ClientDataSet *changedDataSet(QObject *owner, int changes)
{
    auto *cds = new kv::ClientDataSet(owner);
    cds->createDataSet({{QStringLiteral("BILL_CODE"), kv::FieldType::String, 20}});
    for (int i = 0; i < changes; ++i) {
        cds->append();
        cds->field(0)->setAsString(QString::number(100000000000LL + i));
        cds->post();
    }
    return cds;
}

// A dataset that is not a client dataset, like the entry windows' staging queries.
class MemoryDataSet : public kv::DataSet {
public:
    using kv::DataSet::DataSet;

protected:
    void doOpen(kv::FieldDefs &defs, QVector<kv::Row> &) override
    {
        defs = {{QStringLiteral("A"), kv::FieldType::String, 10}};
    }
};

// A work window with client datasets of its own, one of them inside a child widget.
class ProbeWindow : public kv::Tfrm_BasicBoot {
public:
    ProbeWindow()
    {
        setWindowTitle(QStringLiteral("探针"));
        direct = new kv::ClientDataSet(this);
        auto *panel = new QWidget(this);
        nested = new kv::ClientDataSet(panel);
    }
    kv::ClientDataSet *direct;
    kv::ClientDataSet *nested;
    QWidget *view = nullptr;     // registered when shown, as the work windows do
    bool failShow = false;

protected:
    void FormShow() override
    {
        if (failShow)
            throw kv::Error(QStringLiteral("显示失败"));
        RegisterControls(view, direct, nullptr, nullptr);
    }
};

} // namespace kvtest
