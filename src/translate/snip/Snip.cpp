#include "translate/snip/Snip.h"

namespace mivora {

Snip& Snip::shared() {
    // Leaked on purpose: readers may ask during static destruction.
    static Snip* const instance = new Snip();
    return *instance;
}

}  // namespace mivora
