#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <type_traits>
#include <vector>

// Walks over a vector with a callback (element, index, stop). The callback may set stop to end
// the walk after the current element. Callbacks run at once and are not kept.
namespace mivora::pz {

// Callback answers std::optional<U>; the result holds the answers that are not empty.
template <class T, class F>
auto pz_map(const std::vector<T>& array, F&& fn) {
    using U = typename std::invoke_result_t<F&, const T&, size_t, bool&>::value_type;
    std::vector<U> out;
    bool stop = false;
    for (size_t i = 0; i < array.size() && !stop; ++i) {
        if (auto v = fn(array[i], i, stop)) out.push_back(std::move(*v));
    }
    return out;
}

// Callback answers bool; the result holds the elements it accepted, in order.
template <class T, class F>
std::vector<T> pz_where(const std::vector<T>& array, F&& fn) {
    std::vector<T> out;
    bool stop = false;
    for (size_t i = 0; i < array.size() && !stop; ++i) {
        if (fn(array[i], i, stop)) out.push_back(array[i]);
    }
    return out;
}

// Callback answers std::optional<U>; the first answer that is not empty ends the walk.
template <class T, class F>
auto pz_find(const std::vector<T>& array, F&& fn) {
    using R = std::invoke_result_t<F&, const T&, size_t, bool&>;
    bool stop = false;
    for (size_t i = 0; i < array.size() && !stop; ++i) {
        if (R v = fn(array[i], i, stop)) return v;
    }
    return R{};
}

// Callback answers a vector (or an optional vector); the result joins them in order.
template <class T, class F>
auto pz_combine(const std::vector<T>& array, F&& fn) {
    using R = std::invoke_result_t<F&, const T&, size_t, bool&>;
    if constexpr (requires(R r) { r.has_value(); }) {
        using V = typename R::value_type;
        V out;
        bool stop = false;
        for (size_t i = 0; i < array.size() && !stop; ++i) {
            if (R part = fn(array[i], i, stop)) out.insert(out.end(), part->begin(), part->end());
        }
        return out;
    } else {
        R out;
        bool stop = false;
        for (size_t i = 0; i < array.size() && !stop; ++i) {
            R part = fn(array[i], i, stop);
            out.insert(out.end(), part.begin(), part.end());
        }
        return out;
    }
}

// Each element to its index; a repeated element keeps its last index.
template <class T>
std::map<T, int64_t> pz_objectToIndexDictionary(const std::vector<T>& array) {
    std::map<T, int64_t> out;
    for (size_t i = 0; i < array.size(); ++i) out[array[i]] = static_cast<int64_t>(i);
    return out;
}

}  // namespace mivora::pz
