/*
 * Pins the static IAT protocol helpers to known answers: the signature and authorization for a
 * fixed date, the signed URL, the accent table, the JSON frames and reply parsing. Each test feeds
 * the shared credentials and date straight in, so a change to any helper shows up as a mismatch.
 */
#include <gtest/gtest.h>

#include "core/Coding.h"
#include "voice/streaming/IatProtocol.h"

namespace mivora {
namespace {

const IatProtocol::Credentials kCredentials{
    "iat.test", "0a1b2c3d", "fedcba9876543210fedcba9876543210", "0123456789abcdef0123456789abcdef"};
const std::string kDate = "Thu, 01 Jan 2026 00:00:00 GMT";

TEST(IatProtocol, SignatureMatchesTheKnownAnswer) {
    EXPECT_EQ(IatProtocol::signature(kCredentials, kDate),
              "GDsRiIYUsSbAq0dYIMwEDh8oRcL/dsB8Kdc4yULMzYs=");
    // The authorization is the base64 of a header listing the key, algorithm, signed headers and
    // signature. Decoding it must give that exact text, and rfind at 0 checks how the encoded form
    // starts.
    std::string auth = IatProtocol::authorization(kCredentials, kDate);
    EXPECT_EQ(auth.rfind("YXBpX2tleT0iZmVkY2Jh", 0), 0u);
    EXPECT_EQ(coding::hx_base64DecodeString(auth),
              R"(api_key="fedcba9876543210fedcba9876543210", algorithm="hmac-sha256", )"
              R"(headers="host date request-line", )"
              R"(signature="GDsRiIYUsSbAq0dYIMwEDh8oRcL/dsB8Kdc4yULMzYs=")");
}

TEST(IatProtocol, SignedUrlKeepsBase64AndEncodesTheDate) {
    std::string url = IatProtocol::signedUrl(kCredentials, kDate);
    std::string auth = IatProtocol::authorization(kCredentials, kDate);
    // The authorization goes into the URL as it is, with no percent-encoding of its base64
    // characters. Only the date's spaces become %20; its comma and colons stay.
    EXPECT_EQ(url, "wss://iat.test/v2/iat?authorization=" + auth +
                       "&date=Thu,%2001%20Jan%202026%2000:00:00%20GMT&host=iat.test");
    // The fourth credential only feeds the signature and must never show up in the URL.
    EXPECT_EQ(url.find("0123456789abcdef0123456789abcdef"), std::string::npos);
}

TEST(IatProtocol, LanguageTable) {
    // A lone code such as "yueyu" gives an accent with region zh-cn. A comma list gives its second
    // item as the accent and its third as the region. Unknown codes, empty included, pass through
    // as the accent.
    const std::vector<std::pair<std::string, IatProtocol::LanguageChoice>> cases = {
        {"yueyu", {"cantonese", "zh-cn"}},
        {"zh_cn,mandarin,zh-hk", {"mandarin", "zh-hk"}},
        {"zh_cn,taiwanese,zh-tw", {"taiwanese", "zh-tw"}},
        {"zh_cn,cantonese,zh-hk", {"cantonese", "zh-hk"}},
        {"mandarin", {"mandarin", "zh-cn"}},
        {"lmz", {"lmz", "zh-cn"}},
        {"", {"", "zh-cn"}},
    };
    for (const auto& [code, choice] : cases)
        EXPECT_EQ(IatProtocol::languageChoice(code), choice) << code;
}

TEST(IatProtocol, FramesCarryExactlyTheirMembers) {
    // Silence: zeros must go out as they are, all 1280 of them.
    std::vector<uint8_t> chunk(1280, 0);
    // 1280 bytes are 426 three-byte groups plus two bytes, so base64 gives 1708 characters: 1707
    // 'A' and one '=' pad.
    std::string audio = std::string(1707, 'A') + "=";

    // Language stays zh_cn while accent and rlang come from the choice; ptt 0 follows from
    // punctuation being off.
    auto first = nlohmann::json::parse(
        IatProtocol::firstFrame("0a1b2c3d", {"taiwanese", "zh-tw"}, false, chunk));
    EXPECT_EQ(first, nlohmann::json::parse(R"({
        "common": {"app_id": "0a1b2c3d"},
        "business": {"language": "zh_cn", "domain": "iat", "accent": "taiwanese",
                     "vad_eos": 60000, "ptt": 0, "dwa": "wpgs", "rlang": "zh-tw"},
        "data": {"status": 0, "format": "audio/L16;rate=16000", "encoding": "raw",
                 "audio": ")" + audio + R"("}})"));
    auto withPunctuation = nlohmann::json::parse(
        IatProtocol::firstFrame("x", {"mandarin", "zh-cn"}, true, {0xFF, 0x00, 0x10}));
    EXPECT_EQ(withPunctuation["business"]["ptt"], 1);
    // Three bytes make one full group: four characters, no padding.
    EXPECT_EQ(withPunctuation["data"]["audio"], "/wAQ");

    EXPECT_EQ(nlohmann::json::parse(IatProtocol::middleFrame(chunk)),
              nlohmann::json::parse(R"({"data": {"status": 1, "format": "audio/L16;rate=16000",
                 "encoding": "raw", "audio": ")" +
                                    audio + R"("}})"));
    // Compared as text, so the indent and " : " separators are part of the contract.
    EXPECT_EQ(IatProtocol::lastFrame(),
              "{\n  \"data\" : {\n    \"status\" : 2,\n    \"format\" : \"audio/L16;rate=16000\",\n"
              "    \"encoding\" : \"raw\",\n    \"audio\" : \"\"\n  }\n}");
}

TEST(IatProtocol, ReplyTable) {
    struct Case {
        const char* reply;
        std::optional<int64_t> code;
        std::string text;
        int64_t type;
    };
    // pgs rpl gives type 1, apd 2, absent 0, and ls true gives 3. Text joins the first w of each
    // ws entry and skips wrong-typed ones. A numeric-string code is read as a number; "0x" or
    // 1e300 gives nullopt; a missing code gives 0.
    const std::vector<Case> cases = {
        {R"({"code":0,"data":{"result":{"pgs":"rpl","ws":[{"cw":[{"w":"你"},{"w":"x"}]},{"cw":[{"w":"好"}]}]}}})",
         0, "你好", 1},
        {R"({"code":0,"data":{"result":{"pgs":"apd","ws":[{"cw":[]},{"cw":[{"w":"吗"}]}]}}})", 0,
         "吗", 2},
        {R"({"code":0,"data":{"result":{"pgs":"rpl","ls":true,"ws":[{"cw":[{"w":"。"}]}]}}})", 0,
         "。", 3},
        {R"({"code":0,"data":{"result":{"ws":[{"cw":[{"w":"a"}]}]}}})", 0, "a", 0},
        {R"({"code":10165,"message":"invalid handle"})", 10165, "", 0},
        {R"({"code":"10800"})", 10800, "", 0},
        {R"({"code":"0x","data":{"result":{"ws":[{"cw":[{"w":"a"}]}]}}})", std::nullopt, "a", 0},
        {R"({"code":1e300})", std::nullopt, "", 0},
        {R"({"data":{"result":{"ws":"nope","pgs":7,"ls":"yes"}}})", 0, "", 0},
        {R"({"data":{"result":{"ws":[1,{"cw":[2]},{"cw":[{"w":3}]},{"cw":[{"w":"ok"}]}]}}})", 0,
         "ok", 0},
        {R"([1,2])", 0, "", 0},
    };
    for (const auto& c : cases) {
        auto r = IatProtocol::parseReply(nlohmann::json::parse(c.reply));
        EXPECT_EQ(r.code, c.code) << c.reply;
        EXPECT_EQ(r.text, c.text) << c.reply;
        EXPECT_EQ(r.type(), c.type) << c.reply;
    }
}

}  // namespace
}  // namespace mivora
