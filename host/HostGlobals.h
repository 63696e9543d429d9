#pragma once

#include <QObject>
#include <QString>

#include "hostapi/HostInterface.h"

namespace kv {

class DataSet;
class ServerConnection;
struct HostSettings;

// One entry of the host's global values: the objectName is the value's name, "text" its value.
class HostValue : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
public:
    HostValue(const QString &name, const QString &text, QObject *parent = nullptr);
    QString text() const { return m_text; }
    void setText(const QString &text);
signals:
    void textChanged(const QString &text);

private:
    QString m_text;
};

// The two lists the host publishes to the module (GlobalValueAddr, GlobalCdsAddr). Their
// entries are owned by `owner`; names compare without regard to the case of A-Z only.
class HostGlobals {
public:
    explicit HostGlobals(QObject *owner) : m_owner(owner) {}

    void setValue(const QString &name, const QString &text);
    QString value(const QString &name) const; // empty when missing
    void addDataSet(DataSet *dataSet);        // replaces a dataset of the same name
    DataSet *dataSet(const QString &name) const;

    const GlobalValueList &values() const { return m_values; }
    const GlobalDataSetList &dataSets() const { return m_dataSets; }

    static bool sameName(const QString &a, const QString &b);

private:
    QObject *m_owner;
    GlobalValueList m_values;
    GlobalDataSetList m_dataSets;
};

// The login values of the settings, the staging folder (LocalDataFolder) and the price
// table's address (CalcPrice).
void publishLogin(HostGlobals &globals, const HostSettings &settings, const KvPriceService *priceTable);

// AllSite (every site), LoginSiteOwner (the login site and the sites under it) and loginSite
// (the login site's row) from the server's site table. OwnerSite and FinanceCenter, when the
// settings leave them empty, follow from the login site's row.
void loadSiteDataSets(HostGlobals &globals, ServerConnection &server);

} // namespace kv
