/*
 * Checks AESEncryptTool's forms: ECB encryption with PKCS#7 padding against known single-block
 * answers, and Base64 text forms whose key comes from the caller or from ServiceSettings. It also
 * covers CBC with zero filling and the key as IV, AES-192 CBC decryption, the key lengths each
 * form rejects, and a Base64 decoder whose "=" either ends the data or is skipped. Failures show
 * as an empty optional, which toHex prints as "none".
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "core/AESEncryptTool.h"
#include "core/Coding.h"
#include "core/storage/ServiceSettings.h"

namespace mivora {
namespace {

using Bytes = AESEncryptTool::Bytes;

Bytes fromHex(const std::string& hex) {
    Bytes out;
    // Reads two hex digits per byte; an odd last digit is dropped.
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(static_cast<uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
    return out;
}

std::string toHex(const std::optional<Bytes>& bytes) {
    return bytes ? coding::lowerHex(bytes->data(), bytes->size()) : "none";
}

std::string counting(size_t n) {  // bytes 00 01 02 ... as a key text
    std::string key;
    for (size_t i = 0; i < n; ++i) key += static_cast<char>(i);
    return key;
}

const Bytes kFipsPlain = fromHex("00112233445566778899aabbccddeeff");
constexpr const char* kKey24 = "abcdefghijklmnopqrstuvwx";

// Published single-block answers, each followed by the PKCS#7 padding block.
TEST(AESEncryptTool, KnownAnswersOfTheEcbForms) {
    EXPECT_EQ(toHex(AESEncryptTool::AES256EncryptWithKey(counting(16), kFipsPlain)),
              "69c4e0d86a7b0430d8cdb78070b4c55a954f64f2e4e86e9eee82d20216684899");
    // Only the first 16 bytes of a longer key text count.
    EXPECT_EQ(toHex(AESEncryptTool::AES256EncryptWithKey(counting(16) + "tail", kFipsPlain))
                  .substr(0, 32),
              "69c4e0d86a7b0430d8cdb78070b4c55a");
    const std::string key24 = counting(24);
    EXPECT_EQ(toHex(AESEncryptTool::AESOperation(1, Bytes(key24.begin(), key24.end()), kFipsPlain)),
              "dda97ca4864cdfe06eaf70a0ec0d71913fe7286abde5f03943d5777020259626");
    const std::string key32 = counting(32);
    EXPECT_EQ(toHex(AESEncryptTool::AESOperation(0, Bytes(key32.begin(), key32.end()), kFipsPlain)),
              "8ea2b7ca516745bfeafc49904b4960899f3b7504926f8bd36e3118e903a4cd4a");
}

TEST(AESEncryptTool, KnownAnswersOfTheTextForms) {
    EXPECT_EQ(AESEncryptTool::AES256Encrypt("hello world", kKey24), "5KYzQ0S4AzBjm53pYI/Uww==");
    EXPECT_EQ(AESEncryptTool::AES256Decrypt("5KYzQ0S4AzBjm53pYI/Uww==", kKey24), "hello world");
    // Characters outside the alphabet are ignored when decoding.
    EXPECT_EQ(AESEncryptTool::AES256Decrypt("5KYz Q0S4\r\nAzBjm53p*YI/Uww==", kKey24),
              "hello world");

    ServiceSettings settings("/nonexistent/services.json");
    settings.set(AESEncryptTool::kKeySetting, kKey24);
    EXPECT_EQ(AESEncryptTool::encryptAES("hello world", settings), "Bt/TJKKrDUqeJ3k9W7sAiw==");
    EXPECT_EQ(AESEncryptTool::decryptAES("Bt/TJKKrDUqeJ3k9W7sAiw==", settings), "hello world");
    EXPECT_EQ(AESEncryptTool::AES192Encrypt("hello world", settings), "vivmJrSKDZGoxXmgwmge0w==");

    // 76 bytes encrypt to 80: Base64 of 108 characters in lines of 64.
    const auto lines = AESEncryptTool::AES128Encrypt(
        "The quick brown fox jumps over the lazy dog, twice over: the quick brown fox.",
        "0123456789abcdef");
    // The second line holds the remaining 44 characters, and lines are joined by CRLF with none
    // after the last.
    EXPECT_EQ(lines,
              "COrscqJ3XopBLpJzH0pKLk2LkWGg9kEfT30JcBAKu7Bn9ho9N0kthE4aCXysXvyZ\r\n"
              "n9GSaTiQvObQ+evgzyjnLOjGZq55CkhDJ+3cgBMZV6A=");
}

TEST(AESEncryptTool, ZeroFilledCbcWithTheKeyAsIv) {
    const std::string key = "0123456789abcdef";
    const Bytes hello{'h', 'e', 'l', 'l', 'o'};
    EXPECT_EQ(
        AESEncryptTool::base64Encode(*AESEncryptTool::Aes128CCCryptWithOptration(0, hello, key)),
        "zeROJ1tBZSD77+YTfY6QRw==");
    // A whole block of zeros is added even when the input already fills whole blocks: 0 bytes give
    // 16, 16 give 32 and 32 give 48.
    for (const auto& [in, out] :
         std::vector<std::pair<size_t, size_t>>{{0, 16}, {15, 16}, {16, 32}, {17, 32}, {32, 48}}) {
        EXPECT_EQ(AESEncryptTool::Aes128CCCryptWithOptration(0, Bytes(in, 7), key)->size(), out)
            << in;
    }
    // Decryption keeps the zero bytes; input that is not whole blocks fails.
    auto back = AESEncryptTool::AES128Decrypt("zeROJ1tBZSD77+YTfY6QRw==", key);
    EXPECT_EQ(back, std::string("hello") + std::string(11, '\0'));
    EXPECT_FALSE(AESEncryptTool::Aes128CCCryptWithOptration(1, Bytes(15, 1), key));
}

TEST(AESEncryptTool, Aes192CbcDecryption) {
    const auto plain = AESEncryptTool::AES192DecryptWithKey(
        Bytes{'k', 'e', 'y', '2', '4'}, fromHex("263830fd6cb39f2ba092a0e28b3250ca"));
    ASSERT_TRUE(plain);
    EXPECT_EQ(std::string(plain->begin(), plain->end()), "secret data");
    // A longer key is cut to 24 bytes.
    Bytes longKey{'k', 'e', 'y', '2', '4'};
    // 5 key bytes plus 19 zeros make 24, then 'x' is the 25th byte. The same plaintext shows that
    // a short key is zero-filled to 24 bytes and the 25th byte is dropped.
    longKey.resize(24, 0);
    longKey.push_back('x');
    EXPECT_EQ(
        AESEncryptTool::AES192DecryptWithKey(longKey, fromHex("263830fd6cb39f2ba092a0e28b3250ca")),
        plain);
    // Wrong key: the padding does not check out.
    EXPECT_FALSE(AESEncryptTool::AES192DecryptWithKey(Bytes{'n', 'o'},
                                                      fromHex("263830fd6cb39f2ba092a0e28b3250ca")));
}

TEST(AESEncryptTool, EmptyTextsAndKeysThatDoNotFit) {
    // Empty text gives empty output whatever the key, even a 5-character or empty one.
    EXPECT_EQ(AESEncryptTool::AES256Encrypt("", "short"), "");
    EXPECT_EQ(AESEncryptTool::AES128Encrypt("", ""), "");
    EXPECT_EQ(AESEncryptTool::AES256Decrypt("", kKey24), "");
    EXPECT_EQ(AESEncryptTool::AES128Decrypt("", kKey24), "");

    // Under 16 bytes there is no IV to take; over 32 the key does not fit AES-256.
    EXPECT_FALSE(AESEncryptTool::AES256Encrypt("text", "fifteen chars!!"));
    EXPECT_TRUE(AESEncryptTool::AES256Encrypt("text", "sixteen chars!!!"));
    EXPECT_TRUE(AESEncryptTool::AES256Encrypt("text", std::string(32, 'k')));
    EXPECT_FALSE(AESEncryptTool::AES256Encrypt("text", std::string(33, 'k')));
    // The 25-character key also fails AES128Encrypt, and a 17-character key fails the zero-filled
    // CBC form.
    EXPECT_FALSE(AESEncryptTool::AES128Encrypt("text", std::string(25, 'k')));
    EXPECT_FALSE(AESEncryptTool::Aes128CCCryptWithOptration(0, Bytes(3), std::string(17, 'k')));
    // Raw keys of 25, 31 or 33 bytes fail, while 24 and 32 bytes pass above and 5 bytes pass
    // below.
    for (size_t size : {25u, 31u, 33u})
        EXPECT_FALSE(AESEncryptTool::AESOperation(0, Bytes(size, 1), kFipsPlain)) << size;
    EXPECT_TRUE(AESEncryptTool::AESOperation(0, Bytes(5, 1), kFipsPlain));  // zero-filled to 24

    // Not configured, or configured longer than AES-192 takes: nothing.
    ServiceSettings settings("/nonexistent/services.json");
    // An empty ServiceSettings at a path that does not exist has no key, so both key-reading forms
    // give nothing.
    EXPECT_FALSE(AESEncryptTool::encryptAES("x", settings));
    EXPECT_FALSE(AESEncryptTool::AES192Encrypt("x", settings));
    settings.set(AESEncryptTool::kKeySetting, std::string(25, 'k'));
    EXPECT_FALSE(AESEncryptTool::AES192Encrypt("x", settings));

    // Wrong key, broken Base64, a result that is not UTF-8.
    EXPECT_FALSE(AESEncryptTool::AES256Decrypt("5KYzQ0S4AzBjm53pYI/Uww==", std::string(24, 'z')));
    EXPECT_FALSE(AESEncryptTool::AES256Decrypt("A", kKey24));
    // Encrypting 0xff 0xfe with the same key gives text that decrypts, but those two bytes are not
    // UTF-8, so AES256Decrypt refuses the result.
    const auto binary = AESEncryptTool::CCCryptWithOptration(0, Bytes{0xff, 0xfe}, kKey24);
    EXPECT_FALSE(AESEncryptTool::AES256Decrypt(AESEncryptTool::base64Encode(*binary), kKey24));
}

TEST(AESEncryptTool, Base64SkipsForeignCharactersAndReadsPaddingAsAsked) {
    using Padding = AESEncryptTool::Padding;
    struct Row {
        const char* text;
        std::optional<std::string> endsData, skipped;
    };
    // Foreign characters such as newline, space and * are dropped in both forms, and missing
    // padding is accepted. In YQ==YWI the first form stops at "=", while skipping leaves YQYWI:
    // five characters, one of them alone past a whole group, so that form fails.
    const Row rows[] = {
        {"aHR0\n cHM6*Ly9h", "https://a", "https://a"},
        {"YQ==", "a", "a"},
        {"YWI", "ab", "ab"},
        {"YWJjZ", std::nullopt, std::nullopt},  // a lone character over whole groups
        {"YWJj=ZGVm", "abc", "abcdef"},          // "=" inside: the end, or one more skipped
        {"YQ==YWI", "a", std::nullopt},
        {"", "", ""},
    };
    auto text = [](const std::optional<Bytes>& bytes) -> std::optional<std::string> {
        if (!bytes) return std::nullopt;
        return std::string(bytes->begin(), bytes->end());
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(text(AESEncryptTool::base64Decode(row.text)), row.endsData);
        EXPECT_EQ(text(AESEncryptTool::base64Decode(row.text, Padding::Skipped)), row.skipped);
    }
}

}  // namespace
}  // namespace mivora
