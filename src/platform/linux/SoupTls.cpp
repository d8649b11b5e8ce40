/*
 * Reads the CA file setting and installs a file-backed certificate database on a libsoup session.
 * An empty path keeps the session's default trust. An unreadable file installs nothing and returns
 * a reason instead.
 */
#include "platform/linux/SoupTls.h"

#include <libsoup/soup.h>

#include "core/Log.h"
#include "core/storage/ServiceSettings.h"

namespace mivora {

std::string SoupTls::caFileFromSettings() {
    return ServiceSettings::shared().value(kCaFileSetting);
}

std::string SoupTls::trust(SoupSession* session, const std::string& caFile) {
    if (caFile.empty()) return {};
    GError* error = nullptr;
    GTlsDatabase* db = g_tls_file_database_new(caFile.c_str(), &error);
    if (!db) {
        // Falling back to the system's authorities would trust more than the setting asked for.
        std::string problem = "certificate authority file cannot be read";
        HXLog("secure connections stay off: {} ({})", problem,
              error && error->message ? error->message : "");
        if (error) g_error_free(error);
        return problem;
    }
    // The session holds its own reference to the database, so the local one is released right
    // after.
    soup_session_set_tls_database(session, db);
    g_object_unref(db);
    return {};
}

}  // namespace mivora
