/*
 * Keeps a mutex-guarded list of named observers in a state object shared with the tokens.
 * addObserver appends an entry and returns a Token that holds a weak reference to that state plus
 * the entry id. Resetting or destroying the Token erases the entry. post copies the matching
 * entries under the lock and calls them after releasing it.
 */
#include "core/NotificationCenter.h"

#include <atomic>

namespace mivora {

struct NotificationCenterState {
    struct Entry {
        uint64_t id;
        std::string name;
        NotificationCenter::Callback callback;
        std::atomic<bool> removed{false};
    };
    std::mutex mutex;
    std::vector<std::shared_ptr<Entry>> entries;
    uint64_t nextId = 1;

    void remove(uint64_t id) {
        std::lock_guard<std::mutex> lock(mutex);
        for (auto it = entries.begin(); it != entries.end(); ++it) {
            if ((*it)->id == id) {
                (*it)->removed = true;
                entries.erase(it);
                return;
            }
        }
    }
};

NotificationCenter::Token& NotificationCenter::Token::operator=(Token&& other) noexcept {
    if (this != &other) {
        reset();
        center_ = std::move(other.center_);
        id_ = other.id_;
        // Leaves the moved-from token empty, so its destructor removes nothing.
        other.center_.reset();
    }
    return *this;
}

void NotificationCenter::Token::reset() {
    // If the center's state is already gone there is no list left to remove from.
    if (auto state = center_.lock()) state->remove(id_);
    center_.reset();
}

NotificationCenter::NotificationCenter() : state_(std::make_shared<NotificationCenterState>()) {}

NotificationCenter& NotificationCenter::defaultCenter() {
    // Allocated once and never deleted.
    static NotificationCenter* center = new NotificationCenter();
    return *center;
}

NotificationCenter::Token NotificationCenter::addObserver(const std::string& name,
                                                          Callback callback) {
    auto entry = std::make_shared<NotificationCenterState::Entry>();
    entry->name = name;
    entry->callback = std::move(callback);
    std::lock_guard<std::mutex> lock(state_->mutex);
    // Ids come from a counter bumped under the lock, so each observer gets a distinct one.
    entry->id = state_->nextId++;
    state_->entries.push_back(entry);
    return Token(state_, entry->id);
}

void NotificationCenter::post(const std::string& name) {
    std::vector<std::shared_ptr<NotificationCenterState::Entry>> snapshot;
    {
        // The lock covers only the copy, so callbacks can add or remove observers without blocking
        // on this non-recursive mutex.
        std::lock_guard<std::mutex> lock(state_->mutex);
        for (const auto& e : state_->entries)
            if (e->name == name) snapshot.push_back(e);
    }
    // The snapshot keeps each callback alive even if its observer goes away mid-delivery.
    for (const auto& e : snapshot)
        if (!e->removed) e->callback();
}

}  // namespace mivora
