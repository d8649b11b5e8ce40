/*
 * Exercises the coding helpers: digests and HMAC, Base64, URL encoding, punctuation trimming,
 * small number conversions, JSON-to-dictionary parsing, time stamps, date texts, and the MAC
 * address picker. Two RAII guards, ScopedTimeZone and ScopedLocale, change the process-wide TZ and
 * LC_ALL for one test and restore them in their destructors. This keeps tests that depend on local
 * time or on the decimal separator independent of the machine. The may1 helper gives a fixed
 * instant so time expectations are exact. Only the last checks of the time-stamp and MAC tests
 * read the real clock or the real interfaces.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <ctime>
#include <fstream>

#include "core/Coding.h"
#include "support/TempHome.h"

namespace mivora {
namespace {

using namespace coding;
using namespace std::chrono;
using namespace std::string_literals;

// Points the process's local time zone at a POSIX TZ rule for one test.
class ScopedTimeZone {
  public:
    // Saves any existing TZ before overwriting it. tzset must follow setenv so that the C
    // library's local-time conversions reread the variable.
    explicit ScopedTimeZone(const char* tz) {
        if (const char* old = std::getenv("TZ")) saved_ = old;
        setenv("TZ", tz, 1);
        tzset();
    }
    // Restores the saved TZ, or removes TZ when none was set, then calls tzset again so later
    // tests see the machine's own zone.
    ~ScopedTimeZone() {
        if (saved_)
            setenv("TZ", saved_->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

  private:
    // Empty when TZ was unset, which tells the destructor to call unsetenv instead of restoring a
    // value.
    std::optional<std::string> saved_;
};

// Switches LC_ALL to a locale with a decimal comma for one test, when the machine has one.
class ScopedLocale {
  public:
    ScopedLocale() {
        // setlocale with nullptr only queries the current name. It is copied into a string because
        // the returned pointer may be overwritten by the next setlocale call.
        saved_ = std::setlocale(LC_ALL, nullptr);
        // Tries common spellings of two decimal-comma locales, and the first one accepted wins. If
        // none is installed, active_ stays false and the locale is unchanged.
        for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8"}) {
            if (std::setlocale(LC_ALL, name)) {
                active_ = true;
                break;
            }
        }
    }
    ~ScopedLocale() { std::setlocale(LC_ALL, saved_.c_str()); }
    // Lets a test skip itself instead of passing vacuously under the default locale.
    bool active() const { return active_; }

  private:
    std::string saved_;
    bool active_ = false;
};

// 1 May 2024 05:45:07 UTC plus a fraction.
Clock::time_point may1(microseconds fraction = microseconds(0)) {
    // 1714542307 seconds since the epoch is the instant named above. The fraction adds a
    // sub-second part for the truncation and rounding tests.
    return Clock::time_point(seconds(1714542307)) + fraction;
}

TEST(Coding, DigestsMatchPublishedVectors) {
    // RFC 1321
    struct {
        const char* in;
        const char* md5;
    } md5Cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
    };
    // Both MD5 entry points must give the same lower-case hex digest for text that has no NUL
    // byte.
    for (auto c : md5Cases) {
        EXPECT_EQ(hx_md5(c.in), c.md5) << c.in;
        EXPECT_EQ(get32BitMD5String(c.in), c.md5) << c.in;
    }
    // The 16-character form is characters 8 through 23 of the 32-character digest of "abc", which
    // is its middle half.
    EXPECT_EQ(get16BitMD5String("abc"), "3cd24fb0d6963f7d");

    // FIPS 180-2
    EXPECT_EQ(sha256Value(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(sha256Value("abc"),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(sha256Value("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
              "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");

    // RFC 4231 cases 1 and 2, as Base64; an empty key is a valid HMAC key.
    EXPECT_EQ(hmacSHA256WithSecret(std::string(20, '\x0b'), "Hi There"),
              "sDRMYdjbOFNcqK/OrwvxK4gdwgDJgz2nJuk3bC4yz/c=");
    EXPECT_EQ(hmacSHA256WithSecret("Jefe", "what do ya want for nothing?"),
              "W9zBRr9gdU5qBCQmCJV1x1oAPwidJzmDnexYuWTsOEM=");
    EXPECT_EQ(hmacSHA256WithSecret("", ""), "thGwbvvJ2mh8B5CKuCGbbx8Xh4NOiPCCrqpJMJVRuc7=");
}

// The string holds three bytes with a NUL in the middle. hx_md5 and hx_base64EncodeString see only
// "a": the digest equals that of "a", and "YQ==" encodes one byte. get32BitMD5String hashes all
// three bytes.
TEST(Coding, TextDigestsStopAtNulButThe32BitFormDoesNot) {
    const std::string withNul = "a\0b"s;
    EXPECT_EQ(hx_md5(withNul), "0cc175b9c0f1b6a831c399e269772661");
    EXPECT_EQ(get32BitMD5String(withNul), "70350f6027bce3713f6b76473084309b");
    EXPECT_EQ(hx_base64EncodeString(withNul), "YQ==");
}

// A missing path and a directory both yield an empty string rather than a failure.
TEST(Coding, FileMd5) {
    test::TempHome home;
    auto path = home.root() / "data.bin";
    std::ofstream(path, std::ios::binary) << "message digest";
    EXPECT_EQ(getFileMD5StrFromPath(path.string()), "f96b697d7cb7938d525a2f31aaf161d0");
    EXPECT_EQ(getFileMD5StrFromPath((home.root() / "absent").string()), "");
    EXPECT_EQ(getFileMD5StrFromPath(home.root().string()), "");  // a folder
}

TEST(Coding, Base64RoundTripAndStrictDecoding) {
    // RFC 4648 section 10
    struct {
        const char* plain;
        const char* coded;
    } cases[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
    };
    // Both encoder spellings and both decoder spellings must match every RFC 4648 pair, including
    // the empty one.
    for (auto c : cases) {
        EXPECT_EQ(hx_base64EncodeString(c.plain), c.coded);
        EXPECT_EQ(base64EncodeString(c.plain), c.coded);
        EXPECT_EQ(hx_base64DecodeString(c.coded), c.plain);
        EXPECT_EQ(base64DecodeString(c.coded), c.plain);
    }
    // Non-ASCII UTF-8 text survives a round trip byte for byte.
    EXPECT_EQ(hx_base64DecodeString(hx_base64EncodeString("über 中文")), "über 中文");

    // The decoder rejects a length that is not a multiple of four, a trailing newline, padding in
    // the middle, three pad characters, an embedded space, a URL-safe alphabet character, and
    // leading padding. Each gives nullopt, not a partial result.
    for (const char* bad : {"Zm9", "Zm9v\n", "Zm=v", "Z===", "Zm9v YmFy", "Zm9-", "=Zm9"})
        EXPECT_EQ(hx_base64DecodeString(bad), std::nullopt) << bad;
    EXPECT_EQ(hx_base64DecodeString("/w=="), std::nullopt);  // 0xFF is not UTF-8
}

TEST(Coding, UrlEncoding) {
    // A space becomes '+', '/' and non-ASCII bytes become upper-case %XX, and '~' passes through.
    // ü is the two UTF-8 bytes C3 BC.
    EXPECT_EQ(pz_urlencode("a b/c~ü"), "a+b%2Fc~%C3%BC");
    EXPECT_EQ(pz_urlencode("AZaz09.-_"), "AZaz09.-_");
    // Characters with meaning in a query string are escaped, including '%' and '+' themselves.
    EXPECT_EQ(pz_urlencode("?&=%+"), "%3F%26%3D%25%2B");
    EXPECT_EQ(pz_urlencode(""), "");
}

TEST(Coding, DeleteCharactersTrimsPunctuationThenWhiteSpace) {
    struct {
        std::optional<std::string_view> in;
        std::optional<std::string> out;
    } cases[] = {
        {"。打开微信？", "打开微信"},
        {" 。打开微信？ ", "。打开微信？"},  // spaces shield the punctuation
        {"？ 打开 ", "打开"},                // punctuation first, then the space it exposed
        {"\"[hello]\"", "hello"},
        {"\u3000你好\n", "你好"},  // ideographic space and line break
        {"¥€•＂", ""},
        {"a.b", "a.b"},
        {"", std::nullopt},
        {std::nullopt, std::nullopt},
    };
    // value_or gives gtest a printable label for the absent case. Empty or absent input yields
    // nullopt, while input trimmed down to nothing ("¥€•＂") yields an empty string.
    for (const auto& c : cases) EXPECT_EQ(deleteCharacters(c.in), c.out) << c.in.value_or("(nil)");
}

TEST(Coding, SmallConversions) {
    // A punctuation name with no mapping comes back unchanged.
    EXPECT_EQ(puncMapByPuncStr("逗号"), "逗号");
    for (const char* p : {"，", "。", "？", "！", ",", ".", "?", "!"})
        EXPECT_TRUE(punctuationComparison(p));
    // Only a single full-width or ASCII comma, period, question mark or exclamation mark counts.
    // Empty text, a semicolon, a doubled comma and a letter do not.
    for (const char* p : {"", ";", ",,", "a"}) EXPECT_FALSE(punctuationComparison(p));

    EXPECT_EQ(pz_stringByCombineComponents({"a", "b", "c"}, ", "), "a, b, c");
    EXPECT_EQ(pz_stringByCombineComponents({"a", "b"}, ""), "ab");
    EXPECT_EQ(pz_stringByCombineComponents({"a"}, "-"), "a");
    // An empty list gives nullopt, not an empty string, and a single element gets no separator.
    EXPECT_EQ(pz_stringByCombineComponents({}, "-"), std::nullopt);

    // Each hex digit becomes four bits regardless of case, and '-' adds nothing: a=1010, F=1111,
    // 1=0001.
    EXPECT_EQ(getBinaryByHex("aF-1"), "101011110001");
    // This is a positional sum: 1011 is 8+0+2+1 = 11. Empty input gives "0".
    EXPECT_EQ(convertDecimalSystemFromBinarySystem("1011"), "11");
    EXPECT_EQ(convertDecimalSystemFromBinarySystem("12"), "4");  // digits are taken at face value
    EXPECT_EQ(convertDecimalSystemFromBinarySystem(""), "0");

    // Hex pairs become bytes. An odd count reads as if it had a leading zero, so "abc" is 0a bc.
    EXPECT_EQ(convertHexStrToData("0a1B"), (std::vector<uint8_t>{0x0A, 0x1B}));
    EXPECT_EQ(convertHexStrToData("abc"), (std::vector<uint8_t>{0x0A, 0xBC}));
    // A pair parses only up to its first non-hex character, so "zz" gives 0x00 and "1z" gives
    // 0x01.
    EXPECT_EQ(convertHexStrToData("zz1z"), (std::vector<uint8_t>{0x00, 0x01}));
    EXPECT_EQ(convertHexStrToData(""), std::nullopt);
    EXPECT_EQ(convertHexStrToData(std::nullopt), std::nullopt);
}

TEST(Coding, JsonTextToDictionary) {
    auto parsed = dictionaryWithJsonString(R"({"code": 0, "data": {"text": "你好"}})");
    ASSERT_TRUE(parsed);
    EXPECT_EQ((*parsed)["data"]["text"], "你好");
    // A top-level array is accepted too. Empty text, a truncated object, a bare word, a bare
    // number and a bare string all give nullopt.
    EXPECT_TRUE(dictionaryWithJsonString("[1, 2]"));
    for (const char* bad : {"", "{", "nope", "42", "\"text\""})
        EXPECT_EQ(dictionaryWithJsonString(bad), std::nullopt) << bad;
}

TEST(Coding, TimeStampsTruncateAndRound) {
    // Seconds text truncates: even 999999 µs or 999999999 ns past the second stays on 1714542307.
    EXPECT_EQ(hx_getCurrentTimeStamp(may1(microseconds(999999))), "1714542307");
    EXPECT_EQ(hx_getCurrentTimeStamp(may1() + nanoseconds(999999999)), "1714542307");
    // Milliseconds round to the nearest value: .1234 s gives 123 and .1236 s gives 124.
    EXPECT_EQ(hx_currentTimeStr(may1(microseconds(123400))), "1714542307123");
    EXPECT_EQ(hx_currentTimeStr(may1(microseconds(123600))), "1714542307124");

    // The no-argument form reads the real clock, so only its shape is checked: 13 decimal digits.
    std::string now = hx_currentTimeStr();
    EXPECT_EQ(now.size(), 13u);
    EXPECT_EQ(now.find_first_not_of("0123456789"), std::string::npos);
}

TEST(Coding, LocalDateTextsFollowTheTimeZone) {
    // This POSIX rule puts CET at UTC+1 and CEST from the last Sunday of March until 03:00 on the
    // last Sunday of October.
    ScopedTimeZone tz("CET-1CEST,M3.5.0,M10.5.0/3");
    EXPECT_EQ(hx_getCurrentDateString(may1()), "2024-05-01 07:45:07");  // CEST, UTC+2
    // 1704067199 is 2023-12-31 23:59:59 UTC, one hour behind the expected local text.
    EXPECT_EQ(hx_getCurrentDateString(Clock::time_point(seconds(1704067199))),
              "2024-01-01 00:59:59");  // CET, UTC+1

    // The result is second minus first, in seconds, with its sign kept.
    EXPECT_EQ(timeIntervalBetweenTimeString("2024-05-01 10:00:00", "2024-05-01 10:01:30"), 90);
    EXPECT_EQ(timeIntervalBetweenTimeString("2024-05-01 10:01:30", "2024-05-01 10:00:00"), -90);
    // Across the spring change, two wall-clock hours are one real hour.
    EXPECT_EQ(timeIntervalBetweenTimeString("2024-03-31 01:30:00", "2024-03-31 03:30:00"), 3600);

    // A date text made now reads back as the same instant.
    auto now = Clock::now();
    // Adding 61 s also changes the minute, so this checks a full round trip through local time.
    EXPECT_EQ(timeIntervalBetweenTimeString(hx_getCurrentDateString(now),
                                            hx_getCurrentDateString(now + seconds(61))),
              61);
}

// Each bad text gives 0 and prints the message: missing seconds, slashes, month 13, 29 February of
// a non-leap year, a trailing space, or empty text. Valid equal dates also give 0 but print
// nothing, which is how the two cases are told apart.
TEST(Coding, MalformedDateTextGivesZeroAndLogs) {
    for (const char* bad : {"2024-05-01 10:00", "2024/05/01 10:00:00", "2024-13-01 10:00:00",
                            "2023-02-29 10:00:00", "2024-05-01 10:00:00 ", ""}) {
        testing::internal::CaptureStdout();
        EXPECT_EQ(timeIntervalBetweenTimeString(bad, "2024-05-01 10:00:00"), 0) << bad;
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_NE(out.find("One of the date strings could not be parsed."), std::string::npos);
    }
    testing::internal::CaptureStdout();
    EXPECT_EQ(timeIntervalBetweenTimeString("2024-02-29 10:00:00", "2024-02-29 10:00:00"), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST(Coding, Rfc1123IsEnglishAndGmt) {
    ScopedTimeZone tz("CET-1CEST,M3.5.0,M10.5.0/3");
    // The output is GMT whatever TZ says, with English day and month names. The sub-second part is
    // dropped, so 0.9 s does not round up.
    EXPECT_EQ(hx_rfc1123String(may1(microseconds(900000))), "Wed, 01 May 2024 05:45:07 GMT");
    EXPECT_EQ(hx_rfc1123String(Clock::time_point(seconds(1704067199))),
              "Sun, 31 Dec 2023 23:59:59 GMT");
}

TEST(Coding, TextsDoNotDependOnTheProcessLocale) {
    ScopedLocale locale;
    if (!locale.active()) GTEST_SKIP() << "no locale with a decimal comma installed";
    // UTC0 makes the local date text equal to UTC, so one fixed expected string fits.
    ScopedTimeZone tz("UTC0");
    // Under a decimal-comma locale, none of these texts may pick up a comma or localized names.
    EXPECT_EQ(hx_rfc1123String(may1()), "Wed, 01 May 2024 05:45:07 GMT");
    EXPECT_EQ(hx_currentTimeStr(may1(microseconds(123600))), "1714542307124");
    EXPECT_EQ(hx_getCurrentTimeStamp(may1()), "1714542307");
    EXPECT_EQ(hx_getCurrentDateString(may1()), "2024-05-01 05:45:07");
    EXPECT_EQ(convertDecimalSystemFromBinarySystem("1111101000"), "1000");
}

TEST(Coding, HardwareAddressPicksFirstEthernetInterfaceByName) {
    using Bytes = std::vector<uint8_t>;
    const Bytes mac1{0x02, 0xfc, 0x00, 0x00, 0x00, 0x01};
    const Bytes mac2{0x8a, 0xac, 0x73, 0x2d, 0x45, 0x27};
    // The records are name, loopback flag, Ethernet flag and bytes. Candidates are chosen by name,
    // not by list position: "eth0" sorts before "wlan0", so mac1 wins. Bytes print as upper-case
    // hex pairs joined by colons.
    EXPECT_EQ(macAddressFrom({{"wlan0", false, true, mac2},
                              {"lo", true, true, Bytes(6, 0)},
                              {"eth0", false, true, mac1}}),
              "02:FC:00:00:00:01");
    // Loopback, zero, short and non-Ethernet addresses are passed over.
    EXPECT_EQ(macAddressFrom({{"a0", true, true, mac1},
                              {"b0", false, true, Bytes(6, 0)},
                              {"c0", false, true, Bytes{1, 2, 3, 4}},
                              {"d0", false, false, mac1},
                              {"e0", false, true, mac2}}),
              "8A:AC:73:2D:45:27");
    // When no interface qualifies, or the list is empty, the result is nullopt.
    EXPECT_EQ(macAddressFrom({{"lo", true, false, Bytes(6, 0)}}), std::nullopt);
    EXPECT_EQ(macAddressFrom({}), std::nullopt);

    // The real machine: either the house text form or nothing.
    testing::internal::CaptureStdout();
    // The real lookup either gives six colon-joined pairs, 17 characters in all, or prints the
    // if_nametoindex error and gives nothing. stdout is captured to tell the two apart.
    auto real = hx_getMacAddress();
    std::string out = testing::internal::GetCapturedStdout();
    if (real) {
        EXPECT_EQ(real->size(), 17u);
        EXPECT_EQ(real->find_first_not_of("0123456789ABCDEF:"), std::string::npos) << *real;
    } else {
        EXPECT_EQ(out, "Error: if_nametoindex error\n");
    }
}

}  // namespace
}  // namespace mivora
