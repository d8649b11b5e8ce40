#pragma once

#include <gdkmm/pixbuf.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace mivora {

// The desktop's clipboard (the CLIPBOARD selection) and the text the user last selected (the
// PRIMARY selection). Main loop only; the text offered is served from the main loop.
class Clipboard {
  public:
    using TextCallback = std::function<void(std::optional<std::string>)>;
    using ImageCallback = std::function<void(Glib::RefPtr<Gdk::Pixbuf>)>;

    virtual ~Clipboard() = default;

    // Empties the clipboard, then offers text there. False when the clipboard did not take it
    // (an empty text is never offered).
    virtual bool setText(std::string_view text) = 0;
    // Empties the clipboard, then offers the image there in every image format the toolkit
    // can write (PNG first). False when the clipboard did not take it (no image is never offered).
    virtual bool setImage(const Glib::RefPtr<Gdk::Pixbuf>& image) = 0;
    // The clipboard's image, whoever offered it, answered later on the main loop; null when it
    // holds none or the owner does not answer.
    virtual void readImage(ImageCallback done) = 0;
    // The currently selected text of any application, answered later on the main loop; nullopt
    // when nothing is selected or the owner does not answer.
    virtual void readSelection(TextCallback done) = 0;
    // How many times the selection changed hands, counted from the first call on: every claim
    // counts, a new claim by the same owner too. nullopt when the display cannot tell.
    virtual std::optional<uint64_t> selectionChangeCount() = 0;

    static Clipboard& shared();
    static void setShared(Clipboard* clipboard);
};

}  // namespace mivora
