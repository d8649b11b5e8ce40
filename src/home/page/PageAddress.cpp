/*
 * Parses and compares page addresses for the navigation rules and the bridge. http(s) addresses
 * are split by GLib's GUri into a lower-cased scheme and host, a port with its default filled in
 * and a still-escaped path, and the prefix, domain and origin checks compare these parts rather
 * than raw text. file addresses become local paths to decide whether they lie in a set folder
 * under the pages folder. The rest checks callback names and escapes text for script literals.
 */
#include "home/page/PageAddress.h"

#include <glib.h>

#include <nlohmann/json.hpp>
#include <system_error>

namespace mivora::page_address {

namespace fs = std::filesystem;

namespace {

// ASCII-only; the length test comes first, so strncasecmp never reads past the end of text.
bool startsWithNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() &&
           g_ascii_strncasecmp(text.data(), prefix.data(), prefix.size()) == 0;
}

std::string lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = g_ascii_tolower(c);
    return out;
}

std::string trim(std::string_view text) {
    size_t b = 0, e = text.size();
    while (b < e && (text[b] == ' ' || text[b] == '\t')) ++b;
    while (e > b && (text[e - 1] == ' ' || text[e - 1] == '\t')) --e;
    return std::string(text.substr(b, e - b));
}

struct WebParts {
    std::string scheme, host;
    int port = 0;
    std::string path;  // percent-escapes kept
};

// Only http and https are parsed; an embedded NUL is refused because c_str() would cut the address
// short before GLib sees it.
std::optional<WebParts> webParts(const std::string& url) {
    if (!startsWithNoCase(url, "http://") && !startsWithNoCase(url, "https://"))
        return std::nullopt;
    if (url.find('\0') != std::string::npos) return std::nullopt;
    // G_URI_FLAGS_ENCODED_PATH keeps percent-escapes, so "/a%2Fb" is compared as written and not
    // as "/a/b".
    GUri* uri = g_uri_parse(url.c_str(), G_URI_FLAGS_ENCODED_PATH, nullptr);
    if (!uri) return std::nullopt;
    std::optional<WebParts> out;
    const char* host = g_uri_get_host(uri);
    if (host && *host) {
        WebParts parts;
        parts.scheme = lower(g_uri_get_scheme(uri));
        parts.host = lower(host);
        parts.port = g_uri_get_port(uri);
        if (parts.port < 0) parts.port = parts.scheme == "https" ? 443 : 80;
        parts.path = g_uri_get_path(uri);
        if (parts.path.empty()) parts.path = "/";
        out = std::move(parts);
    }
    g_uri_unref(uri);
    return out;
}

}  // namespace

std::optional<fs::path> filePath(const std::string& url) {
    if (!startsWithNoCase(url, "file://")) return std::nullopt;
    // Query and fragment are cut off, so only the path part is converted.
    std::string base = url.substr(0, url.find_first_of("?#"));
    char* name = g_filename_from_uri(base.c_str(), nullptr, nullptr);
    if (!name) return std::nullopt;
    fs::path path(name);
    g_free(name);
    return path;
}

std::optional<std::string> ownPageSet(const std::string& url, const fs::path& pagesFolder) {
    auto path = filePath(url);
    if (!path || pagesFolder.empty()) return std::nullopt;
    std::error_code ec;
    // weakly_canonical removes "." and ".." parts, so "/p/set/../../x" does not count as lying
    // under "/p".
    const fs::path folder = fs::weakly_canonical(pagesFolder, ec);
    if (ec) return std::nullopt;
    const fs::path file = fs::weakly_canonical(*path, ec);
    if (ec) return std::nullopt;
    auto f = folder.begin();
    auto p = file.begin();
    for (; f != folder.end(); ++f, ++p)
        if (p == file.end() || *f != *p) return std::nullopt;
    // A file of a set, never the folder itself or a file directly in it.
    if (p == file.end()) return std::nullopt;
    // The set is the first part after the folder, and a file must follow it: with folder /p,
    // "/p/home/index.html" gives "home", while "/p/index.html" and "/p/home" give nothing.
    const std::string set = p->string();
    if (++p == file.end()) return std::nullopt;
    return set;
}

