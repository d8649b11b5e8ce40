/*
 * connect checks the URL, gets or creates the session for the request's proxy, and starts an
 * asynchronous handshake with an optional time-out. It returns a SoupConnection that shares a Core
 * with libsoup's callbacks. The connect callback owns a heap shared_ptr to the Core until the
 * handshake settles. Socket signal handlers borrow the raw pointer and take a shared_ptr for the
 * length of each call. Destroying the SoupConnection detaches the Core: its handlers are cleared,
 * the handshake is cancelled and the socket is let go. Failures found before the handshake starts
 * are reported from an idle callback, so no handler runs inside connect.
 */
#include "platform/linux/SoupWebSocketClient.h"

#include <libsoup/soup.h>

#include <cmath>

#include "core/Log.h"
#include "platform/HttpClient.h"
#include "platform/linux/SoupTls.h"

namespace mivora {

namespace {

using State = WebSocketConnection::State;

// State shared between the connection object and libsoup's callbacks, which may outlive it.
struct Core : std::enable_shared_from_this<Core> {
    // Emptied by detach, so nothing reaches an owner whose connection is gone.
    WebSocketConnection::Handlers handlers;
    // Read by state() only while no socket is held.
    State state = State::Connecting;
    std::string host;
    // Cancelled by timeUp, by close() while connecting, and by detach. Each of these makes the
    // handshake finish in connected().
    GCancellable* cancellable = g_cancellable_new();
    SoupMessage* message = nullptr;
    SoupWebsocketConnection* socket = nullptr;
    // Source id of the pending handshake time-out, 0 when none. It is removed once the handshake
    // settles so timeUp never cancels afterwards.
    guint timer = 0;
    // Lets connected report "timed out" instead of the library's cancellation error.
    bool timedOut = false;
    // Set by close() during the handshake, so the resulting failure is reported as closed() rather
    // than failed().
    bool closeRequested = false;
    bool detached = false;

    ~Core() {
        if (timer) g_source_remove(timer);
        releaseSocket();
        if (message) g_object_unref(message);
        g_object_unref(cancellable);
    }

    // Lets an open socket finish its closing handshake on its own, then frees it.
    void releaseSocket() {
        if (!socket) return;
        // Removes onMessage, onError and onClosed, so none of them runs with a Core that may be
        // freed later.
        g_signal_handlers_disconnect_by_data(socket, this);
        if (soup_websocket_connection_get_state(socket) == SOUP_WEBSOCKET_STATE_CLOSED) {
            g_object_unref(socket);
        } else {
            // This handler holds only the socket, so the Core's reference is dropped once closing
            // completes. This happens whether the socket was open or already closing.
            g_signal_connect(
                socket, "closed",
                G_CALLBACK(+[](SoupWebsocketConnection* s, gpointer) { g_object_unref(s); }),
                nullptr);
            if (soup_websocket_connection_get_state(socket) == SOUP_WEBSOCKET_STATE_OPEN)
                soup_websocket_connection_close(socket, SOUP_WEBSOCKET_CLOSE_GOING_AWAY, nullptr);
        }
        socket = nullptr;
    }

    // Called from SoupConnection's destructor. Afterwards connected only releases a late socket,
    // and failEarly does nothing.
    void detach() {
        detached = true;
        handlers = {};
        g_cancellable_cancel(cancellable);
        if (timer) {
            g_source_remove(timer);
            timer = 0;
        }
        releaseSocket();
    }

    // A connection that never opened: failed(), or closed() when its owner asked for a close.
    // Copies of the handlers are called, since a handler may drop the connection.
    void notifyNotOpened(const std::string& reason) {
        auto h = handlers;
        if (closeRequested) {
            if (h.closed) h.closed(SOUP_WEBSOCKET_CLOSE_NORMAL, "", false);
        } else if (h.failed) {
            h.failed(reason);
        }
    }

