/*
 * Declares the GTK implementation of SpeechParsingView, built from one Gtk::Window that holds a
 * content box and every widget as a member. The widgets fall into three groups: the plain layout
 * with one scrolled text view and its error label, the translation layout with a title bar, two
 * language combo boxes, the source and translated texts and their tool buttons, and a customs
 * group with its own two combo boxes and two text views. Callers name a text view by its Text key,
 * which views_ maps to a widget pointer. The public accessors below the interface give display
 * tests direct access to the window, the widgets and the current layout.
 */
#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/comboboxtext.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/textview.h>
#include <gtkmm/window.h>

#include <map>

#include "voice/ui/SpeechParsingView.h"

namespace mivora {

// The result panel in GTK: an undecorated utility window kept above the others that neither
// takes the focus when shown nor accepts it until the user clicks into the editable source
// text. Both layouts live in it; one is attached at a time.
class GtkSpeechParsingView : public SpeechParsingView {
  public:
    GtkSpeechParsingView();
    ~GtkSpeechParsingView() override;

    void load(Actions actions) override;
    void setLayout(Layout layout) override;
    void setFrame(const ScreenGeometry::Rect& frame) override;
    void setAlpha(double alpha) override;
    void orderFront() override;
    void orderOut() override;
    bool isVisible() const override;
    std::string text(Text view) const override;
    void setText(Text view, const std::string& text) override;
    void scrollToEnd(Text view) override;
    void setSourceLanguages(const std::vector<std::string>& names,
                            const std::string& title) override;
    void setTargetLanguages(const std::vector<std::string>& names,
                            const std::string& title) override;
    void setSourceTitle(const std::string& title) override;
    void setTargetTitle(const std::string& title) override;
    void setTranslationError(const std::string& message) override;

    // For display tests.
    Gtk::Window& window() { return window_; }
    Layout layout() const { return layout_; }
    // Uses std::map::at, so a Text key with no entry in views_ throws std::out_of_range rather
    // than inserting a null pointer.
    Gtk::TextView& textView(Text view) { return *views_.at(view); }
    Gtk::ComboBoxText& fromPupBtn() { return fromPupBtn_; }
    Gtk::ComboBoxText& toPupBtn() { return toPupBtn_; }
    // Follows layout_: the plain layout's label while layout_ is plain, and the translation
    // layout's label for any other value.
    const Gtk::Label& errorLabel() const {
        return layout_ == Layout::plain ? plainError_ : transError_;
    }

  private:
    void buildPlain();
    void buildTranslation();
    void fill(Gtk::ComboBoxText& box, const std::vector<std::string>& names,
              const std::string& title);
    void select(Gtk::ComboBoxText& box, const std::string& title);
    // Returns the button it was given, so a call can be used where the button itself is expected.
    Gtk::Button& copyButton(Gtk::Button& button, const std::function<void()>* action);
    // Shaped as a gtkmm button-press-event handler, where returning true stops the event from
    // reaching the other handlers.
    bool pressed(GdkEventButton* event);

    // The callbacks handed to load, kept for the widgets' signals to call.
    Actions actions_;
    // Starts as plain, so until setLayout is called errorLabel and layout() report the plain
    // layout.
    Layout layout_ = Layout::plain;
    bool filling_ = false;
    bool loaded_ = false;

    Gtk::Window window_;
    Gtk::Box content_{Gtk::ORIENTATION_VERTICAL};

    // Plain layout.
    Gtk::Box textBgview_{Gtk::ORIENTATION_VERTICAL};
    Gtk::ScrolledWindow textScrollview_;
    Gtk::TextView textView_;
    Gtk::Label plainError_;

    // Translation layout.
    Gtk::Box mainBgView_{Gtk::ORIENTATION_VERTICAL};
    Gtk::Box titleBar_{Gtk::ORIENTATION_HORIZONTAL};
    Gtk::Label titleLabel_;
    Gtk::Button closeBtn_;
    Gtk::Box lineBgView_{Gtk::ORIENTATION_HORIZONTAL};
    Gtk::Box fromLangBgview_{Gtk::ORIENTATION_HORIZONTAL};
    Gtk::Box toLangBgview_{Gtk::ORIENTATION_HORIZONTAL};
    Gtk::ComboBoxText fromPupBtn_;
    Gtk::ComboBoxText toPupBtn_;
    Gtk::Label arrow_;
    Gtk::Button transBtn_;
    Gtk::Box recoBgview_{Gtk::ORIENTATION_VERTICAL};
    Gtk::ScrolledWindow recoScrollView_;
    Gtk::TextView recoTextView_;
    Gtk::Box recoTools_{Gtk::ORIENTATION_HORIZONTAL};
    Gtk::Button recordPlayBtn_;
    Gtk::Button recoCopyBtn_;
    Gtk::Box lineView_{Gtk::ORIENTATION_HORIZONTAL};
    Gtk::Box transBgView_{Gtk::ORIENTATION_VERTICAL};
    Gtk::Label reTitleTF_;
    Gtk::ScrolledWindow transScrollView_;
    Gtk::TextView transTextView_;
    Gtk::Label transError_;
    Gtk::Box transTools_{Gtk::ORIENTATION_HORIZONTAL};
    Gtk::Button transPlayBtn_;
    Gtk::Button transCopyBtn_;
    Gtk::Button sendBtn_;

    // The second pair of views the panel keeps for its callers; not part of either layout.
    Gtk::Box customsBgView_{Gtk::ORIENTATION_VERTICAL};
    Gtk::ComboBoxText orBtn_;
    Gtk::ComboBoxText reBtn_;
    Gtk::ScrolledWindow orScrollView_;
    Gtk::TextView orTextView_;
    Gtk::ScrolledWindow reScrollView_;
    Gtk::TextView reTextView_;
    Gtk::Button orCopyBtn_;
    Gtk::Button reCopyBtn_;

    // Lets text, setText and scrollToEnd reach a text view through the Text enum instead of
    // through member names.
    std::map<Text, Gtk::TextView*> views_;
};

}  // namespace mivora
