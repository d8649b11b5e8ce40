/*
 * Handles the capture window's keys: Escape stops an attached session and counts as handled; other
 * keys go unhandled.
 */
#include "translate/snip/SnipWindow.h"

#include <fmt/format.h>

#include "translate/snip/Snip.h"

namespace mivora {

bool SnipWindow::keyDown(uint32_t keysym) {
    if (keysym != kEscape) return false;
    if (Snip* session = session_) session->stop();
    return true;
}

std::string SnipWindow::description() const {
    return fmt::format("<SnipWindow: {}>", static_cast<const void*>(this));
}

}  // namespace mivora
