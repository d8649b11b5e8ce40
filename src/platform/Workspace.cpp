/*
 * Gives Workspace its shared instance and category lookups: shared() returns what setShared
 * installed, else one GioWorkspace made on first call and kept for the process.
 */
#include "platform/Workspace.h"

#include <algorithm>
#include <atomic>

#include "platform/linux/GioWorkspace.h"

namespace mivora {

namespace {
std::atomic<Workspace*> installed{nullptr};
}

bool Workspace::FrontApplication::hasCategory(const std::string& c) const {
    return std::find(categories.begin(), categories.end(), c) != categories.end();
}

std::optional<Workspace::InstalledApplication> Workspace::applicationInCategory(
    const std::string& category) {
    // Each call lists the installed applications anew, which may be slow; the first in the
    // desktop's order wins, and an application with no categories never matches.
    for (auto& app : installedApplications()) {
        if (std::find(app.categories.begin(), app.categories.end(), category) !=
            app.categories.end())
            return app;
    }
    return std::nullopt;
}

Workspace& Workspace::shared() {
    // setShared(nullptr) falls back to the GioWorkspace.
    if (Workspace* p = installed.load()) return *p;
    static GioWorkspace gio;
    return gio;
}

void Workspace::setShared(Workspace* workspace) {
    installed.store(workspace);
}

}  // namespace mivora
