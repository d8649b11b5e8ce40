/*
 * Tests the router's reply envelope and its dispatch. Each reply is a JSON object with message,
 * code, data and request. Unknown or malformed routes get the router's own codes, and routes are
 * matched on the path before the query. RecordingPageRoutes is installed through setPageRoutes to
 * stand in for the page host; it records routes and holds deletion and self-test completions so a
 * test can finish them later. AsyncReply captures what the callback form of
 * getCustomPortContentWith delivers. Other cases cover log masking and clipping, refusing
 * parameters that are not UTF-8, and handlers that throw.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "home/api/ApiWorld.h"
#include "home/api/ApplicationManager.h"
#include "home/api/PageRoutes.h"

namespace mivora {
namespace {

using nlohmann::json;

// Records the routes the page host was asked for and answers each with its route text.
class RecordingPageRoutes : public PageRoutes {
  public:
    // Every route is answered with its own text as data, so a reply shows which route reached the
    // page host.
    std::optional<Answer> answer(std::string_view route, const std::string&) override {
        asked.emplace_back(route);
        return Answer{nlohmann::ordered_json(std::string(route))};
    }
    // Holds the completion without calling it and returns true, so the reply waits until the test
    // calls the stored callback.
    bool deleteKeyWord(const std::string&, std::function<void(bool)> done) override {
        deletes.push_back(std::move(done));
        return true;
    }
    // Like deleteKeyWord, this keeps the completion, so the self-test reply stays pending until
    // the test supplies the probe's object.
    bool oneKeyDetect(std::function<void(nlohmann::ordered_json)> done) override {
        selfTests.push_back(std::move(done));
        return true;
    }
    std::vector<std::string> asked;
    std::vector<std::function<void(bool)>> deletes;
    std::vector<std::function<void(nlohmann::ordered_json)>> selfTests;
};

class ApplicationManagerTest : public ::testing::Test {
  protected:
    test::ApiWorld world;
};

// The whole text is compared, so member order and the absence of spaces are checked too.
TEST_F(ApplicationManagerTest, EnvelopeHasFourMembersInOrderAndEchoesTheRequest) {
    const std::string text = world.router.getCustomPortContentWith("app/userArea");
    EXPECT_EQ(text,
              R"({"message":"获取成功","code":0,"data":["111","222"],"request":"app/userArea"})");
}

TEST_F(ApplicationManagerTest, UnknownRoutesAnswerACodeOfOurs) {
    // The list includes known routes with a query appended and a route that exists only on the
    // asynchronous road. Each gets the unknown-route code and empty data, and its own request is
    // echoed back.
    for (const char* request : {"", "no/such/route", "device/deviceSetting?x=1", "app/userArea?x=1",
                                "operation/oneKeyDetect"}) {
        SCOPED_TRACE(request);
        const json reply = world.ask(request);
        EXPECT_EQ(reply["code"], CustomPortReply::kUnknownRoute);
        EXPECT_EQ(reply["message"], CustomPortReply::kUnknownRouteMessage);
        EXPECT_EQ(reply["data"], "");
        EXPECT_EQ(reply["request"], request);
    }
}

TEST_F(ApplicationManagerTest, BytesThatAreNotUtf8AreEchoedReplaced) {
    // Each invalid byte becomes the UTF-8 replacement character in the echo, and the route still
    // fails to match.
    const json reply = world.ask("app/userArea\xFF\xFE");
    EXPECT_EQ(reply["request"], "app/userArea\xEF\xBF\xBD\xEF\xBF\xBD");
    EXPECT_EQ(reply["code"], CustomPortReply::kUnknownRoute);
}

TEST_F(ApplicationManagerTest, RoutesMatchOnThePathOnly) {
    RecordingPageRoutes pages;
    world.router.setPageRoutes(&pages);
    world.cloudImages = {"a.png"};
    world.cloudImageCodes = {{"a.png", "QUFB"}};

    // A route text inside the query runs nothing: only the mail goes out.
    json reply = world.ask("app/sendEmail?contact=c&content=see%20operation/openPath&phoneNum=1");
    // The mail route succeeds with empty data, and the percent-encoded space in content is decoded
    // before the mail is recorded.
    EXPECT_EQ(reply["code"], 0);
    EXPECT_EQ(reply["data"], "");
    EXPECT_TRUE(pages.asked.empty());
    ASSERT_EQ(world.mails.size(), 1u);
    EXPECT_EQ(world.mails[0].text, "see operation/openPath");

    // With one cloud image, the list names it and the path is empty.
    reply = world.ask("device/getImageList");
    EXPECT_EQ(reply["data"], (json{{"imageListName", "a.png"}, {"imageListPath", ""}}));
    reply = world.ask("device/getImage?imageListName=a.png");
    EXPECT_EQ(reply["data"]["imageArray"].size(), 1u);

    // The member counts tell the handlers apart: v2 has 6 members, productInfo 15 and both
    // settings routes 45. A route text that begins with a shorter one is therefore not answered by
    // the shorter one's handler.
    EXPECT_EQ(world.ask("device/productInfo/v2")["data"].size(), 6u);
    EXPECT_EQ(world.ask("device/productInfo")["data"].size(), 15u);
    EXPECT_EQ(world.ask("device/deviceSetting")["data"].size(), 45u);
    EXPECT_EQ(world.ask("device/setDeviceSetting")["data"].size(), 45u);

    // The page host's routes reach it through the one seam.
    reply = world.ask("operation/checkUpdate?x=1");
    EXPECT_EQ(reply["data"], "operation/checkUpdate");
    EXPECT_EQ(pages.asked, std::vector<std::string>{"operation/checkUpdate"});
}

// The request line of the log: a feedback mail's values never appear, and no request makes it
// long.
TEST_F(ApplicationManagerTest, TheLogShowsRequestsClippedAndAMailsValuesMasked) {
    // Each case pairs a request with the text its log line must start with. Every sendEmail value
    // becomes an ellipsis, including the a=b value, while the empty pair and the x without = are
    // kept. A sendEmail inside another route's query is not masked. The 300-character content is
    // clipped after 200 characters: 31 for the route text and content= plus 169 k's, followed by
    // the mark.
    const struct {
        std::string request, logged;
    } cases[] = {
        {"app/sendEmail?contact=ana%40example.test&content=my%20secret&phoneNum=5550100"
         "&withLog=true",
         "app/sendEmail?contact=…&content=…&phoneNum=…&withLog=…"},
        {"app/sendEmail?content=a=b&&x", "app/sendEmail?content=…&&x"},
        {"app/sendEmail", "app/sendEmail"},
        {"app/appSetting?x=app/sendEmail?content=kept",
         "app/appSetting?x=app/sendEmail?content=kept"},
        {"voiceSearch/addKeyWord?content=" + std::string(300, 'k'),
         "voiceSearch/addKeyWord?content=" + std::string(169, 'k') + "…"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.request);
        // Only the first logged.size() characters are compared, so whatever follows the clipping
        // mark is not checked.
        EXPECT_EQ(ApplicationManager::loggedRequest(c.request).substr(0, c.logged.size()),
                  c.logged);
        testing::internal::CaptureStdout();
        world.ask(c.request);
        const std::string log = testing::internal::GetCapturedStdout();
        // The captured stdout must hold the logged form and never the first case's content or
        // phone number, whichever case is running.
        EXPECT_NE(log.find("requestUrl == " + c.logged), std::string::npos) << log;
        EXPECT_EQ(log.find("secret"), std::string::npos) << log;
        EXPECT_EQ(log.find("5550100"), std::string::npos) << log;
    }
    testing::internal::CaptureStdout();
    // A query of 1<<20 = 1048576 characters must still print under 2048 bytes in total, across
    // every line the request logs.
    world.ask("app/appSetting?" + std::string(1 << 20, 'x'));
    EXPECT_LT(testing::internal::GetCapturedStdout().size(), 2048u);
}

TEST_F(ApplicationManagerTest, EveryTestIsMadeAndTheLastResultStands) {
    // Two route texts in one path: the hardware settings run (the URL switch is sent), then the
    // language list, whose result is the answer.
    world.connect(1);
    const json reply = world.ask("device/mouse/setHardwareSetting/app/langList?enableOpenUrl=1");
    // Exactly one USB packet shows the hardware-setting handler ran, and data that is not an
    // object shows the language list answered last.
    EXPECT_EQ(world.usb.packets.size(), 1u);
    EXPECT_FALSE(reply["data"].is_object());
}

TEST_F(ApplicationManagerTest, ParametersThatAreNotUtf8AreRefusedAndNothingIsStored) {
    // The stored URL is read first, so the test can show that the refused request left it
    // unchanged.
    const std::string before = world.keys.openUrl();
    // %FF decodes to a byte that is not UTF-8, so the whole request is refused and
    // mKeyLong_function=4 in the same query is not applied.
    const json reply = world.ask("device/setDeviceSetting?mKey_url=%FF&mKeyLong_function=4");
    EXPECT_EQ(reply["code"], CustomPortReply::kBadParameter);
    EXPECT_EQ(reply["data"], "");
    EXPECT_EQ(world.keys.openUrl(), before);
    EXPECT_NE(world.keys.mKeyLong(), 4);

    // %C3 on its own is a truncated UTF-8 sequence and is refused in the same way.
    EXPECT_EQ(world.ask("app/setAppSetting?lang=%C3&x=1")["code"], CustomPortReply::kBadParameter);
    EXPECT_EQ(world.ask("app/sendEmail?content=%FF&x=1")["code"], CustomPortReply::kBadParameter);
    EXPECT_TRUE(world.mails.empty());
}

// Counts callback runs and keeps the last success flag and parsed reply. The callback captures
// this, so the object must outlive any callback the router or a fake still holds.
struct AsyncReply {
    int calls = 0;
    bool success = false;
    json reply;
    ApplicationManager::ReplyCallback callback() {
        return [this](bool ok, const std::string& text) {
            ++calls;
            success = ok;
            reply = json::parse(text);
        };
    }
};

TEST_F(ApplicationManagerTest, OnlyTheMKeyFileRequestStoresTheChosenFile) {
    struct Row {
        const char* request;
        bool storesFile;
    };
    // Both rows run the same picker flow; only the M key file request writes the chosen path into
    // keys.
    for (const Row& row : {Row{"operation/openDialog", false},
                           Row{"device/setDeviceSetting?fileLocation=undefined", true}}) {
        SCOPED_TRACE(row.request);
        world.keys.setFileUrl("file:///old");
        world.pickers.clear();
        AsyncReply answer;
        world.router.getCustomPortContentWith(row.request, answer.callback());
        ASSERT_EQ(world.pickers.size(), 1u);
        EXPECT_EQ(answer.calls, 0);
        // Flag 1 with a path completes the reply; until this call the callback has not run.
        world.pickers[0](1, "file:///home/u/a b.txt");
        EXPECT_EQ(answer.calls, 1);
        EXPECT_TRUE(answer.success);
        EXPECT_EQ(answer.reply["code"], 0);
        // "data" is a string that holds JSON.
        EXPECT_EQ(json::parse(answer.reply["data"].get<std::string>()),
                  (json{{"path", "file:///home/u/a b.txt"}}));
        EXPECT_EQ(world.keys.fileUrl(), row.storesFile ? "file:///home/u/a b.txt" : "file:///old");
    }
}

TEST_F(ApplicationManagerTest, AsynchronousFailuresAnswerACodeOfOurs) {
    AsyncReply unknown;
    // app/appSetting is answered on the synchronous road but not on this one. This road calls back
    // at once with failure and the unknown-route code.
    world.router.getCustomPortContentWith("app/appSetting", unknown.callback());
    EXPECT_EQ(unknown.calls, 1);
    EXPECT_FALSE(unknown.success);
    EXPECT_EQ(unknown.reply["code"], CustomPortReply::kUnknownRoute);

    // Deleting a keyword waits for the page host's confirmation.
    AsyncReply noPages;
    // Before setPageRoutes there is no host to wait for, so deletion gets the unknown-route code
    // at once.
    world.router.getCustomPortContentWith("voiceSearch/deleteKeyWord?id=1", noPages.callback());
    EXPECT_EQ(noPages.reply["code"], CustomPortReply::kUnknownRoute);

    RecordingPageRoutes pages;
    world.router.setPageRoutes(&pages);
    // A confirmation of true completes with code 0 and false with kNotDone; either way data is
    // empty.
    for (bool done : {true, false}) {
        AsyncReply answer;
        world.router.getCustomPortContentWith("voiceSearch/deleteKeyWord?id=1", answer.callback());
        ASSERT_FALSE(pages.deletes.empty());
        pages.deletes.back()(done);
        EXPECT_EQ(answer.success, done);
        EXPECT_EQ(answer.reply["code"], done ? 0 : CustomPortReply::kNotDone);
        EXPECT_EQ(answer.reply["data"], "");
    }

    // The self-test answers once its probe has, with its object as "data".
    AsyncReply selfTest;
    world.router.getCustomPortContentWith("operation/oneKeyDetect", selfTest.callback());
    ASSERT_EQ(pages.selfTests.size(), 1u);
    EXPECT_EQ(selfTest.calls, 0);
    // The probe's object becomes data as an object, not as a JSON text.
    pages.selfTests[0](nlohmann::ordered_json{{"desc", ""}, {"deviceCode", 0}, {"deviceError", 6}});
    EXPECT_TRUE(selfTest.success);
    EXPECT_EQ(selfTest.reply["data"]["deviceError"], 6);
    EXPECT_EQ(selfTest.reply["request"], "operation/oneKeyDetect");
    EXPECT_EQ(world.ask("operation/oneKeyDetect")["code"], CustomPortReply::kUnknownRoute)
        << "not on the synchronous road, which would hold the main loop";

    AsyncReply apps;
    // Here data is a JSON text holding the array that the world's app-list callback produced.
    world.router.getCustomPortContentWith("voiceSearch/installedAppList", apps.callback());
    EXPECT_TRUE(apps.success);
    EXPECT_EQ(json::parse(apps.reply["data"].get<std::string>())[0]["name"], "Editor");

    // A picker that reports its flag NO.
    AsyncReply notPicked;
    world.router.getCustomPortContentWith("operation/openDialog", notPicked.callback());
    ASSERT_FALSE(world.pickers.empty());
    // Flag 0 counts as nothing chosen, whatever the path.
    world.pickers.back()(0, "");
    EXPECT_FALSE(notPicked.success);
    EXPECT_EQ(notPicked.reply["code"], CustomPortReply::kNotDone);
    EXPECT_EQ(notPicked.reply["data"], "");
}

// Both overrides throw. The synchronous road answers kNotDone, and the callback road neither lets
// the exception escape nor skips the callback.
TEST_F(ApplicationManagerTest, AHandlerThatThrowsIsAnsweredOnBothRoads) {
    struct ThrowingPageRoutes : PageRoutes {
        std::optional<Answer> answer(std::string_view, const std::string&) override {
            throw std::runtime_error("handler failed");
        }
        bool deleteKeyWord(const std::string&, std::function<void(bool)>) override {
            throw std::runtime_error("handler failed");
        }
    } pages;
    world.router.setPageRoutes(&pages);
    EXPECT_EQ(world.ask("voiceSearch/getKeyWords")["code"], CustomPortReply::kNotDone);
    AsyncReply answer;
    EXPECT_NO_THROW(world.router.getCustomPortContentWith("voiceSearch/deleteKeyWord?id=1",
                                                          answer.callback()));
    EXPECT_EQ(answer.calls, 1);
    EXPECT_FALSE(answer.success);
    EXPECT_EQ(answer.reply["code"], CustomPortReply::kNotDone);
}

}  // namespace
}  // namespace mivora
