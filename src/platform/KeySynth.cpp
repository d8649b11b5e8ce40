/*
 * Picks the process-wide key synthesiser: one installed through setShared, else an XTestKeySynth
 * made on first use.
 */
#include "platform/KeySynth.h"

#include <atomic>

#include "platform/linux/XTestKeySynth.h"

namespace mivora {

namespace {
std::atomic<KeySynth*> installed{nullptr};
}

KeySynth& KeySynth::shared() {
    if (KeySynth* p = installed.load()) return *p;
    static XTestKeySynth instance;
    return instance;
}

void KeySynth::setShared(KeySynth* keySynth) {
    installed.store(keySynth);
}

}  // namespace mivora
