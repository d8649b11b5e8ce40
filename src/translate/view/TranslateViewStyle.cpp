/*
 * Gives the floating translate view its look: one style sheet with light rules and dark variants
 * under the "dark" class, added once for the whole screen, plus helpers for SVG icons and flat
 * icon buttons. Every helper that styles a widget calls install first, so the rules exist before
 * any class is set on a widget. followAppearance keeps a widget's "dark" class in step with the
 * appearance. image loads a picture from the resources folder and falls back to a blank one, and
 * makeIconButton builds its button on image.
 */
#include "translate/view/TranslateViewStyle.h"

#include <gtkmm/button.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/image.h>

#include "core/Log.h"
#include "core/storage/Paths.h"

namespace mivora::translateStyle {

namespace {

const char* kStyle = R"css(
.mv-translate { background-color: #ffffff; border-radius: 4px; }
.mv-translate.dark { background-color: #26292C; border: 1px solid rgba(255, 255, 255, 0.15); }
.mv-icon, .mv-icon:hover, .mv-icon:active, .mv-icon:checked {
    padding: 0; margin: 0; border: none; background: none; box-shadow: none;
    min-width: 0; min-height: 0; outline-width: 0; }

.mv-query { background-color: #ffffff; border: 1px solid #EEEEEE; border-radius: 4px; }
.mv-query.dark { background-color: #26292C; border-color: #464748; }
.mv-query scrolledwindow, .mv-query viewport { background: none; }
.mv-text { font-size: 14px; }
.mv-text text { color: #333333; }
.mv-text.dark text { color: #ffffff; }
.mv-query textview, .mv-query textview text { background-color: #ffffff; color: #000000; }
.mv-query.dark textview, .mv-query.dark textview text { background-color: #26292C; color: #ffffff; }

.mv-popup, .mv-popup:hover, .mv-popup:active, .mv-popup:checked {
    border: 1px solid #EEEEEE; border-radius: 4px; background: none; box-shadow: none;
    padding: 0; min-height: 0; min-width: 0; }
.mv-popup.dark, .mv-popup.dark:hover { border-color: #464748; }
.mv-popup label { font-size: 12px; color: #333333; }
.mv-popup.dark label { color: #ffffff; }

.mv-result { background-color: #EEEEEE; border-radius: 4px; }
.mv-result.dark { background-color: #333435; }
.mv-state { font-size: 14px; color: #333333; }
.mv-result.dark .mv-state { color: #ffffff; }
.mv-action, .mv-action:hover, .mv-action:active {
    color: #007AFF; font-size: 14px; padding: 0; border: none; background: none;
    box-shadow: none; min-height: 0; min-width: 0; }
.mv-action label { color: #007AFF; }

.mv-normal { background-color: #EEEEEE; border: 1px solid #EEEEEE; }
.mv-normal.dark { background-color: #333435; border-color: #333435; }
.mv-normal scrolledwindow, .mv-normal viewport { background: none; }
.mv-normal textview, .mv-normal textview text { background-color: #EEEEEE; color: #000000; }
.mv-normal.dark textview, .mv-normal.dark textview text {
    background-color: #333435; color: #ffffff; }

.mv-word { background-color: #EEEEEE; }
.mv-word.dark { background-color: #333435; }
.mv-word label.mv-body { font-size: 13px; color: #333333; }
.mv-word.dark label.mv-body { color: #ffffff; }
.mv-word label.mv-part { font-size: 13px; color: #999999; }
.mv-word-button, .mv-word-button:hover, .mv-word-button:active {
    padding: 0; border: none; background: none; box-shadow: none; min-height: 0; min-width: 0; }
.mv-word-button label { font-size: 13px; color: #007AFF; }
)css";

}  // namespace

void install() {
    // Set on the first call, so later calls return at once and the provider is added to the screen
    // only once, however many widgets call this.
    static bool installed = false;
    if (installed) return;
    installed = true;
    // Needs a default screen, so the first call must come after GTK is initialised; application
    // priority puts these rules above the theme's.
    auto css = Gtk::CssProvider::create();
    css->load_from_data(kStyle);
    Gtk::StyleContext::add_provider_for_screen(Gdk::Screen::get_default(), css,
                                               GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

DarkModeManager::Observation followAppearance(Gtk::Widget& widget) {
    install();
    // The widget outlives its observation: the owner keeps both and drops the observation first.
    Gtk::Widget* target = &widget;
    // The first block is the light case and removes the class, the second the dark case and adds
    // it, so every light/dark rule pair above switches through that one class.
    return DarkModeManager::shared().excuteLight(
        [target] { target->get_style_context()->remove_class("dark"); },
        [target] { target->get_style_context()->add_class("dark"); });
}

Glib::RefPtr<Gdk::Pixbuf> image(const std::string& name, int size) {
    const auto file = Paths::resources() / "images" / (name + ".svg");
    try {
        // Scaled to fit a size x size box with its aspect ratio kept, so a non-square SVG comes
        // out smaller than size on one side.
        return Gdk::Pixbuf::create_from_file(file.string(), size, size, true);
    } catch (const Glib::Error& e) {
        HXLog("图片 {} 读取失败 {}", name, e.what().raw());
    }
    // The fallback is a size x size RGBA picture filled with 0, which is fully transparent, so a
    // layout keeps its space when the file is missing or unreadable.
    auto empty = Gdk::Pixbuf::create(Gdk::COLORSPACE_RGB, true, 8, size, size);
    empty->fill(0);
    return empty;
}

void makeIconButton(Gtk::Button& button, const std::string& imageName, int size,
                    const std::string& tooltip) {
    install();
    button.get_style_context()->add_class("mv-icon");
    button.set_relief(Gtk::RELIEF_NONE);
    // Neither clicks nor the keyboard can give the button focus, so pressing it leaves focus in
    // the widget that had it, such as the query box.
    button.set_can_focus(false);
    button.set_focus_on_click(false);
    // Managed, so the button owns the image and frees it along with itself.
    auto* picture = Gtk::manage(new Gtk::Image(image(imageName, size)));
    button.set_image(*picture);
    // Shows the image even where settings hide images on buttons, since this button has no label.
    button.set_always_show_image(true);
    button.set_size_request(size, size);
    // Start alignment keeps the button at its requested size instead of stretching it to fill its
    // slot.
    button.set_halign(Gtk::ALIGN_START);
    button.set_valign(Gtk::ALIGN_START);
    if (!tooltip.empty()) button.set_tooltip_text(tooltip);
}

}  // namespace mivora::translateStyle