    static void connected(GObject* source, GAsyncResult* result, gpointer data);
    static gboolean timeUp(gpointer data);
    static void onMessage(SoupWebsocketConnection*, gint type, GBytes* message, gpointer data);
    static void onError(SoupWebsocketConnection*, GError* error, gpointer data);
    static void onClosed(SoupWebsocketConnection* socket, gpointer data);
};

// Takes over and frees the heap shared_ptr handed to the handshake, which kept the Core alive
// until now. The timer is removed first so it cannot fire on a settled handshake.
void Core::connected(GObject* source, GAsyncResult* result, gpointer data) {
    auto* holder = static_cast<std::shared_ptr<Core>*>(data);
    std::shared_ptr<Core> self = std::move(*holder);
    delete holder;
    GError* error = nullptr;
    SoupWebsocketConnection* socket =
        soup_session_websocket_connect_finish(SOUP_SESSION(source), result, &error);
    if (self->timer) {
        g_source_remove(self->timer);
        self->timer = 0;
    }
    // The owner is gone: a socket that arrived anyway is handed to releaseSocket so it closes and
    // is freed.
    if (self->detached) {
        if (socket) {
            self->socket = socket;
            self->releaseSocket();
        }
        if (error) g_error_free(error);
        return;
    }
    if (!socket) {
        guint status = self->message ? soup_message_get_status(self->message) : 0;
        // The time-out is checked first because cancelling also produces an error. Redirects are
        // not followed, so any 3xx status is reported as the refused redirect. Any other status of
        // 200 or more, except 101, means the server refused, e.g. 403 gives "handshake refused
        // with HTTP 403". Otherwise the library's message is used.
        std::string reason = self->timedOut ? "timed out"
                             : status >= 300 && status <= 399 ? HttpFailure::kRedirectRefused
                             : status >= 200 && status != 101
                                 ? "handshake refused with HTTP " + std::to_string(status)
                             : error && error->message ? error->message
                                                       : "connection failed";
        if (error) g_error_free(error);
        // Set before notifying, so state() already answers Closed inside the handler.
        self->state = State::Closed;
        self->notifyNotOpened(reason);
        return;
    }
    self->socket = socket;
    self->state = State::Open;
    // Each of these handlers gets the raw Core pointer. releaseSocket disconnects them by that
    // same pointer.
    g_signal_connect(socket, "message", G_CALLBACK(&Core::onMessage), self.get());
    g_signal_connect(socket, "error", G_CALLBACK(&Core::onError), self.get());
    g_signal_connect(socket, "closed", G_CALLBACK(&Core::onClosed), self.get());
    auto opened = self->handlers.opened;  // a copy: the handler may drop the connection
    if (opened) opened();
}

// The id is zeroed because returning G_SOURCE_REMOVE destroys the source, and a later
// g_source_remove of that id must not happen.
gboolean Core::timeUp(gpointer data) {
    auto* self = static_cast<Core*>(data);
    self->timer = 0;
    self->timedOut = true;
    g_cancellable_cancel(self->cancellable);
    return G_SOURCE_REMOVE;
}

void Core::onMessage(SoupWebsocketConnection*, gint type, GBytes* message, gpointer data) {
    // The shared_ptr and the copied handler keep the Core and the callable alive if the handler
    // drops the connection.
    auto self = static_cast<Core*>(data)->shared_from_this();
    if (!self->handlers.received) return;
    gsize size = 0;
    const auto* bytes = static_cast<const uint8_t*>(g_bytes_get_data(message, &size));
    WebSocketMessage m;
    m.text = type == SOUP_WEBSOCKET_DATA_TEXT;
    // An empty frame may give null data. The message data then stays empty.
    if (bytes) m.data.assign(bytes, bytes + size);
    auto handler = self->handlers.received;
    handler(m);
}

// Errors are only logged here; the owner is told nothing by this handler.
void Core::onError(SoupWebsocketConnection*, GError* error, gpointer data) {
    auto* self = static_cast<Core*>(data);
    HXLog("WebSocket error on {}: {}", self->host, error && error->message ? error->message : "");
}

void Core::onClosed(SoupWebsocketConnection* socket, gpointer data) {
    auto self = static_cast<Core*>(data)->shared_from_this();
    self->state = State::Closed;
    int code = soup_websocket_connection_get_close_code(socket);
    const char* reason = soup_websocket_connection_get_close_data(socket);
    // A code of 0 means no close code was received. That case and the abnormal code count as
    // unclean; a peer's normal close counts as clean.
    bool clean = code != 0 && code != SOUP_WEBSOCKET_CLOSE_ABNORMAL;
    if (self->handlers.closed) {
        auto handler = self->handlers.closed;
        handler(code, reason ? reason : "", clean);
    }
}

// The owner's handle. Every call goes through the shared Core, and destruction detaches it.
class SoupConnection : public WebSocketConnection {
  public:
    explicit SoupConnection(std::shared_ptr<Core> core) : core_(std::move(core)) {}
    ~SoupConnection() override { core_->detach(); }

    // Once a socket is held, its live state is reported. Before that, or after it is released, the
    // Core's state is reported: Connecting, Closing after close(), or Closed after a failure.
    State state() const override {
        if (core_->socket) {
            switch (soup_websocket_connection_get_state(core_->socket)) {
                case SOUP_WEBSOCKET_STATE_OPEN:
                    return State::Open;
                case SOUP_WEBSOCKET_STATE_CLOSING:
                    return State::Closing;
                case SOUP_WEBSOCKET_STATE_CLOSED:
                    return State::Closed;
            }
        }
        return core_->state;
    }

    bool sendBinary(const uint8_t* data, size_t size) override {
        // Outside the open state nothing is queued and false is returned.
        if (state() != State::Open) return false;
        soup_websocket_connection_send_binary(core_->socket, data, size);
        return true;
    }

    bool sendText(std::string_view text) override {
        if (state() != State::Open) return false;
        // A string_view need not be NUL-terminated, and the library takes a C string.
        std::string copy(text);
        soup_websocket_connection_send_text(core_->socket, copy.c_str());
        return true;
    }

