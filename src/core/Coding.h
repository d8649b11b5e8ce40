#pragma once

#include <chrono>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Small text utilities: time texts, digests in the forms the services expect, Base64, URL
// encoding, trimming and the machine's hardware address. No state; safe from any thread.
// Where an operation reads "the UTF-8 text" of its argument, it stops at the first NUL byte.
// Every text produced here is independent of the process locale.
namespace mivora::coding {

// Every byte as two lower-case hex digits, in order.
std::string lowerHex(const uint8_t* bytes, size_t size);
inline std::string lowerHex(const std::vector<uint8_t>& bytes) {
    return lowerHex(bytes.data(), bytes.size());
}

using Clock = std::chrono::system_clock;

// Space → "+", [A-Za-z0-9.-_~] kept, every other byte as "%XX" (upper-case hex).
std::string pz_urlencode(std::string_view text);
std::string base64EncodeString(std::string_view text);
std::optional<std::string> base64DecodeString(std::string_view text);
// MD5 over every byte of the text (NULs included), lower-case hex.
std::string get32BitMD5String(std::string_view text);
// Hex digits 8 to 23 of get32BitMD5String.
std::string get16BitMD5String(std::string_view text);
// Standard Base64 with padding, no line breaks.
std::string hx_base64EncodeString(std::string_view text);
// Strict Base64 (standard alphabet, padded, nothing else allowed) read as UTF-8; nullopt when
// either step fails.
std::optional<std::string> hx_base64DecodeString(std::string_view text);
std::string hx_md5(std::string_view text);
// The text parsed as JSON; nullopt unless it parses to an object or an array.
std::optional<nlohmann::json> dictionaryWithJsonString(std::string_view text);

// The components joined, separator between them; nullopt for an empty list.
std::optional<std::string> pz_stringByCombineComponents(const std::vector<std::string>& components,
                                                        std::string_view separatedString);

// Whole seconds since 1970, truncated ("%ld").
std::string hx_getCurrentTimeStamp();
std::string hx_getCurrentTimeStamp(Clock::time_point now);
// Milliseconds since 1970, rounded, no decimal point ("%.0f").
std::string hx_currentTimeStr();
std::string hx_currentTimeStr(Clock::time_point now);
// "yyyy-MM-dd HH:mm:ss" in the system's local time zone.
std::string hx_getCurrentDateString();
std::string hx_getCurrentDateString(Clock::time_point now);
// Seconds from the first to the second "yyyy-MM-dd HH:mm:ss" local time; 0 (and a log line)
// when either does not parse.
double timeIntervalBetweenTimeString(std::string_view timeString, std::string_view andTimeString);
// "Wed, 01 May 2024 05:45:07 GMT".
std::string hx_rfc1123String();
std::string hx_rfc1123String(Clock::time_point now);

// HMAC-SHA256 as padded Base64 (44 characters). The secret is meant to be ASCII; other
// characters are keyed by their UTF-8 bytes.
std::string hmacSHA256WithSecret(std::string_view secret, std::string_view content);
// SHA-256, 64 lower-case hex digits.
std::string sha256Value(std::string_view text);

// One network interface as the hardware-address lookup sees it.
struct LinkAddress {
    std::string name;
    bool loopback = false;
    bool ethernet = false;  // Ethernet-style link layer (ARPHRD_ETHER)
    std::vector<uint8_t> address;
};
// The first non-loopback Ethernet-style interface in name order with a non-zero 6-byte
// address, as "%02X:%02X:%02X:%02X:%02X:%02X"; nullopt when there is none.
std::optional<std::string> macAddressFrom(std::vector<LinkAddress> links);
// The machine's hardware address as above; prints "Error: if_nametoindex error\n" to standard
// output when no interface qualifies.
std::optional<std::string> hx_getMacAddress();

// Trims the punctuation set at both ends, then white space and line breaks; nullopt for a
// missing or empty text.
std::optional<std::string> deleteCharacters(std::optional<std::string_view> text);
std::string puncMapByPuncStr(std::string_view puncStr);
// True for "，", "。", "？", "！", ",", ".", "?", "!".
bool punctuationComparison(std::string_view text);
// Each hex digit as four binary digits; other characters are skipped.
std::string getBinaryByHex(std::string_view hex);
// Σ digit × 2^place over the text's characters (non-digits count 0), as "%ld".
std::string convertDecimalSystemFromBinarySystem(std::string_view binary);
// MD5 of a file's contents; empty text when the file cannot be read.
std::string getFileMD5StrFromPath(const std::string& path);
// Pairs of hex digits to bytes (an odd length makes the first piece a single digit); nullopt
// for a missing or empty text.
std::optional<std::vector<uint8_t>> convertHexStrToData(std::optional<std::string_view> hex);

}  // namespace mivora::coding
