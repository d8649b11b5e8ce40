#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace mivora {

struct NotificationCenterState;

// Named notifications without object or user information, delivered synchronously on the
// posting thread.
class NotificationCenter {
  public:
    using Callback = std::function<void()>;

    // Removes its observer when destroyed or reset. Movable, not copyable.
    class Token {
      public:
        Token() = default;
        Token(Token&&) noexcept = default;
        Token& operator=(Token&& other) noexcept;
        Token(const Token&) = delete;
        Token& operator=(const Token&) = delete;
        ~Token() { reset(); }
        void reset();
        explicit operator bool() const { return !center_.expired(); }

      private:
        friend class NotificationCenter;
        Token(std::weak_ptr<NotificationCenterState> center, uint64_t id)
            : center_(std::move(center)), id_(id) {}
        std::weak_ptr<NotificationCenterState> center_;
        uint64_t id_ = 0;
    };

    NotificationCenter();
    NotificationCenter(const NotificationCenter&) = delete;
    NotificationCenter& operator=(const NotificationCenter&) = delete;

    static NotificationCenter& defaultCenter();

    [[nodiscard]] Token addObserver(const std::string& name, Callback callback);
    // Calls every observer of name that is still registered when its turn comes, in the order
    // they were added. Observers may add or remove observers, themselves included.
    void post(const std::string& name);

  private:
    std::shared_ptr<NotificationCenterState> state_;
};

}  // namespace mivora
