#pragma once

#include <gtkmm/textview.h>

#include "core/ui/DarkModeManager.h"

namespace mivora {

// The text view of the query box and the plain result: system font 14, paragraphs 5 apart, a
// line height of about 1.2, insets of 8 across and 12 down, light and dark text colours, and
// pasting as plain text only.
class TextView : public Gtk::TextView {
  public:
    static constexpr int kInsetX = 8;
    static constexpr int kInsetY = 12;
    static constexpr int kFontSize = 14;
    static constexpr int kParagraphSpacing = 5;
    // The extra space between wrapped lines that makes the line height about 1.2 times the
    // font's.
    static constexpr int kLineGap = 3;

    TextView();
    ~TextView() override;

    // The whole text.
    std::string text() const;
    void setText(const std::string& text);

  private:
    void pastePlainText();
    void insertPasted(const Glib::ustring& text);

    DarkModeManager::Observation appearance_;
};

}  // namespace mivora
