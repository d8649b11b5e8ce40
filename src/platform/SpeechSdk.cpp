/*
 * Picks the process-wide cloud speech SDK: one installed through setShared, else an
 * UnavailableSpeechSdk made on first use.
 */
#include "platform/SpeechSdk.h"

#include <atomic>

#include "platform/linux/UnavailableSpeechSdk.h"

namespace mivora {

namespace {
std::atomic<SpeechSdk*> installed{nullptr};
}

SpeechSdk& SpeechSdk::shared() {
    if (SpeechSdk* p = installed.load()) return *p;
    static UnavailableSpeechSdk instance;
    return instance;
}

void SpeechSdk::setShared(SpeechSdk* sdk) {
    installed.store(sdk);
}

}  // namespace mivora
