#include "LoopbackRelay.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <deque>
#include <mutex>
#include <stdexcept>

#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <unistd.h>

namespace kvtest {

namespace {

using Clock = std::chrono::steady_clock;

// Short enough that flag changes and shutdown are noticed at once, long enough not to spin.
constexpr int kTickMs = 10;
// A server that has not started answering a COMMIT by then is not going to.
constexpr auto kAnswerWait = std::chrono::seconds(5);
// Past this much queued data a side is not read, so a slow reader cannot make the relay hoard.
constexpr size_t kQueueLimit = 1 << 20;

std::runtime_error systemError(const std::string &what)
{
    return std::runtime_error("LoopbackRelay: " + what + ": " + std::strerror(errno));
}

bool mentionsCommit(const char *data, size_t size)
{
    static const char word[] = "commit";
    const char *end = data + size;
    return std::search(data, end, word, word + sizeof word - 1, [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) == b;
           }) != end;
}

// Both the client and the server set it on their own sockets; the relay must not bring back the
// small-write coalescing they turned off, or every round trip could gain a delayed-ACK wait.
void noDelay(int fd)
{
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

// One direction of a connection: what was read from one socket and waits to go to the other.
struct Pipe {
    struct Chunk {
        Clock::time_point due;
        std::string data;
        bool commit = false; // its delivery arms the wait for the answer to swallow
    };
    int from;
    int to;
    std::atomic<long long> &counter;
    std::deque<Chunk> queue;
    size_t queued = 0; // bytes in queue
    size_t sent = 0;   // bytes of queue.front() already written
    bool ended = false; // `from` closed its side

    bool frontDue(Clock::time_point now) const { return !queue.empty() && queue.front().due <= now; }
};

} // namespace

LoopbackRelay::LoopbackRelay(const std::string &targetHost, int targetPort)
{
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *found = nullptr;
    const std::string service = std::to_string(targetPort);
    if (getaddrinfo(targetHost.c_str(), service.c_str(), &hints, &found) != 0 || !found)
        throw std::runtime_error("LoopbackRelay: cannot resolve " + targetHost);
    std::memcpy(&m_target, found->ai_addr, found->ai_addrlen);
    m_targetLength = found->ai_addrlen;
    freeaddrinfo(found);

    m_listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_listener < 0)
        throw systemError("socket");
    int one = 1;
    setsockopt(m_listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (bind(m_listener, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0
        || listen(m_listener, 64) != 0
        || getsockname(m_listener, reinterpret_cast<sockaddr *>(&address), &length) != 0) {
        const std::runtime_error error = systemError("cannot listen on 127.0.0.1");
        close(m_listener);
        throw error;
    }
    m_port = ntohs(address.sin_port);
    m_acceptThread = std::thread([this] { acceptLoop(); });
}

LoopbackRelay::~LoopbackRelay()
{
    m_stopping = true;
    m_acceptThread.join();
    for (Connection &connection : m_connections)
        connection.thread.join();
    close(m_listener);
}

void LoopbackRelay::setStalled(bool on)
{
    std::unique_lock<std::shared_mutex> gate(m_ioGate);
    m_stalled = on;
}

void LoopbackRelay::acceptLoop()
{
    while (!m_stopping) {
        for (auto it = m_connections.begin(); it != m_connections.end();) {
            if (!it->done)
                ++it;
            else {
                it->thread.join();
                it = m_connections.erase(it);
            }
        }
        pollfd listener{m_listener, POLLIN, 0};
        if (poll(&listener, 1, kTickMs) <= 0)
            continue;
        const int client = accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0)
            continue;
        ++m_accepted;
        if (m_refusingNew) {
            close(client);
            continue;
        }
        Connection &connection = m_connections.emplace_back();
        connection.thread = std::thread([this, client, &connection] {
            serve(client);
            connection.done = true;
        });
    }
}

void LoopbackRelay::serve(int client)
{
    // Connecting on loopback either succeeds or is refused at once, so it cannot delay shutdown.
    const int server = socket(m_target.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (server < 0 || connect(server, reinterpret_cast<sockaddr *>(&m_target), m_targetLength) != 0) {
        if (server >= 0)
            close(server);
        close(client);
        return;
    }
    noDelay(client);
    noDelay(server);

    Pipe up{client, server, m_toServer, {}};
    Pipe down{server, client, m_toClient, {}};
    bool awaitingAnswer = false; // a COMMIT went up and whatever comes back is to be swallowed
    Clock::time_point answerDeadline;
    char buffer[16384];
    bool open = true;

    while (open && !m_stopping) {
        if (m_stalled) {
            std::this_thread::sleep_for(std::chrono::milliseconds(kTickMs));
            continue;
        }
        Clock::time_point now = Clock::now();
        if (awaitingAnswer && now >= answerDeadline)
            break;

        pollfd fds[2] = {{client, 0, 0}, {server, 0, 0}};
        auto slot = [&](int fd) -> pollfd & { return fd == client ? fds[0] : fds[1]; };
        int timeout = kTickMs;
        for (Pipe *pipe : {&up, &down}) {
            if (!pipe->ended && pipe->queued < kQueueLimit)
                slot(pipe->from).events |= POLLIN;
            if (pipe->frontDue(now))
                slot(pipe->to).events |= POLLOUT;
            else if (!pipe->queue.empty()) {
                auto wait = std::chrono::ceil<std::chrono::milliseconds>(pipe->queue.front().due - now);
                timeout = std::min<int>(timeout, static_cast<int>(wait.count()));
            }
        }
        if (poll(fds, 2, timeout) < 0 && errno != EINTR)
            break;

        // Stalling may have been switched on while poll() waited: nothing may be touched then.
        std::shared_lock<std::shared_mutex> gate(m_ioGate);
        if (m_stalled)
            continue;
        now = Clock::now();
        for (Pipe *pipe : {&up, &down}) {
            const pollfd &in = slot(pipe->from);
            if (open && (in.events & POLLIN) && (in.revents & (POLLIN | POLLHUP | POLLERR))) {
                const ssize_t n = recv(pipe->from, buffer, sizeof buffer, MSG_DONTWAIT);
                if (n == 0)
                    pipe->ended = true;
                else if (n < 0)
                    open = errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
                else if (pipe == &down && awaitingAnswer) {
                    m_commitDropped = true; // the answer started: the client must never see it
                    open = false;
                } else {
                    Pipe::Chunk chunk{now + std::chrono::milliseconds(m_delayMs), {buffer, size_t(n)}};
                    if (pipe == &up && mentionsCommit(buffer, size_t(n))) {
                        const CommitDrop how = m_commitDrop.exchange(CommitDrop::None);
                        if (how == CommitDrop::BeforeForwarding) {
                            m_commitDropped = true;
                            open = false;
                            continue;
                        }
                        chunk.commit = how == CommitDrop::AfterAnswer;
                    }
                    pipe->queued += chunk.data.size();
                    pipe->queue.push_back(std::move(chunk));
                }
            }

            const pollfd &out = slot(pipe->to);
            if (open && (out.events & POLLOUT) && (out.revents & (POLLOUT | POLLHUP | POLLERR))) {
                const Pipe::Chunk &front = pipe->queue.front();
                const ssize_t n = send(pipe->to, front.data.data() + pipe->sent,
                                       front.data.size() - pipe->sent, MSG_DONTWAIT | MSG_NOSIGNAL);
                if (n < 0) {
                    open = errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
                } else {
                    pipe->counter += n;
                    pipe->sent += size_t(n);
                    if (pipe->sent == front.data.size()) {
                        if (front.commit) {
                            awaitingAnswer = true;
                            answerDeadline = now + kAnswerWait;
                        }
                        pipe->queued -= front.data.size();
                        pipe->sent = 0;
                        pipe->queue.pop_front();
                    }
                }
            }
            // A side that hung up ends the connection once what it sent has been passed on.
            if (pipe->ended && pipe->queue.empty())
                open = false;
        }
    }
    // Timed out waiting for the answer to a swallowed COMMIT: the connection is cut all the same.
    if (awaitingAnswer)
        m_commitDropped = true;
    close(client);
    close(server);
}

} // namespace kvtest
