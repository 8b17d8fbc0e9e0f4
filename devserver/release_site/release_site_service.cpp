/*
 * Serves three GET routes on the development server's HTTP server: an update feed, and two Korean
 * pages on which the links of confirmation and password reset emails land. The constructor
 * registers the routes, and each handler sends a reply built from its arguments alone, so requests
 * share no changing state. Both pages are put together by page, which takes its body as finished
 * HTML; text must therefore be escaped before it gets there, which paragraphs does for plain
 * lines.
 */
#include "devserver/release_site/release_site_service.h"

#include "devserver/dev_server.h"

#include <QRegularExpression>
#include <QUrl>

namespace vantorel::devserver {

namespace {

// An XML namespace is a name compared as text, not an address to fetch: feed readers recognise the
// sparkle elements by exactly this string.
const QString sparkleNamespace = QStringLiteral("http://www.andymatuschak.org/xml-namespaces/sparkle");

using QueryItems = QList<std::pair<QString, QString>>;

// The link came back with an error (an expired or used link) instead of a code.
bool linkFailed(const QueryItems& query)
{
    // Either parameter is enough. One that is present but empty does not count as a failure.
    return !queryValue(query, QStringLiteral("error")).isEmpty() || !queryValue(query, QStringLiteral("error_code")).isEmpty();
}

// The title is escaped here and used twice, as window title and heading. The body is inserted as
// it is, so the caller must escape any text in it.
HttpReply page(const QString& title, const QString& body)
{
    // Both values go into one arg call, which replaces the markers in a single pass: a "%1" inside
    // the title or body stays as text.
    const QString html = QStringLiteral(
                             "<!DOCTYPE html>\n<html lang=\"ko\"><head><meta charset=\"utf-8\">"
                             "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\"><title>%1</title>"
                             "<style>body{margin:0;background:#F5F5F5;font-family:'Noto Sans CJK KR',sans-serif;color:#212121}"
                             "main{max-width:440px;margin:80px auto;background:#fff;border-radius:16px;padding:32px;"
                             "box-shadow:0 2px 12px rgba(0,0,0,.08)}h1{font-size:24px;margin:0 0 16px}"
                             "p{line-height:1.6;color:#616161}code{display:block;word-break:break-all;background:#F5F5F5;"
                             "padding:8px;border-radius:8px;font-size:12px;color:#212121}</style></head>"
                             "<body><main><h1>%1</h1>%2</main></body></html>\n")
                             .arg(title.toHtmlEscaped(), body);
    HttpReply reply;
    reply.headers.emplaceBack("Content-Type", "text/html; charset=utf-8");
    // The reset page shows a one-time code, which should not stay in a browser cache.
    reply.headers.emplaceBack("Cache-Control", "no-store");
    // Blocks scripts, images and other loaded content. The inline style exception is needed for
    // the style block in the page above.
    reply.headers.emplaceBack("Content-Security-Policy", "default-src 'none'; style-src 'unsafe-inline'");
    reply.body = html.toUtf8();
    return reply;
}

// Each line is escaped, so markup in it would show as text. The result is HTML and can be joined
// with other HTML for the body of a page.
QString paragraphs(std::initializer_list<QString> lines)
{
    QString html;
    for (const QString& line : lines)
        html += QStringLiteral("<p>%1</p>").arg(line.toHtmlEscaped());
    return html;
}

} // namespace

ReleaseSiteService::ReleaseSiteService(DevServer& server)
{
    const QString version = server.config().appVersion;
    platform::LoopbackHttpServer& http = server.http();
    // The version is copied into the handler and stays as it was at construction, while the base
    // URL is asked for on each request. The server is held by reference and must outlive the
    // route.
    http.route("GET", QStringLiteral("/updates/appcast.xml"), [&server, version](const QHttpServerRequest&, QHttpServerResponder& responder) {
        send(responder, appcast(version, server.baseUrl()));
    });
    http.route("GET", QStringLiteral("/email-confirmation"), [](const QHttpServerRequest& request, QHttpServerResponder& responder) {
        send(responder, emailConfirmationPage(request));
    });
    http.route("GET", QStringLiteral("/reset-password"), [](const QHttpServerRequest& request, QHttpServerResponder& responder) {
        send(responder, resetPasswordPage(request));
    });
}

// The feed has a single item, the configured version: 1.4.0 appears as title, as both version
// elements and in the file name Vantorel-1.4.0.msix.
HttpReply ReleaseSiteService::appcast(const QString& version, const QString& siteUrl)
{
    // Escaping covers double quotes as well, which the enclosure's url attribute needs.
    const QString escaped = version.toHtmlEscaped();
    const QString xml = QStringLiteral(
                            "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                            "<rss version=\"2.0\" xmlns:sparkle=\"%1\"><channel><title>Vantorel</title>"
                            "<item><title>Vantorel %2</title><sparkle:version>%2</sparkle:version>"
                            "<sparkle:shortVersionString>%2</sparkle:shortVersionString>"
                            "<enclosure url=\"%3/updates/Vantorel-%2.msix\" type=\"application/octet-stream\" length=\"0\"/>"
                            "</item></channel></rss>\n")
                            .arg(sparkleNamespace, escaped, siteUrl.toHtmlEscaped());
    HttpReply reply;
    reply.headers.emplaceBack("Content-Type", "application/rss+xml; charset=utf-8");
    reply.body = xml.toUtf8();
    return reply;
}

// Reads the outcome off the query alone and changes nothing: an error in it gives the failure
// page, anything else the success page.
HttpReply ReleaseSiteService::emailConfirmationPage(const QHttpServerRequest& request)
{
    if (linkFailed(queryItems(request)))
        return page(QStringLiteral("이메일 확인 실패"),
                    paragraphs({QStringLiteral("링크가 만료되었거나 이미 사용되었습니다."),
                                QStringLiteral("애플리케이션에서 다시 가입하거나 로그인해 확인 이메일을 다시 받아주세요.")}));
    return page(QStringLiteral("이메일 확인 완료"),
                paragraphs({QStringLiteral("이메일 주소가 확인되었습니다."),
                            QStringLiteral("애플리케이션으로 돌아가 \"확인 완료됨\"을 누르면 로그인됩니다. 이 창은 닫아도 됩니다.")}));
}

// Does not redeem the code but shows a command that hands the link to the application, so that
// opening the page leaves the code unused.
HttpReply ReleaseSiteService::resetPasswordPage(const QHttpServerRequest& request)
{
    // The code is shown inside a command to copy: only a plain token is taken.
    static const QRegularExpression plainToken(QStringLiteral("^[A-Za-z0-9_-]{1,200}$"));
    const QueryItems query = queryItems(request);
    const QString code = queryValue(query, QStringLiteral("code"));
    // A link without a code fails too: the pattern wants 1 to 200 characters, so an empty code
    // does not match.
    if (linkFailed(query) || !plainToken.match(code).hasMatch())
        return page(QStringLiteral("비밀번호 재설정 실패"),
                    paragraphs({QStringLiteral("링크가 만료되었거나 이미 사용되었습니다."),
                                QStringLiteral("애플리케이션의 로그인 화면에서 비밀번호 재설정 이메일을 다시 요청해주세요.")}));
    // The link carries the one-time code: the application takes it with --url=
    // (a second start hands it to the window that runs).
    QUrl address = request.url();
    // Replaces the whole query, so other parameters do not reach the command: "?code=abc&type=x"
    // becomes "?code=abc". The fragment is dropped next for the same reason.
    address.setQuery(QStringLiteral("code=") + code);
    address.setFragment(QString());
    const QString link = address.toString(QUrl::FullyEncoded);
    // The code element is written as HTML here and bypasses paragraphs, so the link inside it is
    // escaped separately.
    return page(QStringLiteral("비밀번호 재설정"),
                paragraphs({QStringLiteral("비밀번호 재설정 링크가 확인되었습니다."),
                            QStringLiteral("이 링크를 애플리케이션에 넘기면 새 비밀번호를 정할 수 있습니다. 애플리케이션이 실행 중이면 "
                                           "열려 있는 창이 링크를 받습니다:")}) +
                    QStringLiteral("<code>scripts/run --url='%1'</code>").arg(link.toHtmlEscaped()) +
                    paragraphs({QStringLiteral("이 링크는 한 번만 쓸 수 있으며, 재설정을 요청한 이 컴퓨터에서만 동작합니다.")}));
}

} // namespace vantorel::devserver
