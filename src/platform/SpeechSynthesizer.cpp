#include "platform/SpeechSynthesizer.h"

#include <atomic>

#include "platform/linux/SpeechDispatcherSynthesizer.h"

namespace mivora {

namespace {
std::atomic<SpeechSynthesizer*> installed{nullptr};
}

SpeechSynthesizer& SpeechSynthesizer::shared() {
    if (SpeechSynthesizer* s = installed.load()) return *s;
    // Never destroyed: a read-aloud may still be on its way to the service at exit.
    static auto* speechd = new SpeechDispatcherSynthesizer();
    return *speechd;
}

void SpeechSynthesizer::setShared(SpeechSynthesizer* synthesizer) {
    installed.store(synthesizer);
}

}  // namespace mivora
