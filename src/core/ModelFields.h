#pragma once

// Plain record types list their fields once, in declaration order:
//
//   struct DisplayModel {
//       std::optional<std::string> cn, en;
//       static constexpr auto fields() {
//           return std::make_tuple(model::field("cn", &DisplayModel::cn),
//                                  model::field("en", &DisplayModel::en));
//       }
//   };
//
// That one list drives the JSON mapping (member name == field name, case-sensitive, unknown
// members ignored, absent members leave the field empty) and the database layer (one column per
// field, every value stored as text).

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/JsonParse.h"

namespace mivora::model {

template <class T, class M>
struct Field {
    std::string_view name;
    M T::*member;
};

template <class T, class M>
constexpr Field<T, M> field(std::string_view name, M T::*member) {
    return {name, member};
}

template <class T>
concept Model = requires {
    T::fields();
};

template <class T, class F>
void forEachField(T& object, F&& f) {
    std::apply([&](const auto&... fd) { (f(fd.name, object.*(fd.member)), ...); },
               std::remove_const_t<T>::fields());
}

template <Model T>
std::vector<std::string> fieldNames() {
    std::vector<std::string> names;
    std::apply([&](const auto&... fd) { (names.emplace_back(fd.name), ...); }, T::fields());
    return names;
}

template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};
template <class T>
struct IsVector : std::false_type {};
template <class T>
struct IsVector<std::vector<T>> : std::true_type {};

template <Model T>
void fromJson(const nlohmann::json& j, T& object);
template <Model T>
nlohmann::json toJson(const T& object);

// A JSON number, flag or decimal text as the integer type V; nullopt for any other value and for
// a number V cannot hold (a huge value must not wrap round to another one).
template <class V>
std::optional<V> integerFromJson(const nlohmann::json& j) {
    static_assert(std::is_integral_v<V> && !std::is_same_v<V, bool>);
    if (j.is_number_unsigned()) {
        const auto u = j.get<uint64_t>();
        if (std::in_range<V>(u)) return static_cast<V>(u);
    } else if (j.is_number_integer()) {
        const auto i = j.get<int64_t>();
        if (std::in_range<V>(i)) return static_cast<V>(i);
    } else if (j.is_number_float()) {
        // Both bounds are powers of two, exact as doubles; NaN fails every comparison.
        const double whole = std::trunc(j.get<double>());
        const double top = std::ldexp(1.0, std::numeric_limits<V>::digits);
        const double bottom = std::is_signed_v<V> ? -top : 0.0;
        if (whole >= bottom && whole < top) return static_cast<V>(whole);
    } else if (j.is_boolean()) {
        return j.get<bool>() ? 1 : 0;
    } else if (j.is_string()) {
        const char* text = j.get_ref<const std::string&>().c_str();
        while (*text == ' ' || (*text >= '\t' && *text <= '\r')) ++text;
        errno = 0;
        // strtoull would read "-1" as the largest value, so a sign always takes the signed path.
        if (std::is_signed_v<V> || *text == '-') {
            const long long n = std::strtoll(text, nullptr, 10);
            if (errno != ERANGE && std::in_range<V>(n)) return static_cast<V>(n);
        } else {
            const unsigned long long n = std::strtoull(text, nullptr, 10);
            if (errno != ERANGE && std::in_range<V>(n)) return static_cast<V>(n);
        }
    }
    return std::nullopt;
}

// ---- one value <-> JSON ------------------------------------------------------------------
// Where the JSON value has another type than the field, the readable conversion is taken (a
// number for a text becomes its decimal text, a decimal text for a number its value); anything
// else leaves the field empty.

template <class V>
void valueFromJson(const nlohmann::json& j, V& out) {
    using nlohmann::json;
    if constexpr (std::is_same_v<V, json>) {
        out = j;
    } else if constexpr (std::is_same_v<V, bool>) {
        if (j.is_boolean())
            out = j.get<bool>();
        else if (j.is_number())
            out = j.get<double>() != 0;
        else if (j.is_string())
            out = j.get<std::string>() == "true" || j.get<std::string>() == "1";
        else
            out = false;
    } else if constexpr (std::is_integral_v<V>) {
        // A number out of the field's range counts as a value of another type.
        out = integerFromJson<V>(j).value_or(0);
    } else if constexpr (std::is_floating_point_v<V>) {
        if (j.is_number())
            out = j.get<double>();
        else if (j.is_string())
            out = std::strtod(j.get<std::string>().c_str(), nullptr);
        else
            out = 0;
    } else if constexpr (std::is_same_v<V, std::string>) {
        if (j.is_string())
            out = j.get<std::string>();
        else if (j.is_number() || j.is_boolean())
            out = j.dump();
        else
            out.clear();
    } else if constexpr (Model<V>) {
        out = V{};
        if (j.is_object()) fromJson(j, out);
    } else if constexpr (IsVector<V>::value) {
        out.clear();
        if (!j.is_array()) return;
        for (const auto& e : j) {
            typename V::value_type v{};
            valueFromJson(e, v);
            out.push_back(std::move(v));
        }
    } else if constexpr (IsOptional<V>::value) {
        typename V::value_type v{};
        if constexpr (std::is_same_v<typename V::value_type, std::string>) {
            if (!(j.is_string() || j.is_number() || j.is_boolean())) {
                out.reset();
                return;
            }
        } else if constexpr (Model<typename V::value_type>) {
            if (!j.is_object()) {
                out.reset();
                return;
            }
        } else if constexpr (IsVector<typename V::value_type>::value) {
            if (!j.is_array()) {
                out.reset();
                return;
            }
        }
        if (j.is_null()) {
            out.reset();
            return;
        }
        valueFromJson(j, v);
        out = std::move(v);
    } else {
        static_assert(sizeof(V) == 0, "unsupported field type");
    }
}

