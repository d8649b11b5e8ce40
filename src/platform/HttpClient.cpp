#include "platform/HttpClient.h"

#include <libsoup/soup.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <string_view>

#include "core/JsonParse.h"
#include "platform/linux/SoupHttpClient.h"
#include "platform/linux/SoupTls.h"

namespace mivora {

namespace {

std::atomic<HttpClient*> installed{nullptr};

std::string mediaType(std::string_view type) {
    auto end = type.find(';');
    std::string out(type.substr(0, end));
    while (!out.empty() && std::isspace(static_cast<unsigned char>(out.back()))) out.pop_back();
    size_t start = 0;
    while (start < out.size() && std::isspace(static_cast<unsigned char>(out[start]))) ++start;
    out.erase(0, start);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

bool accepted(const std::vector<std::string>& types, const std::string& replyType) {
    if (types.empty()) return true;
    std::string have = mediaType(replyType);
    if (have.empty()) return false;
    for (const auto& t : types) {
        std::string want = mediaType(t);
        if (want == have) return true;
        if (want.size() > 2 && want.ends_with("/*") &&
            have.starts_with(std::string_view(want).substr(0, want.size() - 1)))
            return true;
    }
    return false;
}

}  // namespace

std::optional<std::string> HttpReply::header(std::string_view name) const {
    for (const auto& [n, v] : headers)
        if (n.size() == name.size() &&
            std::equal(n.begin(), n.end(), name.begin(), [](unsigned char a, unsigned char b) {
                return std::tolower(a) == std::tolower(b);
            }))
            return v;
    return std::nullopt;
}

std::optional<HttpReply> HttpClient::decodeDataUrl(std::string_view url) {
    if (url.size() < 5 || g_ascii_strncasecmp(url.data(), "data:", 5) != 0) return std::nullopt;
    const std::string text(url);
    // libsoup answers an empty body for what it cannot decode, so the form is checked first:
    // a comma must end the header part.
    if (text.find(',') == std::string::npos) return std::nullopt;
    char* type = nullptr;
    GBytes* bytes = soup_uri_decode_data_uri(text.c_str(), &type);
    if (!bytes) {
        g_free(type);
        return std::nullopt;
    }
    HttpReply reply;
    reply.status = 200;
    gsize size = 0;
    const auto* data = static_cast<const uint8_t*>(g_bytes_get_data(bytes, &size));
    if (data) reply.body.assign(data, data + size);
    g_bytes_unref(bytes);
    const std::string full = type ? type : "";
    g_free(type);
    reply.contentType = mediaType(full);
    reply.headers = {{"Content-Type", full}};
    return reply;
}

std::optional<HttpFailure> HttpClient::checkReply(const HttpRequest& request,
                                                  const HttpReply& reply) {
    if (reply.status < 200 || reply.status > 299)
        return HttpFailure{reply.status, "HTTP status " + std::to_string(reply.status)};
    if (!accepted(request.acceptedTypes, reply.contentType))
        return HttpFailure{reply.status,
                           "unacceptable content type \"" + mediaType(reply.contentType) + "\""};
    return std::nullopt;
}

std::optional<nlohmann::json> HttpClient::decodeJson(const std::vector<uint8_t>& body) {
    return JsonParse::parse(
        std::string_view(reinterpret_cast<const char*>(body.data()), body.size()));
}

std::shared_ptr<HttpTask> HttpClient::fetchBytes(const HttpRequest& request, ReplyHandler done,
                                                 FailureHandler failed, ProgressHandler progress) {
    return send(
        request,
        [request, done = std::move(done), failed](HttpReply reply) {
            if (auto failure = checkReply(request, reply))
                failed(std::move(*failure));
            else
                done(std::move(reply));
        },
        failed, std::move(progress));
}

std::shared_ptr<HttpTask> HttpClient::fetchJson(const HttpRequest& request, JsonHandler done,
                                                FailureHandler failed) {
    return fetchBytes(
        request,
        [done = std::move(done), failed](HttpReply reply) {
            auto value = decodeJson(reply.body);
            if (!value)
                failed(HttpFailure{reply.status, "reply is not valid JSON"});
            else
                done(std::move(*value));
        },
        failed);
}

std::string HttpClient::percentEncode(std::string_view text, PercentSet keep) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    static constexpr std::string_view kQuery = "!$&'()*+,;=:@/?";
    std::string out;
    out.reserve(text.size() * 3);
    for (unsigned char c : text) {
        // ASCII by value: the C library's character classes follow the locale, and in a Latin-1
        // one they would let the bytes of UTF-8 text through unescaped.
        bool kept = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                    c == '-' || c == '.' || c == '_' || c == '~' ||
                    (keep == PercentSet::Query && c != 0 &&
                     kQuery.find(static_cast<char>(c)) != std::string_view::npos);
        if (kept) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 0xF];
        }
    }
    return out;
}

std::string HttpClient::percentDecode(std::string_view text, bool plusIsSpace) {
    auto hex = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && hex(text[i + 1]) >= 0 &&
            hex(text[i + 2]) >= 0) {
            out += static_cast<char>(hex(text[i + 1]) * 16 + hex(text[i + 2]));
            i += 2;
        } else if (text[i] == '+' && plusIsSpace) {
            out += ' ';
        } else {
            out += text[i];
        }
    }
    return out;
}

std::string HttpClient::encodeFields(const HttpFields& fields) {
    std::string out;
    for (const auto& [name, value] : fields) {
        if (!out.empty()) out += '&';
        out += percentEncode(name);
        out += '=';
        out += percentEncode(value);
    }
    return out;
}

HttpFields HttpClient::decodeFields(std::string_view text) {
    HttpFields out;
    while (!text.empty()) {
        auto amp = text.find('&');
        std::string_view part = text.substr(0, amp);
        text = amp == std::string_view::npos ? std::string_view{} : text.substr(amp + 1);
        if (part.empty()) continue;
        auto eq = part.find('=');
        if (eq == std::string_view::npos)
            out.emplace_back(percentDecode(part), "");
        else
            out.emplace_back(percentDecode(part.substr(0, eq)), percentDecode(part.substr(eq + 1)));
    }
    return out;
}

std::string HttpClient::fullUrl(const HttpRequest& request) {
    if (request.query.empty()) return request.url;
    std::string url = request.url;
    auto hash = url.find('#');
    std::string fragment;
    if (hash != std::string::npos) {
        fragment = url.substr(hash);
        url.erase(hash);
    }
    url += url.find('?') == std::string::npos ? '?' : '&';
    url += encodeFields(request.query);
    return url + fragment;
}

bool HttpClient::redirectAllowed(std::string_view from, std::string_view to) {
    auto is = [](std::string_view scheme, std::string_view name) {
        return scheme.size() == name.size() &&
               std::equal(scheme.begin(), scheme.end(), name.begin(), [](char a, char b) {
                   return (a >= 'A' && a <= 'Z' ? a - 'A' + 'a' : a) == b;
               });
    };
    if (is(to, "https")) return is(from, "https") || is(from, "http");
    if (is(to, "http")) return is(from, "http");
    return false;
}

HttpClient& HttpClient::shared() {
    if (HttpClient* c = installed.load()) return *c;
    static SoupHttpClient* real = new SoupHttpClient(SoupTls::caFileFromSettings());
    return *real;
}

void HttpClient::setShared(HttpClient* c) {
    installed.store(c);
}

}  // namespace mivora
