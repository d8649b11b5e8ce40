/*
 * Passes the completion straight to the shared clipboard's selection read.
 */
#include "profiles/keys/Selection.h"

#include "platform/Clipboard.h"

namespace mivora {

void Selection::getText(std::function<void(std::optional<std::string>)> completion) {
    Clipboard::shared().readSelection(std::move(completion));
}

}  // namespace mivora