template <class V>
std::optional<nlohmann::json> valueToJson(const V& v) {
    if constexpr (Model<V>) {
        return toJson(v);
    } else if constexpr (IsVector<V>::value) {
        nlohmann::json a = nlohmann::json::array();
        for (const auto& e : v)
            if (auto ej = valueToJson(e)) a.push_back(*ej);
        return a;
    } else if constexpr (IsOptional<V>::value) {
        if (!v) return std::nullopt;
        return valueToJson(*v);
    } else {
        return nlohmann::json(v);
    }
}

// Members that no field declares are ignored; absent ones leave the field as it is.
template <Model T>
void fromJson(const nlohmann::json& j, T& object) {
    if (!j.is_object()) return;
    forEachField(object, [&](std::string_view name, auto& member) {
        auto it = j.find(std::string(name));
        if (it != j.end()) valueFromJson(*it, member);
    });
}

template <Model T>
T fromJson(const nlohmann::json& j) {
    T object{};
    fromJson(j, object);
    return object;
}

// Fields without a value are left out.
template <Model T>
nlohmann::json toJson(const T& object) {
    nlohmann::json j = nlohmann::json::object();
    forEachField(object, [&](std::string_view name, const auto& member) {
        if (auto v = valueToJson(member)) j[std::string(name)] = std::move(*v);
    });
    return j;
}

// ---- one value <-> stored text ---------------------------------------------------------------

// The text a field is stored as; nullopt for a field without a value. Numbers and flags as
// decimal text; records and lists as JSON text.
template <class V>
std::optional<std::string> valueToText(const V& v) {
    if constexpr (std::is_same_v<V, std::string>) {
        return v;
    } else if constexpr (std::is_same_v<V, bool>) {
        return v ? "1" : "0";
    } else if constexpr (std::is_arithmetic_v<V>) {
        return nlohmann::json(v).dump();
    } else if constexpr (IsOptional<V>::value) {
        if (!v) return std::nullopt;
        return valueToText(*v);
    } else if constexpr (std::is_same_v<V, nlohmann::json>) {
        if (v.is_null()) return std::nullopt;
        if (v.is_string()) return v.template get<std::string>();
        return v.dump();
    } else {
        return valueToJson(v)->dump();
    }
}

template <class V>
void valueFromText(const std::optional<std::string>& text, V& out) {
    if constexpr (IsOptional<V>::value) {
        if (!text) {
            out.reset();
            return;
        }
        typename V::value_type v{};
        valueFromText(text, v);
        out = std::move(v);
    } else if constexpr (std::is_same_v<V, std::string>) {
        out = text.value_or("");
    } else if constexpr (std::is_arithmetic_v<V>) {
        // Stored as number text; read as a number so an exponent form keeps its value.
        auto number = JsonParse::parse(text.value_or("0"), 0);
        if (number && (number->is_number() || number->is_boolean()))
            valueFromJson(*number, out);
        else
            valueFromJson(nlohmann::json(text.value_or("0")), out);
    } else {
        auto parsed = JsonParse::parse(text.value_or("null"));
        valueFromJson(parsed ? *parsed : nlohmann::json(text.value_or("")), out);
    }
}

// Every field that has a value, name -> stored text, in declaration order.
template <Model T>
std::vector<std::pair<std::string, std::string>> fieldTexts(const T& object) {
    std::vector<std::pair<std::string, std::string>> out;
    forEachField(object, [&](std::string_view name, const auto& member) {
        if (auto t = valueToText(member)) out.emplace_back(std::string(name), std::move(*t));
    });
    return out;
}

// Sets the field called name from stored text; false when the type has no such field.
template <Model T>
bool setFieldFromText(T& object, std::string_view name, const std::optional<std::string>& text) {
    bool found = false;
    forEachField(object, [&](std::string_view fieldName, auto& member) {
        if (!found && fieldName == name) {
            valueFromText(text, member);
            found = true;
        }
    });
    return found;
}

}  // namespace mivora::model
