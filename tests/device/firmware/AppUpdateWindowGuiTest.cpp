/*
 * GUI tests for AppUpdateWindowController. Given an offer of url and version, it downloads the
 * image over HTTPS from a loopback server certified by a test CA into Documents/Audio, under the
 * URL's file name, and enables confirm once the file is saved. On confirm it starts the
 * OTAManagerTest engine on the Bluetooth or USB road, chosen by the mouse record's connection mode
 * (2 or 1). FakeRoads records which road was opened and hands out scripted devices that collect
 * the image. Since completion can need the GLib loop, the engine's worker and the virtual
 * dispatch, until() turns all three together.
 */
#include <glib.h>
#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/HXUserInfoData.h"
#include "core/language/LanguageManger.h"
#include "core/language/PWLLocalizedString.h"
#include "core/storage/Paths.h"
#include "core/storage/UserDefaults.h"
#include "core/ui/DarkModeManager.h"
#include "device/firmware/AppUpdateWindowController.h"
#include "device/firmware/FirmwareRoads.h"
#include "device/firmware/OTAManagerTest.h"
#include "fakes/FakeAppearanceSource.h"
#include "fakes/ManualDispatch.h"
#include "fakes/ScriptedFirmwareDevice.h"
#include "platform/linux/SoupHttpClient.h"
#include "support/GtkmmTest.h"
#include "support/LoopbackServer.h"
#include "support/Screenshot.h"
#include "support/TempHome.h"
#include "support/TestCertificateAuthority.h"
#include "support/Wait.h"

namespace mivora {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;
using test::ScriptedFirmwareDevice;

// Same seed gives the same image, so the served bytes, the saved file and what a device received
// can be compared. Four bytes at offsets 359 to 362 are then set to fixed values.
Bytes firmware(size_t size, unsigned seed) {
    std::mt19937 random(seed);
    Bytes image(size);
    for (auto& b : image) b = static_cast<uint8_t>(random());
    image[359] = 0x51;
    image[360] = 0x52;
    image[361] = 0x52;
    image[362] = 0x51;
    return image;
}

// Raw bytes as a std::string, the form the loopback reply body takes.
std::string text(const Bytes& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

Bytes readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    // Reads the whole file through stream-buffer iterators; a path that cannot be opened yields an
    // empty vector.
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Records which road the controller used ("usb open", "ble on", "ble off") and returns the
// scripted device for each channel.
class FakeRoads : public FirmwareRoads {
  public:
    void otaStartsOpen() override { calls.push_back("usb open"); }
    std::shared_ptr<FirmwareChannel> usbChannel() override { return usb; }
    void TestMethodWithState(bool on) override { calls.push_back(on ? "ble on" : "ble off"); }
    std::shared_ptr<FirmwareChannel> bluetoothChannel() override { return ble; }

    std::vector<std::string> calls;
    std::shared_ptr<ScriptedFirmwareDevice> usb, ble;
};

class AppUpdateWindow : public test::GtkmmTest {
  protected:
    void SetUp() override {
        image = firmware(3000, 5);
        test::ServedReply reply;
        reply.contentType = "application/octet-stream";
        reply.body = text(image);
        server.on("/fw/M1_v12.bin", reply);
        // A 500 reply for the failure test.
        server.on("/fw/broken.bin", test::ServedReply::json("{}", 500));
        // The current version, which the window shows as the current number.
        info.mouseInfoItem()->softwareVersion = "11";
        roads.usb = std::make_shared<ScriptedFirmwareDevice>(dispatch, 0x8000, 64);
        roads.ble = std::make_shared<ScriptedFirmwareDevice>(dispatch, 0x8000, 8);
        roads.ble->signalsUnplug = true;
    }

    // Turns the GLib loop (the HTTP client), the virtual main loop and the engine's worker until
    // done holds.
    bool until(const std::function<bool()>& done) {
        // Each poll drains every ready GLib source, waits for the engine's worker to go idle, then
        // runs the queued dispatch work.
        return test::waitUntil(done, [this] {
            while (g_main_context_iteration(nullptr, FALSE)) {
            }
            engine.otaThread().waitIdle();
            dispatch.runPending();
            return false;
        });
    }
    nlohmann::json offer(const std::string& path, const nlohmann::json& version) {
        return {{"url", server.url(path)}, {"version", version}};
    }
    bool ready() {
        return until([&] { return wc->hasImage(); });
    }

    // Order matters: the CA is built under the temp home, the server and HTTP client depend on the
    // CA, and the controller is created last from members already built.
    test::TempHome home;
    test::ManualDispatch dispatch;
    test::TestCertificateAuthority ca{home.root()};
    test::LoopbackServer server{ca.serverCertificatePem(), ca.serverKeyPem()};
    SoupHttpClient http{ca.caFile().string()};
    OTAManagerTest engine{dispatch};
    HXUserInfoData info;
    FakeRoads roads;
    std::shared_ptr<AppUpdateWindowController> wc =
        AppUpdateWindowController::create(engine, roads, http, info, dispatch);
    Bytes image;
};

TEST_F(AppUpdateWindow, DownloadsTheImageOncePerVersionIntoTheAudioFolder) {
    wc->showWindow();
    // The saved file takes the last path segment, without the query string.
    wc->refreshDatas(offer("/fw/M1_v12.bin?token=secret", 12));
    EXPECT_EQ(wc->nowNumLab->get_text(), "12");
    EXPECT_EQ(wc->currentNumLab->get_text(), "11");
    // Confirm stays off until the image is on disk.
    EXPECT_FALSE(wc->sureBtn->get_sensitive());
    ASSERT_TRUE(ready());

    const fs::path path = home.documents() / "Audio" / "M1_v12.bin";
    EXPECT_EQ(wc->filePath, path.string());
    EXPECT_EQ(readFile(path), image);
    EXPECT_TRUE(wc->sureBtn->get_sensitive());
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0].path, "/fw/M1_v12.bin");

