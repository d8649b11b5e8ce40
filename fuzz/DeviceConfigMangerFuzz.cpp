// The profile store on any device.json: loading it, the launch scan and every answer read from
// it. The package folder holds one real image, so image members that name it are read too.
// fuzz-source: src/core/Coding.cpp
// fuzz-source: src/core/HXUserInfoData.cpp
// fuzz-source: src/core/JsonParse.cpp
// fuzz-source: src/core/Log.cpp
// fuzz-source: src/core/NotificationCenter.cpp
// fuzz-source: src/core/storage/Paths.cpp
// fuzz-source: src/core/storage/UserDefaults.cpp
// fuzz-source: src/core/storage/AtomicFile.cpp
// fuzz-source: src/core/ui/ColorHex.cpp
// fuzz-source: src/core/ui/ImagePZ.cpp
// fuzz-source: src/profiles/*.cpp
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
// fuzz-source: src/translate/*.cpp
// fuzz-source: src/app/[A-Z]*.cpp
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "core/HXUserInfoData.h"
#include "core/storage/UserDefaults.h"
#include "profiles/DeviceConfigManger.h"

namespace fs = std::filesystem;
using namespace mivora;

namespace {

struct Tree {
    fs::path root, package;
    Tree() {
        char shm[] = "/dev/shm/mivora-fuzz-profiles-XXXXXX";
        char tmp[] = "/tmp/mivora-fuzz-profiles-XXXXXX";
        const char* made = mkdtemp(shm);
        root = made ? made : mkdtemp(tmp);
        package = root / "resources" / "DeviceConfigs" / "01.Fuzz";
        fs::create_directories(package);
        GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, 2, 2);
        gdk_pixbuf_fill(pixbuf, 0x336699ff);
        gdk_pixbuf_save(pixbuf, (package / "d.png").c_str(), "png", nullptr, nullptr);
        g_object_unref(pixbuf);
    }
    ~Tree() {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const Tree tree;
    std::ofstream(tree.package / "device.json", std::ios::binary)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));

    HXUserInfoData session;
    auto item = std::make_shared<HXMouseInfoItem>();
    item->deviceNum = 1;
    session.setMouseInfoItem(item);
    UserDefaults defaults("fuzz", tree.root / "config");
    DeviceConfigManger store(session, defaults, tree.root / "resources");
    store.listFilesAndDirectoriesAt(store.deviceConfigsFolder());
    store.getAllDeviceConfigDatas(store.deviceConfigsFolder());

    (void)store.getDeviceTabs();
    (void)store.getDeviceBrandImageBase64Str();
    (void)store.getDeviceImageBase64Str();
    (void)store.getServiceImageBase64Str();
    (void)store.getTabImageBase64Str();
    (void)store.getBottomImageBase64Str();
    (void)store.getAiImageBase64Str();
    (void)store.getVoiceImageBase64Str();
    (void)store.getMImageBase64Str();
    (void)store.getTransImageBase64Str();
    (void)store.getDeviceDesc();
    (void)store.getUserManualUrl();
    (void)store.mKeyGoogleEngine();
    (void)store.getCustomMenu();
    (void)store.getSettingMenu();
    (void)store.getDisplayName();
    (void)store.isTyEnter();
    (void)store.getAiKeyDefaultNum(true);
    (void)store.getAiKeyDefaultNum(false);
    (void)store.getTitleImage();
    (void)store.getThemeColorName();
    (void)store.getThemeColor();
    (void)store.getTitleName();
    (void)store.getTitleColor();
    (void)store.isKeyShortClick();
    (void)store.isBrelle();
    for (const auto& button : store.getButtonsConfigs())
        if (button.is_object() && button.contains("name") && button["name"].is_string())
            for (bool with : {true, false})
                (void)store.getKeyDefaultNum(button["name"].get<std::string>(), with);
    for (const char* key : {"voice_key", "translate_key", "ai_key", "m_key"})
        (void)store.getKeyDefaultNum(key, true);
    const auto& doc = store.jsonDic();
    if (doc.is_object() && doc.contains("setting") && doc["setting"].is_object())
        for (const auto& [name, value] : doc["setting"].items()) (void)store.getDeviceSetting(name);
    return 0;
}
