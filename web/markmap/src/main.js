// The mind-map page: the host pushes Markdown through setMarkmapContent and
// zooms through window.markmap.autoLoader.instances[0].zoom.
import { Transformer, builtInPlugins } from 'markmap-lib';
import { Markmap } from 'markmap-view';
import { zoomTransform } from 'd3';

// Plugins that fetch scripts or styles from a CDN (formulas, highlighting,
// npm links) stay out: the page refers to nothing by address.
const plugins = builtInPlugins.filter((p) => ['checkbox', 'frontmatter', 'sourceLines'].includes(p.name));
const transformer = new Transformer(plugins);
// Markdown comes from models and web pages: raw HTML in it is shown as text.
transformer.md.set({ html: false });

const svg = document.getElementById('mindmap');
const view = Markmap.create(svg, { autoFit: false });

function callHost(name) {
  const call = () => window.hostBridge.callHandler(name).catch(() => {});
  if (window.hostBridge) call();
  else window.addEventListener('hostBridgeReady', call, { once: true });
}

window.isContentSet = false;

window.setMarkmapContent = async (markdown) => {
  const { root } = transformer.transform(String(markdown ?? ''));
  await view.setData(root);
  await view.fit();
  window.isContentSet = true;
  callHost('onMarkmapReady');
};

// The zoom the host scripts drive: its scale is the view's own.
const zoom = {
  get scale() { return zoomTransform(svg).k; },
  scaleTo(k) { view.svg.call(view.zoom.scaleTo, k); },
};
window.markmap = { autoLoader: { instances: [{ markmap: view, zoom }] } };

callHost('onMarkmapPageReady');
