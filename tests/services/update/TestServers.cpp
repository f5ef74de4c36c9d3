// SPDX-License-Identifier: GPL-3.0-or-later
#include "TestServers.h"

#include <openssl/ssl.h>

#include <arpa/inet.h>
#include <csignal>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace morl3test
{
namespace
{

using Clock = std::chrono::steady_clock;

sockaddr_in loopback (int port)
{
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
    address.sin_port = htons (static_cast<uint16_t> (port));
    return address;
}

int listenOnLoopback (int& port, int backlog = 8)
{
    const int fd = ::socket (AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        throw std::runtime_error ("test server: socket");
    sockaddr_in address = loopback (0);
    socklen_t length = sizeof (address);
    if (::bind (fd, reinterpret_cast<sockaddr*> (&address), length) != 0 || ::listen (fd, backlog) != 0
        || ::getsockname (fd, reinterpret_cast<sockaddr*> (&address), &length) != 0)
    {
        ::close (fd);
        throw std::runtime_error ("test server: bind");
    }
    port = ntohs (address.sin_port);
    return fd;
}

// Writes to a client that went away raise SIGPIPE on the writing thread. Server threads (and the worker
// threads they start, which inherit the mask) keep it blocked, so that only the client's own handling is
// tested.
void blockSigpipeOnThisThread()
{
    sigset_t pipe;
    sigemptyset (&pipe);
    sigaddset (&pipe, SIGPIPE);
    pthread_sigmask (SIG_BLOCK, &pipe, nullptr);
}

bool waitReadable (int fd, int milliseconds)
{
    pollfd p { fd, POLLIN, 0 };
    return ::poll (&p, 1, milliseconds) > 0;
}

} // namespace

LocalHttpServer::LocalHttpServer (const std::string& certPath, const std::string& keyPath, Handler handler)
    : mServer (std::make_unique<httplib::SSLServer> (certPath.c_str(), keyPath.c_str()))
{
    start (std::move (handler));
}

LocalHttpServer::LocalHttpServer (const std::function<bool (SSL_CTX&)>& setupContext, Handler handler)
    : mServer (std::make_unique<httplib::SSLServer> (setupContext))
{
    start (std::move (handler));
}

LocalHttpServer::LocalHttpServer (Handler handler)
    : mServer (std::make_unique<httplib::Server>())
{
    start (std::move (handler));
}

void LocalHttpServer::start (Handler handler)
{
    if (!mServer->is_valid())
        throw std::runtime_error ("test server: invalid TLS set-up");
    // Making a cpp-httplib server sets SIGPIPE to be ignored process-wide. The plug-in makes no server, so
    // put the default back: a client write that raised it would end this program as it would end a host.
    std::signal (SIGPIPE, SIG_DFL);
    mServer->Get (".*",
        [this, handler = std::move (handler)] (const httplib::Request& request, httplib::Response& response)
        {
            ++mRequests;
            handler (request, response);
        });
    mPort = mServer->bind_to_any_port ("127.0.0.1");
    if (mPort <= 0)
        throw std::runtime_error ("test server: bind");
    mThread = std::thread (
        [this]
        {
            blockSigpipeOnThisThread();
            mServer->listen_after_bind();
        });
    const auto giveUp = Clock::now() + std::chrono::seconds (5);
    while (!mServer->is_running() && Clock::now() < giveUp)
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
}

LocalHttpServer::~LocalHttpServer()
{
    mStopping = true;
    mServer->stop();
    if (mThread.joinable())
        mThread.join();
}

MisbehavingServer::MisbehavingServer (Kind kind, const std::string& certPath, const std::string& keyPath)
    : mKind (kind)
{
    if (kind == Kind::trickledTlsHeaders)
    {
        mContext = SSL_CTX_new (TLS_server_method());
        if (mContext == nullptr
            || SSL_CTX_use_certificate_file (mContext, certPath.c_str(), SSL_FILETYPE_PEM) != 1
            || SSL_CTX_use_PrivateKey_file (mContext, keyPath.c_str(), SSL_FILETYPE_PEM) != 1)
        {
            SSL_CTX_free (mContext);
            throw std::runtime_error ("test server: TLS context");
        }
    }
    if (kind == Kind::neverAccepting)
    {
        // A backlog of 0 queues one connection; with that one made here and never accepted, the kernel
        // drops every later SYN, so a client's connect waits in vain.
        mListener = listenOnLoopback (mPort, 0);
        mQueueFiller = ::socket (AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const sockaddr_in address = loopback (mPort);
        if (mQueueFiller < 0
            || ::connect (mQueueFiller, reinterpret_cast<const sockaddr*> (&address), sizeof (address)) != 0)
        {
            ::close (mListener);
            throw std::runtime_error ("test server: cannot fill the accept queue");
        }
        return; // no thread: nothing is ever accepted
    }
    mListener = listenOnLoopback (mPort);
    mThread = std::thread (
        [this]
        {
            blockSigpipeOnThisThread();
            run();
        });
}

MisbehavingServer::~MisbehavingServer()
{
    mStop = true;
    if (mThread.joinable())
        mThread.join();
    ::close (mListener);
    if (mQueueFiller >= 0)
        ::close (mQueueFiller);
    SSL_CTX_free (mContext);
}

void MisbehavingServer::run()
{
    const auto end = Clock::now() + kServerLimit;
    while (!mStop && Clock::now() < end)
    {
        if (!waitReadable (mListener, 20))
            continue;
        const int fd = ::accept4 (mListener, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        ++mConnections;
        serve (fd);
        ::close (fd);
    }
}

void MisbehavingServer::serve (int fd)
{
    const auto end = Clock::now() + kServerLimit;
    if (mKind == Kind::silentAfterAccept)
    {
        // Hold the connection until the client goes away.
        char scratch[256];
        while (!mStop && Clock::now() < end)
            if (waitReadable (fd, 20) && ::recv (fd, scratch, sizeof (scratch), 0) <= 0)
                return;
        return;
    }

    timeval fiveSeconds { 5, 0 };
    ::setsockopt (fd, SOL_SOCKET, SO_RCVTIMEO, &fiveSeconds, sizeof (fiveSeconds));
    ::setsockopt (fd, SOL_SOCKET, SO_SNDTIMEO, &fiveSeconds, sizeof (fiveSeconds));
    SSL* ssl = SSL_new (mContext);
    SSL_set_fd (ssl, fd);
    char request[4096];
    if (SSL_accept (ssl) == 1 && SSL_read (ssl, request, sizeof (request)) > 0)
    {
        const std::string head = "HTTP/1.1 200 OK\r\n";
        if (SSL_write (ssl, head.data(), static_cast<int> (head.size())) > 0)
        {
            // Endless short header lines, one byte every 50 ms: each read of the client gets data in time.
            const char line[] = "X-Slow: a\r\n";
            for (std::size_t i = 0; !mStop && Clock::now() < end; ++i)
            {
                if (SSL_write (ssl, &line[i % (sizeof (line) - 1)], 1) <= 0)
                    break;
                std::this_thread::sleep_for (std::chrono::milliseconds (50));
            }
        }
    }
    SSL_free (ssl);
}

int closedPort()
{
    int port = -1;
    ::close (listenOnLoopback (port));
    return port;
}

std::string localBase (int port, const char* scheme)
{
    return std::string (scheme) + "://127.0.0.1:" + std::to_string (port);
}

} // namespace morl3test
