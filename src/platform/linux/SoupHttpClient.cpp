/*
 * Sends HTTP GET and POST requests through libsoup on the GLib main loop, and answers data: URLs
 * itself when allowed. send creates an Operation that owns itself, records it in live_, links the
 * task's cancel to a GCancellable and starts the first hop. sent follows permitted redirects
 * through redirected and start, or gathers the headers; read then pulls the body in 64 KiB chunks
 * until an empty read. Every ending goes through finishReply or finishFailure, which delete the
 * Operation before calling a handler, and failures found in send wait for an idle callback so no
 * handler runs inside send. An optional timer cancels the whole request.
 */
#include "platform/linux/SoupHttpClient.h"

#include <libsoup/soup.h>

#include <cmath>
#include <utility>

#include "platform/linux/SoupTls.h"

namespace mivora {

namespace {
// Bytes asked for on each body read.
constexpr gsize kChunk = 64 * 1024;
// Twenty redirects are followed; the twenty-first fails.
constexpr int kMaxRedirects = 20;

// Header names compare case-insensitively in ASCII; headerValue returns the first match.
bool hasHeader(const HttpFields& headers, std::string_view name) {
    for (const auto& [n, v] : headers)
        if (g_ascii_strcasecmp(n.c_str(), std::string(name).c_str()) == 0) return true;
    return false;
}

std::string headerValue(const HttpFields& headers, std::string_view name) {
    for (const auto& [n, v] : headers)
        if (g_ascii_strcasecmp(n.c_str(), std::string(name).c_str()) == 0) return v;
    return {};
}
}  // namespace

// One request in flight. It owns itself: the last libsoup callback (or the failure idle) deletes
// it, and it detaches from its task first so a late cancel() touches nothing freed.
struct SoupHttpClient::Operation {
    // Shared with the caller and may outlive this Operation.
    std::shared_ptr<HttpTask> task = std::make_shared<HttpTask>();
    ReplyHandler done;
    FailureHandler failed;
    ProgressHandler progress;
    // Bounds both the declared Content-Length and the bytes received; with 0, any non-empty body
    // fails.
    size_t maxBytes = 0;
    GCancellable* cancellable = g_cancellable_new();
    SoupSession* session = nullptr;
    // What each hop of a redirected request sends again.
    std::string method;
    HttpFields headers;
    GBytes* body = nullptr;
    std::string bodyType;
    int redirects = 0;
    std::string tlsProblem;  // the client's: a hop to https fails with it
    SoupMessage* message = nullptr;
    GInputStream* stream = nullptr;
    HttpReply reply;
    // The declared Content-Length, passed to progress; unset for replies without one.
    std::optional<uint64_t> total;
    // The timer source's id; timeUp zeroes it, so the destructor never removes a source that has
    // already gone.
    guint timer = 0;
    bool timedOut = false;
    // The client's set of requests in flight, reached through a shared_ptr so the erase in the
    // destructor always has a set to work on.
    std::shared_ptr<std::set<Operation*>> live;

    ~Operation() {
        if (timer) g_source_remove(timer);
        if (stream) g_object_unref(stream);
        if (message) g_object_unref(message);
        if (body) g_bytes_unref(body);
        g_object_unref(cancellable);
        live->erase(this);
    }

    void finishFailure(std::string reason, int status = 0) {
        // Unhooks the cancel first, because the task may outlive this object.
        task->setOnCancel(nullptr);
        bool call = !task->isCancelled();
        auto handler = std::move(failed);
        // The handler is moved out before the delete, and is called afterwards, so it may start
        // new requests on the client.
        delete this;
        if (call) handler(HttpFailure{status, std::move(reason)});
    }

    void finishReply() {
        task->setOnCancel(nullptr);
        bool call = !task->isCancelled();
        auto handler = std::move(done);
        HttpReply r = std::move(reply);
        delete this;
        if (call) handler(std::move(r));
    }

