#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>

#include <functional>
#include <string>

#include "core/ui/DarkModeManager.h"
#include "translate/engines/TranslateResult.h"
#include "translate/view/NormalResultView.h"
#include "translate/view/WordResultView.h"

namespace mivora {

// Everything below the query box: a state text with an optional link-style action under it, or
// a result in one of two reused views (the word view for a result with a word result, the plain
// view otherwise), filling the container.
class ResultView : public Gtk::Box {
  public:
    ResultView();
    ~ResultView() override;

    void refreshWithResult(const TranslateResult& result);
    void refreshWithStateString(const std::string& state) {
        refreshWithStateString(state, "", nullptr);
    }
    // An empty action title shows no action and drops the action.
    void refreshWithStateString(const std::string& state, const std::string& actionTitle,
                                std::function<void()> action);

    NormalResultView& normalResultView() { return normalResultView_; }
    WordResultView& wordResultView() { return wordResultView_; }
    Gtk::Label& stateTextField() { return stateTextField_; }
    Gtk::Button& actionButton() { return actionButton_; }
    // Whether the rule that keeps the action button 12 above the bottom is in force.
    bool actionButtonBottomInstalled() const { return actionButtonBottomInstalled_; }
    bool hasAction() const { return static_cast<bool>(actionBlock_); }
    // Which result view is attached; none while a state shows.
    const Gtk::Widget* attachedResultView() const { return attached_; }

  private:
    void detachResultViews();
    void attach(Gtk::Widget& view);

    NormalResultView normalResultView_;
    WordResultView wordResultView_;
    Gtk::Box stateBox_{Gtk::ORIENTATION_VERTICAL};
    Gtk::Label stateTextField_;
    Gtk::Button actionButton_;
    Gtk::Label actionLabel_;
    std::function<void()> actionBlock_;
    bool actionButtonBottomInstalled_ = true;
    Gtk::Widget* attached_ = nullptr;
    DarkModeManager::Observation appearance_;
};

}  // namespace mivora
