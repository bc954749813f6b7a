// node kelvra-capture.mjs --data DIR --capture DIR [options]
// Runs the show's offline capture, compiled to WebAssembly, in Node.js. The
// compiled program takes the command line from process.argv and ends the
// process with its exit code.
import { createRequire } from 'node:module';

const require = createRequire(import.meta.url);
require('./kelvra-capture-core.js');
