/*
 * Wraps a libsoup server on the default main context. on() registers each path with two libsoup
 * handlers. checkRequest runs on the upgrade request: it records the handshake, then either sets a
 * refusing status or pauses a delayed answer on a timer. upgraded wraps the accepted connection in
 * a WsPeer, which stores every message and forwards it to the route's handler. Impl holds the
 * routes and paused answers and is the user data of all callbacks.
 */
#include "support/WebSocketServer.h"

#include <libsoup/soup.h>

#include <cmath>
#include <stdexcept>

#include "support/LoopbackServer.h"

namespace mivora::test {

std::string strictPercentDecode(const std::string& text) {
    return HttpClient::percentDecode(text, false);
}

// The first matching name wins. An absent name and an empty value both give an empty string.
std::string WsHandshake::value(const std::string& name) const {
    for (const auto& [n, v] : query)
        if (n == name) return v;
    return {};
}

struct Route {
    WebSocketServer::HandshakeCheck check;
    WebSocketServer::MessageHandler message;
    WebSocketServer::OpenHandler open;
};

// A paused upgrade and its timer id. The id is 0 once the timer has fired, so the destructor
// removes only timers still pending.
struct Held {
    SoupServerMessage* message;
    guint timer;
};

struct WebSocketServer::Impl {
    WebSocketServer* owner = nullptr;
    SoupServer* server = nullptr;
    std::map<std::string, Route> routes;
    std::vector<Held*> held;
};

namespace {

// Header names are lower-cased; a header seen twice keeps its last value.
void collectHeader(const char* name, const char* value, gpointer data) {
    auto* headers = static_cast<std::map<std::string, std::string>*>(data);
    gchar* lower = g_ascii_strdown(name, -1);
    (*headers)[lower] = value;
    g_free(lower);
}

WsHandshake readHandshake(SoupServerMessage* message, const char* path) {
    WsHandshake h;
    h.path = path;
    GUri* uri = soup_server_message_get_uri(message);
    if (const char* q = g_uri_get_query(uri)) {
        h.rawQuery = q;
        std::string rest = q;
        size_t start = 0;
        // Splits on '&'. For "a=1&&b" it yields a=1 and then b with an empty value, skipping the
        // empty part between the ampersands. A part without '=' keeps its whole text as the name.
        while (start <= rest.size()) {
            size_t amp = rest.find('&', start);
            std::string part = rest.substr(start, amp == std::string::npos ? amp : amp - start);
            size_t eq = part.find('=');
            if (!part.empty())
                h.query.emplace_back(strictPercentDecode(part.substr(0, eq)),
                                     eq == std::string::npos
                                         ? std::string()
                                         : strictPercentDecode(part.substr(eq + 1)));
            if (amp == std::string::npos) break;
            start = amp + 1;
        }
    }
    soup_message_headers_foreach(soup_server_message_get_request_headers(message), collectHeader,
                                 &h.headers);
    return h;
}

// Clears the id before unpausing, so the destructor will not remove a source that has already
// finished. Unpausing lets libsoup continue with the 101.
gboolean releaseHandshake(gpointer data) {
    auto* held = static_cast<Held*>(data);
    held->timer = 0;
    soup_server_message_unpause(held->message);
    return G_SOURCE_REMOVE;
}

// Runs before the upgrade: a status set here refuses it; a pause holds the 101 back.
void checkRequest(SoupServer*, SoupServerMessage* message, const char* path, GHashTable*,
                  gpointer data) {
    auto* impl = static_cast<WebSocketServer::Impl*>(data);
    auto it = impl->routes.find(path);
    if (it == impl->routes.end()) {
        soup_server_message_set_status(message, 404, nullptr);
        return;
    }
    WsHandshake handshake = readHandshake(message, path);
    impl->owner->noteHandshake(handshake);
    // A route without a check accepts at once, because the default answer is 101 with no delay.
    WsHandshakeAnswer answer = it->second.check ? it->second.check(handshake) : WsHandshakeAnswer{};
    if (answer.status != 101) {
        soup_server_message_set_status(message, static_cast<guint>(answer.status), nullptr);
        return;
    }
    if (answer.delay > 0) {
        // A delay of 0.25 becomes a 250 ms timer.
        soup_server_message_pause(message);
        auto* held = new Held{message, 0};
        held->timer = g_timeout_add(static_cast<guint>(std::llround(answer.delay * 1000)),
                                    releaseHandshake, held);
        impl->held.push_back(held);
    }
}

void upgraded(SoupServer*, SoupServerMessage* message, const char* path,
              SoupWebsocketConnection* socket, gpointer data) {
    auto* impl = static_cast<WebSocketServer::Impl*>(data);
    impl->owner->acceptPeer(path, readHandshake(message, path), socket);
}

}  // namespace

// Takes its own reference on the connection and passes this as signal user data, which is why the
// peer cannot be copied and is kept behind a shared_ptr.
WsPeer::WsPeer(SoupWebsocketConnection* socket, WsHandshake handshake)
    : socket_(static_cast<SoupWebsocketConnection*>(g_object_ref(socket))),
      handshake_(std::move(handshake)) {
    g_signal_connect(socket_, "message", G_CALLBACK(&WsPeer::messageArrived), this);
    g_signal_connect(socket_, "closed", G_CALLBACK(&WsPeer::closedNow), this);
}

WsPeer::~WsPeer() {
    // Disconnects first, so no signal emitted during or after the close below reaches a peer being
    // destroyed.
    g_signal_handlers_disconnect_by_data(socket_, this);
    if (soup_websocket_connection_get_state(socket_) == SOUP_WEBSOCKET_STATE_OPEN)
        soup_websocket_connection_close(socket_, SOUP_WEBSOCKET_CLOSE_GOING_AWAY, nullptr);
    g_object_unref(socket_);
}

void WsPeer::messageArrived(SoupWebsocketConnection*, int type, void* bytes, void* data) {
    auto* peer = static_cast<WsPeer*>(data);
    gsize size = 0;
    const auto* p =
        static_cast<const uint8_t*>(g_bytes_get_data(static_cast<GBytes*>(bytes), &size));
    WebSocketMessage m;
    m.text = type == SOUP_WEBSOCKET_DATA_TEXT;
    // A null data pointer leaves data empty.
    if (p) m.data.assign(p, p + size);
    peer->received_.push_back(m);
    // The message is stored before the handler runs, so the handler already sees it in received().
    if (peer->onMessage) peer->onMessage(*peer, m);
}

void WsPeer::closedNow(SoupWebsocketConnection* socket, void* data) {
    auto* peer = static_cast<WsPeer*>(data);
    peer->closed_ = true;
    peer->closeCode_ = soup_websocket_connection_get_close_code(socket);
}

void WsPeer::sendText(const std::string& text) {
    // Text is sent only on an open connection; otherwise it is dropped.
    if (soup_websocket_connection_get_state(socket_) == SOUP_WEBSOCKET_STATE_OPEN)
        soup_websocket_connection_send_text(socket_, text.c_str());
}

void WsPeer::close(int code) {
    if (soup_websocket_connection_get_state(socket_) == SOUP_WEBSOCKET_STATE_OPEN)
        soup_websocket_connection_close(socket_, static_cast<gushort>(code), nullptr);
}

WebSocketServer::WebSocketServer() {
    start({}, {});
}

WebSocketServer::WebSocketServer(const std::string& certificatePem, const std::string& keyPem) {
    start(certificatePem, keyPem);
}

void WebSocketServer::start(const std::string& certificatePem, const std::string& keyPem) {
    impl_ = std::make_unique<Impl>();
    impl_->owner = this;
    SoupLoopback loopback = listenOnLoopback(certificatePem, keyPem);
    impl_->server = loopback.server;
    port_ = loopback.port;
    tls_ = loopback.tls;
}

// Pending timers are removed before their Held is freed, so none fires on freed memory. Peers are
// released before the server. A zero-length main-loop pass then dispatches events already pending.
WebSocketServer::~WebSocketServer() {
    for (Held* h : impl_->held) {
        if (h->timer) g_source_remove(h->timer);
        delete h;
    }
    peers_.clear();
    soup_server_disconnect(impl_->server);
    g_object_unref(impl_->server);
    runMainLoopFor(0);
}

void WebSocketServer::on(const std::string& path, HandshakeCheck check, MessageHandler message,
                         OpenHandler open) {
    // Registering a path again only replaces its Route. The libsoup handlers are added on the
    // first call only, because they look up the route by path on each request.
    bool first = impl_->routes.find(path) == impl_->routes.end();
    impl_->routes[path] = Route{std::move(check), std::move(message), std::move(open)};
    if (!first) return;
    soup_server_add_handler(impl_->server, path.c_str(), checkRequest, impl_.get(), nullptr);
    soup_server_add_websocket_handler(impl_->server, path.c_str(), nullptr, nullptr, upgraded,
                                      impl_.get(), nullptr);
}

void WebSocketServer::acceptPeer(const std::string& path, WsHandshake handshake,
                                 SoupWebsocketConnection* socket) {
    auto peer = std::make_shared<WsPeer>(socket, std::move(handshake));
    // checkRequest refuses any path without a route with 404, so the route looked up here exists.
    const Route& route = impl_->routes[path];
    peer->onMessage = route.message;
    peers_.push_back(peer);
    // The open handler runs after the peer is stored, so the peer is already listed in peers().
    if (route.open) route.open(*peer);
}

void WebSocketServer::noteHandshake(const WsHandshake& handshake) {
    handshakes_.push_back(handshake);
}

std::string WebSocketServer::url(const std::string& pathAndQuery) const {
    return std::string(tls_ ? "wss" : "ws") + "://" + hostAndPort() + pathAndQuery;
}

std::string WebSocketServer::hostAndPort() const {
    return "127.0.0.1:" + std::to_string(port_);
}

}  // namespace mivora::test
