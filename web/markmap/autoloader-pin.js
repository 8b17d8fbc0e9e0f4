// Writes autoloader.json beside the page: the exact autoloader version that the
// exported mind-map files load, its file path in the package and the
// subresource integrity of that file, computed from the installed copy.
import { createHash } from 'node:crypto';
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import path from 'node:path';

export function autoloaderPin() {
  return {
    name: 'autoloader-pin',
    generateBundle() {
      const require = createRequire(import.meta.url);
      const pkgFile = require.resolve('markmap-autoloader/package.json');
      const pkg = JSON.parse(readFileSync(pkgFile, 'utf8'));
      const file = 'dist/index.js';
      const body = readFileSync(path.join(path.dirname(pkgFile), file));
      const integrity = 'sha384-' + createHash('sha384').update(body).digest('base64');
      this.emitFile({
        type: 'asset',
        fileName: 'autoloader.json',
        source: JSON.stringify({ name: pkg.name, version: pkg.version, file, integrity }, null, 2) + '\n',
      });
    },
  };
}
