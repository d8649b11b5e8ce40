#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "translate/engines/TranslateResult.h"

namespace mivora {

// What the translate view's controller asks of its widgets: the three top buttons, the query
// box, the two language pop-ups and the result container. The GTK realisation is
// GtkTranslateView; tests use a recording fake. Main loop only.
class TranslateView {
  public:
    // What the user does, as the widgets report it.
    struct Actions {
        std::function<void(bool on)> pin;   // the pin button's new state
        std::function<void(bool on)> fold;  // the fold button's new state
        std::function<void()> link;
        std::function<void()> queryCopy;
        std::function<void()> queryEnter;  // Return in the query box
        std::function<void(int64_t index, const std::string& title)> fromChosen;
        std::function<void(int64_t index, const std::string& title)> toChosen;
        std::function<void()> resultCopy;                       // the plain result's copy button
        std::function<void(const std::string& url)> playAudio;  // a pronunciation button
        std::function<void(const std::string& word)> selectWord;
        // The view went on or off the screen with its window.
        std::function<void()> appeared;
        std::function<void()> disappeared;
    };

    virtual ~TranslateView() = default;

    // Builds the widgets (once) with the pin and fold states they start in.
    virtual void load(Actions actions, bool pinned, bool folded) = 0;
    // The toggle's state and its tool tip.
    virtual void setPinState(bool on) = 0;
    virtual void setFoldState(bool on) = 0;
    // Folded: the query box and the language row are hidden and the result area hangs 2 below
    // the top buttons; unfolded: it hangs 12 below the language row.
    virtual void setFolded(bool folded) = 0;

    virtual std::string queryText() const = 0;
    virtual void setQueryText(const std::string& text) = 0;
    // The query box's height as laid out now.
    virtual double queryHeight() const = 0;
    // The lower bound of the query box's height.
    virtual void setQueryMinHeight(double height) = 0;
    virtual void focusQuery() = 0;

    virtual void setFromTitles(const std::vector<std::string>& titles) = 0;
    virtual void selectFrom(int64_t index) = 0;
    virtual void setToTitles(const std::vector<std::string>& titles) = 0;
    virtual void selectTo(int64_t index) = 0;
    // The title field of the target pop-up shows this text, whatever the titles are.
    virtual void setToTitle(const std::string& title) = 0;

    // The result container: a state text with an optional action (empty title: none), or a
    // result in the plain or the word view.
    virtual void showState(const std::string& state, const std::string& actionTitle,
                           std::function<void()> action) = 0;
    virtual void showResult(const TranslateResult& result) = 0;
    // The plain result view's text.
    virtual std::string resultText() const = 0;
};

}  // namespace mivora
