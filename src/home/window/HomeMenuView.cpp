/*
 * Builds the side menu's three flat buttons, labels them through the localizer, and turns each
 * click into a numeric code for the delegate. The labels and the Brelle check are applied once at
 * construction. They are applied again on every language or view refresh notification, through the
 * observer tokens the object holds.
 */
#include "home/window/HomeMenuView.h"

#include <gtkmm/cssprovider.h>

namespace mivora {

HomeMenuView::HomeMenuView(std::function<std::string(const std::string&)> localized,
                           std::function<bool()> isBrelle, NotificationCenter& center)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL), localized_(std::move(localized)),
      isBrelle_(std::move(isBrelle)) {
    auto css = Gtk::CssProvider::create();
    css->load_from_data("box { background-color: #F3F3F3; }");
    get_style_context()->add_provider(css, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    set_size_request(160, 132);
    for (Gtk::Button* b : {&settingBtn, &supportBtn, &feedbackBtn}) {
        b->set_relief(Gtk::RELIEF_NONE);
        b->signal_clicked().connect([this, b] { btnAction(b); });
        pack_start(*b, Gtk::PACK_SHRINK);
        b->show();
    }
    setUILanage();
    languageObserver_ = center.addObserver("RefreshLanguageNotification", [this] { setUILanage(); });
    deviceObserver_ = center.addObserver("RefreshViewNotification", [this] { setUILanage(); });
}

void HomeMenuView::setUILanage() {
    settingBtn.set_label(localized_("软件设置"));
    supportBtn.set_label(localized_("技术支持"));
    feedbackBtn.set_label(localized_("意见反馈"));
    // An unset isBrelle counts as not Brelle, so the support button stays shown and the gap stays
    // 44.
    const bool brelle = isBrelle_ && isBrelle_();
    supportBtn.set_visible(!brelle);
    topTraint = brelle ? 0 : 44;
}

void HomeMenuView::btnAction(Gtk::Widget* sender) {
    // A sender that is none of the three yields 0, and with no delegate a click does nothing.
    int64_t code = 0;
    if (sender == &settingBtn)
        code = kSettingCode;
    else if (sender == &supportBtn)
        code = kSupportCode;
    else if (sender == &feedbackBtn)
        code = kFeedbackCode;
    if (delegate) delegate->menuOperationWith(code);
}

}  // namespace mivora
