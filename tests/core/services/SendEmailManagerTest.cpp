/*
 * Tests SendEmailManager against a local SMTPS server. send builds a feedback message from its
 * arguments and can attach the tail of the user's log file. It delivers the message with the
 * account held in ServiceSettings, toasts the outcome and posts SendEmailCloseNotification on
 * success. The fixture runs pending dispatch work after each send and captures stdout, so tests
 * can check what was printed. part() pulls one base64 MIME part out of the received DATA.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <regex>

#include "core/Coding.h"
#include "core/HXUserInfoData.h"
#include "core/NotificationCenter.h"
#include "core/services/SendEmailManager.h"
#include "core/storage/ServiceSettings.h"
#include "core/ui/HXToastManager.h"
#include "fakes/FakeToastSurface.h"
#include "fakes/ManualDispatch.h"
#include "support/SmtpsServer.h"
#include "support/TempHome.h"

namespace mivora::test {
namespace {

// A fixed password lets tests search the captured output and the server's recorded login for it.
constexpr const char* kPassword = "ABCDEFGHIJKLMNOP";

struct MailFixture : testing::Test {
    TempHome home;
    ManualDispatch dispatch;
    FakeToastSurface* surface = new FakeToastSurface;
    HXToastManager toast{std::unique_ptr<ToastSurface>(surface), dispatch};
    NotificationCenter center;
    ServiceSettings settings{home.root() / "none.json"};
    SendEmailManager mail{settings, toast, dispatch, center};
    int closed = 0;
    // closeToken keeps the observer registered for the fixture's lifetime; closed counts success
    // notifications.
    NotificationCenter::Token closeToken =
        center.addObserver("SendEmailCloseNotification", [this] { ++closed; });

    void useServer(const SmtpsServer& server) {
        settings.set("mailHost", "127.0.0.1:" + std::to_string(server.port()));
        settings.set("mailSender", "feedback@example.test");
        settings.set("mailPassword", kPassword);
        // The CA file is the test server's own authority, so the TLS handshake can succeed;
        // clearing it is one of the failure cases.
        settings.set("mailCaFile", server.caFile().string());
    }
    std::string sendAndCaptureLog(bool withLog) {
        testing::internal::CaptureStdout();
        // The HTML part is expected to hold the third argument, then the first, then the escaped
        // second, each on its own line.
        mail.send("123", "hi <b>&</b>", "A", withLog);
        // Work the manager posted to the manual dispatch completes here, before stdout is read
        // back.
        dispatch.runPending();
        return testing::internal::GetCapturedStdout();
    }
};

// The base64 body of the MIME part whose headers match, decoded.
std::string part(const std::string& data, const std::string& headerPattern) {
    std::smatch m;
    // [^]*? lazily spans the part's remaining headers up to the blank line. The capture then takes
    // only base64 characters and line breaks, so it stops at the dash that opens the next
    // boundary.
    std::regex re(headerPattern + "[^]*?\r\n\r\n([A-Za-z0-9+/=\r\n]*)");
    if (!std::regex_search(data, m, re)) return "<no part>";
    std::string b64 = m[1];
    // Line breaks are removed because base64 bodies are wrapped across lines.
    std::erase(b64, '\r');
    std::erase(b64, '\n');
    // The two marker strings make a missing part or bad base64 fail the comparison visibly.
    return coding::hx_base64DecodeString(b64).value_or("<bad base64>");
}

TEST_F(MailFixture, DeliversTheFeedbackWithHeadersBodyAndLog) {
    SmtpsServer server(home.root());
    useServer(server);
    const auto log = home.root() / "PENDRA-test.log";
    // Multibyte text and a blank line check that the attachment is carried byte for byte.
    std::ofstream(log) << "macOS 日志\n\nline one\n";
    HXUserInfoData::sharedHXUserInfoData().logFilepath = log.string();

    const std::string output = sendAndCaptureLog(true);
    ASSERT_EQ(server.received().size(), 1u) << output;
    const auto r = server.received()[0];
    EXPECT_EQ(r.authUser, "feedback@example.test");
    EXPECT_EQ(r.authPassword, kPassword);
    EXPECT_EQ(r.mailFrom, "<feedback@example.test>");
    EXPECT_EQ(r.rcptTo, std::vector<std::string>{"<feedback@example.test>"});

    const std::string& d = r.data;
    // Date must be in RFC 5322 form in UTC (+0000); Message-ID must be 32 hex digits at the
    // sender's domain.
    EXPECT_TRUE(std::regex_search(
        d,
        std::regex("\r\nDate: [A-Z][a-z]{2}, \\d{2} [A-Z][a-z]{2} \\d{4} [0-9:]{8} \\+0000\r\n")))
        << d;
    EXPECT_TRUE(
        std::regex_search(d, std::regex("\r\nMessage-ID: <[0-9a-f]{32}@example\\.test>\r\n")));
    // Header text travels as RFC 2047 encoded words: =?UTF-8?B? followed by base64.
    EXPECT_NE(d.find("From: =?UTF-8?B?" + coding::hx_base64EncodeString("zentro") +
                     "?= <feedback@example.test>\r\n"),
              std::string::npos);
    EXPECT_NE(d.find("To: feedback@example.test\r\n"), std::string::npos);
    EXPECT_NE(d.find("Subject: =?UTF-8?B?" + coding::hx_base64EncodeString("问题反馈") + "?="),
              std::string::npos);
    // The user's text is HTML-escaped, with <, > and & turned into entities.
    EXPECT_EQ(part(d, "Content-Type: text/html; charset=UTF-8"),
              "A\n123\nhi &lt;b&gt;&amp;&lt;/b&gt;");
    EXPECT_EQ(part(d, "filename=\"macosx.log\""), "macOS 日志\n\nline one\n");

    EXPECT_EQ(surface->text, "Successfully sent email");
    EXPECT_EQ(closed, 1);
    // The password must not reach stdout, even on success.
    EXPECT_EQ(output.find(kPassword), std::string::npos);
    // Advancing the dispatch by 2 lets the success toast hide.
    dispatch.advance(2);
    EXPECT_FALSE(surface->visible);
}

TEST_F(MailFixture, WithoutTheLogThereIsNoAttachment) {
    SmtpsServer server(home.root());
    useServer(server);
    sendAndCaptureLog(false);
    ASSERT_EQ(server.received().size(), 1u);
    EXPECT_EQ(server.received()[0].data.find("macosx.log"), std::string::npos);
    EXPECT_EQ(closed, 1);
}

TEST_F(MailFixture, FailuresToastAndLogWithoutTheAccount) {
    // A single server that refuses logins backs every case, and none of the cases may deliver
    // anything to it.
    SmtpsServer refusing(home.root(), /*rejectLogin=*/true);
    struct Case {
        const char* what;
        std::function<void()> setUp;
    } cases[] = {
        {"login refused", [&] { useServer(refusing); }},
        {"untrusted certificate",
         [&] {
             useServer(refusing);
             settings.set("mailCaFile", "");
         }},
        {"nothing listening",
         [&] {
             useServer(refusing);
             settings.set("mailHost", "127.0.0.1:1");
         }},
        {"not configured", [&] { settings.set("mailPassword", ""); }},
    };
    for (auto& c : cases) {
        // Each setUp builds on the settings left by the case before it; the last case clears only
        // the password.
        c.setUp();
        surface->text.clear();
        const std::string output = sendAndCaptureLog(true);
        EXPECT_EQ(surface->text, "Error sending email") << c.what;
        EXPECT_NE(output.find("Error sending email: "), std::string::npos) << c.what;
        EXPECT_EQ(output.find(kPassword), std::string::npos) << c.what;
        // Failure output carries a reason after the colon but names neither the password nor the
        // sender address.
        EXPECT_EQ(output.find("feedback@example.test"), std::string::npos) << c.what;
    }
    // No failure posts the close notification.
    EXPECT_EQ(closed, 0);
    EXPECT_TRUE(refusing.received().empty());
}

TEST_F(MailFixture, ALongLogIsAttachedFromItsLastMebibyte) {
    SmtpsServer server(home.root());
    useServer(server);
    const auto log = home.root() / "PENDRA-long.log";
    std::string text;
    // Numbered lines are appended until the log is three times kAttachedLogBytes.
    for (int i = 0; text.size() < 3 * SendEmailManager::kAttachedLogBytes; ++i)
        text += "line " + std::to_string(i) + " of the launch\n";
    std::ofstream(log) << text;
    HXUserInfoData::sharedHXUserInfoData().logFilepath = log.string();

    sendAndCaptureLog(true);
    ASSERT_EQ(server.received().size(), 1u);
    // A 3 MiB log would take 4 MiB as base64: the mail carries about one.
    const std::string d = server.received()[0].data;
    EXPECT_NE(d.find("filename=\"macosx.log\""), std::string::npos);
    // The last kAttachedLogBytes as wrapped base64 takes about 4/3 of that size, which falls
    // between these bounds.
    EXPECT_LT(d.size(), 3 * SendEmailManager::kAttachedLogBytes / 2);
    EXPECT_GT(d.size(), SendEmailManager::kAttachedLogBytes);
}

}  // namespace
}  // namespace mivora::test
