#pragma once

#include <string>

namespace mivora {

// The one floating panel a toast is drawn in. The real one is a GTK popup; tests use a fake.
class ToastSurface {
  public:
    virtual ~ToastSurface() = default;
    virtual void setText(const std::string& text) = 0;
    // Shows the panel without taking keyboard focus from the application the user types in.
    virtual void show() = 0;
    virtual void hide() = 0;
    virtual void setLevel(int level) = 0;
};

}  // namespace mivora
