#pragma once

#include <gtkmm/box.h>
#include <gtkmm/fixed.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/ui/DarkModeManager.h"
#include "translate/engines/TranslateResult.h"
#include "translate/view/WordResultLayout.h"

namespace mivora {

// A dictionary-style result for one word, rebuilt from scratch on every refresh: the layout
// plan of WordResultLayout realised in a fixed container, placed again when the width changes.
// Blue words and pronunciation buttons report back through the two blocks.
class WordResultView : public Gtk::Box {
  public:
    using AudioBlock = std::function<void(WordResultView&, const std::string& speakURL)>;
    using WordBlock = std::function<void(WordResultView&, const std::string& word)>;

    WordResultView();
    ~WordResultView() override;

    void refreshWithResult(const TranslateResult& result);

    const std::optional<TranslateResult>& result() const { return result_; }
    // The plan now realised.
    const WordResultLayout::Plan& plan() const { return plan_; }
    // The widget of the plan's item at that index.
    Gtk::Widget& widgetAt(size_t index) { return *widgets_.at(index); }

    AudioBlock playAudioBlock;
    WordBlock selectWordBlock;

  private:
    void place(int width);
    std::unique_ptr<Gtk::Widget> makeWidget(const WordResultLayout::Item& item);

    Gtk::Fixed fixed_;
    std::optional<TranslateResult> result_;
    WordResultLayout::Plan plan_;
    std::vector<std::unique_ptr<Gtk::Widget>> widgets_;
    int placedWidth_ = 0;
    DarkModeManager::Observation appearance_;
};

}  // namespace mivora
