// The canvas page: the drawing editor filling #app, in Korean, with the
// libraries on the global object for the host's scripts.
import * as ExcalidrawLib from '@excalidraw/excalidraw';
import '@excalidraw/excalidraw/index.css';
import React from 'react';
import * as ReactDOM from 'react-dom/client';

window.ExcalidrawLib = ExcalidrawLib;
window.React = React;
window.ReactDOM = ReactDOM;

const root = ReactDOM.createRoot(document.getElementById('app'));
root.render(
  React.createElement(
    'div',
    { className: 'excalidraw-wrapper', style: { width: '100%', height: '100%' } },
    React.createElement(ExcalidrawLib.Excalidraw, { langCode: 'ko-KR' }),
  ),
);
