#pragma once

#include <QCoroTask>
#include <QString>
#include <functional>

namespace vantorel::platform {
class WebPageView;
}

// What the application does with the mind-map page ("assets/markmap/index.html")
// in a web view: load it, answer its two notifications, push Markdown, zoom.
// Used by the mind-map dialog and the command screen's side panel.
namespace vantorel::common::mindmap {

// The page's file in the assets folder.
QString markmapPagePath();

// Loads the page by its file address (the page refers to nothing by address).
// False when the asset is missing.
bool loadMarkmapPage(platform::WebPageView* view);

// Registers "onMarkmapReady" (a map was drawn) and "onMarkmapPageReady" (the page
// is ready); both answer true after calling the given callback, when there is one.
void addMarkmapHandlers(platform::WebPageView* view, std::function<void()> onMapDrawn = {},
                        std::function<void()> onPageReady = {});

// The script that hands `markdown` to the page's setMarkmapContent, as a JSON
// string literal so that every character arrives as it is; with `resetFlag` it
// first sets the page's isContentSet to false. It evaluates to true when it ran.
QString markmapPushScript(const QString& markdown, bool resetFlag);
// The Markdown as the push script carries it (for the console line).
QString markmapLiteral(const QString& markdown);

// Runs the push script; false when running it failed.
QCoro::Task<bool> pushMarkmapContent(platform::WebPageView* view, QString markdown, bool resetFlag);

// The zoom script: the first autoloader instance's scale × 1.15 capped at 4 (in)
// or × 0.87 floored at 0.1 (out); else the svg's viewBox; else a ctrl+wheel event.
QString markmapZoomScript(bool zoomIn);
// Runs it; errors are ignored.
QCoro::Task<> zoomMarkmap(platform::WebPageView* view, bool zoomIn);

} // namespace vantorel::common::mindmap
