/*
 * Wraps InputMonitor subscriptions for one event mask and one handler. start installs a local
 * subscription, a global one or both, according to type_, and stop or destruction drops them. The
 * handler sits behind a shared pointer in State. The local callback reaches it through a weak
 * pointer to State and reads it at each event. The global callback captures the handler pointer as
 * it is when start runs.
 */
#include "core/ui/PZEventMonitor.h"

namespace mivora {

PZEventMonitor::PZEventMonitor(uint64_t type, uint64_t mask, Handler handler, InputMonitor& input)
    : input_(input), type_(type), mask_(mask) {
    setHandler(std::move(handler));
}

// A monitor left running would call into an owner that is gone.
PZEventMonitor::~PZEventMonitor() {
    stop();
}

std::unique_ptr<PZEventMonitor> PZEventMonitor::monitorWithType(uint64_t type, uint64_t mask,
                                                                Handler handler,
                                                                InputMonitor& input) {
    return std::make_unique<PZEventMonitor>(type, mask, std::move(handler), input);
}

std::unique_ptr<PZEventMonitor> PZEventMonitor::localMonitorWithEvent(uint64_t mask,
                                                                      Handler handler,
                                                                      InputMonitor& input) {
    return monitorWithType(kLocal, mask, std::move(handler), input);
}

std::unique_ptr<PZEventMonitor> PZEventMonitor::globalMonitorWithEvent(uint64_t mask,
                                                                       Handler handler,
                                                                       InputMonitor& input) {
    return monitorWithType(kGlobal, mask, std::move(handler), input);
}

std::unique_ptr<PZEventMonitor> PZEventMonitor::bothMonitorWithEvent(uint64_t mask, Handler handler,
                                                                     InputMonitor& input) {
    return monitorWithType(kBoth, mask, std::move(handler), input);
}

void PZEventMonitor::setHandler(Handler handler) {
    // A new shared handler replaces the pointer instead of the function being assigned in place,
    // so a callback still holding the old one keeps calling a live function.
    state_->handler = std::make_shared<const Handler>(std::move(handler));
}

void PZEventMonitor::start() {
    // Stopping first means that calling start twice never leaves two subscriptions of one kind
    // running.
    stop();
    // With kBoth or any other value except kLocal and kGlobal, both branches run.
    if (type_ != kGlobal) {
        localMonitor_ = input_.watchLocalPointer(
            mask_, [weak = std::weak_ptr<State>(state_)](const PZEvent& event) {
                const auto state = weak.lock();
                if (!state) return;
                const auto handler = state->handler;
                if (handler && *handler) (*handler)(event);
            });
    }
    // The mask is read here, so a setMask only takes effect at the next start.
    if (type_ != kLocal) {
        globalMonitor_ = input_.watchPointer(mask_, [handler = state_->handler](const PZEvent& e) {
            if (*handler) (*handler)(e);
        });
    }
}

void PZEventMonitor::stop() {
    localMonitor_.reset();
    globalMonitor_.reset();
}

}  // namespace mivora
