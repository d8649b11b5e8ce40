#pragma once

#include "platform/Clipboard.h"

namespace mivora {

// The clipboard and the PRIMARY selection of GTK's default display.
class GtkPasteboard : public Clipboard {
  public:
    bool setText(std::string_view text) override;
    bool setImage(const Glib::RefPtr<Gdk::Pixbuf>& image) override;
    void readImage(ImageCallback done) override;
    void readSelection(TextCallback done) override;
    std::optional<uint64_t> selectionChangeCount() override;

  private:
    bool watching_ = false;
    bool tracked_ = false;
    uint64_t selectionChanges_ = 0;
};

}  // namespace mivora
