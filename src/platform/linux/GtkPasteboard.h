#pragma once

#include "platform/Clipboard.h"

namespace mivora {

// The clipboard and the PRIMARY selection of GTK's default display.
class GtkPasteboard : public Clipboard {
  public:
    bool setText(std::string_view text) override;
    void readSelection(TextCallback done) override;
};

}  // namespace mivora
