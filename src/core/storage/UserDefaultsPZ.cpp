/*
 * Reads and writes settings through a UserDefaults store, and checks a stored value against a
 * ValueClass before returning it. The defaulted pz_read falls back to pz_write, so a missing or
 * mismatched value is replaced in the store by the default. The one exception is while
 * fileUnread() reports true.
 */
#include "core/storage/UserDefaultsPZ.h"

namespace mivora::pz {

bool isKindOfClass(const UserDefaults::Value& value, ValueClass valueClass) {
    switch (valueClass) {
        case ValueClass::Any:
            return true;
        case ValueClass::String:
            return value.is_string();
        case ValueClass::Number:
            return value.is_number() || value.is_boolean();
        case ValueClass::Boolean:
            return value.is_boolean();
        case ValueClass::Array:
            return value.is_array();
        case ValueClass::Dictionary:
            return value.is_object();
        case ValueClass::Data:
            return value.is_binary();
    }
    // Reached only for a value outside the listed enumerators.
    return false;
}

std::optional<UserDefaults::Value> pz_read(const std::string& key, UserDefaults& defaults) {
    return defaults.objectForKey(key);
}

std::optional<UserDefaults::Value> pz_read(const std::string& key,
                                           const std::optional<UserDefaults::Value>& defaultValue,
                                           ValueClass checkClass, UserDefaults& defaults) {
    // A value of the wrong kind is handled like a missing one. For example, a string stored under
    // a key checked as Number is overwritten by the default.
    if (auto stored = defaults.objectForKey(key); stored && isKindOfClass(*stored, checkClass)) {
        return stored;
    }
    if (!defaults.fileUnread()) pz_write(defaultValue, key, defaults);
    return defaultValue;
}

void pz_write(const std::optional<UserDefaults::Value>& object, const std::string& key,
              UserDefaults& defaults) {
    if (object) {
        defaults.setObject(*object, key);
    } else {
        defaults.removeObjectForKey(key);
    }
}

}  // namespace mivora::pz
