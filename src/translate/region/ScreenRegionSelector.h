#pragma once

#include <gdkmm/pixbuf.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "platform/ScreenGeometry.h"
#include "translate/region/RegionOverlayWindow.h"
#include "translate/region/RegionResultPanel.h"
#include "translate/region/ScreenRegionView.h"
#include "translate/region/ScreenshotOperaView.h"

typedef struct _GtkWindow GtkWindow;

namespace mivora {

class Clipboard;
class FileDialog;
class HXToastManager;
class InputMonitor;
class ScreenCapture;

// The screen-region OCR: Ctrl+Q or a mouse key shows a dimmed picture of the monitor under the
// pointer, the user drags a rectangle, and a toolbar under it recognises the text (into the
// result panel, translated), saves the image, cancels or copies it. Main loop only.
class ScreenRegionSelector : public ScreenshotOperaViewDelagate {
  public:
    // The OCR request: the Base64 JPEG, then the reply or a failure, once, on the main loop.
    using Recognise = std::function<void(const std::string& image,
                                         std::function<void(const nlohmann::json&)> success,
                                         std::function<void()> failure)>;
    struct Collaborators {
        InputMonitor& input;
        ScreenGeometry& geometry;
        ScreenCapture& capture;
        Clipboard& clipboard;
        FileDialog& files;
        HXToastManager& toast;
        std::function<std::unique_ptr<RegionOverlayWindow>()> makeWindow;  // on first use
        std::function<RegionResultPanel&()> resultPanel;                   // on the first show
        std::function<std::string(const std::string& key)> localized;      // interface texts
        Recognise recognise;
        // The usage-statistics event (state, data).
        std::function<void(uint64_t state, const nlohmann::json& datas)> statistics;
        std::function<GtkWindow*()> homeWindow;  // the save panel's parent; may answer null
        std::function<std::string()> now;        // local time, "yyyy-MM-dd HH:mm:ss"
    };

    static constexpr double kJpegQuality = 0.5;
    static constexpr double kSavedJpegQuality = 0.9;
    static constexpr uint64_t kFunctionState = 2;
    static constexpr int64_t kToastSeconds = 2;
    // How much of the OCR service's own error message the failure toast shows, in characters.
    static constexpr size_t kServiceMessageChars = 100;
    static constexpr const char* kRecognitionFailed = "Recognition failed";

    explicit ScreenRegionSelector(Collaborators collaborators);
    ~ScreenRegionSelector() override;
    ScreenRegionSelector(const ScreenRegionSelector&) = delete;
    ScreenRegionSelector& operator=(const ScreenRegionSelector&) = delete;

    // The process's selector on the desktop (composed by the application).
    static ScreenRegionSelector& sharedScreenRegionSelector();

    void createConfig();
    // Shows the overlay on the monitor under the pointer. A picture of that monitor is taken
    // only when the overlay was hidden or moves to another monitor; a selection and toolbar
    // already there stay.
    void show();
    // Hides the overlay and drops the selection view and the toolbar; the image stays.
    void hiden();
    // Recognises the image. Each recognition takes a new number; only the newest one's reply
    // or failure counts, older ones are dropped with a log line.
    void imageUpdate();
    // JPEG data of the image; empty without an image.
    static std::vector<uint8_t> compressImage(const Glib::RefPtr<Gdk::Pixbuf>& image,
                                              double quality);
    // The OCR reply's lines, each followed by a line feed; "" without any.
    static std::string recognisedText(const nlohmann::json& reply);
    // The reply of a recognition whose overlay was shown at startTime.
    void translatoras(const nlohmann::json& reply, const std::string& startTime);
    void functionStatistics(const std::string& startTime);
    void createOperaView();
    void operaSelectTag(int64_t tag) override;
    void saveImage();
    // Where an image goes when the chosen name has no image extension: name.png, or
    // "name (2).png" and so on beside a file of that name.
    static std::string pngBeside(const std::string& chosen);
    void copyImage();
    Glib::RefPtr<Gdk::Pixbuf> captureBackgroundImage(const ScreenGeometry::Rect& rect);

    RegionOverlayWindow& mainWindow();
    ScreenRegionView& scrReView();

    // State, for the application and tests.
    bool isShown() const { return window_ && window_->isVisible(); }
    ScreenRegionView* currentView() const { return view_.get(); }
    ScreenshotOperaView* operaView() const { return operaView_.get(); }
    const Glib::RefPtr<Gdk::Pixbuf>& capImage() const { return capImage_; }
    const std::string& startTimeStr() const { return startTimeStr_; }
    uint64_t seed() const { return seed_; }
    void setSeed(uint64_t seed) { seed_ = seed; }
    ScreenGeometry::Point startPoint() const { return startPoint_; }
    ScreenGeometry::Point endPoint() const { return endPoint_; }

  private:
    void removeOperaView();
    void writeImage(const Glib::RefPtr<Gdk::Pixbuf>& image, std::string path);
    std::string text(const std::string& key) const;
    uint64_t nextSeed();
    // Whether an answer to recognition number is still wanted; logs the ones dropped.
    bool isCurrent(uint64_t number) const;

    Collaborators c_;
    std::unique_ptr<RegionOverlayWindow> window_;
    std::unique_ptr<ScreenRegionView> view_;
    std::unique_ptr<ScreenshotOperaView> operaView_;
    Glib::RefPtr<Gdk::Pixbuf> capImage_;
    RegionResultPanel* spManager_ = nullptr;
    std::string startTimeStr_;
    uint64_t seed_ = 0;  // the newest recognition's number
    ScreenGeometry::Point startPoint_, endPoint_;
    // The monitor the overlay stands on and its picture, taken before the overlay showed.
    std::optional<ScreenGeometry::Monitor> pictured_;
    Glib::RefPtr<Gdk::Pixbuf> picture_;
    // Answers that arrive after this instance is gone are dropped.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace mivora
