/*
 * Converts text and bytes to AES ciphertext and back through OpenSSL's EVP interface, in several
 * fixed combinations of key size, mode, IV and padding. Each public method first turns its key
 * into bytes of an exact length, with keyBytes for key texts or resize for byte keys. It then
 * makes one pass through crypt, which picks the cipher from that length. Text methods wrap the
 * pass in Base64 on one side and a UTF-8 check on the other. The settings-based methods read the
 * key from ServiceSettings on every call through configuredKey, which logs when no key is set.
 */
#include "core/AESEncryptTool.h"

#include <openssl/evp.h>

#include <limits>
#include <memory>

#include "core/Log.h"
#include "core/storage/ServiceSettings.h"

namespace mivora {

namespace {

using Bytes = AESEncryptTool::Bytes;

// Chooses between the EVP ECB and CBC cipher families in crypt; the key length then picks 128, 192
// or 256 bits.
enum class Mode { ECB, CBC };

// One EVP pass. The IV is ignored in ECB mode.
std::optional<Bytes> crypt(bool encrypt, Mode mode, const Bytes& key, const Bytes& iv, bool padding,
                           const Bytes& data) {
    // The key length alone picks the AES variant: 16 bytes give AES-128, 24 give AES-192, 32 give
    // AES-256, and any other length answers none before OpenSSL is touched.
    const EVP_CIPHER* cipher = nullptr;
    switch (key.size()) {
        case 16:
            cipher = mode == Mode::ECB ? EVP_aes_128_ecb() : EVP_aes_128_cbc();
            break;
        case 24:
            cipher = mode == Mode::ECB ? EVP_aes_192_ecb() : EVP_aes_192_cbc();
            break;
        case 32:
            cipher = mode == Mode::ECB ? EVP_aes_256_ecb() : EVP_aes_256_cbc();
            break;
        default:
            return std::nullopt;
    }
    if (mode == Mode::CBC && iv.size() != 16) return std::nullopt;
    // EVP takes lengths as int, and the output buffer is the input plus 16, so the input is capped
    // with room to spare so neither size overflows an int.
    if (data.size() > static_cast<size_t>(std::numeric_limits<int>::max() - 32))
        return std::nullopt;
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(),
                                                                        &EVP_CIPHER_CTX_free);
    if (!ctx || EVP_CipherInit_ex(ctx.get(), cipher, nullptr, key.data(),
                                  mode == Mode::CBC ? iv.data() : nullptr, encrypt ? 1 : 0) != 1)
        return std::nullopt;
    // With padding off, an input that is not a multiple of 16 makes EVP_CipherFinal_ex fail, so
    // the call answers none instead of a partial block.
    EVP_CIPHER_CTX_set_padding(ctx.get(), padding ? 1 : 0);
    // Encryption with PKCS#7 adds 1 to 16 bytes, so one extra block always suffices: 32 input
    // bytes become 48.
    Bytes out(data.size() + 16);
    int written = 0, last = 0;
    if (EVP_CipherUpdate(ctx.get(), out.data(), &written, data.data(),
                         static_cast<int>(data.size())) != 1 ||
        EVP_CipherFinal_ex(ctx.get(), out.data() + written, &last) != 1)
        return std::nullopt;
    // The buffer is cut to what EVP reported; after decryption this removes the padding, and 48
    // ciphertext bytes may give back 32.
    out.resize(static_cast<size_t>(written + last));
    return out;
}

// The key text's UTF-8 bytes zero-filled to size; none when they do not fit.
std::optional<Bytes> keyBytes(const std::string& text, size_t size) {
    // A key text is refused rather than cut: a 17-byte text for a 16-byte key answers none.
    if (text.size() > size) return std::nullopt;
    // Copies the text's bytes as they are, with no encoding step, then zero-fills: "abc" at size
    // 16 gives 61 62 63 and 13 zero bytes.
    Bytes key(text.begin(), text.end());
    key.resize(size, 0);
    return key;
}

Bytes bytesOf(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

// Well-formed UTF-8 sequences; NUL bytes are text too.
bool validUtf8(const Bytes& bytes) {
    // Accepts only ASCII, lead bytes C2 to DF with one continuation, E0 to EF with two, and F0 to
    // F4 with three; every other lead byte fails.
    size_t i = 0;
    while (i < bytes.size()) {
        const uint8_t c = bytes[i];
        size_t extra = 0;
        if (c < 0x80)
            extra = 0;
        else if ((c >> 5) == 0x6 && c >= 0xC2)
            extra = 1;
        else if ((c >> 4) == 0xE)
            extra = 2;
        else if ((c >> 3) == 0x1E && c <= 0xF4)
            extra = 3;
        else
            return false;
        // Counts the bytes left after the lead without underflow, since i is below the size; a
        // two-byte lead as the last byte leaves 0 < 1 and fails.
        if (bytes.size() - i - 1 < extra) return false;
        for (size_t k = 1; k <= extra; ++k)
            if ((bytes[i + k] & 0xC0) != 0x80) return false;
        i += extra + 1;
    }
    return true;
}

std::optional<std::string> utf8Text(const std::optional<Bytes>& bytes) {
    // Ties decryption to text: a failed decryption and bytes that are not UTF-8 both answer none.
    if (!bytes || !validUtf8(*bytes)) return std::nullopt;
    return std::string(bytes->begin(), bytes->end());
}

// Reads the key on every call, so a changed setting takes effect at once; a missing key is logged
// and passed on as none.
std::optional<std::string> configuredKey(const ServiceSettings& settings) {
    auto key = settings.lookup(AESEncryptTool::kKeySetting).value;
    if (!key) HXLog("AES key: {}", ServiceSettings::kNotConfigured);
    return key;
}

}  // namespace

std::string AESEncryptTool::base64Encode(const Bytes& data, size_t lineLength) {
    static const char* alphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string plain;
    plain.reserve((data.size() + 2) / 3 * 4);
    for (size_t i = 0; i < data.size(); i += 3) {
        // Packs up to three bytes into 24 bits, absent bytes as zero: "Ma" gives 0x4D6100, written
        // "TWE=" with one padding character.
        const uint32_t n = (uint32_t(data[i]) << 16) |
                           (i + 1 < data.size() ? uint32_t(data[i + 1]) << 8 : 0) |
                           (i + 2 < data.size() ? uint32_t(data[i + 2]) : 0);
        plain += alphabet[(n >> 18) & 63];
        plain += alphabet[(n >> 12) & 63];
        plain += i + 1 < data.size() ? alphabet[(n >> 6) & 63] : '=';
        plain += i + 2 < data.size() ? alphabet[n & 63] : '=';
    }
    // Line breaks are added after encoding: 100 Base64 characters at length 64 become 64
    // characters, CR LF, then 36.
    if (lineLength == 0) return plain;
    std::string lines;
    for (size_t i = 0; i < plain.size(); i += lineLength) {
        if (i) lines += "\r\n";
        lines += plain.substr(i, lineLength);
    }
    return lines;
}

std::optional<Bytes> AESEncryptTool::base64Decode(std::string_view text, Padding padding) {
    auto value = [](char c) -> int {
        if (c >= 'A' && c <= 'Z') return c - 'A';
        if (c >= 'a' && c <= 'z') return c - 'a' + 26;
        if (c >= '0' && c <= '9') return c - '0' + 52;
        if (c == '+') return 62;
        if (c == '/') return 63;
        return -1;
    };
    Bytes out;
    uint32_t buffer = 0;
    int bits = 0, count = 0;
    for (char c : text) {
        // With EndsData the first "=" stops decoding, so anything after it is ignored; with
        // Skipped, "=" maps to -1 and is dropped like any other stray character.
        if (c == '=' && padding == Padding::EndsData) break;
        const int v = value(c);
        if (v < 0) continue;
        // The high bits shifted out of the 32-bit buffer are never read: at most 12 bits wait
        // here, and each byte takes its 8 from the bottom.
        buffer = (buffer << 6) | static_cast<uint32_t>(v);
        bits += 6;
        ++count;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<uint8_t>((buffer >> bits) & 0xFF));
        }
    }
    if (count % 4 == 1) return std::nullopt;  // a lone character holds no whole byte
    return out;
}

