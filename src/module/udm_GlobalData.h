#pragma once

#include <QObject>

namespace kv {

class ClientDataSet;
class DataSource;

// Snapshots of the host's site datasets, taken once when the module is loaded and never
// refreshed; the site lookup boxes list them and the windows locate site rows in cdsAllSite.
class Tdm_GlobalData : public QObject {
    Q_OBJECT
public:
    // Runs the creation handler: a missing host dataset is shown by the standard error display,
    // the copies from the failing one on stay closed, and the data module still exists.
    explicit Tdm_GlobalData(QObject *parent = nullptr);
    ~Tdm_GlobalData() override;

    ClientDataSet *cdsAllSite = nullptr;        // ordered by SUPERIOR_FINANCE_CENTER
    ClientDataSet *cdsLoginSiteOwner = nullptr;
    ClientDataSet *cdsAllSite2 = nullptr;       // the same rows in the host's order
    // The list sources of the site lookup boxes. ds_AllSite is attached once cdsAllSite holds
    // its copy; it stays unattached when the host has no AllSite.
    DataSource *ds_AllSite = nullptr;
    DataSource *ds_LoginSiteOwner = nullptr;
    DataSource *ds_AllSite2 = nullptr;

private:
    void DataModuleCreate();
};

extern Tdm_GlobalData *dm_GlobalData;

} // namespace kv
