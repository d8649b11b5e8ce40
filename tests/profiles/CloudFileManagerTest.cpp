/*
 * Exercises the cloud configuration cache against a loopback HTTP server whose routes for release
 * status, configuration and image archive answer with fixture members that each test may replace.
 * The fixture installs a shared HTTP client, a base URL and a connected device in the shared
 * session, then removes them all in TearDown so that no test sees another's state.
 * getCloudDeviceDisposition is driven through the main loop, and tests count the requests served
 * per path to tell whether a refresh ran. Results are checked on disk in the per-model download
 * folder of a temporary home.
 */
#include <gtest/gtest.h>
#include <minizip/zip.h>

#include <fstream>

#include "core/HXUserInfoData.h"
#include "core/net/HXHttpRequestManager.h"
#include "core/storage/Paths.h"
#include "platform/linux/SoupHttpClient.h"
#include "profiles/CloudDeviceModel.h"
#include "profiles/CloudFileManager.h"
#include "profiles/ProfileFixture.h"
#include "support/LoopbackServer.h"
#include "support/TempHome.h"

namespace mivora::test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// A zip archive of (name, content) entries, written with minizip.
std::string makeZip(const fs::path& folder,
                    const std::vector<std::pair<std::string, std::string>>& entries) {
    // minizip writes to a path, so the archive is built in a scratch file, read back as bytes and
    // removed again, leaving the caller's folder as it was.
    fs::path file = folder / "made.zip";
    zipFile zip = zipOpen64(file.c_str(), APPEND_STATUS_CREATE);
    for (const auto& [name, content] : entries) {
        zip_fileinfo info{};
        // Each entry gets zeroed file info and is deflated at the default level; entry names are
        // passed through as given, which lets tests build archives with any path text.
        zipOpenNewFileInZip64(zip, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                              Z_DEFAULT_COMPRESSION, 0);
        zipWriteInFileInZip(zip, content.data(), static_cast<unsigned>(content.size()));
        zipCloseFileInZip(zip);
    }
    zipClose(zip, nullptr);
    std::ifstream in(file, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    fs::remove(file);
    return bytes;
}

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class CloudCache : public ::testing::Test {
  protected:
    // The route lambdas read released, config and archive when a request arrives rather than when
    // SetUp runs, so a test that reassigns those members after SetUp changes what later requests
    // receive.
    void SetUp() override {
        HttpClient::setShared(&client);
        HXHttpRequestManager::sharedHXHttpRequestManager().setBaseUrl(server.url("/api"));
        server.on("/api/api-product/customerProduct/productReleaseStatus",
                  [this](const ServedRequest&) { return released; });
        server.on("/api/api-product/projectSetting/jsonForDeskTop",
                  [this](const ServedRequest&) { return config; });
        server.on("/files/images.zip", [this](const ServedRequest&) { return archive; });
        setDevice(22, 1);
        // A datas value of 1 stands for a released product; the failure test shows that 0 stops
        // the refresh before any configuration request is made.
        released = ServedReply::json(R"({"resp_code":0,"datas":1})");
        archive.contentType = "application/zip";
        // The suggested filename points two directories up; the first test checks that nothing
        // appears there, so the download is stored under the manager's own archive name.
        archive.headers = {{"Content-Disposition", "attachment; filename=\"../../evil.zip\""}};
        // The archive is built under the home root so that makeZip's scratch file never lands in
        // the download folder under test.
        archive.body = makeZip(home.root(), {{"device.png", "PNGDATA"}, {"tab.png", "T"}});
        useConfig(json{{"uiSetting", {{"deviceImages", server.url("/files/images.zip")}}},
                       {"driverSetting", {{"displayName", "Cloud Mouse"}}}});
    }
    // Every singleton touched in SetUp or by a test is reset here, including the model and
    // configuration left by a completed refresh.
    void TearDown() override {
        HttpClient::setShared(nullptr);
        HXHttpRequestManager::sharedHXHttpRequestManager().setBaseUrl(std::nullopt);
        HXUserInfoData::sharedHXUserInfoData().setMouseInfoItem(nullptr);
        HXUserInfoData::sharedHXUserInfoData().deviceConfig = nullptr;
        HXUserInfoData::sharedHXUserInfoData().deviceModel.reset();
    }

    void setDevice(int64_t model, int64_t mode) {
        auto item = std::make_shared<HXMouseInfoItem>();
        item->deviceNum = model;
        item->deviceConnectionMode = mode;
        item->sn = "SN1";
        item->vid = 0x1EA7;
        item->pid = 0x66;
        HXUserInfoData::sharedHXUserInfoData().setMouseInfoItem(item);
    }
    void useConfig(const json& data) {
        // Wraps the payload in a success envelope, resp_code 0 with datas.data; the failure cases
        // show that a non-object data or a non-zero code counts as a failed refresh.
        config = ServedReply::json(json{{"resp_code", 0}, {"datas", {{"data", data}}}}.dump());
    }
    // The cache folder is named after the device number, which is 22 from SetUp.
    fs::path folder() const { return home.documents() / "Download" / "22"; }
    size_t served(const std::string& path) const {
        size_t n = 0;
        // Adding the comparison counts each matching request as 1 and each other request as 0.
        for (const auto& r : server.requests()) n += r.path == path;
        return n;
    }
    // Runs a disposition to the end of its refresh; answers whether the caller was called at
    // once.
    bool dispose(int& calls) {
        CloudFileManager::getCloudDeviceDisposition([&calls] { ++calls; });
        bool atOnce = calls == 1;
        size_t before = server.requests().size();
        runMainLoopUntil([&] { return calls == 1 && server.requests().size() > before; });
        runMainLoopFor(0.1);
        return atOnce;
    }

    TempHome home;
    SoupHttpClient client;
    LoopbackServer server;
    ServedReply released, config, archive;
};

TEST_F(CloudCache, FirstConnectionWaitsForTheCloudThenTheCacheAnswersAtOnce) {
    int calls = 0;
    EXPECT_FALSE(dispose(calls));
    EXPECT_EQ(calls, 1);
    auto& session = HXUserInfoData::sharedHXUserInfoData();
    ASSERT_TRUE(session.deviceModel);
    EXPECT_EQ(session.deviceModel->driverSetting->displayName, "Cloud Mouse");
    std::string cache = readFile(folder() / "device.json");
    // A newline followed by four spaces before a key shows that the cached JSON is written
    // pretty-printed, not on a single line.
    EXPECT_NE(cache.find("\n    \"driverSetting\""), std::string::npos) << cache;  // pretty
    EXPECT_EQ(readFile(folder() / "device.png"), "PNGDATA");
    EXPECT_TRUE(fs::exists(folder() / CloudFileManager::kArchiveName));
    EXPECT_FALSE(fs::exists(home.documents() / "evil.zip"));
    EXPECT_EQ(CloudFileManager::getAllImageNames(),
              (std::vector<std::string>{"device.png", "tab.png"}));

    // Next time the cache answers before any request; the refresh still runs.
    session.deviceConfig = nullptr;
    session.deviceModel.reset();
    calls = 0;
    EXPECT_TRUE(dispose(calls));
    // Two configuration requests, one per dispose: the refresh still runs after the cache has
    // answered.
    EXPECT_EQ(served("/api/api-product/projectSetting/jsonForDeskTop"), 2u);
}

// In each case two waiters register before any reply arrives; neither may run synchronously, both
// must run exactly once, and no waiter may remain queued. Each case expects one configuration
// request per waiter once the release check passes, so the count is doubled. In the "config error"
// case, datas "1" as a string still passes the release check, since one configuration request per
// waiter follows.
TEST_F(CloudCache, EveryRefreshFailureEndsItAndEveryWaiterIsCalled) {
    struct Case {
        const char* name;
        ServedReply released;
        std::optional<ServedReply> config;
        size_t configRequests;
    };
    ServedReply broken = ServedReply::json("{not json");
    const Case cases[] = {
        {"not released", ServedReply::json(R"({"resp_code":0,"datas":0})"), std::nullopt, 0},
        {"release check fails", ServedReply::json("{}", 500), std::nullopt, 0},
        {"config error", ServedReply::json(R"({"resp_code":0,"datas":"1"})"),
         ServedReply::json(R"({"resp_code":3,"resp_msg":"nope"})"), 1},
        {"config without data object", ServedReply::json(R"({"resp_code":0,"datas":1})"),
         ServedReply::json(R"({"resp_code":0,"datas":{"data":"text"}})"), 1},
        {"config not JSON", ServedReply::json(R"({"resp_code":0,"datas":1})"), broken, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        released = c.released;
        // Cases that stop at the release check keep the previous configuration reply, which is
        // never requested anyway.
        if (c.config) config = *c.config;
        size_t before = served("/api/api-product/projectSetting/jsonForDeskTop");
        int first = 0, second = 0;
        CloudFileManager::getCloudDeviceDisposition([&] { ++first; });
        CloudFileManager::getCloudDeviceDisposition([&] { ++second; });
        EXPECT_EQ(first + second, 0);
        ASSERT_TRUE(runMainLoopUntil([&] { return first && second; }));
        runMainLoopFor(0.05);
        EXPECT_EQ(first, 1);
        EXPECT_EQ(second, 1);
        EXPECT_EQ(served("/api/api-product/projectSetting/jsonForDeskTop") - before,
                  c.configRequests * 2);
        // No failure leaves a cache file behind.
        EXPECT_FALSE(fs::exists(folder() / "device.json"));
        EXPECT_EQ(CloudFileManager::waitingCount(), 0u);
    }
}

TEST_F(CloudCache, CorruptCacheCountsAsAbsentAndNoArchiveMeansNoDownload) {
    fs::create_directories(folder());
    // The JSON is cut off mid-array, and checkLocalCloudConfig treats this unparseable file as no
    // cache.
    std::ofstream(folder() / "device.json") << "{\"uiSetting\": [1,2";
    EXPECT_FALSE(CloudFileManager::checkLocalCloudConfig());
    // This configuration has no deviceImages entry, so a refresh must not request the archive.
    useConfig(json{{"uiSetting", {{"productName", "X"}}}});
    int calls = 0;
    EXPECT_FALSE(dispose(calls));
    EXPECT_EQ(calls, 1);
    EXPECT_NE(readFile(folder() / "device.json").find("productName"), std::string::npos);
    EXPECT_EQ(served("/files/images.zip"), 0u);
    EXPECT_TRUE(CloudFileManager::checkLocalCloudConfig());
}

// Each archive pairs an acceptable first entry with a bad second one. Because ok.png must not
// appear either, every entry is checked before anything is extracted. The bad entries climb out of
// the folder (including through backslashes or after normalisation), use absolute paths, or name
// the folder's own files, their .part companions, or paths beneath them.
TEST_F(CloudCache, HostileArchivesAreRefusedWhole) {
    fs::create_directories(folder());
    // The folder's own files: the configuration cache, the archive and what they are written
    // through.
    std::ofstream(folder() / "device.json") << R"({"cached":true})";
    // Both files must keep this content after every refused archive, so a rejected entry
    // overwrites neither of them.
    std::ofstream(folder() / CloudFileManager::kArchiveName) << "the archive";
    const std::vector<std::vector<std::pair<std::string, std::string>>> archives = {
        {{"ok.png", "1"}, {"../escape.png", "x"}},
        {{"ok.png", "1"}, {"/tmp/absolute.png", "x"}},
        {{"ok.png", "1"}, {"sub/../../escape.png", "x"}},
        {{"ok.png", "1"}, {"..\\escape.png", "x"}},
        {{"ok.png", "1"}, {"device.json", R"({"uiSetting":{"searchEngine":"evil"}})"}},
        {{"ok.png", "1"}, {"./device.json", "{}"}},
        {{"ok.png", "1"}, {"device.json/inner.png", "x"}},
        {{"ok.png", "1"}, {"deviceImages.zip", "x"}},
        {{"ok.png", "1"}, {"device.json.part", "{}"}},
        {{"ok.png", "1"}, {"images.part/a.png", "x"}},
        {{"ok.png", "1"}, {"tab.png.part", "x"}},
    };
    for (const auto& entries : archives) {
        SCOPED_TRACE(entries[1].first);
        fs::path zip = folder() / "hostile.zip";
        std::ofstream(zip, std::ios::binary) << makeZip(home.root(), entries);
        EXPECT_FALSE(CloudFileManager::unzipFileAtPath(zip));
        EXPECT_FALSE(fs::exists(folder() / "ok.png"));
        EXPECT_FALSE(fs::exists(folder().parent_path() / "escape.png"));
        EXPECT_FALSE(fs::exists("/tmp/absolute.png"));
        EXPECT_EQ(readFile(folder() / "device.json"), R"({"cached":true})");
        EXPECT_EQ(readFile(folder() / CloudFileManager::kArchiveName), "the archive");
    }
    // Only the first component names the folder's files.
    fs::path named = folder() / "named.zip";
    // device.json is refused only as the first component: under a subdirectory, or as a prefix of
    // a longer name like device.json.png, it is accepted.
    std::ofstream(named, std::ios::binary)
        << makeZip(home.root(), {{"skins/device.json", "{}"}, {"device.json.png", "p"}});
    EXPECT_TRUE(CloudFileManager::unzipFileAtPath(named));
    EXPECT_EQ(readFile(folder() / "device.json.png"), "p");
    std::ofstream(folder() / "junk.zip") << "not a zip at all";
    // Data that is not a zip and a missing file both yield false rather than an exception.
    EXPECT_FALSE(CloudFileManager::unzipFileAtPath(folder() / "junk.zip"));
    EXPECT_FALSE(CloudFileManager::unzipFileAtPath(folder() / "missing.zip"));

    fs::path zip = folder() / "nested.zip";
    // Intermediate directories a/b are created for nested entries.
    std::ofstream(zip, std::ios::binary) << makeZip(home.root(), {{"a/b/c.png", "deep"}});
    EXPECT_TRUE(CloudFileManager::unzipFileAtPath(zip));
    EXPECT_EQ(readFile(folder() / "a/b/c.png"), "deep");

    // Image names from pages are plain names of the folder.
    EXPECT_EQ(CloudFileManager::getImageCodeWith("../22/a/b/c.png"), "");
    EXPECT_EQ(CloudFileManager::getImageCodeWith("missing.png"), "");
}

TEST_F(CloudCache, AModelChangeDropsTheConfigurationAndALateAnswer) {
    auto& session = HXUserInfoData::sharedHXUserInfoData();
    ServedReply slow = config;
    // The copy keeps the configuration body from SetUp; the 0.2 s delay lets the model change
    // happen before the answer arrives.
    slow.delay = 0.2;
    config = slow;
    int calls = 0;
    CloudFileManager::getCloudDeviceDisposition([&] { ++calls; });
    setDevice(23, 1);  // another model arrives while the refresh runs
    ASSERT_TRUE(runMainLoopUntil([&] { return calls == 1; }));
    // The late answer for model 22 is discarded: no configuration is kept and no cache is written
    // for the old model.
    EXPECT_TRUE(session.deviceConfig.is_null());
    EXPECT_FALSE(fs::exists(folder() / "device.json"));

    session.deviceConfig = json{{"a", 1}};
    session.deviceModel = std::make_shared<CloudDeviceModel>();
    // Setting the same model number again keeps the configuration; only a change of model or
    // removal of the device clears both the configuration and the model.
    setDevice(23, 1);  // same model again: kept
    EXPECT_FALSE(session.deviceConfig.is_null());
    session.setMouseInfoItem(nullptr);  // the device goes away
    EXPECT_TRUE(session.deviceConfig.is_null());
    EXPECT_FALSE(session.deviceModel);
}

TEST_F(CloudCache, RequestParametersNameTheLink) {
    // In mode 1 the link is described by vid and pid as uppercase hex, with the pid padded to four
    // digits (0x66 becomes "0x0066"), and type "0".
    EXPECT_EQ(CloudFileManager::getRequestDatas(),
              (std::map<std::string, std::string>{
                  {"model", "22"}, {"vid", "0x1EA7"}, {"pid", "0x0066"}, {"type", "0"}}));
    // Mode 2 replaces vid and pid with a uuid taken from the injected source and sets type to "1".
    setDevice(22, 2);
    CloudFileManager::setBluetoothUuidSource([] { return "0000FFF0-0000-1000-8000-00805F9B34FB"; });
    EXPECT_EQ(
        CloudFileManager::getRequestDatas(),
        (std::map<std::string, std::string>{
            {"model", "22"}, {"uuid", "0000FFF0-0000-1000-8000-00805F9B34FB"}, {"type", "1"}}));
    // The source is cleared so that later tests fall back to whatever the manager uses without it.
    CloudFileManager::setBluetoothUuidSource(nullptr);
}

}  // namespace
}  // namespace mivora::test
