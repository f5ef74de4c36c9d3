// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Servers on 127.0.0.1 for the update tests. Each picks a free port, runs on threads of its own and stops
// when destroyed; none serves a connection for longer than kServerLimit.

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace morl3test
{

inline constexpr std::chrono::seconds kServerLimit { 20 };

/** A cpp-httplib server (TLS or plain) answering every GET with the given handler. */
class LocalHttpServer
{
public:
    using Handler = std::function<void (const httplib::Request&, httplib::Response&)>;

    /** TLS with the given certificate and key. */
    LocalHttpServer (const std::string& certPath, const std::string& keyPath, Handler handler);
    /** TLS with a context set up by the caller (protocol limits and the like). */
    LocalHttpServer (const std::function<bool (SSL_CTX&)>& setupContext, Handler handler);
    /** Plain HTTP. */
    explicit LocalHttpServer (Handler handler);
    ~LocalHttpServer();

    int port() const { return mPort; }
    int requests() const { return mRequests.load(); }
    bool stopping() const { return mStopping.load(); }

private:
    void start (Handler handler);

    std::unique_ptr<httplib::Server> mServer;
    std::atomic<int> mRequests { 0 };
    std::atomic<bool> mStopping { false };
    int mPort = -1;
    std::thread mThread;
};

/** A raw listener for servers that misbehave below HTTP. */
class MisbehavingServer
{
public:
    enum class Kind
    {
        silentAfterAccept, // accepts the connection and never says a word (stalls the TLS handshake)
        trickledTlsHeaders, // completes the handshake, then sends header bytes one at a time
        neverAccepting, // its accept queue is kept full: a client's connect gets no answer at all
    };

    MisbehavingServer (Kind kind, const std::string& certPath = {}, const std::string& keyPath = {});
    ~MisbehavingServer();

    int port() const { return mPort; }
    int connections() const { return mConnections.load(); }

private:
    void run();
    void serve (int fd);

    Kind mKind;
    SSL_CTX* mContext = nullptr;
    int mListener = -1, mPort = -1;
    int mQueueFiller = -1; // neverAccepting: the one connection that fills the accept queue
    std::atomic<bool> mStop { false };
    std::atomic<int> mConnections { 0 };
    std::thread mThread;
};

/** A port on 127.0.0.1 that nobody listens on (bound once, then closed). */
int closedPort();

/** "https://127.0.0.1:<port>" */
std::string localBase (int port, const char* scheme = "https");

} // namespace morl3test
