#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/label.h>
#include <gtkmm/progressbar.h>
#include <gtkmm/window.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/ui/DarkModeManager.h"
#include "device/firmware/OTAManagerTestDelegate.h"
#include "platform/Dispatch.h"

namespace mivora {

class FirmwareRoads;
class HXUserInfoData;
class HttpClient;
class HttpTask;
class OTAManagerTest;

// What the firmware window's texts and colours come from. Left empty: the texts as written, the
// default accent, always light.
struct AppUpdateWindowLook {
    // An interface text, given by its Chinese source text, in the interface language.
    std::function<std::string(const std::string&)> localized;
    // The device's theme colour, six hexadecimal digits.
    std::function<std::string()> accent;
    DarkModeManager* appearance = nullptr;
};

// The window that offers a firmware update of the connected mouse: the offered and the current
// version, the image fetched in the background into Documents/Audio, and the update's progress.
// Its texts are looked up in the interface language each time it is shown or given an offer, and
// it looks like the built-in pages, light or dark. Main loop only; made through create() because
// the engine and the background steps hold it weakly.
class AppUpdateWindowController : public OTAManagerTestDelegate,
                                  public std::enable_shared_from_this<AppUpdateWindowController> {
  public:
    using Bytes = std::vector<uint8_t>;

    using Look = AppUpdateWindowLook;

    static constexpr const char* kName = "固件升级";

    static std::shared_ptr<AppUpdateWindowController> create(OTAManagerTest& engine,
                                                             FirmwareRoads& roads, HttpClient& http,
                                                             HXUserInfoData& userInfo,
                                                             Dispatch& dispatch, Look look = {});
    AppUpdateWindowController(OTAManagerTest& engine, FirmwareRoads& roads, HttpClient& http,
                              HXUserInfoData& userInfo, Dispatch& dispatch, Look look = {});
    ~AppUpdateWindowController() override;
    AppUpdateWindowController(const AppUpdateWindowController&) = delete;
    AppUpdateWindowController& operator=(const AppUpdateWindowController&) = delete;

    // Loads the window on first use and shows it, centred over home when there is one.
    void showWindow(Gtk::Window* home = nullptr);
    Gtk::Window& window();

    // An offer: {"url": the image's https address, "version": the offered version}.
    void refreshDatas(const nlohmann::json& offer);
    void updateAction();
    // Hides the window; a running update goes on.
    void cancelAction();

    void onOTAUpdateStart(OTAManagerTest& manager) override;
    void onOTAUpdateStatusDidChange(OTAManagerTest& manager, float withProgress) override;
    void onOTAUpdateStatusCompletion(OTAManagerTest& manager) override;
    void onOTAUpdateStatusFailure(OTAManagerTest& manager, const OTAError& error) override;

    // The file name an image address is stored under: the last piece of the path of an https
    // address, without query or fragment; nullopt for any other address and for "", "." or "..".
    static std::optional<std::string> fileNameOf(const std::string& address);

    // The window's parts, made by the first showWindow() or window().
    Gtk::Box* bgView = nullptr;
    Gtk::Label* titleLab = nullptr;
    Gtk::Label* nowTitleLab = nullptr;
    Gtk::Label* nowNumLab = nullptr;
    Gtk::Label* currentTitleLab = nullptr;
    Gtk::Label* currentNumLab = nullptr;
    Gtk::Button* cancelBtn = nullptr;
    Gtk::Button* sureBtn = nullptr;
    Gtk::ProgressBar* progressV = nullptr;
    Gtk::Label* progressLab = nullptr;

    std::optional<std::string> url;
    std::optional<std::string> filePath;  // set on the main loop, at the start of a download step
    bool hasImage() const { return imageReady_; }
    bool isUpdating() const { return updating_; }

  private:
    void windowDidLoad(Gtk::Window* home);
    void init_ui();
    void saveFile();
    void download(uint64_t offer, const std::string& address, const std::string& path,
                  const std::string& version);
    void usbOtaUpdata();
    std::optional<Bytes> readImage();
    // A failure, by its text's key; detail (the engine's own words) follows as it is.
    void showFailure(const std::string& key, const std::string& detail = "");
    void updateButtons();
    // The texts in the interface language of now, and the accent of the device of now.
    void applyTexts();
    std::string localized(const std::string& key) const;
    std::string failureText() const;

    OTAManagerTest& engine_;
    FirmwareRoads& roads_;
    HttpClient& http_;
    HXUserInfoData& userInfo_;
    Dispatch& dispatch_;
    Look look_;
    std::unique_ptr<Gtk::Window> window_;
    Glib::RefPtr<Gtk::CssProvider> css_;
    DarkModeManager::Observation appearance_;
    // The failure shown, kept by key so that it follows the interface language.
    std::optional<std::pair<std::string, std::string>> failure_;
    std::string version_;
    uint64_t offer_ = 0;  // bumped by every offer; steps of older ones drop their results
    bool imageReady_ = false;
    bool updating_ = false;
    std::shared_ptr<HttpTask> download_;
    TimerHandle usbStart_;
};

}  // namespace mivora
