#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/NotificationCenter.h"
#include "platform/AppearanceSource.h"

namespace mivora {

class Dispatch;

// Follows the desktop's light or dark appearance. systemDarkMode is read once when the shared
// instance is made and again on every change of the desktop's setting.
class DarkModeManager {
  public:
    using Block = std::function<void()>;

    // Ends its deliveries when dropped or reset, also those already queued.
    class Observation {
      public:
        Observation() = default;
        Observation(NotificationCenter::Token token, std::shared_ptr<std::atomic<bool>> alive)
            : token_(std::move(token)), alive_(std::move(alive)) {}
        Observation(Observation&&) noexcept = default;
        Observation& operator=(Observation&& other) noexcept {
            if (this != &other) {
                reset();
                token_ = std::move(other.token_);
                alive_ = std::move(other.alive_);
            }
            return *this;
        }
        ~Observation() { reset(); }
        void reset() {
            token_.reset();
            if (alive_) *alive_ = false;
            alive_.reset();
        }

      private:
        NotificationCenter::Token token_;
        std::shared_ptr<std::atomic<bool>> alive_;
    };

    DarkModeManager(std::unique_ptr<AppearanceSource> source, Dispatch& dispatch);
    DarkModeManager(const DarkModeManager&) = delete;
    DarkModeManager& operator=(const DarkModeManager&) = delete;

    // Made on first use, already fetched and monitoring.
    static DarkModeManager& shared();
    static DarkModeManager& manager() { return shared(); }

    // Dark when the style is a text equal to "dark" ignoring case; anything else is light.
    static bool isDarkStyle(const std::optional<std::string>& style);

    void fetch();
    void monitor();
    void updateDarkMode();

    bool systemDarkMode() const { return systemDarkMode_; }
    void setSystemDarkMode(bool dark);

    // Runs light or dark for the current value now and for every later setting, repeated values
    // included, on the thread that sets it. Ends when the observation is dropped.
    [[nodiscard]] Observation excuteLight(Block light, Block dark);

    // Runs light or drak once per change of value, the current value first, each on a later
    // turn of the main loop; nothing runs once the observation is dropped. Null blocks are
    // skipped. The receiver keeps the observation, so its end ends the deliveries.
    [[nodiscard]] Observation excuteLightDrak(Block light, Block drak);

    Dispatch& dispatch() { return dispatch_; }

  private:
    std::unique_ptr<AppearanceSource> source_;
    Dispatch& dispatch_;
    std::atomic<bool> systemDarkMode_{false};
    NotificationCenter changes_;
};

// The extension every object has: light or drak for the appearance, now and on every change.
namespace darkMode {
[[nodiscard]] DarkModeManager::Observation excuteLight(DarkModeManager::Block light,
                                                       DarkModeManager::Block drak);
}  // namespace darkMode

}  // namespace mivora
