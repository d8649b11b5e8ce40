/*
 * Shows GTK message dialogs with one or two buttons, built on the main loop through Dispatch. Each
 * dialog is attached to whatever window the stored ParentWindow callback returns. The button
 * pressed is mapped to kFirstButton, kSecondButton or kDismissed and passed to the caller's
 * completion.
 */
#include "core/services/HXAlertViewManager.h"

#include <gtkmm/messagedialog.h>

#include "platform/Dispatch.h"

namespace mivora {

namespace {

HXAlertViewManager::ParentWindow& parentWindow() {
    static auto* parent = new HXAlertViewManager::ParentWindow();  // never destroyed
    return *parent;
}

}  // namespace

void HXAlertViewManager::setParentWindow(ParentWindow parent) {
    parentWindow() = std::move(parent);
}

void HXAlertViewManager::showSingleBtnAlertViewWithTitle(const std::string& title,
                                                         const std::string& msg,
                                                         const std::string& btnTitle,
                                                         Completion completionHandler) {
    // An empty left title makes the double-button path add only the right button, so the single
    // button answers kFirstButton.
    showDoubleBtnAlertViewWithTitle(title, msg, "", btnTitle, std::move(completionHandler));
}

void HXAlertViewManager::showDoubleBtnAlertViewWithTitle(const std::string& title,
                                                         const std::string& msg,
                                                         const std::string& leftBtnTitle,
                                                         const std::string& rightBtnTitle,
                                                         Completion completionHandler) {
    // Everything is captured by copy, since the caller's strings may be gone by the time the main
    // loop runs this.
    Dispatch::shared().async([=] {
        auto* dialog =
            new Gtk::MessageDialog(title, false, Gtk::MESSAGE_INFO, Gtk::BUTTONS_NONE, false);
        dialog->add_button(rightBtnTitle, kFirstButton);
        if (!leftBtnTitle.empty()) dialog->add_button(leftBtnTitle, kSecondButton);
        // Enter, or the default action, picks the right button.
        dialog->set_default_response(kFirstButton);
        dialog->set_secondary_text(msg);
        dialog->set_focus_on_map(false);
        // The parent is asked again for each alert, so a window replaced later is used. A null
        // answer shows the dialog on its own.
        if (Gtk::Window* parent = parentWindow() ? parentWindow()() : nullptr) {
            dialog->set_transient_for(*parent);
            dialog->set_modal(true);
            dialog->set_position(Gtk::WIN_POS_CENTER_ON_PARENT);
        }
        dialog->signal_response().connect([dialog, completionHandler](int response) {
            // Any other response, such as closing the window, is reported as kDismissed.
            const int code =
                response == kFirstButton || response == kSecondButton ? response : kDismissed;
            dialog->hide();
            // Deleted after this handler has returned.
            Dispatch::shared().async([dialog] { delete dialog; });
            if (completionHandler) completionHandler(code);
        });
        dialog->show();
    });
}

}  // namespace mivora
