#pragma once

#include <QObject>
#include <QString>

namespace kv {

class ClientDataSet;
class ServerConnection;

// The settings of the module's own socket connection. The module never opens it; the values
// are kept only so that a site can point a stand-alone installation at its server. They are
// settings with defaults and must never be logged or shown (the password above all).
struct SocketConnectionSettings {
    QString ServerGUID;
    QString ServerName;
    int Port = 0;
    QString LoginUser;
    QString LoginPassword;
};

// The server side of the module: the host's connection once exec has handed it over, and the
// three scratch command datasets that callers open and close around one query each.
class Tdm_BasicData : public QObject {
    Q_OBJECT
public:
    // Reads the `temp` settings from the module's ini file (section [temp]), falling back to
    // the defaults for every key the file does not have.
    explicit Tdm_BasicData(QObject *parent = nullptr);
    ~Tdm_BasicData() override;

    SocketConnectionSettings temp;
    ClientDataSet *comm = nullptr;
    ClientDataSet *comm1 = nullptr;
    ClientDataSet *comm2 = nullptr;
    // The host's application-server connection; null until the first exec.
    ServerConnection *HostConnection = nullptr;

    // Records the host's connection and re-points comm, comm1 and comm2 at it, unless it is
    // the one already recorded (then nothing is touched).
    void adoptHostConnection(ServerConnection *connection);
};

extern Tdm_BasicData *dm_BasicData;

} // namespace kv
