/*
 * Pure-function tests of AiuiProtocol against fixed answers. authId is derived from a serial,
 * param builds the encoded connection parameters, and checksum signs key, time and param.
 * connectionUrl assembles the query, and parseReply turns one JSON reply into text and a type, or
 * into nothing.
 */
#include <gtest/gtest.h>

#include "core/Coding.h"
#include "voice/streaming/AiuiProtocol.h"

namespace mivora {
namespace {

// Expected param for scene "main", the auth id below and the flag on; compared as an exact string,
// so any change in fields, order or spacing shows.
const std::string kParam =
    "ewogICJzY2VuZSIgOiAibWFpbiIsCiAgImF1dGhfaWQiIDogIjAwMDAwMDAwMDAwMDAwMDAwMDAwMDAwMDAwMDBBQjEy"
    "IiwKICAiZGF0YV90eXBlIiA6ICJhdWRpbyIsCiAgInJlc3VsdF9sZXZlbCIgOiAiY29tcGxldGUiLAogICJkd2EiIDog"
    "IndwZ3MiLAogICJwdHQiIDogIjEiCn0=";

TEST(AiuiProtocol, ParamAndChecksumMatchTheKnownAnswer) {
    // Dashes are dropped and the rest is left-padded with '0' to 32 characters: "AB-12" becomes
    // "AB12", after 28 zeros.
    std::string authId = AiuiProtocol::authId("AB-12");
    EXPECT_EQ(authId, std::string(28, '0') + "AB12");
    EXPECT_EQ(AiuiProtocol::param("main", authId, true), kParam);
    // The expected value has 64 hex digits, as a SHA-256 digest does, matching the signtype in the
    // URL.
    EXPECT_EQ(AiuiProtocol::checksum("fedcba9876543210fedcba9876543210", "1767225600", kParam),
              "91914a96e66fc83812bda018b73827401209564ab71e15fd80774f5eb3987a80");
    // With the flag off, the decoded parameters carry "ptt" as the string "0"; the decoder returns
    // an optional, hence the ASSERT.
    auto off = coding::hx_base64DecodeString(AiuiProtocol::param("main", authId, false));
    ASSERT_TRUE(off);
    EXPECT_EQ(nlohmann::json::parse(*off)["ptt"], "0");
}

TEST(AiuiProtocol, AuthIdTable) {
    // 35 characters with three dashes; without them exactly 32 remain, so no padding or cutting is
    // needed.
    const std::string longSn = "0123456789-0123456789-0123456789-XY";
    // No serial, an empty one and one of only dashes all give 32 zeros.
    const std::vector<std::pair<std::optional<std::string>, std::string>> cases = {
        {std::nullopt, std::string(32, '0')},         {"", std::string(32, '0')},
        {"AB-12", std::string(28, '0') + "AB12"},     {"--", std::string(32, '0')},
        {longSn, "012345678901234567890123456789XY"},
    };
    for (const auto& [sn, id] : cases) EXPECT_EQ(AiuiProtocol::authId(sn), id);
}

TEST(AiuiProtocol, ConnectionUrlCarriesTheChecksumNotTheKey) {
    AiuiProtocol::Credentials c{"aiui.test", "0a1b2c3d", "fedcba9876543210fedcba9876543210"};
    std::string url = AiuiProtocol::connectionUrl(c, "1767225600", kParam);
    // The query carries appid, checksum, curtime, param and signtype in that order; the key
    // appears nowhere.
    EXPECT_EQ(url,
              "wss://aiui.test/v1/aiui?appid=0a1b2c3d&checksum="
              "91914a96e66fc83812bda018b73827401209564ab71e15fd80774f5eb3987a80&curtime="
              "1767225600&param=" +
                  kParam + "&signtype=sha256");
}

TEST(AiuiProtocol, ReplyTable) {
    struct Case {
        const char* reply;
        bool reported;
        std::string text;
        int64_t type;
    };
    // "rpl" gives type 1 and joins the words ("a"+"b"), "apd" gives type 2 and skips empty cw
    // lists, is_finish gives type 3 even with no words, and a code of "0" as a string counts as
    // zero. Any other action, a nonzero code, a text that is not an object, ws not an array or
    // data not an object gives nothing. A missing code is read as success.
    const std::vector<Case> cases = {
        {R"({"code":0,"action":"result","data":{"text":{"pgs":"rpl","ws":[{"cw":[{"w":"a"}]},{"cw":[{"w":"b"}]}]}}})",
         true, "ab", 1},
        {R"({"code":"0","action":"result","data":{"text":{"pgs":"apd","ws":[{"cw":[]},{"cw":[{"w":"c"}]}]}}})",
         true, "c", 2},
        {R"({"code":0,"action":"result","data":{"is_finish":true,"text":{"pgs":"apd","ws":[]}}})",
         true, "", 3},
        {R"({"code":0,"action":"started","data":{"text":{"pgs":"rpl","ws":[]}}})", false, "", 0},
        {R"({"code":10105,"action":"result","data":{"text":{"ws":[]}}})", false, "", 0},
        {R"({"code":0,"action":"result","data":{"text":"{\"ws\":[]}"}})", false, "", 0},
        {R"({"code":0,"action":"result","data":{"text":{"ws":{}}}})", false, "", 0},
        {R"({"code":0,"action":"result","data":[]})", false, "", 0},
        // A code that does not read as an integer is an error too.
        {R"({"code":"abc","action":"result","data":{"text":{"ws":[]}}})", false, "", 0},
        {R"({"code":-1e300,"action":"result","data":{"text":{"ws":[]}}})", false, "", 0},
        {R"({"action":"result","data":{"text":{"pgs":"apd","ws":[{"cw":[{"w":"d"}]}]}}})", true,
         "d", 2},
    };
    // The ASSERT stops at the first case whose presence is wrong, printing its reply, before any
    // text or type is read.
    for (const auto& c : cases) {
        auto r = AiuiProtocol::parseReply(nlohmann::json::parse(c.reply));
        ASSERT_EQ(r.has_value(), c.reported) << c.reply;
        if (!r) continue;
        EXPECT_EQ(r->text, c.text) << c.reply;
        EXPECT_EQ(r->type(), c.type) << c.reply;
    }
}

}  // namespace
}  // namespace mivora
