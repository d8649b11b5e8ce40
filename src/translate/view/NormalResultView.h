#pragma once

#include <gtkmm/box.h>
#include <gtkmm/scrolledwindow.h>

#include <functional>
#include <string>
#include <vector>

#include "core/ui/DarkModeManager.h"
#include "core/ui/ImageButton.h"
#include "translate/view/TextView.h"

namespace mivora {

// A plain translation: the lines in a read-only text view whose area is sized to the text
// (84 to 500 high, scrolling beyond), with a copy button in a 36-high strip below.
class NormalResultView : public Gtk::Box {
  public:
    using Block = std::function<void(NormalResultView&)>;
    static constexpr double kMinArea = 84;
    static constexpr double kMaxArea = 500;
    static constexpr int kCopyStrip = 36;
    // The window width assumed before any window has one.
    static constexpr double kDefaultWindowWidth = 304;

    // The width the text is laid out at: from the text view once it has a width (over 10),
    // else from the hosting window's width (304 when it has none).
    static double layoutWidth(double textViewWidth, double windowWidth, double insetX);
    // The text area's height for a text of that laid-out height, clamped to 84..500.
    static double areaHeight(double textHeight, double insetY);

    NormalResultView();
    ~NormalResultView() override;

    void refreshWithStrings(const std::vector<std::string>& strings);
    // The height the text needs when laid out at that width in the text view's font.
    double heightForString(const std::string& text, double width);

    TextView& textView() { return textView_; }
    Gtk::ScrolledWindow& scrollView() { return scrollView_; }
    ImageButton& textCopyButton() { return textCopyButton_; }
    // The text area's height, as last set.
    double scrollViewHeight() const { return scrollViewHeight_; }

    Block audioActionBlock;  // kept; never run
    Block copyActionBlock;
    // The hosting window's width, for the first refresh before any layout; empty: none.
    std::function<double()> windowWidth;

  private:
    Gtk::ScrolledWindow scrollView_;
    TextView textView_;
    Gtk::Box copyStrip_{Gtk::ORIENTATION_HORIZONTAL};
    ImageButton textCopyButton_;
    double scrollViewHeight_ = kMinArea;
    DarkModeManager::Observation appearance_;
};

}  // namespace mivora
