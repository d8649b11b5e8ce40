/*
 * Text and byte helpers: Base64, MD5, SHA-256 and HMAC-SHA256 through OpenSSL EVP, UTF-8-aware
 * trimming, local and GMT date strings, the first Ethernet MAC address, and hex and binary
 * conversions. Most entry points pass their input through cText first, so a NUL byte ends the text
 * they see. The time helpers each come in two forms, one reading the clock and one taking the time
 * point, which keeps their formatting independent of when they run. The anonymous-namespace
 * helpers hold the shared decoding: decodeAt and decodeLast read one UTF-8 sequence, and trim uses
 * them from both ends.
 */
#include "core/Coding.h"

#include <fmt/format.h>
#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <net/if_arp.h>
#include <openssl/evp.h>
#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <ctime>
#include <memory>

#include "core/JsonParse.h"
#include "core/Log.h"
#include "platform/HttpClient.h"

namespace mivora::coding {

namespace {

// The platform's "UTF-8 text" of a string ends at the first NUL byte.
std::string_view cText(std::string_view text) {
    // No NUL byte leaves the view whole; "ab\0cd" becomes "ab".
    return text.substr(0, text.find('\0'));
}

// Answers the empty string if OpenSSL fails; otherwise two hex digits per digest byte, so 32
// characters for MD5 and 64 for SHA-256.
std::string digestHex(const EVP_MD* md, std::string_view data) {
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (EVP_Digest(data.data(), data.size(), out, &size, md, nullptr) != 1) return {};
    return lowerHex(out, size);
}

constexpr char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Writes one line with "=" padding; shared by the Base64 string encoder and the HMAC result.
std::string base64Encode(const unsigned char* data, size_t size) {
    std::string out;
    out.reserve((size + 2) / 3 * 4);
    for (size_t i = 0; i < size; i += 3) {
        uint32_t n = uint32_t(data[i]) << 16;
        if (i + 1 < size) n |= uint32_t(data[i + 1]) << 8;
        if (i + 2 < size) n |= data[i + 2];
        out += kBase64[(n >> 18) & 63];
        out += kBase64[(n >> 12) & 63];
        out += i + 1 < size ? kBase64[(n >> 6) & 63] : '=';
        out += i + 2 < size ? kBase64[n & 63] : '=';
    }
    return out;
}

// Answers -1 outside the alphabet, including "=", which base64DecodeStrict treats as failure
// wherever padding is not allowed.
int base64Value(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

// Standard alphabet, padded to a multiple of four, "=" only as the last one or two characters.
std::optional<std::string> base64DecodeStrict(std::string_view text) {
    // Rejects before decoding anything when the length is not a multiple of four, so "QQ=" fails
    // at once.
    if (text.size() % 4 != 0) return std::nullopt;
    std::string out;
    out.reserve(text.size() / 4 * 3);
    for (size_t i = 0; i < text.size(); i += 4) {
        const bool last = i + 4 == text.size();
        int pad = 0;
        // Padding is recognised only in the last group: "=" in an earlier group reaches
        // base64Value and fails. "QQ==" has pad 2 and yields the single byte 0x41.
        if (last && text[i + 3] == '=') pad = text[i + 2] == '=' ? 2 : 1;
        uint32_t n = 0;
        for (int j = 0; j < 4 - pad; ++j) {
            int v = base64Value(text[i + j]);
            if (v < 0) return std::nullopt;
            n = (n << 6) | uint32_t(v);
        }
        // Shifts the 6 or 12 missing bits in as zeros so that the bytes always sit in the same
        // 24-bit positions.
        n <<= 6 * pad;
        out += char((n >> 16) & 0xFF);
        if (pad < 2) out += char((n >> 8) & 0xFF);
        if (pad < 1) out += char(n & 0xFF);
    }
    return out;
}

// Decodes one UTF-8 sequence at text[pos]; length 0 when it is not well-formed.
struct CodePoint {
    char32_t value = 0;
    size_t length = 0;
};

// Expects pos inside text. The lead byte's top bits give the length, and its remaining bits start
// the code point.
CodePoint decodeAt(std::string_view text, size_t pos) {
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    unsigned char b0 = byte(pos);
    size_t len;
    char32_t cp;
    char32_t min;
    if (b0 < 0x80) return {b0, 1};
    if ((b0 & 0xE0) == 0xC0) {
        len = 2;
        cp = b0 & 0x1F;
        min = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        len = 3;
        cp = b0 & 0x0F;
        min = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        len = 4;
        cp = b0 & 0x07;
        min = 0x10000;
    } else
        return {};
    // A sequence cut off by the end of the text is malformed.
    if (pos + len > text.size()) return {};
    for (size_t i = 1; i < len; ++i) {
        unsigned char b = byte(pos + i);
        if ((b & 0xC0) != 0x80) return {};
        cp = (cp << 6) | (b & 0x3F);
    }
    // Rejects overlong forms (C0 80 decodes to 0, below the two-byte minimum of 0x80), values
    // above U+10FFFF, and UTF-16 surrogates.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return {};
    return {cp, len};
}

bool validUtf8(std::string_view text) {
    for (size_t pos = 0; pos < text.size();) {
        CodePoint c = decodeAt(text, pos);
        if (c.length == 0) return false;
        pos += c.length;
    }
    return true;
}

// The last well-formed sequence ending exactly at the end of text; length 0 if there is none.
CodePoint decodeLast(std::string_view text) {
    // Steps back over up to three continuation bytes; the first other byte must start a sequence
    // of exactly that many bytes. Text ending C3 A9 gives U+00E9 at back 2, while "a" followed by
    // a stray 0x80 gives none.
    for (size_t back = 1; back <= 4 && back <= text.size(); ++back) {
        size_t pos = text.size() - back;
        if ((static_cast<unsigned char>(text[pos]) & 0xC0) == 0x80) continue;
        CodePoint c = decodeAt(text, pos);
        return c.length == back ? c : CodePoint{};
    }
    return {};
}

// Each end stops at the first malformed sequence as well as at the first character outside the
// set, so bad bytes at an edge are kept.
std::string_view trim(std::string_view text, bool (*inSet)(char32_t)) {
    while (!text.empty()) {
        CodePoint c = decodeAt(text, 0);
        if (c.length == 0 || !inSet(c.value)) break;
        text.remove_prefix(c.length);
    }
    while (!text.empty()) {
        CodePoint c = decodeLast(text);
        if (c.length == 0 || !inSet(c.value)) break;
        text.remove_suffix(c.length);
    }
    return text;
}

bool isTrimmedPunctuation(char32_t c) {
    static constexpr std::u32string_view kSet =
        U"。?？.@／：；（）¥「」＂、[]{}#%-*+=_\\|~＜＞$€^•'@#$%^&*()_+'\"";
    // Membership of a single code point, by search in a UTF-32 view so that multi-byte characters
    // compare whole.
    return kSet.find(c) != std::u32string_view::npos;
}

// Unicode separators (Z*), the C0 line and tab controls and NEL.
bool isWhiteSpaceOrNewline(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

// Answers -1 for any non-hex character; callers use it to skip a character or to end a piece.
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Parses "yyyy-MM-dd HH:mm:ss" as local time.
std::optional<std::time_t> parseLocalDate(std::string_view text) {
    // The shape check enforces the exact length and digit positions, so "2024-1-01 00:00:00" fails
    // before any number is read.
    static constexpr std::string_view kShape = "dddd-dd-dd dd:dd:dd";
    if (text.size() != kShape.size()) return std::nullopt;
    for (size_t i = 0; i < kShape.size(); ++i) {
        bool digit = text[i] >= '0' && text[i] <= '9';
        if (kShape[i] == 'd' ? !digit : text[i] != kShape[i]) return std::nullopt;
    }
    const auto num = [&](size_t pos, size_t len) {
        int v = 0;
        for (size_t i = pos; i < pos + len; ++i) v = v * 10 + (text[i] - '0');
        return v;
    };
    int year = num(0, 4), month = num(5, 2), day = num(8, 2);
    int hour = num(11, 2), minute = num(14, 2), second = num(17, 2);
    // February is allowed 29 days here and checked against the leap rule below: 2024-02-29 passes,
    // 2023-02-29 and 1900-02-29 fail, 2000-02-29 passes.
    static constexpr int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12 || day < 1 || day > kDays[month - 1] || hour > 23 || minute > 59 ||
        second > 59)
        return std::nullopt;
    bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    if (month == 2 && day == 29 && !leap) return std::nullopt;
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    // Leaves daylight saving to mktime, so the wall-clock time is read as the local time in force
    // on that date.
    tm.tm_isdst = -1;
    return std::mktime(&tm);
}

// Floors rather than truncates, so a time half a second before the epoch gives -1, not 0.
std::time_t wholeSeconds(Clock::time_point now) {
    return static_cast<std::time_t>(
        std::chrono::floor<std::chrono::seconds>(now.time_since_epoch()).count());
}

}  // namespace

// High nibble first, lowercase: byte 0xAB becomes "ab".
std::string lowerHex(const uint8_t* bytes, size_t size) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    out.reserve(size * 2);
    for (size_t i = 0; i < size; ++i) {
        out += kDigits[bytes[i] >> 4];
        out += kDigits[bytes[i] & 0x0F];
    }
    return out;
}

std::string pz_urlencode(std::string_view text) {
    // The one encoder, with spaces written as forms write them.
    std::string encoded = HttpClient::percentEncode(cText(text));
    std::string out;
    out.reserve(encoded.size());
    // Each "%20" the encoder wrote becomes "+"; near the end, compare sees fewer than three
    // characters and simply finds no match.
    for (size_t i = 0; i < encoded.size(); ++i) {
        if (encoded.compare(i, 3, "%20") == 0) {
            out += '+';
            i += 2;
        } else {
            out += encoded[i];
        }
    }
    return out;
}

std::string base64EncodeString(std::string_view text) {
    return hx_base64EncodeString(text);
}

std::optional<std::string> base64DecodeString(std::string_view text) {
    return hx_base64DecodeString(text);
}

std::string get32BitMD5String(std::string_view text) {
    return digestHex(EVP_md5(), text);
}

std::string get16BitMD5String(std::string_view text) {
    // The middle 16 hex digits of the 32-digit MD5 text, from offset 8.
    return get32BitMD5String(text).substr(8, 16);
}

std::string hx_base64EncodeString(std::string_view text) {
    std::string_view bytes = cText(text);
    // Bytes after a NUL are not encoded, so "a\0b" encodes like "a".
    return base64Encode(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
}

std::optional<std::string> hx_base64DecodeString(std::string_view text) {
    auto decoded = base64DecodeStrict(cText(text));
    // Decoded bytes must also be UTF-8: "/w==" decodes to the single byte 0xFF and answers none.
    if (!decoded || !validUtf8(*decoded)) return std::nullopt;
    return decoded;
}

std::string hx_md5(std::string_view text) {
    return digestHex(EVP_md5(), cText(text));
}

std::optional<nlohmann::json> dictionaryWithJsonString(std::string_view text) {
    std::optional<nlohmann::json> value = JsonParse::parse(cText(text));
    // A JSON scalar such as "42" parses but is refused; only objects and arrays are returned.
    if (!value || !(value->is_object() || value->is_array())) return std::nullopt;
    return value;
}

std::optional<std::string> pz_stringByCombineComponents(const std::vector<std::string>& components,
                                                        std::string_view separatedString) {
    // An empty list answers none, while one component answers itself with no separator.
    if (components.empty()) return std::nullopt;
    std::string out;
    for (size_t i = 0; i < components.size(); ++i) {
        out += components[i];
        // The separator goes only between components, and an empty separator simply concatenates
        // them.
        if (i + 1 < components.size() && !separatedString.empty()) out += separatedString;
    }
    return out;
}

std::string hx_getCurrentTimeStamp() {
    return hx_getCurrentTimeStamp(Clock::now());
}

std::string hx_getCurrentTimeStamp(Clock::time_point now) {
    // Integer truncation: a double of the nanosecond count could round up to the next second.
    auto seconds = std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch());
    return fmt::format("{}", static_cast<long>(seconds.count()));
}

std::string hx_currentTimeStr() {
    return hx_currentTimeStr(Clock::now());
}

std::string hx_currentTimeStr(Clock::time_point now) {
    // Milliseconds since the epoch, rounded by the format rather than truncated: 1.2346 s gives
    // "1235".
    double seconds = std::chrono::duration<double>(now.time_since_epoch()).count();
    return fmt::format("{:.0f}", seconds * 1000);
}

std::string hx_getCurrentDateString() {
    return hx_getCurrentDateString(Clock::now());
}

std::string hx_getCurrentDateString(Clock::time_point now) {
    // Local time via localtime_r; the empty string when the conversion fails.
    std::time_t t = wholeSeconds(now);
    std::tm tm{};
    if (!localtime_r(&t, &tm)) return {};
    return fmt::format("{:04d}-{:02d}-{:02d} {:02d}:{:02d}:{:02d}", tm.tm_year + 1900,
                       tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
}

double timeIntervalBetweenTimeString(std::string_view timeString, std::string_view andTimeString) {
    auto first = parseLocalDate(timeString);
    auto second = parseLocalDate(andTimeString);
    // A parse failure also answers 0, the same as two equal times; only the log tells them apart.
    if (!first || !second) {
        HXLog("One of the date strings could not be parsed.");
        return 0;
    }
    // Seconds from the first time to the second, negative when the first is later: "2024-01-01
    // 00:00:00" to "2024-01-01 00:01:30" gives 90.
    return std::difftime(*second, *first);
}

std::string hx_rfc1123String() {
    return hx_rfc1123String(Clock::now());
}

std::string hx_rfc1123String(Clock::time_point now) {
    // English names whatever the locale, in UTC through gmtime_r: the epoch gives "Thu, 01 Jan
    // 1970 00:00:00 GMT".
    static constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::time_t t = wholeSeconds(now);
    std::tm tm{};
    if (!gmtime_r(&t, &tm)) return {};
    return fmt::format("{}, {:02d} {} {:04d} {:02d}:{:02d}:{:02d} GMT", kDays[tm.tm_wday],
                       tm.tm_mday, kMonths[tm.tm_mon], tm.tm_year + 1900, tm.tm_hour, tm.tm_min,
                       tm.tm_sec);
}

std::string hmacSHA256WithSecret(std::string_view secret, std::string_view content) {
    std::string_view key = cText(secret);
    std::string_view message = cText(content);
    unsigned char out[EVP_MAX_MD_SIZE];
    size_t size = 0;
    // A non-null key pointer even for an empty secret: HMAC allows an empty key.
    static const char kEmpty = 0;
    const char* keyData = key.empty() ? &kEmpty : key.data();
    // The 32-byte SHA-256 MAC is returned as 44 Base64 characters, or as the empty string when
    // OpenSSL fails.
    if (!EVP_Q_mac(nullptr, "HMAC", nullptr, "SHA256", nullptr, keyData, key.size(),
                   reinterpret_cast<const unsigned char*>(message.data()), message.size(), out,
                   sizeof out, &size))
        return {};
    return base64Encode(out, size);
}

std::string sha256Value(std::string_view text) {
    // Hashes only the text before any NUL, giving 64 lowercase hex digits.
    return digestHex(EVP_sha256(), cText(text));
}

std::optional<std::string> macAddressFrom(std::vector<LinkAddress> links) {
    // Sorting by name makes the choice independent of the order in which the system listed the
    // interfaces.
    std::sort(links.begin(), links.end(),
              [](const LinkAddress& a, const LinkAddress& b) { return a.name < b.name; });
    for (const LinkAddress& link : links) {
        const auto& a = link.address;
        // Skips loopback, non-Ethernet, wrong-length and all-zero addresses; the first remaining
        // one is written in uppercase, colon-separated.
        if (link.loopback || !link.ethernet || a.size() != 6 ||
            std::all_of(a.begin(), a.end(), [](uint8_t b) { return b == 0; }))
            continue;
        return fmt::format("{:02X}:{:02X}:{:02X}:{:02X}:{:02X}:{:02X}", a[0], a[1], a[2], a[3],
                           a[4], a[5]);
    }
    return std::nullopt;
}

std::optional<std::string> hx_getMacAddress() {
    std::vector<LinkAddress> links;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) == 0) {
        std::unique_ptr<ifaddrs, void (*)(ifaddrs*)> guard(list, freeifaddrs);
        for (ifaddrs* ifa = list; ifa; ifa = ifa->ifa_next) {
            // Only AF_PACKET entries carry link-layer addresses; other families and unnamed
            // entries are passed over.
            if (!ifa->ifa_addr || ifa->ifa_addr->sa_family != AF_PACKET || !ifa->ifa_name) continue;
            const auto* ll = reinterpret_cast<const sockaddr_ll*>(ifa->ifa_addr);
            // Caps the reported length at the 8-byte sll_addr field so the copy stays inside it.
            size_t len = std::min<size_t>(ll->sll_halen, sizeof ll->sll_addr);
            links.push_back({ifa->ifa_name, (ifa->ifa_flags & IFF_LOOPBACK) != 0,
                             ll->sll_hatype == ARPHRD_ETHER,
                             std::vector<uint8_t>(ll->sll_addr, ll->sll_addr + len)});
        }
    }
    // When getifaddrs fails the list stays empty, which ends the same way as finding no usable
    // interface.
    auto text = macAddressFrom(std::move(links));
    if (!text) {
        std::fputs("Error: if_nametoindex error\n", stdout);
        std::fflush(stdout);
    }
    return text;
}

