#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace mivora {

// The document a page view shows, as the engine commits them, and the key each one posts with.
// A message counts only with the key of the document shown, and a reply goes only to the
// document that asked while it is still shown; neither while a load is under way, as its
// document may take the place of the one shown at any moment.
class ShownDocument {
  public:
    // Numbers documents in the order they are shown; 0 is none.
    using Id = uint64_t;

    // A load started: the key its document is to post with (fresh for each load). The document
    // shown stays until the load commits.
    std::string loadStarted();
    void loadCommitted(const std::string& url);
    // The load ended without committing: the document shown before stays.
    void loadAbandoned();

    // The document shown, when key is its key and no load is under way; 0 otherwise.
    Id documentFor(const std::optional<std::string>& key) const;
    // Whether document is shown and no load is under way.
    bool isCurrent(Id document) const;
    bool loading() const { return loading_; }
    Id id() const { return id_; }
    // The address the shown document was committed with; "" before the first.
    const std::string& url() const { return url_; }

  private:
    Id id_ = 0;
    std::string url_;
    std::string key_;
    std::string nextKey_;
    bool loading_ = false;
};

}  // namespace mivora
