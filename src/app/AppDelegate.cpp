#include "app/AppDelegate.h"

namespace mivora {

namespace {
AppDelegate* live = nullptr;
}

AppDelegate::AppDelegate() {
    live = this;
}

AppDelegate::~AppDelegate() {
    if (live == this) live = nullptr;
}

AppDelegate* AppDelegate::current() {
    return live;
}

}  // namespace mivora
