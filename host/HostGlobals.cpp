/*
 * Keeps the host's named text values and data sets, both looked up by name with ASCII case ignored
 * and both parented to m_owner. publishLogin writes the login settings into values.
 * loadSiteDataSets then reads the "site" value and opens three site queries on the server. From
 * the login site's row it derives OwnerSite and FinanceCenter when those are still empty. Because
 * of this, "site" must be set, for example by publishLogin, before loadSiteDataSets runs.
 */
#include "HostGlobals.h"

#include "HostSettings.h"
#include "PriceService.h"
#include "data/ClientDataSet.h"
#include "server/ServerConnection.h"
#include "util/SqlText.h"

namespace kv {

HostValue::HostValue(const QString &name, const QString &text, QObject *parent)
    : QObject(parent), m_text(text)
{
    setObjectName(name);
}

void HostValue::setText(const QString &text)
{
    // Setting the same text again emits nothing, so listeners only hear real changes.
    if (text == m_text)
        return;
    m_text = text;
    emit textChanged(m_text);
}

// Only A to Z are folded to lower case. Other characters, non-ASCII letters included, must match
// exactly, and strings of different lengths never match.
bool HostGlobals::sameName(const QString &a, const QString &b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        QChar x = a.at(i), y = b.at(i);
        if (x.unicode() >= 'A' && x.unicode() <= 'Z')
            x = QChar(x.unicode() + 32);
        if (y.unicode() >= 'A' && y.unicode() <= 'Z')
            y = QChar(y.unicode() + 32);
        if (x != y)
            return false;
    }
    return true;
}

void HostGlobals::setValue(const QString &name, const QString &text)
{
    for (QObject *o : std::as_const(m_values)) {
        if (sameName(o->objectName(), name)) {
            // An existing value is updated through its "text" property. A name that differs only
            // in ASCII case updates the first match and keeps that match's spelling.
            o->setProperty("text", text);
            return;
        }
    }
    // New values are parented to m_owner, which then owns them.
    m_values.append(new HostValue(name, text, m_owner));
}

QString HostGlobals::value(const QString &name) const
{
    for (QObject *o : m_values) {
        if (sameName(o->objectName(), name))
            return o->property("text").toString();
    }
    // An unknown name reads as an empty string, the same as a value that was set empty.
    return QString();
}

void HostGlobals::addDataSet(DataSet *dataSet)
{
    // Reparented to m_owner even when it replaces another set.
    dataSet->setParent(m_owner);
    for (qsizetype i = 0; i < m_dataSets.size(); ++i) {
        if (sameName(m_dataSets.at(i)->objectName(), dataSet->objectName())) {
            // A set with the same name is deleted and its slot reused, so pointers taken earlier
            // from dataSet() for that name are no longer valid.
            delete m_dataSets.at(i);
            m_dataSets[i] = dataSet;
            return;
        }
    }
    m_dataSets.append(dataSet);
}

DataSet *HostGlobals::dataSet(const QString &name) const
{
    for (DataSet *d : m_dataSets) {
        if (sameName(d->objectName(), name))
            return d;
    }
    return nullptr;
}

void publishLogin(HostGlobals &globals, const HostSettings &settings, const KvPriceService *priceTable)
{
    globals.setValue(QStringLiteral("employeeName"), settings.employeeName);
    globals.setValue(QStringLiteral("employeeCode"), settings.employeeCode);
    globals.setValue(QStringLiteral("site"), settings.site);
    globals.setValue(QStringLiteral("OwnerSite"), settings.ownerSite);
    globals.setValue(QStringLiteral("FinanceCenter"), settings.financeCenter);
    globals.setValue(QStringLiteral("Offline"), settings.offlineValue());
    globals.setValue(QStringLiteral("AllBill"), settings.billRule);
    globals.setValue(QStringLiteral("LocalDataFolder"), settings.localDataFolder());
    // The price service is passed as its address written in decimal, or as an empty string when
    // there is none.
    globals.setValue(QStringLiteral("CalcPrice"),
                     priceTable ? QString::number(reinterpret_cast<quintptr>(priceTable)) : QString());
}

void loadSiteDataSets(HostGlobals &globals, ServerConnection &server)
{
    const QString columns = QStringLiteral(
        "select SITE_CODE, SITE_NAME, TYPE, SUPERIOR_SITE, SUPERIOR_FINANCE_CENTER from TAB_SITE");
    const QString site = globals.value(QStringLiteral("site"));
    const QString quoted = sqlQuote(site);

    // Each set is added to globals before it is opened, replacing any older set of the same name,
    // and then runs its query through server.
    auto make = [&](const QString &name, const QString &sql) {
        auto *ds = new ClientDataSet();
        ds->setObjectName(name);
        globals.addDataSet(ds);
        ds->setRemoteServer(&server);
        ds->setCommandText(sql);
        ds->open();
        return ds;
    };
    make(QStringLiteral("AllSite"), columns + QStringLiteral(" order by SITE_CODE"));
    // The login site heads its own list: the site boxes of the dispatch windows start with it.
    make(QStringLiteral("LoginSiteOwner"),
         columns + QStringLiteral(" where SITE_NAME = %1 or SUPERIOR_SITE = %1 order by SITE_CODE").arg(quoted));
    ClientDataSet *login = make(QStringLiteral("loginSite"),
                                columns + QStringLiteral(" where SITE_NAME = %1").arg(quoted));

    // Without a row for the login site, OwnerSite and FinanceCenter keep whatever values were set
    // before.
    if (!login->isEmpty()) {
        login->first();
        const QString type = login->fieldByName(QStringLiteral("TYPE"))->asString();
        const QString superior = login->fieldByName(QStringLiteral("SUPERIOR_SITE"))->asString().trimmed();
        const QString center =
            login->fieldByName(QStringLiteral("SUPERIOR_FINANCE_CENTER"))->asString().trimmed();
        // Filled only when still empty. A type containing 二级 with a non-blank superior site makes
        // that superior the owner site; otherwise the login site owns itself.
        if (globals.value(QStringLiteral("OwnerSite")).isEmpty())
            globals.setValue(QStringLiteral("OwnerSite"),
                             type.contains(QStringLiteral("二级")) && !superior.isEmpty() ? superior : site);
        // A blank finance center falls back to the login site.
        if (globals.value(QStringLiteral("FinanceCenter")).isEmpty())
            globals.setValue(QStringLiteral("FinanceCenter"), center.isEmpty() ? site : center);
    }
}

} // namespace kv
