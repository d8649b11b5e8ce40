// Any reply body of the cloud API and the outside services, as the requests and their callers
// read it: the host race, the OCR token, the language list, the relay's translation, the
// release status and the cloud configuration (which is cached as device.json, read back and
// answered from, and names an archive that the same body then stands in for). The same bytes
// are also the cache file found at start.
// fuzz-source: src/core/*.cpp
// fuzz-source: src/core/*/*.cpp
// fuzz-source: src/device/*.cpp
// fuzz-source: src/device/*/*.cpp
// fuzz-source: src/profiles/*.cpp
// fuzz-source: src/profiles/*/*.cpp
// fuzz-source: src/platform/*.cpp
// fuzz-source: src/platform/linux/*.cpp
// fuzz-source: src/home/*.cpp
// fuzz-source: src/voice/*.cpp
// fuzz-source: src/voice/*/*.cpp
// fuzz-source: src/translate/*.cpp
// fuzz-source: src/app/[A-Z]*.cpp
// fuzz-source: tests/fakes/FakeHttpClient.cpp
// fuzz-source: tests/fakes/ManualDispatch.cpp
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "app/AppDelegate.h"
#include "core/HXUserInfoData.h"
#include "core/net/BWHTTPRequest.h"
#include "core/net/HXHttpRequestManager.h"
#include "fakes/FakeHttpClient.h"
#include "fakes/ManualDispatch.h"
#include "profiles/CloudFileManager.h"
#include "profiles/DeviceConfigManger.h"
#include "profiles/keys/HXActionManager.h"

namespace fs = std::filesystem;
using namespace mivora;

namespace {

// A home of its own, with every service configured, before anything reads the environment.
struct Home {
    fs::path root;
    Home() {
        char shm[] = "/dev/shm/mivora-fuzz-cloud-XXXXXX";
        char tmp[] = "/tmp/mivora-fuzz-cloud-XXXXXX";
        const char* made = mkdtemp(shm);
        root = made ? made : mkdtemp(tmp);
        for (const char* sub : {"config", "data", "cache", "documents"})
            fs::create_directories(root / sub);
        setenv("HOME", root.c_str(), 1);
        setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
        setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
        setenv("XDG_CACHE_HOME", (root / "cache").c_str(), 1);
        setenv("XDG_DOCUMENTS_DIR", (root / "documents").c_str(), 1);
        const fs::path services = root / "services.json";
        std::ofstream(services) << R"({"apiHost1":"https://a.test","apiHost2":"b.test",
            "apiHost3":"c.test","devApiBaseUrl":"https://dev.test/api",
            "ocrServiceUrl":"https://ocr.test","ocrApiKey":"k","ocrSecretKey":"s",
            "translateRelayUrl":"http://relay.test","translateApiKey":"t"})";
        setenv("MIVORA_SERVICES_FILE", services.c_str(), 1);
    }
    ~Home() {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
};


}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const Home home;
    // One for the process: shared instances made on the way may keep it.
    static test::ManualDispatch dispatch;
    test::FakeHttpClient http;
    HttpClient::setShared(&http);
    HttpReply reply;
    reply.status = 200;
    reply.contentType = "application/json";
    reply.body.assign(data, data + size);
    http.script("", reply);

    auto& session = HXUserInfoData::sharedHXUserInfoData();
    auto item = std::make_shared<HXMouseInfoItem>();
    item->deviceNum = 7;
    item->sn = "SN-1";
    session.setMouseInfoItem(item);
    session.deviceConfig = nullptr;
    session.deviceModel.reset();
    HXHttpRequestManager::sharedHXHttpRequestManager().setBaseUrl("https://a.test/api");

    auto json = [](const nlohmann::json& value, auto read) { read(value); };
    BWHTTPRequest::getIpAddressWithSuccess([] {});
    BWHTTPRequest::getBaiduOcrToken();
    BWHTTPRequest::getAppUILanguseWithSuccess(
        [&](const nlohmann::json& r) { json(r, AppDelegate::uiLanguageList); },
        [](const HttpFailure&) {});
    BWHTTPRequest::httpGoogleTranslateRequestWithQ(
        "text", "auto", "en",
        [&](const nlohmann::json& r) { json(r, HXActionManager::translationOfReply); },
        [](const HttpFailure&) {});
    BWHTTPRequest::baiduCharacterRecognitionWithImageUrlcode(
        "aGk=", [](const nlohmann::json&) {}, [](const HttpFailure&) {});
    CloudFileManager::checkProductReleaseStatus(false);
    CloudFileManager::getCloudDeviceConfig();
    dispatch.runPending();

    // What a later start finds: the cache written above, then these bytes as the cache.
    auto& store = DeviceConfigManger::sharedDeviceConfigManger();
    auto answer = [&] {
        if (!CloudFileManager::checkLocalCloudConfig()) return;
        (void)store.getDeviceTabs();
        (void)store.getDeviceDesc();
        (void)store.getUserManualUrl();
        (void)store.getThemeColor();
        (void)store.getTitleName();
        (void)store.isKeyShortClick();
        for (const char* key : {"voice_key", "translate_key", "ai_key", "m_key"})
            for (bool with : {true, false}) (void)store.getKeyDefaultNum(key, with);
        (void)CloudFileManager::getAllImageNames();
    };
    answer();
    const fs::path folder = CloudFileManager::downloadFolder();
    std::error_code ec;
    fs::create_directories(folder, ec);
    std::ofstream(folder / CloudFileManager::kCacheName, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    answer();
    fs::remove_all(folder, ec);

    dispatch.runPending();  // nothing may be left to reach the client after it is gone
    HttpClient::setShared(nullptr);
    return 0;
}
