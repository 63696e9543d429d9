/*
 * Creates the global data module's three client datasets and three data sources, then copies the
 * host's AllSite and LoginSiteOwner datasets into them. The constructor runs DataModuleCreate and
 * shows any exception instead of rethrowing, so the object exists even when a copy fails.
 * ds_LoginSiteOwner and ds_AllSite2 are attached before any copy is made.
 */
#include "module/udm_GlobalData.h"

#include "data/ClientDataSet.h"
#include "module/HostContext.h"
#include "ui/DataSource.h"
#include "ui/Dialogs.h"

namespace kv {

Tdm_GlobalData *dm_GlobalData = nullptr;

Tdm_GlobalData::Tdm_GlobalData(QObject *parent) : QObject(parent)
{
    setObjectName(QStringLiteral("dm_GlobalData"));
    cdsAllSite = new ClientDataSet(this);
    cdsAllSite->setObjectName(QStringLiteral("cdsAllSite"));
    cdsLoginSiteOwner = new ClientDataSet(this);
    cdsLoginSiteOwner->setObjectName(QStringLiteral("cdsLoginSiteOwner"));
    cdsAllSite2 = new ClientDataSet(this);
    cdsAllSite2->setObjectName(QStringLiteral("cdsAllSite2"));
    ds_AllSite = new DataSource(this);
    ds_AllSite->setObjectName(QStringLiteral("ds_AllSite"));
    ds_LoginSiteOwner = new DataSource(this);
    ds_LoginSiteOwner->setObjectName(QStringLiteral("ds_LoginSiteOwner"));
    ds_LoginSiteOwner->setDataSet(cdsLoginSiteOwner);
    ds_AllSite2 = new DataSource(this);
    ds_AllSite2->setObjectName(QStringLiteral("ds_AllSite2"));
    ds_AllSite2->setDataSet(cdsAllSite2);
    try {
        DataModuleCreate();
    } catch (...) {
        Dialogs::showCurrentError();
    }
}

Tdm_GlobalData::~Tdm_GlobalData() = default;

void Tdm_GlobalData::DataModuleCreate()
{
    // Steps run in order, so a failure here skips the index, leaves ds_AllSite unattached and
    // leaves both later copies unfilled.
    cdsAllSite->copyDataFrom(*GlobalCds(QStringLiteral("AllSite")));
    // The lookup boxes list the sites grouped by finance center; an index keeps that order
    // while the rows stay as copied (cdsAllSite2 shows the host's own order).
    cdsAllSite->addIndex(IndexDef{QStringLiteral("idxFinanceCenter"),
                                  QStringLiteral("SUPERIOR_FINANCE_CENTER"), {}, {}});
    // Activates the index, so the rows are read in finance-center order.
    cdsAllSite->setIndexName(QStringLiteral("idxFinanceCenter"));
    ds_AllSite->setDataSet(cdsAllSite);

    // Runs only after the AllSite copy and index have succeeded.
    cdsLoginSiteOwner->copyDataFrom(*GlobalCds(QStringLiteral("LoginSiteOwner")));
    cdsAllSite2->copyDataFrom(*GlobalCds(QStringLiteral("AllSite")));
}

} // namespace kv
