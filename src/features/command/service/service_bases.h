#pragma once

#include <QString>

// The base addresses of the outside services of knowledge spaces: settings of
// the environment asset (the process environment wins). The transcript and
// spreadsheet services run with the backend and have no public default.
namespace vantorel::command {

QString documentParseBase();     // UPSTAGE_BASE_URL; "/v1/document-ai/document-parse" below it
QString spreadsheetServiceBase(); // SPREADSHEET_SERVICE_BASE_URL; "/parse/text-only" below it
QString transcriptServiceBase(); // TRANSCRIPT_SERVICE_BASE_URL; "/transcript/chunked" below it
QString videoSiteBase();         // VIDEO_SITE_BASE_URL; "/oembed" below it

} // namespace vantorel::command
