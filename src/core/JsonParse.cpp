#include "core/JsonParse.h"

#include <exception>
#include <string>

namespace mivora {

namespace {

// Builds the value as the library's own parser does, but stops at the first container that
// would open deeper than the limit, or at the first value past the count limit. The library
// parses iteratively, so stopping early also bounds the work and the memory spent on a hostile
// input (an empty object costs some 60 bytes in memory for its 3 bytes of text).
template <class J>
class LimitedSax {
  public:
    LimitedSax(J& result, size_t maxDepth) : dom_(result, false), maxDepth_(maxDepth) {}

    bool null() { return count() && dom_.null(); }
    bool boolean(bool v) { return count() && dom_.boolean(v); }
    bool number_integer(typename J::number_integer_t v) {
        return count() && dom_.number_integer(v);
    }
    bool number_unsigned(typename J::number_unsigned_t v) {
        return count() && dom_.number_unsigned(v);
    }
    bool number_float(typename J::number_float_t v, const typename J::string_t& s) {
        return count() && dom_.number_float(v, s);
    }
    bool string(typename J::string_t& v) { return count() && dom_.string(v); }
    bool binary(typename J::binary_t& v) { return count() && dom_.binary(v); }
    bool start_object(std::size_t n) { return open() && dom_.start_object(n); }
    bool key(typename J::string_t& v) { return dom_.key(v); }
    bool end_object() {
        --depth_;
        return dom_.end_object();
    }
    bool start_array(std::size_t n) { return open() && dom_.start_array(n); }
    bool end_array() {
        --depth_;
        return dom_.end_array();
    }
    bool parse_error(std::size_t at, const std::string& token,
                     const nlohmann::detail::exception& e) {
        return dom_.parse_error(at, token, e);
    }

    bool failed() const { return overLimit_ || dom_.is_errored(); }

  private:
    bool count() {
        if (++values_ > JsonParse::kMaxValues) overLimit_ = true;
        return !overLimit_;
    }
    bool open() {
        if (!count()) return false;
        if (++depth_ > maxDepth_) overLimit_ = true;
        return !overLimit_;
    }

    nlohmann::detail::json_sax_dom_parser<J> dom_;
    size_t maxDepth_;
    size_t depth_ = 0;
    size_t values_ = 0;
    bool overLimit_ = false;
};

template <class J>
std::optional<J> parseLimited(std::string_view text, size_t maxDepth) {
    // The library reads a NUL byte as the end of the text; JSON text never holds one.
    if (text.find('\0') != std::string_view::npos) return std::nullopt;
    try {
        J result;
        LimitedSax<J> sax(result, maxDepth);
        const bool ok = J::sax_parse(text.begin(), text.end(), &sax);
        if (!ok || sax.failed()) return std::nullopt;
        return result;
    } catch (const std::exception&) {
        // Only memory exhaustion is left to throw here; it counts as not parsing.
        return std::nullopt;
    }
}

}  // namespace

std::optional<nlohmann::json> JsonParse::parse(std::string_view text, size_t maxDepth) {
    return parseLimited<nlohmann::json>(text, maxDepth);
}

std::optional<nlohmann::ordered_json> JsonParse::parseOrdered(std::string_view text,
                                                              size_t maxDepth) {
    return parseLimited<nlohmann::ordered_json>(text, maxDepth);
}

}  // namespace mivora
