/*
 * Turns the text of a local web API request into a key-value map, and reads truth values and
 * integers from parameter texts. The general path splits the query at a single "?", splits pairs
 * at "&" and each pair at its first "=", then percent-decodes. The keyword-add route and three
 * lone keys take their own paths. The number readers skip leading blanks, stop at the first
 * non-digit and clamp rather than overflow.
 */
#include "home/api/RequestParams.h"

#include <limits>
#include <utility>
#include <vector>

#include "core/Coding.h"
#include "core/Log.h"
#include "platform/HttpClient.h"

namespace mivora::request_params {

namespace {

constexpr std::string_view kKeywordRoute = "voiceSearch/addKeyWord";
constexpr std::string_view kContent = "content=";

std::string decode(std::string_view text) {
    return HttpClient::percentDecode(text, false);
}

// As the platform splits a string: n separators give n + 1 pieces, empty ones included.
std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> pieces;
    size_t start = 0;
    for (;;) {
        const size_t at = text.find(separator, start);
        if (at == std::string_view::npos) {
            pieces.push_back(text.substr(start));
            return pieces;
        }
        pieces.push_back(text.substr(start, at - start));
        start = at + 1;
    }
}

// Removes every occurrence, not only a leading one: removeAll("list=alist=b", "list=") gives "ab".
std::string removeAll(std::string_view text, std::string_view needle) {
    std::string out;
    size_t start = 0;
    for (size_t at; (at = text.find(needle, start)) != std::string_view::npos;
         start = at + needle.size())
        out.append(text.substr(start, at - start));
    out.append(text.substr(start));
    return out;
}

// One raw pair split at its first "=", then decoded. A pair without "=" and the pair "=" name
// nothing and are dropped.
void addPair(Params& params, std::string_view raw) {
    const size_t eq = raw.find('=');
    if (eq == std::string_view::npos) return;
    const std::string_view key = raw.substr(0, eq), value = raw.substr(eq + 1);
    if (key.empty() && value.empty()) return;
    params[decode(key)] = decode(value);
}

void addPairs(Params& params, std::string_view query) {
    for (std::string_view raw : split(query, '&')) addPair(params, raw);
}

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

}  // namespace

Params getParamsWithUrlString(std::string_view request, const InterfaceText& interfaceText) {
    if (request.empty()) {
        HXLog("链接为空！");
        return {};
    }
    // A keyword's content runs to the end of the request whatever it holds.
    if (request.starts_with(kKeywordRoute)) {
        const size_t at = request.find(kContent);
        if (at != std::string_view::npos) {
            Params params;
            // head ends just before the character ahead of content=.
            // "voiceSearch/addKeyWord?type=1&content=a&b" gives type 1 and content "a&b".
            const std::string_view head = request.substr(0, at - 1);
            const auto parts = split(head, '?');
            if (parts.size() >= 2) addPairs(params, parts[1]);
            params["content"] = decode(request.substr(at + kContent.size()));
            // keywordTypeDesc is replaced by its interface-language text only when a translator is
            // passed.
            if (auto it = params.find("keywordTypeDesc"); it != params.end() && interfaceText)
                it->second = interfaceText(it->second);
            return params;
        }
        HXLog("'o' character not found");
    }

    const auto parts = split(request, '?');
    // A request without "?" has no parameters.
    if (parts.size() == 1) return {};
    if (parts.size() > 2) {
        HXLog("链接不合法！链接包含多个\"?\"");
        return {};
    }
    const auto pairs = split(parts[1], '&');
    Params params;
    // With two or more pairs, each one goes through addPair, so the three special keys below are
    // read as plain pairs here.
    if (pairs.size() >= 2) {
        for (std::string_view raw : pairs) addPair(params, raw);
        return params;
    }

    const std::string_view pair = pairs.front();
    // A lone pair with one of these keys takes its value with every copy of the key text removed,
    // then decoded. mKey_searchEngine is then Base64-decoded as well.
    if (pair.starts_with("search_engine="))
        return {{"search_engine", decode(removeAll(pair, "search_engine="))}};
    if (pair.starts_with("list=")) return {{"list", decode(removeAll(pair, "list="))}};
    if (pair.starts_with("mKey_searchEngine=")) {
        if (auto text =
                coding::hx_base64DecodeString(decode(removeAll(pair, "mKey_searchEngine="))))
            return {{"mKey_searchEngine", *text}};
        HXLog("Failed to decode Base64 string.");
    }
    // A failed Base64 decode also lands here, so mKey_searchEngine then holds the percent-decoded
    // text as it was sent.
    addPair(params, pair);
    return params;
}

bool boolValue(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && isBlank(text[i])) ++i;
    if (i == text.size()) return false;
    const char c = text[i];
    // A leading '0' or any other character gives false, so "0", "no" and "" are false while "10"
    // is true.
    return c == 'Y' || c == 'y' || c == 'T' || c == 't' || (c >= '1' && c <= '9');
}

int64_t integerValue(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && isBlank(text[i])) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
    constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
    int64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        const int digit = text[i] - '0';
        if (negative) {
            // The division truncates toward zero, so the test is exact. At -922337203685477580,
            // digit 8 gives kMin, and digit 9 returns kMin at once.
            if (value < (kMin + digit) / 10) return kMin;
            value = value * 10 - digit;
        } else {
            // Upward it works the same way: "9223372036854775808" stops at kMax.
            if (value > (kMax - digit) / 10) return kMax;
            value = value * 10 + digit;
        }
    }
    return value;
}

int32_t int32Value(std::string_view text) {
    const int64_t value = integerValue(text);
    // For example, "3000000000" gives the 32-bit maximum, 2147483647.
    if (value > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    if (value < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(value);
}

}  // namespace mivora::request_params
