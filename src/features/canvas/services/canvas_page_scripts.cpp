/*
 * Builds the JavaScript that the host runs in the Excalidraw page to prepare it, load a scene,
 * read it back, catch exports and clean up. The constants are templates, and the functions at the
 * end fill in their values as JSON literals. setup() installs the API object that pageScene() and
 * the periodic save look for, while load() and retry() put a prepared scene on screen. The scripts
 * meet in the page's localStorage under the key 'excalidraw', and exports reach the host through
 * window.hostBridge.
 */
#include "features/canvas/services/canvas_page_scripts.h"

#include "core/json.h"

namespace vantorel::canvas::scripts {

namespace {

using json::stableText;

// `var elements = …, appState = …, files = …;` for a scene script.
QString sceneVariables(const scene::PreparedScene& prepared)
{
    // One arg() call with four values fills the markers in a single pass. With chained calls, a
    // drawing whose text contains "%1" would have a later value written into it. The values are
    // JSON, which can stand as JavaScript expressions, so no quotes are put around the markers.
    return QStringLiteral("var elements = %1;\nvar appState = %2;\nvar files = %3;\nvar source = %4;\n")
        .arg(stableText(prepared.elements), stableText(prepared.appState), stableText(prepared.files),
             literal(scene::source()));
}

// Polls every 100 ms, without a time limit, until #app exists, a wrapper or canvas is drawn and
// one of the two Excalidraw globals is there; only then does window.excalidrawAPI stop being null.
// The API object works on the scene in localStorage, not on the live editor: the getters parse the
// stored text, and updateScene() replaces it. Missing or unreadable data gives no elements, no
// files and a white background. The script itself returns true at once, before the page is ready.
const char* const kSetup = R"JS(
(function () {
  window.excalidrawReady = false;
  function waitForExcalidraw() {
    return new Promise(function (resolve) {
      (function check() {
        var drawn = document.querySelector('#app') &&
          (document.querySelector('.excalidraw-wrapper') || document.querySelector('canvas'));
        if (drawn && (window.ExcalidrawApp || window.ExcalidrawComponent)) {
          window.excalidrawReady = true;
          resolve(true);
        } else {
          setTimeout(check, 100);
        }
      })();
    });
  }
  function stored() {
    return JSON.parse(localStorage.getItem('excalidraw') || 'null');
  }
  function getExcalidrawAPI() {
    if (!window.excalidrawReady) {
      console.log('getExcalidrawAPI: the editor is not ready');
      return null;
    }
    return {
      getSceneElements: function () {
        try { var s = stored(); return s && Array.isArray(s.elements) ? s.elements : []; } catch (e) { return []; }
      },
      getAppState: function () {
        try { var s = stored(); return s && s.appState ? s.appState : { viewBackgroundColor: '#ffffff' }; }
        catch (e) { return { viewBackgroundColor: '#ffffff' }; }
      },
      updateScene: function (data) {
        try {
          data = data || {};
          localStorage.setItem('excalidraw', JSON.stringify({
            type: 'excalidraw', version: 2, source: window.EXCALIDRAW_EXPORT_SOURCE || 'https://excalidraw.com',
            elements: data.elements || [], appState: data.appState || { viewBackgroundColor: '#ffffff' },
            files: data.files || {} }));
          return true;
        } catch (e) { return false; }
      },
      getFiles: function () {
        try { var s = stored(); return s && s.files ? s.files : {}; } catch (e) { return {}; }
      }
    };
  }
  window.excalidrawAPI = null;
  window.excalidrawReady = false;
  window.waitForExcalidraw = waitForExcalidraw;
  function initializeExcalidraw() {
    waitForExcalidraw().then(function () {
      window.excalidrawAPI = getExcalidrawAPI();
      console.log(window.excalidrawAPI ? 'Excalidraw API ready' : 'Excalidraw API not available');
    });
  }
  if (document.readyState === 'complete') initializeExcalidraw();
  else window.addEventListener('load', initializeExcalidraw);
  window.getExcalidrawAPI = getExcalidrawAPI;
  return true;
})()
)JS";

// Sends exports to the host. The flag at the top matters because a second run would wrap toBlob
// and fetch again and double the timers. Exports are recognised by function names in the call
// stack, which is taken before the native call since the callback runs on a later stack. dataOf()
// keeps what follows the first comma: "data:image/png;base64,AAAA" gives "AAAA". The fetch wrapper
// reads a clone, because a response body can be read only once and the page needs the original.
// call() logs a rejected host call and then resolves, so saveDiagram still follows a failed
// saveFile.
const char* const kDownloads = R"JS(
(function () {
  if (window.__hostDownloadsInstalled) return true;
  window.__hostDownloadsInstalled = true;
  function call() {
    if (!window.hostBridge) return Promise.resolve(false);
    return window.hostBridge.callHandler.apply(window.hostBridge, arguments).catch(function (e) {
      console.error('host call failed: ' + e.message);
    });
  }
  function dataOf(blob, then) {
    var reader = new FileReader();
    reader.onload = function () {
      var url = String(reader.result);
      then(url.substring(url.indexOf(',') + 1));
    };
    reader.readAsDataURL(blob);
  }
  // 1. Exports through a canvas's blob.
  var nativeToBlob = HTMLCanvasElement.prototype.toBlob;
  HTMLCanvasElement.prototype.toBlob = function (callback, type, quality) {
    var stack = String(new Error().stack || '');
    return nativeToBlob.call(this, function (blob) {
      callback(blob);
      if (!blob || !/downloadToFile|exportToCanvas|exportScene/.test(stack)) return;
      var extension = blob.type === 'image/png' ? '.png' : blob.type === 'image/svg+xml' ? '.svg'
                    : blob.type === 'application/json' ? '.json' : '';
      dataOf(blob, function (data) {
        call('saveFile', data, 'excalidraw' + extension, blob.type).then(function () { return call('saveDiagram'); });
      });
    }, type, quality);
  };
  // 2. Exports fetched as a blob.
  var nativeFetch = window.fetch;
  window.fetch = function () {
    var stack = String(new Error().stack || '');
    return nativeFetch.apply(this, arguments).then(function (response) {
      if (response.type === 'basic' && response.status === 200 && stack.indexOf('exportToBlob') >= 0) {
        var type = response.headers.get('content-type') || '';
        var extension = type.indexOf('png') >= 0 ? '.png' : type.indexOf('svg') >= 0 ? '.svg' : '.json';
        response.clone().blob().then(function (blob) {
          dataOf(blob, function (data) {
            call('saveFile', data, 'excalidraw' + extension, type).then(function () { return call('saveDiagram'); });
          });
        });
      }
      return response;
    });
  };
  // 3. and 4. Download links to blobs of the page.
  function blobLinkFrom(element) {
    for (; element; element = element.parentElement) {
      if (element.tagName === 'A' && element.hasAttribute('download')) {
        var address = element.href || '';
        return address.indexOf('blob:') === 0 ? element : null;
      }
    }
    return null;
  }
  function onLinkClick(event) {
    var link = blobLinkFrom(event.target);
    if (!link) return;
    event.preventDefault();
    event.stopPropagation();
    call('handleBlobUrl', link.href, link.download || link.getAttribute('download') || 'excalidraw-file');
  }
  document.addEventListener('click', onLinkClick, true);
  function markLinks() {
    document.querySelectorAll('a[download]').forEach(function (link) {
      if (link.__hostMarked || (link.href || '').indexOf('blob:') !== 0) return;
      link.__hostMarked = true;
      link.addEventListener('click', onLinkClick, true);
    });
  }
  markLinks();
  setInterval(markLinks, 500);
  // 5. A save every 30 seconds while the editor is up.
  setInterval(function () { if (window.excalidrawAPI) call('saveDiagram'); }, 30000);
  return true;
})()
)JS";

