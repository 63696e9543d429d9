#pragma once

#include "DemoData.h"
#include "HostMainWindow.h"
#include "HostSettings.h"
#include "PriceService.h"
#include "ServerSetup.h"
#include "data/DataSet.h"
#include "server/SqliteServer.h"

namespace kvtest {

// A demo server of the day the demo data is made for, shared by the host's tests that only
// read it (one per test binary).
inline kv::SqliteServer &demoServer()
{
    static kv::SqliteServer *server = [] {
        auto *s = new kv::SqliteServer(QStringLiteral(":memory:"));
        kv::installServerSchema(*s);
        kv::DemoData::populate(*s, QDateTime(QDate(2024, 6, 15), QTime(14, 30)));
        return s;
    }();
    return *server;
}

// A host window with the demo login and its site datasets, as the program starts it.
struct HostWithSites {
    kv::HostMainWindow window;
    HostWithSites()
    {
        kv::HostSettings settings;
        kv::DemoData::applyLogin(settings);
        window.setSettings(settings);
        window.setServer(&demoServer());
        window.publishLogin(settings, kv::PriceService::table());
        window.loadSiteDataSets(demoServer());
    }
    kv::DataSet &allSite() const { return *window.globalDataSet(QStringLiteral("AllSite")); }
};

} // namespace kvtest
