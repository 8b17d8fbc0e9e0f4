// The canvas page: the drawing editor filling #app, in Korean, with the
// libraries on the global object for the host's scripts, the entry points
// loadDiagramData and getDiagramData, the current scene kept in local storage
// under "excalidraw", and the calls to the host.
import * as ExcalidrawLib from '@excalidraw/excalidraw';
import '@excalidraw/excalidraw/index.css';
import React from 'react';
import * as ReactDOM from 'react-dom/client';

window.ExcalidrawLib = ExcalidrawLib;
window.React = React;
window.ReactDOM = ReactDOM;

const STORAGE_KEY = 'excalidraw';
let editor = null; // the editor's imperative API once it is up
let lastSignature = null;

// Calls to the host wait for its bridge; without a host they stay pending.
const waitingCalls = [];
function callHost(name, ...args) {
  if (window.hostBridge)
    return window.hostBridge.callHandler(name, ...args).catch(() => undefined);
  return new Promise((resolve) => waitingCalls.push(() => resolve(callHost(name, ...args))));
}
window.addEventListener('hostBridgeReady', () => waitingCalls.splice(0).forEach((call) => call()));

// What a stored scene holds, as the editor writes its files.
function sceneText(elements, appState, files) {
  return ExcalidrawLib.serializeAsJSON(elements, appState, files || {}, 'local');
}

function store(text) {
  try {
    localStorage.setItem(STORAGE_KEY, text);
  } catch (e) {
    console.error('canvas: the scene could not be kept in local storage: ' + e.message);
  }
}

// Changes of the drawing itself (its elements, files and background), not of
// the view (scrolling, selection, pointer), are what the host stores.
function signatureOf(elements, appState, files) {
  return [ExcalidrawLib.getSceneVersion(elements), Object.keys(files || {}).length, appState.viewBackgroundColor,
          appState.theme, appState.name].join('|');
}

function onSceneChange(elements, appState, files) {
  const signature = signatureOf(elements, appState, files);
  if (signature === lastSignature) return;
  lastSignature = signature;
  const text = sceneText(elements, appState, files);
  store(text);
  callHost('onExcalidrawChange', JSON.parse(text));
}
// Also the change callback of an editor the host renders itself.
window.stableOnChange = onSceneChange;

window.loadDiagramData = function (elements, appState, files) {
  try {
    if (!editor) return { success: false, message: 'The editor is not ready yet' };
    const fileList = Object.values(files || {});
    if (fileList.length) editor.addFiles(fileList);
    const restored = ExcalidrawLib.restoreElements(Array.isArray(elements) ? elements : [], null,
                                                   { repairBindings: true });
    const state = ExcalidrawLib.restoreAppState(appState || {}, editor.getAppState());
    editor.updateScene({ elements: restored, appState: state,
                         captureUpdate: ExcalidrawLib.CaptureUpdateAction.NEVER });
    if (restored.length) editor.scrollToContent(restored, { fitToContent: false });
    const shown = editor.getSceneElementsIncludingDeleted();
    lastSignature = signatureOf(shown, state, editor.getFiles());
    store(sceneText(shown, state, editor.getFiles()));
    return { success: true, message: 'Loaded ' + restored.length + ' elements' };
  } catch (e) {
    return { success: false, message: String((e && e.message) || e) };
  }
};

window.getDiagramData = function () {
  if (!editor) return null;
  return JSON.parse(sceneText(editor.getSceneElementsIncludingDeleted(), editor.getAppState(), editor.getFiles()));
};

// The editor saves files through a link that is never put into the document;
// clicked inside it, the host's link listener sees it.
const nativeClick = HTMLAnchorElement.prototype.click;
HTMLAnchorElement.prototype.click = function () {
  if (this.isConnected || !this.hasAttribute('download')) return nativeClick.call(this);
  const address = this.href;
  this.style.display = 'none';
  document.body.appendChild(this);
  try {
    return nativeClick.call(this);
  } finally {
    this.remove();
    if (address.startsWith('blob:')) setTimeout(() => URL.revokeObjectURL(address), 30000);
  }
};

// Ctrl+S stores the canvas (the editor's own "save to file" stays in its menu).
window.addEventListener('keydown', (event) => {
  if ((event.ctrlKey || event.metaKey) && !event.shiftKey && !event.altKey && event.key.toLowerCase() === 's') {
    event.preventDefault();
    event.stopPropagation();
    callHost('saveDiagram');
  }
}, true);

window.addEventListener('error', (event) => callHost('onExcalidrawError', String(event.message)));
window.addEventListener('unhandledrejection', (event) =>
  callHost('onExcalidrawError', String((event.reason && event.reason.message) || event.reason)));

function onEditorReady(api) {
  if (!api || editor === api) return;
  editor = api;
  window.ExcalidrawApp = api;
  callHost('onExcalidrawReady');
}

const root = ReactDOM.createRoot(document.getElementById('app'));
root.render(
  React.createElement(
    'div',
    { className: 'excalidraw-wrapper', style: { width: '100%', height: '100%' } },
    React.createElement(ExcalidrawLib.Excalidraw, {
      langCode: 'ko-KR',
      excalidrawAPI: onEditorReady,
      onChange: onSceneChange,
    }),
  ),
);
