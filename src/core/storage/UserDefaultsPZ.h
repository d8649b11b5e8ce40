#pragma once

#include <optional>
#include <string>

#include "core/storage/UserDefaults.h"

// Settings reads and writes on a defaults domain (the standard one unless another is given).
namespace mivora::pz {

// The kinds of value a stored setting may be checked against. Number accepts booleans too,
// as a boolean is a kind of number in the settings store; Any accepts every value.
enum class ValueClass { Any, String, Number, Boolean, Array, Dictionary, Data };

bool isKindOfClass(const UserDefaults::Value& value, ValueClass valueClass);

std::optional<UserDefaults::Value> pz_read(
    const std::string& key, UserDefaults& defaults = UserDefaults::standardUserDefaults());

// The stored value when it is of the class; otherwise the default is stored under the key and
// returned (an empty default removes the key). While the settings file is unread the default is
// only returned: stored, it would stand over the user's own value once the file is read.
std::optional<UserDefaults::Value> pz_read(
    const std::string& key, const std::optional<UserDefaults::Value>& defaultValue,
    ValueClass checkClass, UserDefaults& defaults = UserDefaults::standardUserDefaults());

// Stores the value under the key at once; an empty value removes the key.
void pz_write(const std::optional<UserDefaults::Value>& object, const std::string& key,
              UserDefaults& defaults = UserDefaults::standardUserDefaults());

}  // namespace mivora::pz
