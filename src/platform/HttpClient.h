#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace mivora {

using HttpFields = std::vector<std::pair<std::string, std::string>>;

// One request. GET parameters go into the URL query; a POST carries either a JSON body or a form
// body, every name and value escaped down to the unreserved characters (so Base64 "+", "/" and "="
// arrive as they were).
struct HttpRequest {
    enum class Method { Get, Post };
    enum class Body { None, Json, Form };

    Method method = Method::Get;
    std::string url;   // absolute http(s) address; may already carry a query
    HttpFields query;  // appended to the URL's query
    Body body = Body::None;
    nlohmann::json json;  // Body::Json
    HttpFields form;      // Body::Form
    HttpFields headers;   // extra headers; a body sets its own Content-Type unless given here
    double timeoutSeconds = 30;
    // Media types a reply may carry ("image/*" matches every image type; parameters such as
    // charset are ignored on both sides). Empty: any type.
    std::vector<std::string> acceptedTypes = defaultAcceptedTypes();
    // Longer replies fail instead of filling memory (a peer on plain HTTP may send anything).
    static constexpr size_t kProbeReplyBytes = 64u << 10;  // the API host probe
    static constexpr size_t kReplyBytes = 4u << 20;        // API, OCR and relay replies
    static constexpr size_t kDownloadBytes = 64u << 20;    // archives and firmware images
    size_t maxBytes = kReplyBytes;
    // A "data:" address is answered from its own text, as a 200 reply of its media type; off,
    // it is refused as any other address that is not http(s).
    bool acceptsDataUrls = false;

    static std::vector<std::string> defaultAcceptedTypes() {
        return {"application/json", "text/html", "text/json", "text/plain",
                "text/javascript",  "text/xml",  "image/*"};
    }
};

// Whatever came back over HTTP, before any check.
struct HttpReply {
    int status = 0;
    std::string contentType;  // the media type without parameters, lower case; may be empty
    std::vector<uint8_t> body;
    HttpFields headers{};  // as received, in order (Date, Content-Disposition, Content-Type, ...)

    // The first header of that name (any case); nullopt when the reply has none.
    std::optional<std::string> header(std::string_view name) const;
};

// Why a request failed. status is the HTTP status when a reply arrived, 0 otherwise. reason is
// safe to log: it never holds the URL, its query or a header.
// Redirects are followed from http to http(s) and from https to https only; any other target
// (plain http after https, another scheme) fails with kRedirectRefused.
struct HttpFailure {
    static constexpr const char* kRedirectRefused = "redirect refused";
    static constexpr const char* kTooManyRedirects = "too many redirects";

    int status = 0;
    std::string reason;
};

// A started request. cancel() (main loop only) stops it; no completion is called afterwards.
class HttpTask {
  public:
    void cancel() {
        if (cancelled_) return;
        cancelled_ = true;
        if (onCancel_) std::exchange(onCancel_, nullptr)();
    }
    bool isCancelled() const { return cancelled_; }
    // For implementations: what cancel() must also do (abort the transfer).
    void setOnCancel(std::function<void()> fn) { onCancel_ = std::move(fn); }

  private:
    bool cancelled_ = false;
    std::function<void()> onCancel_;
};

// The shared HTTP client. Requests are issued on the main loop and every completion runs there,
// exactly once (one of the two) unless the task was cancelled.
class HttpClient {
  public:
    using ReplyHandler = std::function<void(HttpReply)>;
    using JsonHandler = std::function<void(nlohmann::json)>;
    using FailureHandler = std::function<void(HttpFailure)>;
    // Bytes received so far and the announced length when the server gave one.
    using ProgressHandler = std::function<void(uint64_t received, std::optional<uint64_t> total)>;

    virtual ~HttpClient() = default;

    // Transport only: any HTTP reply (whatever its status or type) goes to done; failed gets
    // only what left no reply (no connection, time-out, TLS refusal, too long, bad URL).
    virtual std::shared_ptr<HttpTask> send(const HttpRequest& request, ReplyHandler done,
                                           FailureHandler failed,
                                           ProgressHandler progress = {}) = 0;

    // A 2xx reply of an accepted type goes to done; anything else is a failure with a reason.
    std::shared_ptr<HttpTask> fetchBytes(const HttpRequest& request, ReplyHandler done,
                                         FailureHandler failed, ProgressHandler progress = {});
    // As fetchBytes, and the body must also be JSON (parsed with the depth limit for outside
    // input); the decoded value goes to done.
    std::shared_ptr<HttpTask> fetchJson(const HttpRequest& request, JsonHandler done,
                                        FailureHandler failed);

    // The checks of fetchBytes/fetchJson, on a reply already received. nullopt: it passes.
    static std::optional<HttpFailure> checkReply(const HttpRequest& request,
                                                 const HttpReply& reply);
    // A "data:" address as the reply it stands for (status 200, its media type, the decoded
    // bytes, a Content-Type header); nullopt when it is no well-formed data: address.
    static std::optional<HttpReply> decodeDataUrl(std::string_view url);
    // Parses a reply body as JSON; nullopt when it is not JSON or nests too deeply.
    static std::optional<nlohmann::json> decodeJson(const std::vector<uint8_t>& body);

    // What percentEncode leaves as it stands besides ASCII letters and digits: "-._~"
    // (Component), or also "!$&'()*+,;=:@/?", the characters a URL query may hold (Query: the
    // dictation services' signed addresses are escaped so as a whole).
    enum class PercentSet { Component, Query };
    // Escapes every other byte as "%XX", whatever the process locale.
    static std::string percentEncode(std::string_view text,
                                     PercentSet keep = PercentSet::Component);
    // plusIsSpace: "+" reads as a space, as forms write it; off for URL queries of signed
    // addresses, where "+" stands for itself.
    static std::string percentDecode(std::string_view text, bool plusIsSpace = true);
    // "a=1&b=2" with every name and value escaped.
    static std::string encodeFields(const HttpFields& fields);
    // Parses "a=1&b=2" (also "+" as space, as forms allow).
    static HttpFields decodeFields(std::string_view text);
    // The request's URL with its query fields appended.
    static std::string fullUrl(const HttpRequest& request);
    // Whether a redirect from a URL of scheme `from` may go to one of scheme `to`.
    static bool redirectAllowed(std::string_view from, std::string_view to);

    // The process-wide client (libsoup unless a test installed its own).
    static HttpClient& shared();
    // Installs c as the process-wide client (nullptr restores the real one). For tests.
    static void setShared(HttpClient* c);
};

}  // namespace mivora
