/*
 * A tab button row showing the device picture, a title, a connection icon and a battery icon, left
 * to right. The picture arrives as text in the constructor. It is decoded and checked off the main
 * loop and then scaled onto the button. The two status icons are read from the session's mouse
 * when the button is built, and again on each "RefreshPowerNotification". `alive_` keeps the late
 * picture callback from touching a destroyed button.
 */
#include "home/window/HomeFirstBtn.h"

#include <gdkmm/pixbufloader.h>

#include <optional>
#include <vector>

#include "core/HXUserInfoData.h"
#include "core/Log.h"
#include "home/window/HomeImageData.h"
#include "home/window/HomeTabLayout.h"
#include "platform/Dispatch.h"

namespace mivora {

HomeFirstBtn::HomeFirstBtn(const std::string& title, std::string tabImage, HXUserInfoData& session,
                           NotificationCenter& center, Dispatch& dispatch,
                           std::filesystem::path images)
    : session_(session), images_(std::move(images)) {
    title_.set_text(title);
    createSubView(std::move(tabImage), dispatch);
    // The returned observer handle is kept in a member for as long as the button lives.
    powerObserver_ = center.addObserver("RefreshPowerNotification", [this] { refreshUI(); });
}

HomeFirstBtn::~HomeFirstBtn() {
    *alive_ = false;
}

void HomeFirstBtn::createSubView(std::string tabImage, Dispatch& dispatch) {
    deviceImageView_.set_size_request(25, 25);
    deviceImageView_.set_margin_start(10);
    statusImageView_.set_size_request(16, 20);
    statusImageView_.set_margin_end(8);
    powerImageView_.set_size_request(11, 20);
    powerImageView_.set_margin_end(10);
    for (Gtk::Widget* w : std::initializer_list<Gtk::Widget*>{
             &deviceImageView_, &statusImageView_, &powerImageView_, &title_})
        w->set_valign(Gtk::ALIGN_CENTER);
    row_.pack_start(deviceImageView_, Gtk::PACK_SHRINK);
    row_.pack_start(title_, Gtk::PACK_EXPAND_WIDGET);
    row_.pack_start(statusImageView_, Gtk::PACK_SHRINK);
    row_.pack_start(powerImageView_, Gtk::PACK_SHRINK);
    add(row_);
    row_.show_all();

    // Decoding and validation run in the background; unreadable or unacceptable data becomes an
    // empty buffer, which leaves the picture view empty.
    dispatch.backgroundThen([text = std::move(tabImage)] {
                                auto png = HomeImageData::decodeLenient(text);
                                if (!HomeImageData::isAcceptablePng(png)) png.clear();
                                return png;
                            },
                            [this, alive = std::weak_ptr<bool>(alive_)](std::vector<uint8_t> png) {
                                auto a = alive.lock();
                                if (!a || !*a || png.empty()) return;
                                try {
                                    // The loader throws `Glib::Error` on data it cannot parse;
                                    // this is caught below, and the picture view is left as it
                                    // was.
                                    auto loader = Gdk::PixbufLoader::create();
                                    loader->write(png.data(), png.size());
                                    loader->close();
                                    if (auto pixbuf = loader->get_pixbuf())
                                        deviceImageView_.set(pixbuf->scale_simple(
                                            25, 25, Gdk::INTERP_BILINEAR));
                                } catch (const Glib::Error& e) {
                                    HXLog("device tab picture unreadable: {}", e.what().raw());
                                }
                            });
    refreshUI();
}

void HomeFirstBtn::refreshUI() {
    auto item = session_.mouseInfoItem();
    statusName_ = HomeTabLayout::connectionImage(item->deviceConnectionMode);
    powerName_ = HomeTabLayout::batteryImage(item->power);
    setImage(statusImageView_, statusName_, 16, 20);
    setImage(powerImageView_, powerName_, 11, 20);
}

void HomeFirstBtn::setImage(Gtk::Image& view, const std::string& name, int width, int height) {
    try {
        // The SVG is rendered into the given width and height with its aspect ratio kept, from the
        // images folder by name.
        view.set(Gdk::Pixbuf::create_from_file((images_ / (name + ".svg")).string(), width,
                                               height, true));
    } catch (const Glib::Error& e) {
        HXLog("image {} missing: {}", name, e.what().raw());
        // Cleared, so a missing file never leaves the previous state's icon showing.
        view.clear();
    }
}

}  // namespace mivora
