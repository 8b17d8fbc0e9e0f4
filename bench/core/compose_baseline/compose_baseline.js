// quill-delta's compose of the core benchmark's document and change, for
// comparison: node compose_baseline.js <document.json> <change.json>
// Prints the median time and the number of operations of the result.
const fs = require('fs');
const m = require('quill-delta');
const Delta = m.default || m;
const doc = new Delta(JSON.parse(fs.readFileSync(process.argv[2], 'utf8')));
const change = new Delta(JSON.parse(fs.readFileSync(process.argv[3], 'utf8')));
const times = [];
let result;
for (let i = 0; i < 200; ++i) {
  const start = process.hrtime.bigint();
  result = doc.compose(change);
  times.push(Number(process.hrtime.bigint() - start) / 1e6);
}
times.sort((a, b) => a - b);
console.log(`compose ${times[times.length >> 1].toFixed(3)} ms`);
console.log(`ops ${result.ops.length}`);
