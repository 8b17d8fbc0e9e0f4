import { defineConfig } from 'vite';
import { viteSingleFile } from 'vite-plugin-singlefile';
import { autoloaderPin } from './autoloader-pin.js';

// One HTML document with every chunk inlined, for Qt WebEngine 6.4.
export default defineConfig({
  base: './',
  plugins: [viteSingleFile(), autoloaderPin()],
  build: {
    target: 'chrome102',
    outDir: '../../assets/markmap',
    emptyOutDir: true,
    reportCompressedSize: false,
  },
});
