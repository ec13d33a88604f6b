// The engine's side of the page, in a Web Worker: the page's window never
// waits for a study.  It follows the engine's script (windflowEngine, the
// studies of src/study behind web/binding.cc) in the worker's source.
//
// A request {id, op, network, farm, speed}: network = {key, files, case}
// (files by name, written into the engine's working folder once per key;
// case the case file's name, '' for windsystem.txt), farm = {name, text},
// the farm file.  The answer {id, op, answer, ms}: the study's files or its
// message (binding.cc), ms the time of the call.  A study that says how far
// it is posts {id, op, progress: [done, total]} on the way.

const engine = windflowEngine();
let calls = null;
let networkKey = null;
let networkFiles = [];

engine.then((m) => {
  m.FS.mkdir('/work');
  m.FS.chdir('/work');
  calls = {
    candidates: m.cwrap('windflow_candidates', 'string', ['string', 'string']),
    flow: m.cwrap('windflow_flow', 'string', ['string', 'string', 'number', 'number']),
    sweep: m.cwrap('windflow_sweep', 'string', ['string', 'string']),
    curve: m.cwrap('windflow_curve', 'string', ['string', 'string']),
    limit: m.cwrap('windflow_limit', 'string', ['string', 'string']),
    hosting: m.cwrap('windflow_hosting', 'string', ['string', 'string']),
    constants: m.cwrap('windflow_constants', 'string', []),
  };
});

function writeNetwork(m, network) {
  if (network.key === networkKey) return;
  for (const name of networkFiles) if (m.FS.analyzePath(name).exists) m.FS.unlink(name);
  networkFiles = Object.keys(network.files);
  for (const name of networkFiles) m.FS.writeFile(name, network.files[name]);
  networkKey = network.key;
}

onmessage = async (event) => {
  const { id, op, network, farm, speed } = event.data;  // speed: {code, m_s (NaN at a listed speed)}
  // A browser that cannot run the engine, or an engine that fails, is said
  // in the answer: the page never waits for one that does not come.
  const failed = (what, error) => postMessage({ id, op, answer: { status: 4, message: `${what}: ${error && error.message || error}` }, ms: 0 });
  let m;
  try {
    m = await engine;
  } catch (error) {
    failed('this browser cannot run the engine', error);
    return;
  }
  try {
    writeNetwork(m, network);
    m.FS.writeFile(farm.name, farm.text);
    m.onProgress = (done, total) => postMessage({ id, op, progress: [done, total] });
    const start = performance.now();
    const text = op === 'flow' ? calls.flow(network.case, farm.name, speed.code, speed.m_s)
      : op === 'constants' ? calls.constants() : calls[op](network.case, farm.name);
    const ms = performance.now() - start;
    postMessage({ id, op, answer: JSON.parse(text), ms });
  } catch (error) {
    failed('the engine failed', error);
  }
};
