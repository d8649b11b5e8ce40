#pragma once

#include <fmt/format.h>

#include <algorithm>
#include <concepts>
#include <cstddef>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

namespace mivora {

// The text of a key or an object in a description. `locale` is handed through to nested
// descriptions; the texts themselves never depend on a locale.
using DescriptionLocale = std::optional<std::string>;

template <class T>
concept HasIndentedDescription = requires(const T& t, const DescriptionLocale& l, size_t n) {
    { t.descriptionWithLocale(l, n) } -> std::convertible_to<std::string>;
};

template <class T>
std::string objectDescriptionText(const T& item, const DescriptionLocale& locale, size_t level) {
    // JSON first: it converts implicitly to nearly anything, throwing for the wrong type.
    if constexpr (std::is_same_v<T, nlohmann::json> || std::is_same_v<T, nlohmann::ordered_json>) {
        return item.is_string() ? item.template get<std::string>() : item.dump();
    } else if constexpr (std::is_convertible_v<const T&, std::string_view>) {
        return std::string(std::string_view(item));
    } else if constexpr (HasIndentedDescription<T>) {
        return item.descriptionWithLocale(locale, level);
    } else if constexpr (std::is_same_v<T, bool>) {
        return item ? "1" : "0";
    } else if constexpr (requires {
                             *item;
                             static_cast<bool>(item);
                         }) {
        return item ? objectDescriptionText(*item, locale, level) : std::string("(null)");
    } else {
        return fmt::format("{}", item);
    }
}

// A dictionary that keeps its keys in the order they were added and answers by key or by
// position. Positions count from 0; a position out of range is a caller error answered with
// std::out_of_range, as the standard containers' at() does. Not thread-safe.
//
// Copying is refused at compile time; use mutableCopy(). Two instances are never "equal".
template <class Key, class Value, class Hash = std::hash<Key>>
class PZOrderedDictionary {
  public:
    using Dictionary = std::unordered_map<Key, Value, Hash>;
    using Array = std::vector<Key>;
    // (key, object, position, stop): setting stop ends the walk after this call.
    using Block = std::function<void(const Key&, const Value&, size_t, bool&)>;

    PZOrderedDictionary() : PZOrderedDictionary(0) {}
    explicit PZOrderedDictionary(size_t capacity) {
        dictionary_.reserve(capacity);
        array_.reserve(capacity);
    }
    PZOrderedDictionary(const PZOrderedDictionary&) = delete;
    PZOrderedDictionary& operator=(const PZOrderedDictionary&) = delete;
    PZOrderedDictionary(PZOrderedDictionary&&) noexcept = default;
    PZOrderedDictionary& operator=(PZOrderedDictionary&&) noexcept = default;

    static PZOrderedDictionary dictionaryWithCapacity(size_t capacity) {
        return PZOrderedDictionary(capacity);
    }

    // Keys with their objects in order. A key given twice or a key without an object
    // (std::nullopt) answers nullopt; an empty list the empty instance.
    static std::optional<PZOrderedDictionary> initWithKeysAndObjects(
        const std::vector<std::pair<Key, std::optional<Value>>>& keysAndObjects) {
        PZOrderedDictionary result;
        for (const auto& [key, object] : keysAndObjects) {
            if (!object || result.dictionary_.contains(key)) return std::nullopt;
            result.array_.push_back(key);
            result.dictionary_.emplace(key, *object);
        }
        return result;
    }

    // The entries of keysAndObjects in the order of keys, which must name each of its keys
    // exactly once; nullopt otherwise.
    static std::optional<PZOrderedDictionary> initWithSortedKeys(Array keys,
                                                                 Dictionary keysAndObjects) {
        if (keys.size() != keysAndObjects.size()) return std::nullopt;
        std::unordered_map<Key, bool, Hash> seen;
        for (const Key& key : keys) {
            if (!keysAndObjects.contains(key) || !seen.emplace(key, true).second)
                return std::nullopt;
        }
        PZOrderedDictionary result;
        result.array_ = std::move(keys);
        result.dictionary_ = std::move(keysAndObjects);
        return result;
    }

    // An independent instance with the same entries, order and update flag.
    PZOrderedDictionary mutableCopy() const {
        PZOrderedDictionary copy;
        copy.dictionary_ = dictionary_;
        copy.array_ = array_;
        copy.moveToLastWhenUpdateValue_ = moveToLastWhenUpdateValue_;
        return copy;
    }

    // The key is taken by value: it may be one read from this dictionary (keyAtIndex), and the
    // key list changes under it.
    void setObject(const Value& object, Key key) {
        auto found = dictionary_.find(key);
        if (found == dictionary_.end()) {
            array_.push_back(key);
            dictionary_.emplace(std::move(key), object);
            return;
        }
        if (moveToLastWhenUpdateValue_) {
            eraseKey(key);
            array_.push_back(std::move(key));
        }
        found->second = object;
    }

    // Gives the key at the position a new object; the order stays.
    void setObjectAtIndex(const Value& object, size_t index) {
        dictionary_.insert_or_assign(array_.at(index), object);
    }