std::optional<std::string> webHost(const std::string& url) {
    auto parts = webParts(url);
    if (!parts) return std::nullopt;
    return parts->host;
}

bool isWebAddress(const std::string& url) {
    return webParts(url).has_value();
}

// Scheme, host and port must all match, so an http address is never under an https base.
bool isUnderAddress(const std::string& url, const std::string& base) {
    const auto u = webParts(url), b = webParts(base);
    if (!u || !b || u->scheme != b->scheme || u->host != b->host || u->port != b->port)
        return false;
    if (!u->path.starts_with(b->path)) return false;
    // "/manual" covers "/manual" and "/manual/x", never "/manualx".
    return u->path.size() == b->path.size() || b->path.ends_with('/') ||
           u->path[b->path.size()] == '/';
}

bool isInDomain(const std::string& url, std::string_view domain) {
    // " .Vendor.test. " becomes "vendor.test"; a host matches exactly or as a name under it, so
    // "a.vendor.test" matches and "myvendor.test" does not, the dot being required.
    std::string name = lower(trim(domain));
    while (name.starts_with('.')) name.erase(0, 1);
    while (name.ends_with('.')) name.pop_back();
    const auto host = webHost(url);
    if (name.empty() || !host) return false;
    return *host == name || (host->size() > name.size() && host->ends_with("." + name));
}

bool isMakerOrigin(const std::string& url, std::string_view origins) {
    const auto u = webParts(url);
    if (!u) return false;
    size_t start = 0;
    // origins is a comma-separated list; empty entries are skipped, and start <= size lets the
    // entry after the last comma be read, start = size + 1 ending the loop.
    while (start <= origins.size()) {
        size_t comma = origins.find(',', start);
        if (comma == std::string_view::npos) comma = origins.size();
        const std::string entry = trim(origins.substr(start, comma - start));
        start = comma + 1;
        if (entry.empty()) continue;
        // A bare name is the maker's https site: plain http is trusted only where it is named.
        const bool schemed =
            startsWithNoCase(entry, "http://") || startsWithNoCase(entry, "https://");
        const auto o = webParts(schemed ? entry : "https://" + entry);
        // Only scheme, host and port are compared, so a path in an entry is ignored.
        if (o && o->scheme == u->scheme && o->host == u->host && o->port == u->port) return true;
    }
    return false;
}

// Accepts dot-separated identifiers of ASCII letters, '_', '$' and digits not at a part's start:
// "app.on_done1" passes; "1a", "a..b", "a." and "a(b)" fail.
bool isCallbackName(std::string_view name) {
    if (name.empty()) return false;
    bool atStart = true;
    for (char c : name) {
        const bool letter = g_ascii_isalpha(c) || c == '_' || c == '$';
        if (c == '.') {
            if (atStart) return false;
            atStart = true;
        } else if (letter || (!atStart && g_ascii_isdigit(c))) {
            atStart = false;
        } else {
            return false;
        }
    }
    return !atStart;
}

// Invalid UTF-8 is replaced instead of throwing, non-ASCII bytes are not escaped, and the result
// includes its double quotes.
std::string scriptString(std::string_view text) {
    return nlohmann::json(std::string(text))
        .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string singleQuotedInner(std::string_view text) {
    // JSON's escapes are valid inside a single-quoted string too; only the quote itself differs.
    std::string json = scriptString(text);
    // Drops the outer double quotes; an inner double quote stays as \", which a single-quoted
    // string also reads.
    json = json.substr(1, json.size() - 2);
    std::string out;
    for (char c : json) {
        if (c == '\'') out += "\\'";
        else out += c;
    }
    return out;
}

// Only the first '?' and the first occurrence of needle count: "x?y=voice" with needle "voice"
// gives false, and an empty needle always gives false.
bool containsBeforeQuery(std::string_view request, std::string_view needle) {
    if (needle.empty()) return false;
    const size_t query = request.find('?');
    const size_t at = request.find(needle);
    return at != std::string_view::npos && (query == std::string_view::npos || at < query);
}

}  // namespace mivora::page_address
