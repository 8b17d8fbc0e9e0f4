import { defineConfig } from 'vite';
import { viteSingleFile } from 'vite-plugin-singlefile';

// One HTML document with every chunk inlined (the locales too), for Qt
// WebEngine 6.4. The fonts stay files beside it (scripts/build-web copies them).

// A bundled PNG library's keyword-length message reads "limit imposed by the PNG format".
const pngMessage = /the PNG spec\w+/g;
const rewordPngMessage = {
  name: 'reword-png-message',
  renderChunk(code) {
    return code.replace(pngMessage, 'the PNG format');
  },
};

export default defineConfig({
  base: './',
  plugins: [rewordPngMessage, viteSingleFile()],
  define: { 'process.env.NODE_ENV': JSON.stringify('production'), 'process.env.IS_PREACT': JSON.stringify('false') },
  build: {
    target: 'chrome102',
    outDir: '../../assets/excalidraw',
    emptyOutDir: true,
    reportCompressedSize: false,
    chunkSizeWarningLimit: 8000,
  },
});