    // Puts the key at the position (counted after removing the key if present; may equal count).
    // By value for the same reason as setObject.
    void insertObject(const Value& object, Key key, size_t atIndex) {
        auto found = dictionary_.find(key);
        bool present = found != dictionary_.end();
        size_t countAfter = array_.size() - (present ? 1 : 0);
        if (atIndex > countAfter) throw std::out_of_range("PZOrderedDictionary::insertObject");
        if (present) {
            eraseKey(key);
            found->second = object;
        } else {
            dictionary_.emplace(key, object);
        }
        array_.insert(array_.begin() + static_cast<std::ptrdiff_t>(atIndex), std::move(key));
    }

    void removeObjectAtIndex(size_t index) {
        Key key = array_.at(index);
        array_.erase(array_.begin() + static_cast<std::ptrdiff_t>(index));
        dictionary_.erase(key);
    }

    void removeObjectForKey(const Key& key) {
        if (dictionary_.erase(key) > 0) eraseKey(key);
    }

    void removeAllObjects() {
        dictionary_.clear();
        array_.clear();
    }

    size_t count() const { return array_.size(); }
    Dictionary keysAndObjects() const { return dictionary_; }
    const Key& keyAtIndex(size_t index) const { return array_.at(index); }

    std::optional<Value> objectForKey(const Key& key) const {
        auto found = dictionary_.find(key);
        if (found == dictionary_.end()) return std::nullopt;
        return found->second;
    }

    const Value& objectAtIndex(size_t index) const { return dictionary_.at(array_.at(index)); }

    // In the dictionary's own order, not the key order.
    std::vector<Key> allKeys() const {
        std::vector<Key> keys;
        keys.reserve(dictionary_.size());
        for (const auto& entry : dictionary_) keys.push_back(entry.first);
        return keys;
    }
    std::vector<Value> allValues() const {
        std::vector<Value> values;
        values.reserve(dictionary_.size());
        for (const auto& entry : dictionary_) values.push_back(entry.second);
        return values;
    }

    // The keys in key order; nothing is sorted.
    std::vector<Key> sortedKeys() const { return array_; }
    std::vector<Key> reverseSortedKeys() const { return {array_.rbegin(), array_.rend()}; }
    std::vector<Value> sortedValues() const {
        std::vector<Value> values;
        values.reserve(array_.size());
        for (const Key& key : array_) values.push_back(dictionary_.at(key));
        return values;
    }
    std::vector<Value> reverseSortedValues() const {
        std::vector<Value> values = sortedValues();
        std::reverse(values.begin(), values.end());
        return values;
    }

    // Views over the key list; changing the instance while walking one is a caller error.
    // A plain pair of iterators: clang 14 cannot check libstdc++ 12's range concepts.
    template <typename Iterator>
    struct KeyRange {
        Iterator first, last;
        Iterator begin() const { return first; }
        Iterator end() const { return last; }
    };
    auto keyEnumerator() const {
        return KeyRange<decltype(array_.cbegin())>{array_.cbegin(), array_.cend()};
    }
    auto reverseKeyEnumerator() const {
        return KeyRange<decltype(array_.crbegin())>{array_.crbegin(), array_.crend()};
    }

    void enumerateKeysAndObjectsUsingBlock(const Block& block) const {
        bool stop = false;
        for (size_t i = 0; i < array_.size() && !stop; ++i)
            block(array_[i], dictionary_.at(array_[i]), i, stop);
    }

    // Positions count down from count() - 1.
    void reverseEnumerateKeysAndObjectsUsingBlock(const Block& block) const {
        bool stop = false;
        for (size_t i = array_.size(); i > 0 && !stop; --i)
            block(array_[i - 1], dictionary_.at(array_[i - 1]), i - 1, stop);
    }

    std::string description() const { return descriptionWithLocale(std::nullopt); }

    std::string descriptionWithLocale(const DescriptionLocale& locale, size_t indent = 0) const {
        std::string tabs(indent, '\t');
        std::string out = tabs + "{\n";
        for (size_t i = 0; i < array_.size(); ++i) {
            const Key& key = array_[i];
            out += fmt::format("{}\t[{}] {} = {};\n", tabs, i,
                               objectDescriptionText(key, locale, indent + 1),
                               objectDescriptionText(dictionary_.at(key), locale, indent + 1));
        }
        return out + tabs + "}";
    }

    bool moveToLastWhenUpdateValue() const { return moveToLastWhenUpdateValue_; }
    void setMoveToLastWhenUpdateValue(bool move) { moveToLastWhenUpdateValue_ = move; }

    // The containers themselves. Whoever replaces or changes them keeps every key of the
    // dictionary in the key list exactly once.
    Dictionary& dictionary() { return dictionary_; }
    const Dictionary& dictionary() const { return dictionary_; }
    void setDictionary(Dictionary dictionary) { dictionary_ = std::move(dictionary); }
    Array& array() { return array_; }
    const Array& array() const { return array_; }
    void setArray(Array array) { array_ = std::move(array); }

  private:
    void eraseKey(const Key& key) {
        auto it = std::find(array_.begin(), array_.end(), key);
        if (it != array_.end()) array_.erase(it);
    }

    Dictionary dictionary_;
    Array array_;
    bool moveToLastWhenUpdateValue_ = false;
};

}  // namespace mivora
