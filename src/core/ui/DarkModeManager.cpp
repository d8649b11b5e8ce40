/*
 * Tracks the desktop's light or dark setting in an atomic flag and announces every assignment
 * under one name on its own NotificationCenter. shared() builds the single instance, fetches once
 * and then watches the AppearanceSource, whose callback runs updateDarkMode. Observers added by
 * excuteLight run synchronously inside each post. excuteLightDrak instead queues each value on the
 * Dispatch main loop and drops repeats there.
 */
#include "core/ui/DarkModeManager.h"

#include <algorithm>
#include <cctype>

#include "core/Log.h"
#include "platform/Dispatch.h"

namespace mivora {

namespace {
constexpr const char* kChanged = "systemDarkMode";
}

DarkModeManager::DarkModeManager(std::unique_ptr<AppearanceSource> source, Dispatch& dispatch)
    : source_(std::move(source)), dispatch_(dispatch) {}

DarkModeManager& DarkModeManager::shared() {
    // Initialised once (C++ makes this thread-safe) and never deleted, so the returned reference
    // remains valid until the process ends.
    static DarkModeManager* manager = [] {
        auto* m = new DarkModeManager(AppearanceSource::makeDesktop(), Dispatch::shared());
        m->fetch();
        // fetch comes before monitor, so the flag already holds the desktop's value when the first
        // callback arrives.
        m->monitor();
        return m;
    }();
    return *manager;
}

bool DarkModeManager::isDarkStyle(const std::optional<std::string>& style) {
    // The size check rejects anything other than four characters at once. "Dark" and "DARK" pass,
    // "dark " does not.
    if (!style || style->size() != 4) return false;
    std::string lower = *style;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    return lower == "dark";
}

void DarkModeManager::fetch() {
    setSystemDarkMode(isDarkStyle(source_->interfaceStyle()));
}

void DarkModeManager::monitor() {
    source_->watch([this] { updateDarkMode(); });
}

void DarkModeManager::updateDarkMode() {
    const bool dark = isDarkStyle(source_->interfaceStyle());
    HXLog("{}", dark ? "黑夜模式" : "正常模式");
    setSystemDarkMode(dark);
}

void DarkModeManager::setSystemDarkMode(bool dark) {
    // The flag is stored before posting, so observers reading systemDarkMode_ see the new value.
    systemDarkMode_ = dark;
    changes_.post(kChanged);
}

DarkModeManager::Observation DarkModeManager::excuteLight(Block light, Block dark) {
    auto run = [this, light = std::move(light), dark = std::move(dark)] {
        const Block& block = systemDarkMode_ ? dark : light;
        if (block) block();
    };
    run();
    // This observation has no alive flag because run executes inside the post itself; dropping the
    // token is enough to stop it.
    return Observation(changes_.addObserver(kChanged, run), nullptr);
}

DarkModeManager::Observation DarkModeManager::excuteLightDrak(Block light, Block drak) {
    struct Delivery {
        Block light, drak;
        std::optional<bool> last;
    };
    auto delivery = std::make_shared<Delivery>();
    delivery->light = std::move(light);
    delivery->drak = std::move(drak);
    // The flag is shared by the Observation and every queued task. reset() sets it false, so tasks
    // already queued return without running a block.
    auto alive = std::make_shared<std::atomic<bool>>(true);
    // Each value goes to the main loop; the filter runs there so the order of values holds.
    auto deliver = [this, delivery, alive](bool dark) {
        dispatch_.async([delivery, alive, dark] {
            // The repeat filter runs on the main loop. For example, posted values true, true,
            // false run drak once and then light once.
            if (!*alive || delivery->last == dark) return;
            delivery->last = dark;
            const Block& block = dark ? delivery->drak : delivery->light;
            if (block) block();
        });
    };
    // The current value is queued too, so even the first block runs on a later turn rather than
    // during this call.
    deliver(systemDarkMode_);
    return Observation(
        changes_.addObserver(kChanged, [this, deliver] { deliver(systemDarkMode_); }), alive);
}

namespace darkMode {
DarkModeManager::Observation excuteLight(DarkModeManager::Block light,
                                         DarkModeManager::Block drak) {
    // Always uses the shared instance, so the deliveries follow the desktop setting.
    return DarkModeManager::shared().excuteLightDrak(std::move(light), std::move(drak));
}
}  // namespace darkMode

}  // namespace mivora