// Reads a blob address inside the page, where such an address can be resolved, and passes the
// content to saveFile as base64. A name that already ends in an extension is kept; otherwise the
// type decides, so "drawing" with image/png becomes "drawing.png" and an unknown type gives
// ".bin". The returned true means only that reading has started; later failures go to the console.
const char* const kProcessBlob = R"JS(
(function (url, fileName) {
  fetch(url).then(function (response) { return response.blob(); }).then(function (blob) {
    var reader = new FileReader();
    reader.onload = function () {
      var text = String(reader.result);
      var data = text.substring(text.indexOf(',') + 1);
      var type = blob.type || 'application/octet-stream';
      var extension = type.indexOf('png') >= 0 ? '.png' : type.indexOf('svg') >= 0 ? '.svg'
                    : type.indexOf('json') >= 0 ? '.json' : '.bin';
      var name = /\.[A-Za-z0-9]+$/.test(fileName) ? fileName : fileName + extension;
      window.hostBridge.callHandler('saveFile', data, name, type).catch(function (e) {
        console.error('saveFile failed: ' + e.message);
      });
    };
    reader.onerror = function () { console.error('the blob could not be read'); };
    reader.readAsDataURL(blob);
  }).catch(function (e) { console.error('the blob could not be fetched: ' + e.message); });
  return true;
})(%1, %2)
)JS";