    // The same version given as the string "12" counts as 12, so no second download happens.
    wc->refreshDatas(offer("/fw/M1_v12.bin", "12"));
    ASSERT_TRUE(ready());
    EXPECT_EQ(server.requests().size(), 1u) << "the same version is fetched again";

    // A new version under the same file name is fetched again.
    wc->refreshDatas(offer("/fw/M1_v12.bin", 13));
    ASSERT_TRUE(ready());
    EXPECT_EQ(server.requests().size(), 2u);
    EXPECT_EQ(wc->nowNumLab->get_text(), "13");
}

TEST_F(AppUpdateWindow, RefusedAddressesAndFailedDownloadsShowAndKeepConfirmOff) {
    // fileNameOf accepts only https URLs whose last path segment is a real name. Plain http, no
    // path, a trailing slash, "." or "..", a slash only in the query, other schemes and the empty
    // string all give nullopt.
    for (const char* address :
         {"http://127.0.0.1/fw/M1_v12.bin", "https://host", "https://host/", "https://host/fw/.",
          "https://host/fw/..", "https://host?x=/a.bin", "ftp://host/a.bin", ""}) {
        EXPECT_EQ(AppUpdateWindowController::fileNameOf(address), std::nullopt) << address;
    }
    // The scheme is matched in any case, and port, query and fragment are dropped. Percent escapes
    // are not decoded, so "%2e%2e" passes as a name.
    EXPECT_EQ(AppUpdateWindowController::fileNameOf("HTTPS://h:1/a/b.bin?x=1/2#f"), "b.bin");
    EXPECT_EQ(AppUpdateWindowController::fileNameOf("https://h/%2e%2e"), "%2e%2e");

    wc->refreshDatas(
        {{"url", "http://" + server.hostAndPort() + "/fw/M1_v12.bin"}, {"version", 12}});
    // A refused address fails through the dispatch without sending any request.
    dispatch.runPending();
    EXPECT_FALSE(wc->filePath.has_value());
    EXPECT_EQ(wc->progressLab->get_text(), "固件下载失败：下载地址无效");
    EXPECT_FALSE(wc->sureBtn->get_sensitive());

    wc->refreshDatas(offer("/fw/broken.bin", 12));
    // A 500 reply leaves no file and keeps confirm off; it is the only request made in this test.
    ASSERT_TRUE(until([&] { return wc->progressLab->get_text() == "固件下载失败"; }));
    EXPECT_FALSE(wc->hasImage());
    EXPECT_FALSE(fs::exists(home.documents() / "Audio" / "broken.bin"));
    EXPECT_FALSE(wc->sureBtn->get_sensitive());
    EXPECT_EQ(server.requests().size(), 1u);
}

TEST_F(AppUpdateWindow, BluetoothUpdateStartsAtOnceAndShowsProgressAndCompletion) {
    info.mouseInfoItem()->deviceConnectionMode = 2;
    wc->refreshDatas(offer("/fw/M1_v12.bin", 12));
    ASSERT_TRUE(ready());

    // In mode 2, confirm switches the Bluetooth road on at once and disables itself.
    wc->sureBtn->clicked();
    EXPECT_FALSE(wc->sureBtn->get_sensitive());
    EXPECT_EQ(roads.calls, std::vector<std::string>{"ble on"});
    ASSERT_TRUE(until([&] { return engine.otaStatus() == OTAManagerTest::kFinished; }));
    dispatch.runPending();

    EXPECT_EQ(roads.ble->image(), image);
    EXPECT_FALSE(roads.ble->isOpen()) << "the firmware router stays in place";
    EXPECT_EQ(wc->progressLab->get_text(), "升级完成");
    EXPECT_DOUBLE_EQ(wc->progressV->get_fraction(), 1.0);
    // After the update the Bluetooth road is switched off again, confirm returns, and the USB
    // device gets nothing.
    EXPECT_EQ(roads.calls, (std::vector<std::string>{"ble on", "ble off"}));
    EXPECT_TRUE(wc->sureBtn->get_sensitive());
    EXPECT_TRUE(roads.usb->commands.empty());
}

