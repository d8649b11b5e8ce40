#pragma once

#include <gdk/gdk.h>
#include <gtkmm/box.h>
#include <gtkmm/scrolledwindow.h>

#include <functional>

#include "core/ui/DarkModeManager.h"
#include "core/ui/ImageButton.h"
#include "translate/view/TextView.h"

namespace mivora {

// The query box: a rounded, bordered box with a scrolling text view and a copy button in a
// 36-high strip below it. Return or keypad Enter hands the text to the owner and never breaks
// the line; Shift with them breaks the line. A Return the input method takes (while composing)
// stays with the input method.
class QueryView : public Gtk::Box {
  public:
    using Block = std::function<void(QueryView&)>;
    static constexpr int kCopyStrip = 36;
    static constexpr int kCopySize = 26;

    // What a key does in the query box.
    enum class KeyCommand {
        other,      // not a Return: the text view handles it
        lineBreak,  // Shift+Return: the text view breaks the line
        enter,      // Return alone: enterActionBlock runs and the key is consumed
    };
    static KeyCommand commandForKey(guint keyval, guint modifiers);

    QueryView();
    ~QueryView() override;

    TextView& textView() { return textView_; }
    Gtk::ScrolledWindow& scrollView() { return scrollView_; }
    ImageButton& textCopyButton() { return textCopyButton_; }

    Block audioActionBlock;  // kept; nothing sets or runs it
    Block copyActionBlock;
    Block enterActionBlock;

  private:
    bool keyPressed(GdkEventKey* event);

    Gtk::ScrolledWindow scrollView_;
    TextView textView_;
    Gtk::Box copyStrip_{Gtk::ORIENTATION_HORIZONTAL};
    ImageButton textCopyButton_;
    DarkModeManager::Observation appearance_;
};

}  // namespace mivora
