#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/progressbar.h>
#include <gtkmm/window.h>

#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "device/firmware/OTAManagerTestDelegate.h"
#include "platform/Dispatch.h"

namespace mivora {

class FirmwareRoads;
class HXUserInfoData;
class HttpClient;
class HttpTask;
class OTAManagerTest;

// The window that offers a firmware update of the connected mouse: the offered and the current
// version, the image fetched in the background into Documents/Audio, and the update's progress.
// Main loop only; made through create() because the engine and the background steps hold it
// weakly.
class AppUpdateWindowController : public OTAManagerTestDelegate,
                                  public std::enable_shared_from_this<AppUpdateWindowController> {
  public:
    using Bytes = std::vector<uint8_t>;

    static std::shared_ptr<AppUpdateWindowController> create(OTAManagerTest& engine,
                                                             FirmwareRoads& roads, HttpClient& http,
                                                             HXUserInfoData& userInfo,
                                                             Dispatch& dispatch);
    AppUpdateWindowController(OTAManagerTest& engine, FirmwareRoads& roads, HttpClient& http,
                              HXUserInfoData& userInfo, Dispatch& dispatch);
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
    Gtk::Label* nowNumLab = nullptr;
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
    void showFailure(const std::string& text);
    void updateButtons();

    OTAManagerTest& engine_;
    FirmwareRoads& roads_;
    HttpClient& http_;
    HXUserInfoData& userInfo_;
    Dispatch& dispatch_;
    std::unique_ptr<Gtk::Window> window_;
    std::string version_;
    uint64_t offer_ = 0;  // bumped by every offer; steps of older ones drop their results
    bool imageReady_ = false;
    bool updating_ = false;
    std::shared_ptr<HttpTask> download_;
    TimerHandle usbStart_;
};

}  // namespace mivora
