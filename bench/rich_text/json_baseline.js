// JSON.parse and JSON.stringify of the bench's 10,000-operation Delta text,
// for comparison with the ordered value: node json_baseline.js <file>
// (rich_text_bench runs it on the text it reads and writes).
const fs = require('fs');
const text = fs.readFileSync(process.argv[2], 'utf8');
function median(f) {
  const times = [];
  for (let i = 0; i < 200; ++i) {
    const start = process.hrtime.bigint();
    f();
    times.push(Number(process.hrtime.bigint() - start) / 1e6);
  }
  times.sort((a, b) => a - b);
  return times[times.length >> 1];
}
const value = JSON.parse(text);
console.log(`bytes ${Buffer.byteLength(text)} ops ${value.length}`);
console.log(`JSON.parse     ${median(() => JSON.parse(text)).toFixed(3)} ms`);
console.log(`JSON.stringify ${median(() => JSON.stringify(value)).toFixed(3)} ms`);
