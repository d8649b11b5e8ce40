/*
 * Picks the process-wide speech recogniser: one installed through setShared, else a
 * PocketSphinxRecognizer made on first use with the shared Dispatch.
 */
#include "platform/SpeechRecognizer.h"

#include <atomic>

#include "platform/linux/PocketSphinxRecognizer.h"

namespace mivora {

namespace {
std::atomic<SpeechRecognizer*> installed{nullptr};
}

SpeechRecognizer& SpeechRecognizer::shared() {
    if (SpeechRecognizer* p = installed.load()) return *p;
    static PocketSphinxRecognizer instance(Dispatch::shared());
    return instance;
}

void SpeechRecognizer::setShared(SpeechRecognizer* recognizer) {
    installed.store(recognizer);
}

}  // namespace mivora
