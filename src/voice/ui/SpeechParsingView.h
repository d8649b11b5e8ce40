#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/ScreenGeometry.h"

namespace mivora {

// The result panel's window and views as its controller drives them. The window never takes
// the keyboard focus on its own: it is shown without activating anything, so a paste that
// follows lands in the application the user is typing in. Main thread only.
class SpeechParsingView {
  public:
    enum class Layout { plain, translation };
    enum class Text { textView, recoTextView, transTextView, orTextView, reTextView };

    // What the user does in the panel; the view passes the chosen pop-up item's title.
    struct Actions {
        std::function<void()> orCopyBtnClick;
        std::function<void()> reCopyBtnClick;
        std::function<void()> recoTextCopyAction;
        std::function<void()> transTextCopyAction;
        std::function<void()> windowCloseAction;
        std::function<void()> transAction;
        std::function<void()> recoBofangAction;
        std::function<void()> transBofangAction;
        std::function<void(const std::string& title)> transFromAction;
        std::function<void(const std::string& title)> transToAction;
    };

    virtual ~SpeechParsingView() = default;

    // Once, before anything else: styles the views and keeps the actions.
    virtual void load(Actions actions) = 0;

    virtual void setLayout(Layout layout) = 0;
    // In GDK coordinates.
    virtual void setFrame(const ScreenGeometry::Rect& frame) = 0;
    virtual void setAlpha(double alpha) = 0;
    // Ordered front without taking the focus.
    virtual void orderFront() = 0;
    virtual void orderOut() = 0;
    virtual bool isVisible() const = 0;

    virtual std::string text(Text view) const = 0;
    virtual void setText(Text view, const std::string& text) = 0;
    virtual void scrollToEnd(Text view) = 0;

    // The source pop-ups (fromPupBtn, reBtn) and the target pop-ups (toPupBtn, orBtn).
    virtual void setSourceLanguages(const std::vector<std::string>& names,
                                    const std::string& title) = 0;
    virtual void setTargetLanguages(const std::vector<std::string>& names,
                                    const std::string& title) = 0;
    virtual void setSourceTitle(const std::string& title) = 0;
    virtual void setTargetTitle(const std::string& title) = 0;

    // A failed translation, shown apart from any text; an empty text clears it.
    virtual void setTranslationError(const std::string& message) = 0;
};

}  // namespace mivora