std::optional<std::string> deleteCharacters(std::optional<std::string_view> text) {
    if (!text || text->empty()) return std::nullopt;
    // Punctuation is trimmed before whitespace, so in " 。abc" the leading space stops the first
    // pass and only the space goes, leaving "。abc". A text made only of trimmed characters answers
    // the empty string, not none.
    std::string_view s = trim(*text, isTrimmedPunctuation);
    return std::string(trim(s, isWhiteSpaceOrNewline));
}

std::string puncMapByPuncStr(std::string_view puncStr) {
    return std::string(puncStr);
}

bool punctuationComparison(std::string_view text) {
    static constexpr std::string_view kMarks[] = {"，", "。", "？", "！", ",", ".", "?", "!"};
    // The whole text must equal one mark, so "。。" or " ," answers false.
    return std::find(std::begin(kMarks), std::end(kMarks), text) != std::end(kMarks);
}

std::string getBinaryByHex(std::string_view hexText) {
    std::string out;
    for (char c : hexText) {
        int v = hexValue(c);
        if (v < 0) continue;
        // Four bits per hex digit, most significant first: "a3" gives "10100011", and in "0x1" the
        // "x" is skipped, giving "00000001".
        for (int bit = 3; bit >= 0; --bit) out += (v >> bit) & 1 ? '1' : '0';
    }
    return out;
}

