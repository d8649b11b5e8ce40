#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace mivora {

// Answers every request of a custom URL scheme with one fixed page. Kept for pages that may
// want a scheme of their own; no web view registers it.
class CustomSchemeHandler {
  public:
    // One request of the scheme, as the web engine hands it over.
    class Task {
      public:
        virtual ~Task() = default;
        virtual std::string url() const = 0;
        // expectedLength -1: unknown; encoding nullopt: none named.
        virtual void didReceiveResponse(const std::string& url, const std::string& mimeType,
                                        int64_t expectedLength,
                                        const std::optional<std::string>& encoding) = 0;
        virtual void didReceiveData(const std::string& bytes) = 0;
        virtual void didFinish() = 0;
    };

    static constexpr const char* kBody = "<html><body><h1>Intercepted Request</h1></body></html>";

    void startURLSchemeTask(Task& task);
    void stopURLSchemeTask(Task& task);
};

}  // namespace mivora
