/*
 * Looks up each service's base address in the given environment, with a fixed fallback per
 * service; nothing is cached, so each call reads the environment passed to it.
 */
#include "common/knowledge/service_bases.h"

#include "common/services/environment.h"

namespace vantorel::common::knowledge {

namespace {
QString setting(const Environment& environment, const char* key, const char* fallback)
{
    return environment.value(QString::fromLatin1(key), QString::fromLatin1(fallback));
}
} // namespace

QString documentParseBase(const Environment& environment)
{
    return setting(environment, "UPSTAGE_BASE_URL", "https://api.upstage.ai");
}

QString spreadsheetServiceBase(const Environment& environment)
{
    // The top-level domain "invalid" is reserved and never resolves, so without the setting a
    // request fails instead of reaching some foreign host.
    return setting(environment, "SPREADSHEET_SERVICE_BASE_URL", "https://spreadsheet.invalid");
}

QString transcriptServiceBase(const Environment& environment)
{
    return setting(environment, "TRANSCRIPT_SERVICE_BASE_URL", "https://transcript.invalid");
}

QString videoSiteBase(const Environment& environment)
{
    return setting(environment, "VIDEO_SITE_BASE_URL", "https://www.youtube.com");
}

} // namespace vantorel::common::knowledge
