#pragma once

#include <atomic>
#include <list>
#include <shared_mutex>
#include <string>
#include <thread>

#include <sys/socket.h>

namespace kvtest {

// A TCP relay on 127.0.0.1 between a client and a real server that misbehaves on request: it
// can go silent, turn newcomers away, cut a connection around a COMMIT, or slow the link down.
// A test points its client at port() instead of the server's port.
class LoopbackRelay {
public:
    // Listens on 127.0.0.1 with a port the system picks; every accepted connection gets its own
    // upstream connection to targetHost:targetPort. Throws std::runtime_error when it cannot
    // listen or cannot resolve the target.
    LoopbackRelay(const std::string &targetHost, int targetPort);
    ~LoopbackRelay(); // stops every thread and closes every socket; never hangs
    LoopbackRelay(const LoopbackRelay &) = delete;
    LoopbackRelay &operator=(const LoopbackRelay &) = delete;

    int port() const { return m_port; }

    // While on, no connection reads or writes either socket: the peer sees no reset, its
    // request simply gets no answer. Off again, forwarding resumes with nothing lost. Once this
    // returns, no connection is still working with the old setting.
    void setStalled(bool on);
    // While on, new connections are accepted and closed at once (a server that cannot be
    // reached); open ones carry on.
    void setRefusingNew(bool on) { m_refusingNew = on; }

    // One-shot: the next client-to-server chunk of any connection that holds the text COMMIT
    // (any case) ends that connection.
    //   BeforeForwarding: both sockets close and the chunk never reaches the server;
    //   AfterAnswer: the chunk is forwarded, the relay waits until the server's answer starts
    //                arriving (reads and throws it away; gives up after a few seconds), then
    //                both sockets close, so the client never sees the answer.
    enum class CommitDrop { None, BeforeForwarding, AfterAnswer };
    void dropNextCommit(CommitDrop how) { m_commitDrop = how; }
    bool commitDropped() const { return m_commitDropped; } // true once the one-shot fired

    // Holds every chunk back this many milliseconds in each direction (keeping order), as a slow
    // network would; 0 turns it off. Applies to chunks read from then on.
    void setDelayEachWay(int milliseconds) { m_delayMs = milliseconds > 0 ? milliseconds : 0; }

    // Counters for reports. Refused connections count as accepted too.
    int connectionsAccepted() const { return m_accepted; }
    long long bytesToServer() const { return m_toServer; }
    long long bytesToClient() const { return m_toClient; }

private:
    struct Connection {
        std::thread thread;
        std::atomic<bool> done{false};
    };

    void acceptLoop();
    void serve(int client);

    sockaddr_storage m_target{};
    socklen_t m_targetLength = 0;
    int m_listener = -1;
    int m_port = 0;

    std::atomic<bool> m_stopping{false};
    std::atomic<bool> m_stalled{false};
    std::atomic<bool> m_refusingNew{false};
    std::atomic<CommitDrop> m_commitDrop{CommitDrop::None};
    std::atomic<bool> m_commitDropped{false};
    std::atomic<int> m_delayMs{0};
    std::atomic<int> m_accepted{0};
    std::atomic<long long> m_toServer{0};
    std::atomic<long long> m_toClient{0};

    // Connections hold it shared while they touch their sockets; setStalled takes it exclusively.
    std::shared_mutex m_ioGate;

    std::list<Connection> m_connections; // only the accept thread touches it until it is joined
    std::thread m_acceptThread;
};

} // namespace kvtest
