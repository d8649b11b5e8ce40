#pragma once

#include <functional>
#include <memory>
#include <string>

#include "core/ui/DarkModeManager.h"
#include "translate/button/TranslateWindow.h"
#include "translate/button/TransSouSuoViewControllerDelegate.h"

namespace mivora {

class Dispatch;

// The rounded button view in its window: shown for 2.5 s, then hidden; a click hides it and
// tells the delegate. Red in the light appearance, the device's theme colour with a faint white
// border in the dark one, recoloured on every change. Each selection gets its own; a pending
// hide keeps its controller alive and acts on its own view only. Main loop only.
class TransSouSuoViewController : public std::enable_shared_from_this<TransSouSuoViewController> {
  public:
    static constexpr double kShowSeconds = 2.5;
    static constexpr double kCornerRadius = 4.0;
    static constexpr double kInset = 5.0;

    // themeColorName: the device profile's theme colour, six hexadecimal digits.
    TransSouSuoViewController(std::shared_ptr<TranslateWindow> window, Dispatch& dispatch,
                              DarkModeManager& appearance,
                              std::function<std::string()> themeColorName);
    TransSouSuoViewController(const TransSouSuoViewController&) = delete;
    TransSouSuoViewController& operator=(const TransSouSuoViewController&) = delete;

    static TranslateWindow::ButtonStyle lightStyle();
    static TranslateWindow::ButtonStyle darkStyle(const std::string& themeColorName);

    // Follows the appearance from now on.
    void loadView();
    // Wires the button and makes the view visible.
    void viewDidLoad();
    // Visible now, hidden again 2.5 s later.
    void show();
    // Hides the view and takes its window off the screen.
    void hidden();
    // The button's action.
    void sousuoAction();

    void setDelegate(std::weak_ptr<TransSouSuoViewControllerDelegate> delegate) {
        delegate_ = std::move(delegate);
    }
    TranslateWindow& window() { return *window_; }

  private:
    std::shared_ptr<TranslateWindow> window_;
    Dispatch& dispatch_;
    DarkModeManager& appearance_;
    std::function<std::string()> themeColorName_;
    std::weak_ptr<TransSouSuoViewControllerDelegate> delegate_;
    DarkModeManager::Observation appearanceObservation_;
};

}  // namespace mivora
