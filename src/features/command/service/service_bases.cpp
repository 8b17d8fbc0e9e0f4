/*
 * Reads the base address of each outside service from the settings on every call, with a fixed
 * fallback for a key without a value.
 */
#include "features/command/service/service_bases.h"

#include "app/environment.h"

namespace vantorel::command {

namespace {
QString setting(const char* key, const char* fallback)
{
    return app::envValue(QString::fromLatin1(key)).value_or(QString::fromLatin1(fallback));
}
} // namespace

QString documentParseBase() { return setting("UPSTAGE_BASE_URL", "https://api.upstage.ai"); }
// Names under .invalid never resolve, so without its setting a call to this service fails.
QString spreadsheetServiceBase() { return setting("SPREADSHEET_SERVICE_BASE_URL", "https://spreadsheet.invalid"); }
QString transcriptServiceBase() { return setting("TRANSCRIPT_SERVICE_BASE_URL", "https://transcript.invalid"); }
QString videoSiteBase() { return setting("VIDEO_SITE_BASE_URL", "https://www.youtube.com"); }

} // namespace vantorel::command