    // Ends after an error from libsoup or GIO; a cancel by the caller calls nobody.
    void finishError(GError* error) {
        // A time-out is checked first because timeUp cancels the cancellable, which also makes the
        // error a cancellation.
        std::string reason = timedOut                  ? "timed out"
                             : task->isCancelled()     ? "cancelled"
                             : error && error->message ? error->message
                                                       : "request failed";
        if (error) g_error_free(error);
        // The status is reported only when this hop's reply arrived; after a redirect the stream
        // is reset, so a failed next send gives 0.
        finishFailure(std::move(reason), stream ? reply.status : 0);
    }

    // Sends one hop to uri, redirects handled here rather than by libsoup, so each is checked.
    void start(GUri* uri);
    // The reply is a redirect this request follows: the next hop has started or the request
    // has failed. False: the reply is the answer.
    bool redirected();

    static void sent(GObject* source, GAsyncResult* result, gpointer data);
    static void read(GObject* source, GAsyncResult* result, gpointer data);
    static gboolean timeUp(gpointer data);
    static gboolean failSoon(gpointer data);
    static gboolean replySoon(gpointer data);
    // Keeps failLater's reason until failSoon runs.
    std::string pendingReason;
};

void SoupHttpClient::Operation::sent(GObject* source, GAsyncResult* result, gpointer data) {
    auto* op = static_cast<Operation*>(data);
    GError* error = nullptr;
    op->stream = soup_session_send_finish(SOUP_SESSION(source), result, &error);
    if (!op->stream) return op->finishError(error);
    SoupMessageHeaders* headers = soup_message_get_response_headers(op->message);
    op->reply.status = static_cast<int>(soup_message_get_status(op->message));
    // When true, the Operation either runs a new hop or has been deleted, so nothing more is
    // touched.
    if (op->redirected()) return;
    soup_message_headers_foreach(
        headers,
        +[](const char* name, const char* value, gpointer fields) {
            // Appends in libsoup's order, keeping repeated names.
            static_cast<HttpFields*>(fields)->emplace_back(name, value);
        },
        &op->reply.headers);
    const char* type = soup_message_headers_get_content_type(headers, nullptr);
    if (type) {
        gchar* lower = g_ascii_strdown(type, -1);
        op->reply.contentType = lower;
        g_free(lower);
    }
    // Only a declared length is checked here; chunked replies are bounded as they are read.
    if (soup_message_headers_get_encoding(headers) == SOUP_ENCODING_CONTENT_LENGTH) {
        op->total = static_cast<uint64_t>(soup_message_headers_get_content_length(headers));
        if (*op->total > op->maxBytes) return op->finishFailure("reply too long", op->reply.status);
    }
    g_input_stream_read_bytes_async(op->stream, kChunk, G_PRIORITY_DEFAULT, op->cancellable,
                                    &Operation::read, op);
}

void SoupHttpClient::Operation::read(GObject* source, GAsyncResult* result, gpointer data) {
    auto* op = static_cast<Operation*>(data);
    GError* error = nullptr;
    GBytes* bytes = g_input_stream_read_bytes_finish(G_INPUT_STREAM(source), result, &error);
    if (!bytes) return op->finishError(error);
    gsize size = 0;
    const auto* chunk = static_cast<const uint8_t*>(g_bytes_get_data(bytes, &size));
    // A read of zero bytes marks the end of the body.
    if (size == 0) {
        g_bytes_unref(bytes);
        return op->finishReply();
    }
    // Checked before appending: with maxBytes 100000 and 65536 held, another 65536-byte chunk
    // fails.
    if (op->reply.body.size() + size > op->maxBytes) {
        g_bytes_unref(bytes);
        return op->finishFailure("reply too long", op->reply.status);
    }
    op->reply.body.insert(op->reply.body.end(), chunk, chunk + size);
    g_bytes_unref(bytes);
    // Progress is not reported once the task is cancelled.
    if (op->progress && !op->task->isCancelled()) op->progress(op->reply.body.size(), op->total);
    g_input_stream_read_bytes_async(op->stream, kChunk, G_PRIORITY_DEFAULT, op->cancellable,
                                    &Operation::read, op);
}

void SoupHttpClient::Operation::start(GUri* uri) {
    if (message) g_object_unref(message);
    message = soup_message_new_from_uri(method.c_str(), uri);
    // libsoup must not follow redirects itself, so sent sees each 3xx and redirected can check it.
    soup_message_add_flags(message, SOUP_MESSAGE_NO_REDIRECT);
    SoupMessageHeaders* requestHeaders = soup_message_get_request_headers(message);
    for (const auto& [name, value] : headers)
        soup_message_headers_replace(requestHeaders, name.c_str(), value.c_str());
    // The same bytes are sent again on each hop unless a redirect drops them.
    if (body) soup_message_set_request_body_from_bytes(message, bodyType.c_str(), body);
    soup_session_send_async(session, message, G_PRIORITY_DEFAULT, cancellable, &Operation::sent,
                            this);
}

bool SoupHttpClient::Operation::redirected() {
    const int status = reply.status;
    // Other 3xx answers, such as 300 or 304, go to the caller as the reply.
    if (status != 301 && status != 302 && status != 303 && status != 307 && status != 308)
        return false;
    const char* location =
        soup_message_headers_get_one(soup_message_get_response_headers(message), "Location");
    if (!location) return false;  // nowhere to go: the caller sees the status
    GUri* from = soup_message_get_uri(message);
    // A relative Location resolves against the current hop's URI.
    GUri* to = g_uri_parse_relative(from, location, static_cast<GUriFlags>(SOUP_HTTP_URI_FLAGS),
                                    nullptr);
    // The reason never names the target: it may carry a token.
    const bool allowed = to && g_uri_get_host(to) && *g_uri_get_host(to) &&
                         redirectAllowed(g_uri_get_scheme(from), g_uri_get_scheme(to));
    // Refused when the target does not parse, has no host, or redirectAllowed rejects the scheme
    // change.
    if (!allowed) {
        if (to) g_uri_unref(to);
        finishFailure(HttpFailure::kRedirectRefused, status);
        return true;
    }
    // Without working TLS, a hop from http to https fails with the client's TLS reason.
    if (!tlsProblem.empty() && g_ascii_strcasecmp(g_uri_get_scheme(to), "https") == 0) {
        g_uri_unref(to);
        finishFailure(tlsProblem, status);
        return true;
    }
    // Incremented before the check, so the twenty-first redirect is the one refused.
    if (++redirects > kMaxRedirects) {
        g_uri_unref(to);
        finishFailure(HttpFailure::kTooManyRedirects, status);
        return true;
    }
    // As browsers do: 303, and 301/302 after a POST, fetch the target without the body.
    if (status == 303 || ((status == 301 || status == 302) && method == "POST")) {
        method = "GET";
        if (body) g_bytes_unref(std::exchange(body, nullptr));
    }
    // The redirect's own body is dropped without being read.
    g_object_unref(std::exchange(stream, nullptr));
    // Resets the reply, so the redirect's status, headers and length never mix into the final
    // answer.
    reply = HttpReply{};
    total.reset();
    start(to);
    g_uri_unref(to);
    return true;
}

gboolean SoupHttpClient::Operation::timeUp(gpointer data) {
    auto* op = static_cast<Operation*>(data);
    op->timer = 0;
    // The flag lets finishError report a time-out, not a cancel, when the pending read or send
    // fails.
    op->timedOut = true;
    g_cancellable_cancel(op->cancellable);
    return G_SOURCE_REMOVE;
}

gboolean SoupHttpClient::Operation::failSoon(gpointer data) {
    auto* op = static_cast<Operation*>(data);
    op->finishFailure(op->pendingReason);
    return G_SOURCE_REMOVE;
}

gboolean SoupHttpClient::Operation::replySoon(gpointer data) {
    static_cast<Operation*>(data)->finishReply();
    return G_SOURCE_REMOVE;
}

SoupHttpClient::SoupHttpClient(std::string caFile) {
    session_ = soup_session_new();
    // Our own per-request timer bounds the whole request; libsoup's I/O time-out would only
    // bound each read.
    soup_session_set_timeout(session_, 0);
    // An empty string means TLS is ready; anything else is the reason every https request fails.
    tlsProblem_ = SoupTls::trust(session_, caFile);
}

SoupHttpClient::~SoupHttpClient() {
    // Whoever issued a request may be gone with us: nothing is called back any more.
    auto pending = *live_;
    // Cancelled tasks make finishReply and finishFailure skip their handlers.
    for (Operation* op : pending) op->task->cancel();
    soup_session_abort(session_);
    g_object_unref(session_);
}

std::shared_ptr<HttpTask> SoupHttpClient::send(const HttpRequest& request, ReplyHandler done,
                                               FailureHandler failed, ProgressHandler progress) {
    auto* op = new Operation;
    op->done = std::move(done);
    op->failed = std::move(failed);
    op->progress = std::move(progress);
    op->maxBytes = request.maxBytes;
    op->live = live_;
    live_->insert(op);
    std::shared_ptr<HttpTask> task = op->task;
    GCancellable* cancellable = op->cancellable;
    // The cancellable lives as long as the Operation, and both finish paths clear this callback
    // before deleting it.
    task->setOnCancel([cancellable] { g_cancellable_cancel(cancellable); });

    // Defers the failure to an idle callback, so the handler never runs before send returns.
    auto failLater = [op](std::string reason) {
        op->pendingReason = std::move(reason);
        g_idle_add(&Operation::failSoon, op);
        return op->task;
    };

    std::string url = fullUrl(request);
    // Only when the request allows data URLs; the prefix is matched case-insensitively.
    if (request.acceptsDataUrls && g_ascii_strncasecmp(url.c_str(), "data:", 5) == 0) {
        auto decoded = decodeDataUrl(url);
        if (!decoded) return failLater("invalid URL");
        // The size limit applies to the decoded body too.
        if (decoded->body.size() > request.maxBytes) return failLater("reply too long");
        op->reply = std::move(*decoded);
        g_idle_add(&Operation::replySoon, op);
        return task;
    }
    GUri* uri = g_uri_parse(url.c_str(), static_cast<GUriFlags>(SOUP_HTTP_URI_FLAGS), nullptr);
    const char* scheme = uri ? g_uri_get_scheme(uri) : nullptr;
    bool web = scheme && (g_ascii_strcasecmp(scheme, "http") == 0 ||
                          g_ascii_strcasecmp(scheme, "https") == 0);
    // Only http and https URLs with a non-empty host go further.
    if (!uri || !web || !g_uri_get_host(uri) || !*g_uri_get_host(uri)) {
        if (uri) g_uri_unref(uri);
        return failLater("invalid URL");
    }
    bool https = g_ascii_strcasecmp(scheme, "https") == 0;
    if (https && !tlsProblem_.empty()) {
        g_uri_unref(uri);
        return failLater(tlsProblem_);
    }
    op->session = session_;
    op->tlsProblem = tlsProblem_;
    // Any method other than Post is sent as GET.
    op->method = request.method == HttpRequest::Method::Post ? "POST" : "GET";
    op->headers = request.headers;

    std::string body;
    std::string type;
    if (request.body == HttpRequest::Body::Json) {
        // Compact JSON, non-ASCII kept as UTF-8, and invalid UTF-8 replaced instead of throwing.
        body = request.json.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
        type = "application/json";
    } else if (request.body == HttpRequest::Body::Form) {
        body = encodeFields(request.form);
        type = "application/x-www-form-urlencoded";
    }
    if (request.body != HttpRequest::Body::None) {
        // A Content-Type the caller gave wins over the default for the body type.
        if (hasHeader(request.headers, "Content-Type"))
            type = headerValue(request.headers, "Content-Type");
        op->body = g_bytes_new(body.data(), body.size());
        op->bodyType = type;
    }

    double seconds = request.timeoutSeconds;
    // Only times between 0 and 1e6 seconds set a timer; milliseconds round up, so 2.5 s gives 2500
    // and 0.0004 s gives 1.
    if (seconds > 0 && seconds < 1e6)
        op->timer =
            g_timeout_add(static_cast<guint>(std::ceil(seconds * 1000.0)), &Operation::timeUp, op);
    op->start(uri);
    g_uri_unref(uri);
    return task;
}

}  // namespace mivora
