#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace mivora {

// What the page host needs to know about an address before it trusts a page or takes over a
// navigation. Pure functions, no engine.
namespace page_address {

// The local file an absolute file:// address names (query and fragment dropped, percent-escapes
// decoded); nullopt for anything else.
std::optional<std::filesystem::path> filePath(const std::string& url);
// The page set ("common", "pendra_old", ...) when url is a file:// address of a file inside
// pagesFolder (symbolic links and ".." resolved); nullopt otherwise.
std::optional<std::string> ownPageSet(const std::string& url,
                                      const std::filesystem::path& pagesFolder);
inline bool isOwnPage(const std::string& url, const std::filesystem::path& pagesFolder) {
    return ownPageSet(url, pagesFolder).has_value();
}
// The host of an http(s) address, in lower case, without port; nullopt for other addresses.
std::optional<std::string> webHost(const std::string& url);
// Whether url is an address of one of origins, entries separated by commas (blanks around them
// ignored): "host" or "host:port" names https on that port (443 when none is given);
// "http://host[:port]" and "https://host[:port]" name exactly that origin. Hosts compare
// without case.
bool isMakerOrigin(const std::string& url, std::string_view origins);
// Whether url is an absolute http(s) address with a host.
bool isWebAddress(const std::string& url);
// Whether the http(s) address url lies at or below the http(s) address base: the same scheme,
// host and port (the scheme's own when none is given), and a path that begins with base's path
// at a "/" boundary. Query and fragment play no part.
bool isUnderAddress(const std::string& url, const std::string& base);
// Whether url is an http(s) address whose host is domain or a name under it.
bool isInDomain(const std::string& url, std::string_view domain);

// A page function's name: JavaScript identifiers (ASCII letters, digits, "_" and "$", not
// beginning with a digit) joined by single dots.
bool isCallbackName(std::string_view name);
// text as a JavaScript string literal (JSON), invalid UTF-8 replaced.
std::string scriptString(std::string_view text);
// text escaped for the inside of a single-quoted JavaScript string.
std::string singleQuotedInner(std::string_view text);

// Whether needle occurs in request at a position that begins before the request's first "?".
bool containsBeforeQuery(std::string_view request, std::string_view needle);

}  // namespace page_address
}  // namespace mivora