// Prefers the page's own loadDiagramData() and returns its result as it is. Without that function
// it writes the scene to localStorage first and then mounts an editor of its own in #app, provided
// React, ReactDOM.createRoot and ExcalidrawLib are present. The useState call keeps the initial
// scene the same object across renders. When the components are missing the result has success
// false, but the scene is already stored. Exceptions also come back as success false with a
// message.
const char* const kLoad = R"JS(
(function () {
%1
  try {
    console.log('scene load: ' + elements.length + ' elements, background ' + appState.viewBackgroundColor +
                ', ' + Object.keys(files).length + ' files');
    if (typeof window.loadDiagramData === 'function') return window.loadDiagramData(elements, appState, files);
    localStorage.setItem('excalidraw', JSON.stringify({ type: 'excalidraw', version: 2, source: source,
                                                        elements: elements, appState: appState, files: files }));
    var app = document.getElementById('app');
    if (window.React && window.ReactDOM && window.ExcalidrawLib && app && window.ReactDOM.createRoot) {
      var React = window.React;
      var Scene = function () {
        var state = React.useState({ elements: elements, appState: appState, files: files })[0];
        return React.createElement('div', { style: { height: '100vh', width: '100vw' } },
          React.createElement(window.ExcalidrawLib.Excalidraw, {
            initialData: state,
            onChange: window.stableOnChange || function () {},
            handleKeyboardGlobally: true
          }));
      };
      window.ReactDOM.createRoot(app).render(React.createElement(Scene));
      return { success: true, message: 'Fallback rendering with data' };
    }
    return { success: false, message: 'Fallback failed - components not available' };
  } catch (e) {
    return { success: false, message: String(e && e.message || e) };
  }
})()
)JS";

// Stricter than the first load: a result of loadDiagramData() counts only when its success is
// exactly true, and anything else leads on to forced rendering. That path empties #app before
// mounting a new root, and it writes localStorage only once the components are known to be there.
// Success is reported right after render() is called; whether a canvas appeared is only logged a
// second later. The attempt number serves the messages alone.
const char* const kRetry = R"JS(
(function () {
%1
  var attempt = %2;
  try {
    console.log('scene load, retry #' + attempt);
    if (typeof window.loadDiagramData === 'function') {
      var result = window.loadDiagramData(elements, appState, files);
      if (result && result.success === true) return result;
    }
    var app = document.getElementById('app');
    if (window.React && window.ReactDOM && window.ExcalidrawLib && app && window.ReactDOM.createRoot) {
      localStorage.setItem('excalidraw', JSON.stringify({ type: 'excalidraw', version: 2, source: source,
                                                          elements: elements, appState: appState, files: files }));
      app.innerHTML = '';
      var React = window.React;
      window.ReactDOM.createRoot(app).render(
        React.createElement('div', { style: { height: '100vh', width: '100vw' } },
          React.createElement(window.ExcalidrawLib.Excalidraw, {
            initialData: { elements: elements, appState: appState, files: files },
            onChange: window.stableOnChange || function (shown) { console.log('elements: ' + shown.length); },
            handleKeyboardGlobally: true,
            onLoadComplete: function () { console.log('forced rendering loaded'); }
          })));
      setTimeout(function () {
        console.log('forced rendering: canvas ' + !!document.querySelector('canvas') +
                    ', editor ' + !!document.querySelector('.excalidraw'));
      }, 1000);
      return { success: true, message: 'Force rendering completed' };
    }
    return { success: false, message: 'Components not ready for retry #' + attempt };
  } catch (e) {
    return { success: false, message: String(e && e.message || e) };
  }
})()
)JS";

