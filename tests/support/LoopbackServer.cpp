#include "support/LoopbackServer.h"

#include <arpa/inet.h>
#include <libsoup/soup.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cmath>
#include <stdexcept>

namespace mivora::test {

// One held-back reply: its message stays paused until answerLater fires. timer is reset to 0 once
// the timer has fired, so the destructor does not remove a source that is already gone.
struct Delayed {
    LoopbackServer::Impl* impl;
    SoupServerMessage* message;
    ServedReply reply;
    guint timer = 0;
};

// Reached by the C callback through its user-data pointer. requests points at the owning server's
// vector, delayed owns its records until the destructor frees them, and silent holds paused
// messages that are never answered.
struct LoopbackServer::Impl {
    SoupServer* server = nullptr;
    std::vector<ServedRequest>* requests = nullptr;
    std::map<std::string, Handler> handlers;
    std::vector<Delayed*> delayed;
    std::vector<SoupServerMessage*> silent;
};

namespace {

// With an empty contentType the body is appended raw and no Content-Type is set here; otherwise
// set_response sets both. Headers are replaced, so a handler's header overrides any earlier value
// of that name.
void applyReply(SoupServerMessage* message, const ServedReply& reply) {
    soup_server_message_set_status(message, static_cast<guint>(reply.status), nullptr);
    SoupMessageHeaders* headers = soup_server_message_get_response_headers(message);
    for (const auto& [name, value] : reply.headers)
        soup_message_headers_replace(headers, name.c_str(), value.c_str());
    if (reply.contentType.empty())
        soup_message_body_append(soup_server_message_get_response_body(message), SOUP_MEMORY_COPY,
                                 reply.body.data(), reply.body.size());
    else
        soup_server_message_set_response(message, reply.contentType.c_str(), SOUP_MEMORY_COPY,
                                         reply.body.data(), reply.body.size());
}

// Fills the response, then unpauses the message so libsoup sends it. Returning G_SOURCE_REMOVE
// makes the timer fire once.
gboolean answerLater(gpointer data) {
    auto* d = static_cast<Delayed*>(data);
    d->timer = 0;
    applyReply(d->message, d->reply);
    soup_server_message_unpause(d->message);
    return G_SOURCE_REMOVE;
}

// Names are lower-cased so tests can look headers up whatever the client's spelling. A repeated
// header keeps only its last value.
void collectHeader(const char* name, const char* value, gpointer data) {
    auto* headers = static_cast<std::map<std::string, std::string>*>(data);
    gchar* lower = g_ascii_strdown(name, -1);
    (*headers)[lower] = value;
    g_free(lower);
}

// The handler is registered with a null path, so every request comes here. It is recorded before
// dispatch, so 404s and silent requests also show in requests().
void handle(SoupServer*, SoupServerMessage* message, const char* path, GHashTable*, gpointer data) {
    auto* impl = static_cast<LoopbackServer::Impl*>(data);
    ServedRequest request;
    request.method = soup_server_message_get_method(message);
    request.path = path;
    GUri* uri = soup_server_message_get_uri(message);
    if (const char* q = g_uri_get_query(uri)) {
        request.rawQuery = q;
        request.query = HttpClient::decodeFields(q);
    }
    soup_message_headers_foreach(soup_server_message_get_request_headers(message), collectHeader,
                                 &request.headers);
    // Flattening gives the whole request body as one buffer. An empty body may come back with null
    // data, hence the fallback to an empty string.
    GBytes* body = soup_message_body_flatten(soup_server_message_get_request_body(message));
    gsize size = 0;
    const auto* bytes = static_cast<const char*>(g_bytes_get_data(body, &size));
    request.body.assign(bytes ? bytes : "", size);
    g_bytes_unref(body);
    impl->requests->push_back(request);

    // Exact match only: a handler for /a does not answer /a/b.
    auto it = impl->handlers.find(request.path);
    ServedReply reply;
    if (it == impl->handlers.end()) {
        reply.status = 404;
        reply.contentType = "text/plain";
        reply.body = "not found";
    } else {
        reply = it->second(request);
    }
    // silent takes precedence over delay. A silent message stays paused for as long as the server
    // lives.
    if (reply.silent) {
        soup_server_message_pause(message);
        impl->silent.push_back(message);
    } else if (reply.delay > 0) {
        soup_server_message_pause(message);
        auto* d = new Delayed{impl, message, reply};
        // delay is in seconds and is rounded to whole milliseconds: 0.25 becomes 250.
        d->timer =
            g_timeout_add(static_cast<guint>(std::llround(reply.delay * 1000)), answerLater, d);
        impl->delayed.push_back(d);
    } else {
        applyReply(message, reply);
    }
}

}  // namespace

// Certificate and key are joined because g_tls_certificate_new_from_pem reads both from one PEM
// text. Listening on port 0 lets the kernel choose a free port, which the first listening URI then
// reports.
SoupLoopback listenOnLoopback(const std::string& certificatePem, const std::string& keyPem) {
    SoupLoopback out;
    GError* error = nullptr;
    if (!certificatePem.empty()) {
        std::string pem = certificatePem + keyPem;
        GTlsCertificate* cert = g_tls_certificate_new_from_pem(pem.c_str(), -1, &error);
        if (!cert) throw std::runtime_error(std::string("test certificate: ") + error->message);
        out.server = soup_server_new("tls-certificate", cert, nullptr);
        g_object_unref(cert);
        out.tls = true;
    } else {
        out.server = soup_server_new(nullptr, nullptr);
    }
    auto options = static_cast<SoupServerListenOptions>(SOUP_SERVER_LISTEN_IPV4_ONLY |
                                                        (out.tls ? SOUP_SERVER_LISTEN_HTTPS : 0));
    if (!soup_server_listen_local(out.server, 0, options, &error)) {
        std::string reason = error->message;
        g_error_free(error);
        g_object_unref(out.server);
        throw std::runtime_error("loopback server: " + reason);
    }
    GSList* uris = soup_server_get_uris(out.server);
    out.port = static_cast<uint16_t>(g_uri_get_port(static_cast<GUri*>(uris->data)));
    g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
    return out;
}

LoopbackServer::LoopbackServer() {
    start({}, {});
}

LoopbackServer::LoopbackServer(const std::string& certificatePem, const std::string& keyPem) {
    start(certificatePem, keyPem);
}

// impl_ must exist and point at requests_ before the handler is added, because the handler
// receives impl_.get() and writes through it.
void LoopbackServer::start(const std::string& certificatePem, const std::string& keyPem) {
    impl_ = std::make_unique<Impl>();
    impl_->requests = &requests_;
    SoupLoopback loopback = listenOnLoopback(certificatePem, keyPem);
    impl_->server = loopback.server;
    port_ = loopback.port;
    tls_ = loopback.tls;
    soup_server_add_handler(impl_->server, nullptr, handle, impl_.get(), nullptr);
}

// Pending timers are removed first, so no answerLater runs on a freed record or a server that is
// gone.
LoopbackServer::~LoopbackServer() {
    for (Delayed* d : impl_->delayed) {
        if (d->timer) g_source_remove(d->timer);
        delete d;
    }
    soup_server_disconnect(impl_->server);
    g_object_unref(impl_->server);
    // Let the closed connections reach the clients before the next test.
    runMainLoopFor(0);
}

void LoopbackServer::on(const std::string& path, Handler handler) {
    impl_->handlers[path] = std::move(handler);
}

void LoopbackServer::on(const std::string& path, ServedReply reply) {
    impl_->handlers[path] = [reply](const ServedRequest&) { return reply; };
}

std::string LoopbackServer::url(const std::string& path) const {
    return std::string(tls_ ? "https" : "http") + "://" + hostAndPort() + path;
}

std::string LoopbackServer::hostAndPort() const {
    return "127.0.0.1:" + std::to_string(port_);
}

// Port 0 asks the kernel for a free loopback port, and getsockname reads back which one it chose.
uint16_t LoopbackServer::closedPort() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    ::close(fd);  // bound but never listening: connections are refused
    return ntohs(addr.sin_port);
}

}  // namespace mivora::test