TEST_F(AppUpdateWindow, UsbUpdateStartsASecondAfterTheOpeningReportAndGoesOnWhenHidden) {
    info.mouseInfoItem()->deviceConnectionMode = 1;
    wc->showWindow();
    wc->refreshDatas(offer("/fw/M1_v12.bin", 12));
    ASSERT_TRUE(ready());

    roads.usb->silentFrom = 2;  // the test answers the third command itself
    // A second click while the update is pending does nothing; the road is opened once.
    wc->sureBtn->clicked();
    wc->sureBtn->clicked();
    EXPECT_EQ(roads.calls, std::vector<std::string>{"usb open"});
    // The USB update starts 1 s after the road opens: no command at 0.99 s, commands by 1.01 s.
    dispatch.advance(0.99);
    EXPECT_TRUE(roads.usb->commands.empty());
    dispatch.advance(0.02);
    ASSERT_TRUE(until([&] { return roads.usb->commands.size() == 3; }));
    EXPECT_FALSE(wc->sureBtn->get_sensitive());

    // Cancel only hides the window; the update goes on.
    wc->cancelBtn->clicked();
    EXPECT_FALSE(wc->window().get_visible());
    roads.usb->silentFrom.reset();
    // Answer the third command by hand, then let the device answer on its own again.
    roads.usb->deliver(Bytes(64, 0));
    ASSERT_TRUE(until([&] { return engine.otaStatus() == OTAManagerTest::kFinished; }));
    dispatch.runPending();
    EXPECT_EQ(wc->progressLab->get_text(), "升级完成");
    EXPECT_EQ(roads.usb->image(), image);
    // "ble off" is recorded at the end even after a USB update.
    EXPECT_EQ(roads.calls, (std::vector<std::string>{"usb open", "ble off"}));
}

TEST_F(AppUpdateWindow, ProgressTextIgnoresTheLocaleAndFailuresAreShown) {
    wc->window();
    // Save and restore the locale, so the German setting does not leak into later tests.
    const std::string saved = std::setlocale(LC_ALL, nullptr);
    std::setlocale(LC_ALL, "de_DE.UTF-8");  // a decimal comma, where installed
    // Progress is printed with two decimals and a point, whatever the numeric locale: 62.5 becomes
    // "62.50%".
    wc->onOTAUpdateStatusDidChange(engine, 33);
    EXPECT_EQ(wc->progressLab->get_text(), "33.00%");
    wc->onOTAUpdateStatusDidChange(engine, 62.5f);
    EXPECT_EQ(wc->progressLab->get_text(), "62.50%");
    std::setlocale(LC_ALL, saved.c_str());

    info.mouseInfoItem()->deviceConnectionMode = 2;
    roads.ble->failAt = 1;
    wc->refreshDatas(offer("/fw/M1_v12.bin", 12));
    ASSERT_TRUE(ready());
    wc->updateAction();
    // The scripted failure shows up as the engine's message after the failure prefix; the road is
    // switched off and confirm is enabled again.
    ASSERT_TRUE(until([&] { return engine.otaStatus() == OTAManagerTest::kFailed; }));
    dispatch.runPending();
    EXPECT_EQ(wc->progressLab->get_text(), "升级失败: Code: 10011, response data code failed");
    EXPECT_EQ(roads.calls, (std::vector<std::string>{"ble on", "ble off"}));
    EXPECT_FALSE(roads.ble->isOpen());
    EXPECT_TRUE(wc->sureBtn->get_sensitive());
}

// The colour of the window's pixel at (x, y) as drawn on the screen, as "#rrggbb".
std::string pixelAt(Gtk::Window& window, int x, int y) {
    // Grabs a 1x1 pixbuf from the window's drawable; a failed grab returns "", which matches no
    // expected colour.
    auto picture = Gdk::Pixbuf::create(window.get_window(), x, y, 1, 1);
    if (!picture) return "";
    const guint8* p = picture->get_pixels();
    char text[8];
    // Eight bytes hold "#", six hex digits and the terminator.
    std::snprintf(text, sizeof text, "#%02x%02x%02x", p[0], p[1], p[2]);
    return text;
}

