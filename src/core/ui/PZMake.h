#pragma once

#include <memory>
#include <utility>

// Builders that make or configure an object through a callback, called at once with it.
// A widget made here can be handed to a container with Gtk::manage(made.release()).
namespace mivora::pz {

template <class T, class F>
std::unique_ptr<T> pz_make(F&& configure) {
    auto object = std::make_unique<T>();
    std::forward<F>(configure)(*object);
    return object;
}

template <class T, class F>
std::unique_ptr<T> pz_anyMake(F&& configure) {
    return pz_make<T>(std::forward<F>(configure));
}

template <class T, class F>
T& pz_put(T& object, F&& configure) {
    std::forward<F>(configure)(object);
    return object;
}

template <class T, class F>
T& pz_anyPut(T& object, F&& configure) {
    return pz_put(object, std::forward<F>(configure));
}

}  // namespace mivora::pz
