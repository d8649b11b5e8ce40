// The settings store's shared instance is composed here: its profile fallbacks come from the
// profile store, a layer above it.
#include "core/language/LanguageManger.h"
#include "core/storage/Paths.h"
#include "core/storage/UserDefaults.h"
#include "profiles/DeviceConfigManger.h"

namespace mivora {

LanguageManger& LanguageManger::sharedLanguageManger() {
    static LanguageManger* shared = new LanguageManger(Collaborators{
        // never destroyed
        UserDefaults::standardUserDefaults(),
        [](const std::string& name) {
            return DeviceConfigManger::sharedDeviceConfigManger().getDeviceSetting(name);
        },
        Paths::resources(), nullptr, nullptr});
    return *shared;
}

}  // namespace mivora