// The window's texts are the interface language's of the moment it is shown or given an offer,
// the engine's own words left as they are; it looks like the pages, in their light and dark
// colours, with the device's colour on its button.
TEST_F(AppUpdateWindow, SpeaksTheInterfaceLanguageAndLooksLikeThePages) {
    // Settings live under the temp home, so the language choice does not touch the real
    // configuration.
    UserDefaults defaults("standard", home.root() / "config");
    LanguageManger language(LanguageManger::Collaborators{
        defaults, [](const std::string&) { return std::optional<std::string>(); },
        Paths::resources(), [] { return std::vector<std::string>{"en-US"}; }, [] { return true; }});
    auto source = std::make_unique<test::FakeAppearanceSource>();
    test::FakeAppearanceSource* desktop = source.get();
    DarkModeManager appearance(std::move(source), dispatch);
    appearance.fetch();
    appearance.monitor();
    // Look supplies the text lookup, the device colour and the appearance manager; the window's
    // texts and accent come through it.
    AppUpdateWindowController::Look look{
        [&](const std::string& key) {
            return PWLLocalizedString::pwlAppLocalizedString(key, language, Paths::resources());
        },
        [] { return std::string("0861D4"); }, &appearance};
    auto window = AppUpdateWindowController::create(engine, roads, http, info, dispatch, look);
    Gtk::Window& w = window->window();

    struct Shown {
        const char* code;
        const char* title;
        const char* latest;
        const char* update;
        const char* failure;
    };
    const Shown english{"en", "MivoraAI - Firmware update", "Latest version", "Update",
                        "Firmware download failed: the download address is not valid"};
    const Shown german{"de", "MivoraAI - Firmware-Aktualisierung", "Neueste Version",
                       "Aktualisieren",
                       "Firmware-Download fehlgeschlagen: Die Download-Adresse ist ungültig"};
    auto expectShown = [&](const Shown& shown) {
        SCOPED_TRACE(shown.code);
        EXPECT_EQ(w.get_title(), shown.title);
        EXPECT_EQ(window->nowTitleLab->get_text(), shown.latest);
        EXPECT_EQ(window->sureBtn->get_label(), shown.update);
        EXPECT_EQ(window->progressLab->get_text(), shown.failure);
    };

    language.setUiLanguageCode("en");
    window->showWindow();
    // An http URL is refused, so the progress label shows the localized invalid-address failure.
    window->refreshDatas({{"url", "http://insecure.test/fw.bin"}, {"version", "12"}});
    expectShown(english);
    language.setUiLanguageCode("de");
    EXPECT_EQ(w.get_title(), english.title) << "looked up when shown, not on every change";
    window->showWindow();
    expectShown(german);
    language.setUiLanguageCode("en");
    window->refreshDatas({{"url", "http://insecure.test/fw.bin"}, {"version", "12"}});
    expectShown(english);

    // Light and dark as the pages draw them: the window's ground, a button's, and the device's
    // colour as the accent of the progress.
    window->onOTAUpdateStatusDidChange(engine, 100);
    const auto folder = test::testOutputFolder("AppUpdateWindowGuiTest");
    for (const Shown* shown : {&english, &german}) {
        language.setUiLanguageCode(shown->code);
        window->showWindow();
        for (bool dark : {false, true}) {
            SCOPED_TRACE(std::string(shown->code) + (dark ? " dark" : " light"));
            // The fake desktop reports "Dark" or nothing, and the monitoring appearance manager
            // passes the change on.
            desktop->change(dark ? std::optional<std::string>("Dark") : std::nullopt);
            const char* ground = dark ? "#1c1d20" : "#f5f6f8";
            const char* field = dark ? "#1f2124" : "#ffffff";
            auto drawn = [&] {
                // Read each time: another language lays the window out anew.
                const Gtk::Allocation button = window->cancelBtn->get_allocation();
                const Gtk::Allocation bar = window->progressV->get_allocation();
                return pixelAt(w, 4, 4) == ground &&
                       pixelAt(w, button.get_x() + 4, button.get_y() + button.get_height() / 2) ==
                           field &&
                       pixelAt(w, bar.get_x() + bar.get_width() / 2,
                               bar.get_y() + bar.get_height() / 2) == "#0861d4";
            };
            // Drawing is asynchronous, so the main loop runs until all three pixels match; on
            // failure the message shows the corner pixel.
            EXPECT_TRUE(test::runMainLoopUntil(drawn)) << pixelAt(w, 4, 4);
            ASSERT_TRUE(test::saveScreenshot(folder / (std::string("firmware-") + shown->code +
                                                       (dark ? "-dark" : "-light") + ".png")));
        }
    }
    // Reset the desktop's appearance and close the window.
    desktop->change(std::nullopt);
    window->cancelAction();
}

}  // namespace
}  // namespace mivora
