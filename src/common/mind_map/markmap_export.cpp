/*
 * Turns Markdown into an HTML page that draws itself as a mind map, and saves it where the user
 * chooses. The save coroutine asks for a path, builds the page from the text, the given time and
 * the autoloader pin, writes it, and reports the outcome in a snack bar. The page carries the
 * Markdown as an inert template and loads the drawing library from the jsDelivr CDN, so opening it
 * needs a network connection. One time value serves the proposed file name and the dates in the
 * page.
 */
#include "common/mind_map/markmap_export.h"

#include "common/services/snack_bar_host.h"
#include "common/widgets/snack_bar.h"
#include "core/log.h"
#include "platform/app_paths/assets_dir.h"
#include "platform/file_dialogs/file_dialogs.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QSaveFile>
#include <chrono>

namespace vantorel::common::mindmap {

namespace {

using namespace std::chrono_literals;

// Percentage heights resolve only against a parent of definite height: .canvas fixes 78vh, and
// .markmap and its svg each take 100% of that. Without the middle rule the svg would lose its
// reference.
const char* const exportStyle = R"CSS(    *, *::before, *::after { box-sizing: border-box; }
    html, body { height: 100%; }
    body { margin: 0; font-family: -apple-system, BlinkMacSystemFont, 'Segoe UI', Roboto, Helvetica, Arial, sans-serif; color: #000; background: #fff; -webkit-font-smoothing: antialiased; -moz-osx-font-smoothing: grayscale; }
    .nav { position: sticky; top: 0; z-index: 10; background: #fff; border-bottom: 1px solid rgba(0,0,0,0.08); }
    .nav-inner { max-width: 1320px; margin: 0 auto; padding: 14px 28px; display: flex; align-items: center; justify-content: space-between; }
    .brand { font-weight: 700; letter-spacing: -0.02em; }
    .brand .dot { color: #06c; }
    .meta { color: #000; font-size: 14px; }
    .hero { max-width: 1320px; margin: 48px auto 20px; padding: 0 28px; }
    .hero h1 { margin: 0 0 8px; font-size: 44px; line-height: 1.1; font-weight: 700; letter-spacing: -0.02em; }
    .hero p { margin: 0; color: #000; font-size: 16px; }
    .stage { max-width: 1320px; margin: 0 auto 40px; padding: 0 28px; }
    .canvas { height: 78vh; background: #fff; border-radius: 22px; border: 1px solid rgba(0,0,0,0.08); box-shadow: 0 10px 30px rgba(0,0,0,0.06), 0 4px 12px rgba(0,0,0,0.04); overflow: hidden; }
    .canvas .markmap { width: 100%; height: 100%; }
    .canvas .markmap > svg { width: 100%; height: 100%; }
    .footer { max-width: 1320px; margin: 0 auto 36px; padding: 0 28px; color: #000; font-size: 13px; }
)CSS";

// The autoloader's onReady (called on its options once the libraries are
// loaded, before any map is drawn): every Markdown parser it makes shows raw
// HTML as text, as the application's own page does; Markdown comes from models
// and web pages.
const char* const rawHtmlOffScript = R"JS(    function rawHtmlOff() {
      var noRawHtml = { name: 'noRawHtml', transform: function (hooks) {
        hooks.parser.tap(function (md) { md.set({ html: false }); });
        return {};
      } };
      this.transformPlugins = window.markmap.builtInPlugins.concat([noRawHtml]);
    }
)JS";

// Inside the template a "</script" would end the element and let what follows
// run when the file is opened, and "<!--" would change how the parser reads it:
// both get a backslash (shown in the map as it is); the rest stays byte for byte.
QString templateSafe(QString markdown)
{
    // HTML matches tag names in any case, so the search does too; the replacement is lower case,
    // turning "</SCRIPT>" into "<\/script>".
    markdown.replace(QStringLiteral("</script"), QStringLiteral("<\\/script"), Qt::CaseInsensitive);
    markdown.replace(QStringLiteral("<!--"), QStringLiteral("<\\!--"));
    return markdown;
}

QString attribute(QString value)
{
    // The ampersand goes first, or the one in each new &quot; would be escaped again: a"b&c
    // becomes a&quot;b&amp;c. Meant for values inside double quotes.
    return value.replace(QLatin1Char('&'), QStringLiteral("&amp;")).replace(QLatin1Char('"'), QStringLiteral("&quot;"));
}

// Without a snack bar host for the context the message is dropped silently.
void notify(QWidget* context, const QString& message, std::chrono::milliseconds duration, SnackBarColor color)
{
    if (SnackBarHost* host = findSnackBarHost(context))
        host->showSnackBar(message, duration, color);
}

} // namespace

QString AutoloaderPin::url() const
{
    // Both parts are filled in one pass. Naming an exact version keeps the file's content fixed,
    // which an integrity hash depends on.
    return QStringLiteral("https://cdn.jsdelivr.net/npm/markmap-autoloader@%1/%2").arg(version, file);
}

// Starts from built-in values and lets the JSON file override them key by key. A missing or
// non-string version or file keeps its default, and content that is not a JSON object changes
// nothing; integrity then stays empty.
AutoloaderPin AutoloaderPin::bundled()
{
    QFile file(QDir(platform::assetsDir()).filePath(QStringLiteral("markmap/autoloader.json")));
    AutoloaderPin pin{QStringLiteral("0.18.12"), QStringLiteral("dist/index.js"), {}};
    if (file.open(QIODevice::ReadOnly)) {
        const QJsonObject json = QJsonDocument::fromJson(file.readAll()).object();
        pin.version = json.value(QStringLiteral("version")).toString(pin.version);
        pin.file = json.value(QStringLiteral("file")).toString(pin.file);
        pin.integrity = json.value(QStringLiteral("integrity")).toString();
    } else {
        vlog::warn("[MindMap] autoloader.json missing: the exported file loads the autoloader without an integrity check");
    }
    return pin;
}

QString markmapFileName(const QDateTime& localTime)
{
    // To the minute, so two exports within one minute propose the same name. A time of 14:07 ends
    // the name in "_1407.html", without the colon that Windows does not allow in file names.
    return QStringLiteral("mindmap_") + localTime.toString(QStringLiteral("yyyyMMdd_HHmm")) + QStringLiteral(".html");
}

// Depends only on its arguments: it reads neither the clock nor a file, so equal input gives equal
// output.
QString markmapExportHtml(const QString& markdown, const QDateTime& localTime, const AutoloaderPin& pin)
{
    const QString date = localTime.toString(QStringLiteral("yyyy-MM-dd"));
    const QString stamp = localTime.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    QString integrity;
    // With no known hash the whole attribute is left out and the browser loads the script
    // unchecked.
    if (!pin.integrity.isEmpty())
        integrity = QStringLiteral(" integrity=\"%1\"").arg(attribute(pin.integrity));
    // The pieces are joined with + instead of arg(), so a "%1" in the Markdown stays as typed. The
    // Markdown sits in a script element of a type browsers do not run, where entities are not
    // decoded; so it passes through templateSafe() and not through HTML escaping. The script
    // setting window.markmap must precede the autoloader, which reads its options from there.
    // crossorigin is needed for an integrity check on a script from another origin.
    return QStringLiteral("<!DOCTYPE html>\n<html lang=\"ko\">\n<head>\n"
                          "  <meta charset=\"UTF-8\">\n"
                          "  <meta name=\"viewport\" content=\"width=device-width, initial-scale=1.0\">\n"
                          "  <title>Vantorel Mindmap - ")
        + date
        + QStringLiteral("</title>\n  <meta name=\"description\" content=\"Vantorel로 생성된 마인드맵\">\n  <style>\n")
        + QString::fromUtf8(exportStyle)
        + QStringLiteral("  </style>\n</head>\n<body>\n"
                         "  <header class=\"nav\">\n    <div class=\"nav-inner\">\n"
                         "      <div class=\"brand\">Vantorel<span class=\"dot\">•</span></div>\n"
                         "      <div class=\"meta\">Mindmap export</div>\n    </div>\n  </header>\n"
                         "  <section class=\"hero\">\n    <h1>Vantorel Mindmap</h1>\n    <p>생성일: ")
        + stamp
        + QStringLiteral("</p>\n  </section>\n"
                         "  <main class=\"stage\" aria-label=\"Mindmap canvas\">\n"
                         "    <div class=\"canvas\" id=\"markmap-canvas\">\n      <div class=\"markmap\">\n"
                         "        <script type=\"text/template\">\n")
        + templateSafe(markdown)
        + QStringLiteral("\n</script>\n      </div>\n    </div>\n  </main>\n"
                         "  <footer class=\"footer\">Vantorel에서 생성됨</footer>\n"
                         "  <script>\n    window.markmap = { autoLoader: { toolbar: false, manual: false, onReady: rawHtmlOff } };\n")
        + QString::fromUtf8(rawHtmlOffScript)
        + QStringLiteral("  </script>\n"
                         "  <script src=\"")
        + attribute(pin.url()) + QLatin1Char('"') + integrity
        + QStringLiteral(" crossorigin=\"anonymous\"></script>\n</body>\n</html>\n");
}

// Returns the written path, or an empty string when there is nothing to save, the user cancels or
// writing fails. Text and time are taken by value because the coroutine may outlive the caller's
// variables.
QCoro::Task<QString> saveMarkmapAsHtml(QWidget* context, QString markdown, QDateTime localTime)
{
    // The widget can be destroyed while the file dialog is open; this pointer then becomes null,
    // so code after the wait uses it instead of context.
    QPointer<QWidget> view = context;
    if (markdown.isEmpty()) {
        notify(context, QStringLiteral("저장할 마인드맵 내용이 없습니다."), 4s, SnackBarColor::orange);
        co_return QString();
    }
    platform::FileFilter html;
    html.name = QStringLiteral("HTML");
    html.extensions.append(QStringLiteral("html"));
    const auto chosen = co_await platform::systemFileDialogs().saveFile(
        context, QStringLiteral("마인드맵 HTML 파일 저장"), markmapFileName(localTime), html);
    // Cancelling is not an error, so no message appears.
    if (!chosen)
        co_return QString();
    const QString path = *chosen;
    // Written beside the target and moved over it: an existing file is replaced whole or not at all.
    QSaveFile file(path);
    // The chain stops at the first failure, so commit() runs only after a successful write.
    // Without it QSaveFile discards its temporary file when destroyed.
    const bool written = file.open(QIODevice::WriteOnly)
        && file.write(markmapExportHtml(markdown, localTime, AutoloaderPin::bundled()).toUtf8()) >= 0 && file.commit();
    QString failure;
    if (!written) {
        failure = file.errorString();
        // Makes sure the message names at least the path when Qt supplies no error text.
        if (failure.isEmpty())
            failure = QStringLiteral("%1 에 쓸 수 없습니다").arg(path);
    }
    // The file has been handled by now even if the widget is gone; only the message is skipped,
    // and the result is still returned.
    if (!view)
        co_return written ? path : QString();
    if (written) {
        vlog::info(QStringLiteral("마인드맵 HTML 파일 저장 완료: "), path);
        notify(view, QStringLiteral("마인드맵이 성공적으로 저장되었습니다:\n") + path, 3s, SnackBarColor::green);
        co_return path;
    }
    vlog::info(QStringLiteral("HTML 저장 오류: "), failure);
    notify(view, QStringLiteral("파일 저장 중 오류 발생: ") + failure, defaultSnackBarDuration, SnackBarColor::red);
    co_return QString();
}

} // namespace vantorel::common::mindmap
