// d3-force's tick on the graph bench's graph, for comparison with our layout
// step: node d3_tick.js <graph.json> prints the time of each tick in ms as a
// JSON array. The graph file holds {width, height, x: [...], y: [...], edges: [[a, b], ...]};
// the vertices start where our layout left them, with d3-force's default
// many-body (θ 0.9), link and centre forces.
const fs = require('fs');
const d3 = require('d3-force');

const graph = JSON.parse(fs.readFileSync(process.argv[2], 'utf8'));
const nodes = graph.x.map((x, i) => ({ x, y: graph.y[i] }));
const links = graph.edges.map(([source, target]) => ({ source, target }));
const simulation = d3.forceSimulation(nodes)
  .force('charge', d3.forceManyBody())
  .force('link', d3.forceLink(links))
  .force('center', d3.forceCenter(graph.width / 2, graph.height / 2))
  .alphaDecay(0)
  .stop();
for (let i = 0; i < 60; ++i) // warm the compiler up
  simulation.tick();
const times = [];
for (let i = 0; i < 200; ++i) {
  const start = process.hrtime.bigint();
  simulation.tick();
  times.push(Number(process.hrtime.bigint() - start) / 1e6);
}
console.log(JSON.stringify(times));
