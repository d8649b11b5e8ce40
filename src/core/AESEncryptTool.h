#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mivora {

class ServiceSettings;

// AES encryption and decryption in the fixed forms the services use. Nothing is thrown: a
// failure (a key that does not fit, a bad block length, wrong padding, text that is not UTF-8)
// answers none. The configured key is the "aes_key" service setting, never a constant here.
//
// Key sizes: a key text is taken as its UTF-8 bytes and filled with zero bytes up to the key
// size; a key text longer than the key size is refused rather than cut, so a mistyped key never
// silently encrypts with a different one. An operation that takes its IV from the key text needs
// at least 16 bytes of it.
class AESEncryptTool {
  public:
    using Bytes = std::vector<uint8_t>;
    static constexpr const char* kKeySetting = "aes_key";
    enum Operation : int32_t { kEncrypt = 0, kDecrypt = 1 };

    // AES-256-CBC, PKCS#7; key: the key text in 32 bytes; IV: its first 16 bytes. Base64 text
    // without line breaks. An empty text answers the empty text.
    static std::optional<std::string> AES256Encrypt(const std::string& text,
                                                    const std::string& key);
    static std::optional<std::string> AES256Decrypt(const std::string& base64,
                                                    const std::string& key);
    static std::optional<Bytes> CCCryptWithOptration(int32_t operation, const Bytes& data,
                                                     const std::string& key);

    // Encrypts with AES-128-ECB and PKCS#7 (AES256EncryptWithKey) into Base64 in 64-character
    // lines; decrypts with AES-128-CBC without padding, the key being its own IV. The two are
    // not each other's inverse.
    static std::optional<std::string> AES128Encrypt(const std::string& text,
                                                    const std::string& key);
    static std::optional<std::string> AES128Decrypt(const std::string& base64,
                                                    const std::string& key);
    // AES-128-CBC without padding, key and IV the key text in 16 bytes. Encrypting first adds
    // 1 to 16 zero bytes up to a multiple of 16.
    static std::optional<Bytes> Aes128CCCryptWithOptration(int32_t operation, const Bytes& data,
                                                           const std::string& key);
    // AES-128-ECB encryption with PKCS#7 under the first 16 bytes of the key text.
    static std::optional<Bytes> AES256EncryptWithKey(const std::string& key, const Bytes& data);

    // AES-256-CBC with the configured key zero-filled to 32 bytes, zero IV, PKCS#7.
    static std::optional<std::string> encryptAES(const std::string& text);
    static std::optional<std::string> decryptAES(const std::string& base64);
    static std::optional<Bytes> CCCryptWithOptration(int32_t operation, const Bytes& data);
    // AES-192-ECB with the configured key (24 bytes), PKCS#7, Base64 without line breaks.
    static std::optional<std::string> AES192Encrypt(const std::string& text);
    // The same with the key given, for callers that hold their own settings.
    static std::optional<std::string> encryptAES(const std::string& text,
                                                 const ServiceSettings& settings);
    static std::optional<std::string> decryptAES(const std::string& base64,
                                                 const ServiceSettings& settings);
    static std::optional<std::string> AES192Encrypt(const std::string& text,
                                                    const ServiceSettings& settings);

    // ECB encryption whatever the operation; the key zero-filled to 24 bytes when shorter:
    // 24 bytes give AES-192, 32 AES-256, any other length fails.
    static std::optional<Bytes> AESOperation(int32_t operation, const Bytes& key,
                                             const Bytes& data);
    // AES-192-CBC decryption, the key cut or zero-filled to 24 bytes, zero IV, PKCS#7.
    static std::optional<Bytes> AES192DecryptWithKey(const Bytes& key, const Bytes& data);

    // Standard Base64; lineLength 0 writes one line, otherwise lines joined by CR LF.
    static std::string base64Encode(const Bytes& data, size_t lineLength = 0);
    // What "=" means to base64Decode: the end of the data (padding), or one more character
    // outside the alphabet, skipped like the others.
    enum class Padding { EndsData, Skipped };
    // Characters outside the Base64 alphabet are ignored; none when the rest is not Base64.
    static std::optional<Bytes> base64Decode(std::string_view text,
                                             Padding padding = Padding::EndsData);
};

}  // namespace mivora
