/*
 * Doubles for the translate view and its hosting window, sharing one State. FakeTranslateView
 * mirrors every widget call into the State. FakeTranslateViewWindow reads the same State to size
 * itself as the layout rules would. A test sets query, queryHeight or resultHeight, lets the
 * controller call fitHeight(), then checks frameNow. Both hold only a reference, so the State must
 * outlive the view and the window.
 */
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "translate/view/TranslateView.h"
#include "translate/view/TranslateViewLayout.h"
#include "translate/view/TranslateViewWindow.h"

namespace mivora::test {

// The translate view's widgets as plain state the test reads and drives. State outlives the
// view, so a test can look after the controller is gone.
class FakeTranslateView : public TranslateView {
  public:
    struct State {
        Actions actions;
        int loads = 0;
        bool pin = false;
        bool foldButton = false;
        bool folded = false;
        std::string query;
        double queryHeight = 120;  // as laid out
        double queryMin = 0;
        int focusCount = 0;
        std::vector<std::string> fromTitles, toTitles;
        int64_t fromIndex = -1, toIndex = -1;
        std::string toTitle;
        std::string state;
        std::string actionTitle;
        std::function<void()> action;
        std::optional<TranslateResult> result;
        double resultHeight = 0;  // what the result area's content wants
    };

    explicit FakeTranslateView(State& s) : s_(s) {}

    // The folded argument sets only the fold button's state. The folded field itself changes only
    // through setFolded().
    void load(Actions actions, bool pinned, bool folded) override {
        ++s_.loads;
        s_.actions = std::move(actions);
        s_.pin = pinned;
        s_.foldButton = folded;
    }
    void setPinState(bool on) override { s_.pin = on; }
    void setFoldState(bool on) override { s_.foldButton = on; }
    void setFolded(bool folded) override { s_.folded = folded; }
    std::string queryText() const override { return s_.query; }
    void setQueryText(const std::string& text) override { s_.query = text; }
    double queryHeight() const override { return s_.queryHeight; }
    void setQueryMinHeight(double height) override { s_.queryMin = height; }
    void focusQuery() override { ++s_.focusCount; }
    void setFromTitles(const std::vector<std::string>& titles) override { s_.fromTitles = titles; }
    void selectFrom(int64_t index) override { s_.fromIndex = index; }
    void setToTitles(const std::vector<std::string>& titles) override { s_.toTitles = titles; }
    void selectTo(int64_t index) override { s_.toIndex = index; }
    void setToTitle(const std::string& title) override { s_.toTitle = title; }
    // Showing a state clears any shown result. The action is kept only when actionTitle is
    // non-empty, so an empty title leaves action null even if a callback was passed.
    void showState(const std::string& state, const std::string& actionTitle,
                   std::function<void()> action) override {
        s_.result.reset();
        s_.state = state;
        s_.actionTitle = actionTitle;
        s_.action = actionTitle.empty() ? nullptr : std::move(action);
    }
    // Showing a result clears the state text but keeps actionTitle and action from the last
    // showState().
    void showResult(const TranslateResult& result) override {
        s_.state.clear();
        s_.result = result;
    }
    std::string resultText() const override {
        if (!s_.result) return "";
        // Joins the normal results with newlines and no trailing one, so {"a", "b"} gives "a\nb".
        // With no result the text is empty.
        std::string text;
        for (size_t i = 0; i < s_.result->normalResults.size(); ++i)
            text += (i ? "\n" : "") + s_.result->normalResults[i];
        return text;
    }

  private:
    State& s_;
};

// A hosting window whose smallest height follows the view's layout rules.
class FakeTranslateViewWindow : public TranslateViewWindow {
  public:
    explicit FakeTranslateViewWindow(FakeTranslateView::State& view) : view_(view) {}

    // By default the window is 304 by 400 at (100, 100), inside a visible area that starts 32
    // pixels down a 1920-wide screen.
    Rect frameNow{100, 100, 304, 400};
    Rect visible{0, 32, 1920, 1048};
    int closes = 0;
    std::function<void()> onClose;  // what the host does on a close
    std::vector<Rect> animatedMoves;

    Rect frame() const override { return frameNow; }
    Rect visibleFrame() const override { return visible; }
    void fitHeight(double width) override {
        frameNow.width = width;
        // The query box is at least its bound and at least what it holds now.
        const double query = std::max(view_.queryMin, view_.folded ? 0 : view_.queryHeight);
        frameNow.height =
            TranslateViewLayout::minimumHeight(view_.folded, query, view_.resultHeight);
    }
    void setFrame(const Rect& frame, bool animate) override {
        frameNow = frame;
        if (animate) animatedMoves.push_back(frame);
    }
    void close() override {
        ++closes;
        // onClose is copied first, so the host's callback can replace or clear it while it runs.
        if (auto then = onClose) then();
    }

  private:
    FakeTranslateView::State& view_;
};

}  // namespace mivora::test
