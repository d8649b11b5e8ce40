#include "home/page/ShownDocument.h"

#include <fmt/format.h>
#include <openssl/rand.h>

#include <utility>

#include "core/Log.h"

namespace mivora {

namespace {

// 128 random bits as hex; "" (a key no message matches) when the generator fails.
std::string newKey() {
    unsigned char bytes[16];
    if (RAND_bytes(bytes, sizeof bytes) != 1) {
        HXLog("no document key: the random generator failed");
        return {};
    }
    std::string key;
    for (unsigned char b : bytes) key += fmt::format("{:02x}", b);
    return key;
}

}  // namespace

std::string ShownDocument::loadStarted() {
    loading_ = true;
    nextKey_ = newKey();
    return nextKey_;
}

void ShownDocument::loadCommitted(const std::string& url) {
    ++id_;
    url_ = url;
    // A commit with no start of its own gets no key: none of its messages counts.
    key_ = std::exchange(nextKey_, {});
    loading_ = false;
}

void ShownDocument::loadAbandoned() {
    loading_ = false;
}

ShownDocument::Id ShownDocument::documentFor(const std::optional<std::string>& key) const {
    if (loading_ || !key || key_.empty() || *key != key_) return 0;
    return id_;
}

bool ShownDocument::isCurrent(Id document) const {
    return !loading_ && document != 0 && document == id_;
}

}  // namespace mivora