// Gives the scene as JSON text, or null when there is no editor element or nothing is found. The
// API object comes first. Without it, the properties React attaches to the element are searched
// for the first object with a non-empty elements array, so an empty drawing is not found this way.
// The seen list stops cycles, the depth limit stops the search below level 10, and a property that
// throws when read is passed over. Text from this second path has no type, version or source.
const char* const kPageScene = R"JS(
(function () {
  try {
    var root = document.querySelector('.excalidraw') || document.querySelector('.excalidraw-app') ||
               document.querySelector('.excalidraw-container');
    if (!root) return null;
    var api = window.excalidrawAPI || (typeof window.getExcalidrawAPI === 'function' ? window.getExcalidrawAPI() : null);
    if (api && typeof api === 'object') {
      return JSON.stringify({ type: 'excalidraw', version: 2, source: %1,
        elements: api.getSceneElements ? api.getSceneElements() : [],
        appState: api.getAppState ? api.getAppState() : {},
        files: api.getFiles ? api.getFiles() : {} });
    }
    function search(value, depth, seen) {
      if (!value || typeof value !== 'object' || depth > 10 || seen.indexOf(value) >= 0) return null;
      seen.push(value);
      if (Array.isArray(value.elements) && value.elements.length > 0) return value;
      for (var key in value) {
        var found = null;
        try { found = search(value[key], depth + 1, seen); } catch (e) {}
        if (found) return found;
      }
      return null;
    }
    var names = Object.getOwnPropertyNames(root);
    for (var i = 0; i < names.length; i++) {
      var name = names[i];
      if (name.indexOf('__reactProps') !== 0 && name.indexOf('__reactContainer') !== 0 &&
          name.indexOf('_reactRootContainer') !== 0) continue;
      var found = search(root[name], 0, []);
      if (found) return JSON.stringify({ elements: found.elements,
        appState: found.appState || { viewBackgroundColor: '#ffffff' }, files: found.files || {} });
    }
    return null;
  } catch (e) {
    return null;
  }
})()
)JS";

} // namespace

// The result brings its own quotes and escapes, so templates must place it bare: a"b becomes
// "a\"b".
QString literal(const QString& text) { return stableText(text); }

QString setup() { return QString::fromUtf8(kSetup); }

QString downloads() { return QString::fromUtf8(kDownloads); }

// Both values go into one arg() call, so a "%1" inside the address is not taken for a marker.
QString processBlob(const QString& url, const QString& fileName)
{
    return QString::fromUtf8(kProcessBlob).arg(literal(url), literal(fileName));
}

// A new per cent sign followed by a digit in the template would be read as a marker, so avoid
// adding one to the script text.
QString load(const scene::PreparedScene& prepared) { return QString::fromUtf8(kLoad).arg(sceneVariables(prepared)); }

QString retry(const scene::PreparedScene& prepared, int attempt)
{
    return QString::fromUtf8(kRetry).arg(sceneVariables(prepared), QString::number(attempt));
}

// The double negation turns the last object into a plain boolean, which the host can receive as a
// value; one missing entry point makes it false.
QString entryPointsCheck()
{
    return QStringLiteral("!!(window.ExcalidrawLib && window.loadDiagramData && window.getDiagramData)");
}

// Returns the stored text undecoded, and null both when nothing is stored and when storage cannot
// be accessed.
QString storedScene()
{
    return QStringLiteral("(function () { try { return localStorage.getItem('excalidraw'); } catch (e) { return null; } })()");
}

QString pageScene() { return QString::fromUtf8(kPageScene).arg(literal(scene::source())); }

// Clears the ids 1 to 9998 blindly, since clearing an unused id does nothing. Within that range
// this also ends the timers of setup() and downloads(): the readiness polling, the link marking
// and the 30-second save. The downloads flag stays set, so running downloads() again in the same
// page does not bring its timers back.
QString cancelTimers()
{
    return QStringLiteral("(function () { for (var i = 1; i < 9999; i++) { clearTimeout(i); clearInterval(i); } return true; })()");
}

// Empties both web storages, including the scene kept under 'excalidraw', so a scene that is still
// needed has to be read first. IndexedDB is cleared only where databases() exists, as not every
// browser engine has it. Those deletions go on after the script has returned true.
QString clearStorage()
{
    return QStringLiteral(R"JS((function () {
  try { localStorage.clear(); sessionStorage.clear(); } catch (e) { console.error(e.message); }
  if (window.indexedDB && indexedDB.databases) {
    indexedDB.databases().then(function (list) {
      list.forEach(function (db) { if (db.name) indexedDB.deleteDatabase(db.name); });
    }).catch(function (e) { console.error('IndexedDB: ' + e.message); });
  }
  return true;
})())JS");
}

} // namespace vantorel::canvas::scripts