std::string convertDecimalSystemFromBinarySystem(std::string_view binary) {
    // Unsigned arithmetic wraps instead of overflowing on texts longer than 63 digits.
    uint64_t sum = 0;
    for (size_t i = 0; i < binary.size(); ++i) {
        char c = binary[i];
        // Non-digits are skipped but still count for place, since place comes from the full
        // length: "1a" gives 2. Digits above 1 are weighted too: "12" gives 4.
        if (c < '0' || c > '9') continue;
        size_t place = binary.size() - 1 - i;
        if (place < 64) sum += uint64_t(c - '0') << place;
    }
    // The sum is read as signed, so 64 ones give -1.
    return fmt::format("{}", static_cast<long>(static_cast<int64_t>(sum)));
}

std::string getFileMD5StrFromPath(const std::string& path) {
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "rb"), std::fclose);
    if (!file) return {};
    std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_md5(), nullptr) != 1) return {};
    // Reads in 64 KiB chunks, so files of any size are hashed without being loaded whole; failures
    // answer the empty string.
    std::array<unsigned char, 64 * 1024> buffer;
    size_t n;
    while ((n = std::fread(buffer.data(), 1, buffer.size(), file.get())) > 0) {
        if (EVP_DigestUpdate(ctx.get(), buffer.data(), n) != 1) return {};
    }
    // A directory opens but does not read.
    if (std::ferror(file.get())) return {};
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (EVP_DigestFinal_ex(ctx.get(), out, &size) != 1) return {};
    return lowerHex(out, size);
}

std::optional<std::vector<uint8_t>> convertHexStrToData(std::optional<std::string_view> hexText) {
    if (!hexText || hexText->empty()) return std::nullopt;
    std::string_view s = *hexText;
    std::vector<uint8_t> out;
    size_t pos = 0;
    while (pos < s.size()) {
        // An odd-length text takes one digit first, then pairs: "abc" gives 0x0a, 0xbc.
        size_t len = (pos == 0 && s.size() % 2 == 1) ? 1 : 2;
        // Like strtoul: the leading hex digits of the piece, 0 when there are none.
        unsigned value = 0;
        // A piece stops at its first non-hex character: "g1" gives 0 and "1g" gives 1.
        for (size_t i = pos; i < pos + len; ++i) {
            int v = hexValue(s[i]);
            if (v < 0) break;
            value = value * 16 + unsigned(v);
        }
        out.push_back(static_cast<uint8_t>(value));
        pos += len;
    }
    return out;
}

}  // namespace mivora::coding