// Any operation other than kEncrypt decrypts. A 20-byte key text becomes 20 bytes and 12 zeros for
// the key, and its first 16 bytes serve as the IV.
std::optional<Bytes> AESEncryptTool::CCCryptWithOptration(int32_t operation, const Bytes& data,
                                                          const std::string& key) {
    if (key.size() < 16) return std::nullopt;  // no 16-byte IV can be taken from it
    auto k = keyBytes(key, 32);
    if (!k) return std::nullopt;
    return crypt(operation == kEncrypt, Mode::CBC, *k, Bytes(key.begin(), key.begin() + 16), true,
                 data);
}

std::optional<std::string> AESEncryptTool::AES256Encrypt(const std::string& text,
                                                         const std::string& key) {
    // The empty text answers the empty text before the key is checked, so even an unusable key
    // gives an empty result here.
    if (text.empty()) return std::string();
    auto out = CCCryptWithOptration(kEncrypt, bytesOf(text), key);
    if (!out) return std::nullopt;
    return base64Encode(*out);
}

std::optional<std::string> AESEncryptTool::AES256Decrypt(const std::string& base64,
                                                         const std::string& key) {
    if (base64.empty()) return std::string();
    auto data = base64Decode(base64);
    if (!data) return std::nullopt;
    return utf8Text(CCCryptWithOptration(kDecrypt, *data, key));
}

std::optional<Bytes> AESEncryptTool::AES256EncryptWithKey(const std::string& key,
                                                          const Bytes& data) {
    // Accepts key texts of up to 24 bytes but uses only the first 16: a 20-byte text keys AES-128
    // with its first 16 bytes, and a 25-byte text answers none.
    auto k = keyBytes(key, 24);
    if (!k) return std::nullopt;
    k->resize(16);
    return crypt(true, Mode::ECB, *k, {}, true, data);
}

