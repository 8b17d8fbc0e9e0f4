#pragma once

#include "features/canvas/services/canvas_scene.h"

#include <QString>

// The scripts the canvas editor screen runs in its page. The page reaches the
// host through window.hostBridge.callHandler(name, ...args).
namespace vantorel::canvas::scripts {

// window.waitForExcalidraw, window.getExcalidrawAPI (over the stored scene)
// and window.excalidrawAPI once the editor is drawn.
QString setup();
// Exports and download links of the page become saveFile and handleBlobUrl
// calls; every 30 s the page asks for a save. Installed once per document.
QString downloads();
// Reads a blob address of the page and hands it to saveFile under `fileName`,
// with the extension of its type when the name has none.
QString processBlob(const QString& url, const QString& fileName);

// The first load of a scene: loadDiagramData, else an editor rendered with it.
QString load(const scene::PreparedScene& prepared);
// Retry `attempt` (1 to 5): loadDiagramData, else a forced rendering.
QString retry(const scene::PreparedScene& prepared, int attempt);
// True when the editor's library and both entry points are there.
QString entryPointsCheck();

// The stored scene's text, or null.
QString storedScene();
// The scene read from the editor itself, as JSON text, or null.
QString pageScene();

// Cancels the page's timeouts and intervals.
QString cancelTimers();
// Empties local and session storage and deletes the page's IndexedDB databases.
QString clearStorage();

// A text as a JavaScript string literal.
QString literal(const QString& text);

} // namespace vantorel::canvas::scripts
