/*
 * Drives the mind-map page through scripts and named handlers. For content and zoom, one function
 * builds the script as text and a coroutine hands it to the web view and waits for the result.
 * Notices from the page come back through the handlers registered on the same view. Nothing is
 * kept here between calls, so the caller has to know when the page can take a push.
 */
#include "common/mind_map/markmap_page.h"

#include "core/json.h"
#include "platform/app_paths/assets_dir.h"
#include "platform/web_view/web_page_view.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QUrl>

namespace vantorel::common::mindmap {

QString markmapPagePath()
{
    return QDir(platform::assetsDir()).filePath(QStringLiteral("markmap/index.html"));
}

bool loadMarkmapPage(platform::WebPageView* view)
{
    const QString path = markmapPagePath();
    if (!QFileInfo::exists(path))
        return false;
    view->load(QUrl::fromLocalFile(path));
    // Tells only that the file exists and that its loading was asked for, not that the page is
    // ready.
    return true;
}

void addMarkmapHandlers(platform::WebPageView* view, std::function<void()> onMapDrawn, std::function<void()> onPageReady)
{
    // Wraps a plain callback as a coroutine handler that drops the page's arguments. The callback
    // is held by value, so it lives as long as the handler.
    const auto answerTrue = [](std::function<void()> callback) {
        return [callback](QJsonArray) -> QCoro::Task<QJsonValue> {
            if (callback)
                callback();
            co_return true;
        };
    };
    view->addHandler(QStringLiteral("onMarkmapReady"), answerTrue(std::move(onMapDrawn)));
    view->addHandler(QStringLiteral("onMarkmapPageReady"), answerTrue(std::move(onPageReady)));
}

QString markmapLiteral(const QString& markdown)
{
    return json::stableText(markdown);
}

QString markmapPushScript(const QString& markdown, bool resetFlag)
{
    // With typeof, a page that lacks the name is passed over, where a bare read would throw and
    // end the script.
    const QString reset = resetFlag ? QStringLiteral("if (typeof isContentSet !== 'undefined') { isContentSet = false; }\n")
                                    : QString();
    // Joined with + instead of arg(), so a "%1" inside the Markdown stays as typed.
    return QStringLiteral("(function () {\n") + reset
        + QStringLiteral("if (typeof setMarkmapContent === 'function') { setMarkmapContent(") + markmapLiteral(markdown)
        + QStringLiteral("); } else { console.error('setMarkmapContent function not found'); }\nreturn true;\n})()");
}

QCoro::Task<bool> pushMarkmapContent(platform::WebPageView* view, QString markdown, bool resetFlag)
{
    const QJsonValue ran = co_await view->runJavaScript(markmapPushScript(markdown, resetFlag));
    // Anything but the boolean true counts as failure. A page without setMarkmapContent still
    // gives true, since the script only logs that case.
    co_return ran == QJsonValue(true);
}

QString markmapZoomScript(bool zoomIn)
{
    const QString in = zoomIn ? QStringLiteral("true") : QStringLiteral("false");
    // A scale of 3.8 zoomed in gives 4.37 and is held at 4. Without an instance the viewBox
    // shrinks about its centre to magnify: "0 0 100 100" zoomed in becomes "7.5 7.5 85 85". A
    // missing viewBox does not split into four numbers and falls through to the wheel event. False
    // comes back only when there is neither a usable instance nor an svg.
    return QStringLiteral(R"JS((function (zoomIn) {
  var loader = window.markmap && window.markmap.autoLoader;
  var instances = loader && loader.instances;
  if (instances && instances.length > 0 && instances[0].zoom) {
    var zoom = instances[0].zoom;
    var scale = zoomIn ? Math.min(zoom.scale * 1.15, 4) : Math.max(zoom.scale * 0.87, 0.1);
    zoom.scaleTo(scale);
    console.log(zoomIn ? '마인드맵 확대:' : '마인드맵 축소:', scale);
    return true;
  }
  var svg = document.querySelector('svg');
  if (!svg) return false;
  var box = (svg.getAttribute('viewBox') || '').trim().split(/[\s,]+/).map(Number);
  if (box.length === 4 && box.every(function (v) { return isFinite(v); })) {
    var factor = zoomIn ? 0.85 : 1.15;
    var w = box[2] * factor, h = box[3] * factor;
    var x = box[0] + box[2] / 2 - w / 2, y = box[1] + box[3] / 2 - h / 2;
    svg.setAttribute('viewBox', [x, y, w, h].join(' '));
    console.log(zoomIn ? 'ViewBox 확대:' : 'ViewBox 축소:', factor);
    return true;
  }
  svg.dispatchEvent(new WheelEvent('wheel', { bubbles: true, cancelable: true, ctrlKey: true, deltaY: zoomIn ? -20 : 20 }));
  console.log(zoomIn ? '세밀한 SVG 줌 이벤트 (확대)' : '세밀한 SVG 줌 이벤트 (축소)');
  return true;
})(%1))JS").arg(in);
}

QCoro::Task<> zoomMarkmap(platform::WebPageView* view, bool zoomIn)
{
    co_await view->runJavaScript(markmapZoomScript(zoomIn));
}

} // namespace vantorel::common::mindmap
