#pragma once

#include <gtkmm/box.h>
#include <gtkmm/togglebutton.h>

#include "core/ui/DarkModeManager.h"
#include "core/ui/ImageButton.h"
#include "translate/view/PopUpButton.h"
#include "translate/view/QueryView.h"
#include "translate/view/ResultView.h"
#include "translate/view/TranslateView.h"

namespace mivora {

// The translate view in GTK: the pin, fold and link buttons along the top, the query box, the
// language row and the result container, laid out as TranslateViewLayout says. The hosting
// window adds widget() as its content.
class GtkTranslateView : public TranslateView {
  public:
    // The hosting window's width, asked by the plain result before any layout.
    explicit GtkTranslateView(std::function<double()> windowWidth = {});
    ~GtkTranslateView() override;

    void load(Actions actions, bool pinned, bool folded) override;
    void setPinState(bool on) override;
    void setFoldState(bool on) override;
    void setFolded(bool folded) override;
    std::string queryText() const override;
    void setQueryText(const std::string& text) override;
    double queryHeight() const override;
    void setQueryMinHeight(double height) override;
    void focusQuery() override;
    void setFromTitles(const std::vector<std::string>& titles) override;
    void selectFrom(int64_t index) override;
    void setToTitles(const std::vector<std::string>& titles) override;
    void selectTo(int64_t index) override;
    void setToTitle(const std::string& title) override;
    void showState(const std::string& state, const std::string& actionTitle,
                   std::function<void()> action) override;
    void showResult(const TranslateResult& result) override;
    std::string resultText() const override;

    Gtk::Widget& widget() { return root_; }
    Gtk::ToggleButton& pinButton() { return pinButton_; }
    Gtk::ToggleButton& foldButton() { return foldButton_; }
    Gtk::ToggleButton& linkButton() { return linkButton_; }
    QueryView& queryView() { return queryView_; }
    PopUpButton& fromLanguageButton() { return fromLanguageButton_; }
    PopUpButton& toLanguageButton() { return toLanguageButton_; }
    ResultView& resultView() { return resultView_; }

  private:
    void styleToggle(Gtk::ToggleButton& button, int size);
    void showToggleImage(Gtk::ToggleButton& button, const char* off, const char* on, int size);

    Actions actions_;
    bool filling_ = false;  // states set by the controller report nothing
    Gtk::Box root_{Gtk::ORIENTATION_VERTICAL};
    Gtk::Box topBar_{Gtk::ORIENTATION_HORIZONTAL};
    Gtk::ToggleButton pinButton_;
    Gtk::ToggleButton foldButton_;
    Gtk::ToggleButton linkButton_;
    QueryView queryView_;
    Gtk::Box languageRow_{Gtk::ORIENTATION_HORIZONTAL};
    PopUpButton fromLanguageButton_;
    ImageButton transformButton_;
    PopUpButton toLanguageButton_;
    ResultView resultView_;
    DarkModeManager::Observation appearance_;
};

}  // namespace mivora