std::optional<Bytes> AESEncryptTool::Aes128CCCryptWithOptration(int32_t operation,
                                                                const Bytes& data,
                                                                const std::string& key) {
    auto k = keyBytes(key, 16);
    if (!k) return std::nullopt;
    if (operation == kEncrypt) {
        Bytes padded = data;
        // Always adds at least one zero byte: 10 bytes pad to 16, 16 to 32, 0 to 16. The zeros are
        // not removed on decryption.
        padded.resize((data.size() / 16 + 1) * 16, 0);
        return crypt(true, Mode::CBC, *k, *k, false, padded);
    }
    // Decryption without padding needs a multiple of 16 bytes, or crypt answers none.
    return crypt(false, Mode::CBC, *k, *k, false, data);
}

std::optional<std::string> AESEncryptTool::AES128Encrypt(const std::string& text,
                                                         const std::string& key) {
    if (text.empty()) return std::string();
    auto out = AES256EncryptWithKey(key, bytesOf(text));
    if (!out) return std::nullopt;
    const auto asText = utf8Text(out);
    HXLog("str == {}", asText ? *asText : "(null)");
    return base64Encode(*out, 64);
}

std::optional<std::string> AESEncryptTool::AES128Decrypt(const std::string& base64,
                                                         const std::string& key) {
    if (base64.empty()) return std::string();
    auto data = base64Decode(base64);
    if (!data) return std::nullopt;
    // The zero bytes added by encryption survive decryption and end up in the returned string,
    // since validUtf8 counts NUL as text.
    return utf8Text(Aes128CCCryptWithOptration(kDecrypt, *data, key));
}

std::optional<std::string> AESEncryptTool::encryptAES(const std::string& text,
                                                      const ServiceSettings& settings) {
    // No empty-text shortcut here: an empty text still encrypts to one padding block, 16 bytes,
    // which Base64 writes as 24 characters.
    auto key = configuredKey(settings);
    auto k = key ? keyBytes(*key, 32) : std::nullopt;
    if (!k) return std::nullopt;
    auto out = crypt(true, Mode::CBC, *k, Bytes(16, 0), true, bytesOf(text));
    if (!out) return std::nullopt;
    return base64Encode(*out);
}

std::optional<std::string> AESEncryptTool::decryptAES(const std::string& base64,
                                                      const ServiceSettings& settings) {
    // The data is decoded and the key looked up before either is checked, so a missing key is
    // logged even when the Base64 is bad.
    auto data = base64Decode(base64);
    auto key = configuredKey(settings);
    auto k = key ? keyBytes(*key, 32) : std::nullopt;
    if (!data || !k) return std::nullopt;
    return utf8Text(crypt(false, Mode::CBC, *k, Bytes(16, 0), true, *data));
}

std::optional<std::string> AESEncryptTool::AES192Encrypt(const std::string& text,
                                                         const ServiceSettings& settings) {
    auto key = configuredKey(settings);
    auto k = key ? keyBytes(*key, 24) : std::nullopt;
    if (!k) return std::nullopt;
    auto out = crypt(true, Mode::ECB, *k, {}, true, bytesOf(text));
    if (!out) return std::nullopt;
    return base64Encode(*out);
}

// Same cipher as encryptAES with the shared settings, but on raw bytes and with no Base64; any
// operation other than kEncrypt decrypts.
std::optional<Bytes> AESEncryptTool::CCCryptWithOptration(int32_t operation, const Bytes& data) {
    auto key = configuredKey(ServiceSettings::shared());
    auto k = key ? keyBytes(*key, 32) : std::nullopt;
    if (!k) return std::nullopt;
    return crypt(operation == kEncrypt, Mode::CBC, *k, Bytes(16, 0), true, data);
}

std::optional<std::string> AESEncryptTool::encryptAES(const std::string& text) {
    return encryptAES(text, ServiceSettings::shared());
}

std::optional<std::string> AESEncryptTool::decryptAES(const std::string& base64) {
    return decryptAES(base64, ServiceSettings::shared());
}

std::optional<std::string> AESEncryptTool::AES192Encrypt(const std::string& text) {
    return AES192Encrypt(text, ServiceSettings::shared());
}

// Shorter keys are zero-filled to 24, so a 16-byte key runs AES-192; 24 and 32 bytes are kept, and
// lengths 25 to 31 or above 32 answer none.
std::optional<Bytes> AESEncryptTool::AESOperation(int32_t, const Bytes& key, const Bytes& data) {
    Bytes k = key;
    if (k.size() < 24) k.resize(24, 0);
    if (k.size() != 24 && k.size() != 32) return std::nullopt;
    return crypt(true, Mode::ECB, k, {}, true, data);
}

std::optional<Bytes> AESEncryptTool::AES192DecryptWithKey(const Bytes& key, const Bytes& data) {
    Bytes k = key;
    // Unlike AESOperation, the key is always made 24 bytes: a 32-byte key keeps its first 24 and a
    // 10-byte one gains 14 zeros.
    k.resize(24, 0);
    return crypt(false, Mode::CBC, k, Bytes(16, 0), true, data);
}

}  // namespace mivora
