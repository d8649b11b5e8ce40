#pragma once

#include <functional>
#include <string>

namespace Gtk {
class Window;
}

namespace mivora {

// Alert sheets on the home window, built and shown on the main loop.
class HXAlertViewManager {
  public:
    static constexpr int kFirstButton = 1000;   // the right title, the default
    static constexpr int kSecondButton = 1001;  // the left title
    static constexpr int kDismissed = 0;        // closed without a button

    using Completion = std::function<void(int returnCode)>;
    // The window sheets are attached to (the home window); the application supplies it, as this
    // layer knows no windows of its own. Null or unset: the sheet stands alone.
    using ParentWindow = std::function<Gtk::Window*()>;
    static void setParentWindow(ParentWindow parent);

    static void showSingleBtnAlertViewWithTitle(const std::string& title, const std::string& msg,
                                                const std::string& btnTitle,
                                                Completion completionHandler);
    // An empty left title leaves one button.
    static void showDoubleBtnAlertViewWithTitle(const std::string& title, const std::string& msg,
                                                const std::string& leftBtnTitle,
                                                const std::string& rightBtnTitle,
                                                Completion completionHandler);
};

}  // namespace mivora