    // An open socket starts the normal closing handshake, and onClosed reports the end. During the
    // handshake, close() cancels it and the owner gets closed(). In any other state nothing
    // happens.
    void close() override {
        if (core_->socket) {
            if (soup_websocket_connection_get_state(core_->socket) == SOUP_WEBSOCKET_STATE_OPEN)
                soup_websocket_connection_close(core_->socket, SOUP_WEBSOCKET_CLOSE_NORMAL,
                                                nullptr);
        } else if (core_->state == State::Connecting) {
            core_->closeRequested = true;
            core_->state = State::Closing;
            g_cancellable_cancel(core_->cancellable);
        }
    }

    std::string host() const override { return core_->host; }

  private:
    std::shared_ptr<Core> core_;
};

// A connection that failed before it started (bad URL, unreadable CA file): failed() comes from
// the main loop, as for any other failure.
struct EarlyFailure {
    std::shared_ptr<Core> core;
    std::string reason;
};

// Owns and frees the EarlyFailure. A connection already dropped gets no callback.
gboolean failEarly(gpointer data) {
    std::unique_ptr<EarlyFailure> f(static_cast<EarlyFailure*>(data));
    if (f->core->detached) return G_SOURCE_REMOVE;
    f->core->state = State::Closed;
    f->core->notifyNotOpened(f->reason);
    return G_SOURCE_REMOVE;
}

}  // namespace

SoupWebSocketClient::SoupWebSocketClient(std::string caFile) : caFile_(std::move(caFile)) {}

SoupWebSocketClient::~SoupWebSocketClient() {
    for (auto& [proxy, session] : sessions_) {
        soup_session_abort(session);
        g_object_unref(session);
    }
}

SoupSession* SoupWebSocketClient::sessionFor(const std::string& proxy) {
    if (auto it = sessions_.find(proxy); it != sessions_.end()) return it->second;
    SoupSession* session = nullptr;
    if (proxy.empty()) {
        session = soup_session_new();
    } else {
        std::string uri = "http://" + proxy;
        GProxyResolver* resolver = g_simple_proxy_resolver_new(uri.c_str(), nullptr);
        session = soup_session_new_with_options("proxy-resolver", resolver, nullptr);
        g_object_unref(resolver);
    }
    // 0 turns off libsoup's own I/O time-out; the handshake is timed by the Core's timer instead.
    soup_session_set_timeout(session, 0);
    if (std::string problem = SoupTls::trust(session, caFile_); !problem.empty())
        tlsProblem_ = problem;
    sessions_[proxy] = session;
    return session;
}

std::unique_ptr<WebSocketConnection> SoupWebSocketClient::connect(
    const WebSocketRequest& request, WebSocketConnection::Handlers handlers) {
    auto core = std::make_shared<Core>();
    core->handlers = std::move(handlers);
    core->host = hostOf(request.url);
    auto connection = std::make_unique<SoupConnection>(core);

    // Moves the connection out, so it runs at most once per call, as the return value.
    auto failLater = [&](std::string reason) {
        g_idle_add(failEarly, new EarlyFailure{core, std::move(reason)});
        return std::move(connection);
    };

    GUri* uri =
        g_uri_parse(request.url.c_str(), static_cast<GUriFlags>(SOUP_HTTP_URI_FLAGS), nullptr);
    const char* scheme = uri ? g_uri_get_scheme(uri) : nullptr;
    bool ws =
        scheme && (g_ascii_strcasecmp(scheme, "ws") == 0 || g_ascii_strcasecmp(scheme, "wss") == 0);
    if (!uri || !ws || !g_uri_get_host(uri) || !*g_uri_get_host(uri)) {
        if (uri) g_uri_unref(uri);
        return failLater("invalid URL");
    }
    bool secure = g_ascii_strcasecmp(scheme, "wss") == 0;
    // The session is fetched before the check below because creating it runs SoupTls::trust, which
    // records tlsProblem_. Plain ws proceeds even when that check fails.
    SoupSession* session = sessionFor(request.proxy);
    if (secure && !tlsProblem_.empty()) {
        g_uri_unref(uri);
        return failLater(tlsProblem_);
    }
    core->message = soup_message_new_from_uri("GET", uri);
    g_uri_unref(uri);
    // A redirected handshake could take a wss stream (audio, a signed address) to plain ws on
    // another host: the services never redirect, so no redirect is followed.
    soup_message_add_flags(core->message, SOUP_MESSAGE_NO_REDIRECT);

    double seconds = request.timeoutSeconds;
    // Only 0 < seconds < 1e6 arms a timer, which keeps the millisecond count within guint. For
    // example, 2.5 s becomes 2500 ms, and 0.0004 s rounds up to 1 ms.
    if (seconds > 0 && seconds < 1e6)
        core->timer = g_timeout_add(static_cast<guint>(std::ceil(seconds * 1000.0)), &Core::timeUp,
                                    core.get());
    // The timer holds the raw Core pointer. It is removed in connected, detach and ~Core before
    // the Core can go away.
    soup_session_websocket_connect_async(session, core->message, nullptr, nullptr,
                                         G_PRIORITY_DEFAULT, core->cancellable, &Core::connected,
                                         new std::shared_ptr<Core>(core));
    return connection;
}

}  // namespace mivora
