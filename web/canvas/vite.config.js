import { defineConfig } from 'vite';
import { viteSingleFile } from 'vite-plugin-singlefile';

// One HTML document with every chunk inlined (the locales too), for Qt
// WebEngine 6.4. The fonts stay files beside it (scripts/build-web copies them).
export default defineConfig({
  base: './',
  plugins: [viteSingleFile()],
  define: { 'process.env.NODE_ENV': JSON.stringify('production'), 'process.env.IS_PREACT': JSON.stringify('false') },
  build: {
    target: 'chrome102',
    outDir: '../../assets/excalidraw',
    emptyOutDir: true,
    reportCompressedSize: false,
    chunkSizeWarningLimit: 8000,
  },
});
