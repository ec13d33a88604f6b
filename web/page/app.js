// The page: the network and the farm chosen, the wind speed on its slider,
// and every figure the engine gives for them, redrawn on each change.  The
// engine runs in two Web Workers: one for what follows every change (the
// flow, the sweep, the P-V curve), one for the long studies asked for (the
// limits, the hosting map), which its cancel button ends.
//
// The page's figures are the files the programs write, their columns and
// their numbers; <script id="result"> holds those of the current flow as
// JSON: {"buses": [...], "farms": [...], "summary": {...}}, rows keyed by the
// columns of buses.csv and farms.csv, the summary by summary.csv's quantities.

const NETWORKS = JSON.parse(document.getElementById('networks').textContent);
const WORKER_SOURCE = document.getElementById('engine').textContent + '\n' + document.getElementById('worker').textContent;
const $ = (id) => document.getElementById(id);

// The farm file's ten values, by position (windfarm.txt: a label word before each).
const FARM_FIELDS = ['N', 'bus', 'spare', 'shunt_scale', 'VN', 'R1', 'X1', 'R2', 'X2', 'Xm'];

// ---------------------------------------------------------------- the files

// The rows of a file of the answer, objects keyed by its columns: the
// engine's table of it, numbers as numbers, no value null.
function rowsOf(answer, name) {
  const { columns, rows } = answer.tables[name];
  return rows.map((r) => Object.fromEntries(columns.map((c, k) => [c, r[k]])));
}

// A quantity,value file (summary.csv) as one object.
function quantitiesOf(answer, name) {
  const object = {};
  for (const row of rowsOf(answer, name)) object[row.quantity] = row.value;
  return object;
}

// ---------------------------------------------------------------- the engine

class Engine {
  constructor() {
    this.url = URL.createObjectURL(new Blob([WORKER_SOURCE], { type: 'text/javascript' }));
    this.start();
  }
  start() {
    this.worker = new Worker(this.url);
    this.waiting = new Map();
    this.worker.onmessage = (event) => {
      const answer = event.data;
      const job = this.waiting.get(answer.id);
      if (!job) return;
      if (answer.progress) { if (job.progress) job.progress(...answer.progress); return; }
      this.waiting.delete(answer.id);
      job.resolve(answer);
    };
    // A failure the engine did not catch ends its worker: the studies waiting
    // are told, and a new worker takes the next ones.
    this.worker.onerror = (event) => {
      event.preventDefault();
      const waiting = [...this.waiting.values()];
      this.worker.terminate();
      this.start();
      for (const job of waiting) job.resolve({ answer: { status: 4, message: `the engine failed: ${event.message || 'in its worker'}` }, ms: 0 });
    };
  }
  ask(op, request, progress) {
    const id = (Engine.next = (Engine.next || 0) + 1);
    return new Promise((resolve) => {
      this.waiting.set(id, { resolve, progress });
      this.worker.postMessage({ id, op, ...request });
    });
  }
  // Ends the study running: the worker is stopped and a new one started.
  cancel() {
    this.worker.terminate();
    for (const job of this.waiting.values()) job.resolve({ cancelled: true });
    this.start();
  }
}

// ---------------------------------------------------------------- state

const state = {
  choice: '',          // 'example:NAME', 'case:NAME' or 'file:'
  network: null,       // {key, files, case, label}
  farm: null,          // {name, text, values (the ten, or null where the file has not ten pairs), labels}
  candidates: [],      // the PQ buses [{bus, name}]
  speed: 11,
  speeds: [],          // the listed speeds [{speed_code, speed_m_s}]
  constants: {},
  flow: null,          // the last flow's answer
  sweep: null,
  curve: null, curveKey: '',
  view: 'flow',
};

let flowEngine, studyEngine;

function farmFromText(name, text) {
  const tokens = text.split(/\s+/).filter(Boolean);
  const farm = { name, text, values: null, labels: null };
  if (tokens.length >= 20) {
    farm.labels = FARM_FIELDS.map((_, k) => tokens[2 * k]);
    farm.values = Object.fromEntries(FARM_FIELDS.map((f, k) => [f, tokens[2 * k + 1]]));
  }
  return farm;
}

// The farm file with one value changed: the labels kept, one pair a line.
function setFarmValue(field, text) {
  const farm = state.farm;
  if (!farm.values) return;
  farm.values[field] = text;
  farm.text = FARM_FIELDS.map((f, k) => `${farm.labels[k]} ${farm.values[f]}`).join('\n') + '\n';
}

// The speed as the engine takes it: a listed speed by its code (the
// figures of windflow-flow --speed), any other in m/s on the power curve.
function engineSpeed(speed) {
  const listed = state.speeds.find((s) => s.speed_m_s === speed);
  return listed ? { code: listed.speed_code, m_s: NaN } : { code: 17, m_s: speed };
}

function request() {
  return { network: state.network, farm: { name: state.farm.name, text: state.farm.text }, speed: engineSpeed(state.speed) };
}

function studyKey() {
  return state.network.key + '\n' + state.farm.text;
}

// ---------------------------------------------------------------- choosing

function networkOptions() {
  const select = $('network');
  select.innerHTML = '';
  const group = (label, entries) => {
    const g = document.createElement('optgroup');
    g.label = label;
    for (const [value, text] of entries) {
      const o = document.createElement('option');
      o.value = value;
      o.textContent = text;
      g.appendChild(o);
    }
    select.appendChild(g);
  };
  group(t('examples'), Object.keys(NETWORKS.examples).map((n) => [`example:${n}`, n]));
  group(t('cases'), Object.keys(NETWORKS.cases).map((n) => [`case:${n}`, NETWORKS.cases[n].case]));
  if (state.choice === 'file:') group(t('opened'), [['file:', state.network.label]]);
  select.value = state.choice;
}

function chooseShipped(choice) {
  const [kind, name] = choice.split(':');
  state.choice = choice;
  if (kind === 'example') {
    const files = NETWORKS.examples[name];
    state.network = { key: choice, files: { 'windsystem.txt': files['windsystem.txt'] }, case: '', label: `examples/${name}` };
    state.farm = farmFromText('windfarm.txt', files['windfarm.txt']);
  } else {
    const c = NETWORKS.cases[name];
    state.network = { key: choice, files: { [c.case]: c.files[c.case] }, case: c.case, label: c.case };
    state.farm = farmFromText(c.farm, c.files[c.farm]);
  }
}

// Files the user opened: a case (any of its formats) with or without a farm
// file, or windsystem.txt with or without windfarm.txt.  A farm file is
// windfarm.txt or, beside a case, the other file; without one the farm
// stays as it is (at the case's first PQ bus for a case).
async function chooseFiles(fileList) {
  const files = {};
  for (const f of fileList) files[f.name] = await f.text();
  const names = Object.keys(files);
  const system = names.find((n) => /windsystem/i.test(n));
  const caseName = system ? undefined : names.find((n) => /\.(m|cdf|raw|dat)$/i.test(n)) || names.find((n) => !/windfarm/i.test(n));
  const farmName = names.find((n) => /windfarm/i.test(n)) || names.find((n) => n !== system && n !== caseName);
  const farmText = farmName ? files[farmName] : state.farm.text;
  state.choice = 'file:';
  const key = `file:${Date.now()}`;
  if (system) {
    state.network = { key, files: { 'windsystem.txt': files[system] }, case: '', label: names.join(', ') };
    state.farm = farmFromText(farmName || 'windfarm.txt', farmText);
  } else {
    state.network = { key, files: { [caseName]: files[caseName] }, case: caseName, label: caseName };
    state.farm = farmFromText(farmName || 'windfarm.txt', farmText);
    state.placeOnFirstBus = !farmName;
  }
}

async function loadCandidates() {
  const { answer } = await flowEngine.ask('candidates', request());
  state.candidates = answer.status === 0 ? rowsOf(answer, 'candidates.csv') : [];
  if (state.placeOnFirstBus && state.candidates.length) setFarmValue('bus', String(state.candidates[0].bus));
  state.placeOnFirstBus = false;
  return answer;
}

// ---------------------------------------------------------------- computing

let running = false;
let pending = null;  // {full, since}

// Asks for the figures of the current state: the flow, and with `full` (a
// new network or farm) the sweep and the curve too.  Changes made while the
// engine works are gathered into one request.
function compute(full, since = performance.now()) {
  pending = { full: full || (pending && pending.full), since: pending ? pending.since : since };
  pump();
}

async function pump() {
  if (running || !pending) return;
  const job = pending;
  pending = null;
  running = true;
  document.body.dataset.state = 'computing';
  const flow = await flowEngine.ask('flow', request());
  state.flow = flow;
  showFlow(job.since);
  if (job.full && !pending) {
    const key = studyKey();
    const [curve, sweep] = [await flowEngine.ask('curve', request()), await flowEngine.ask('sweep', request())];
    if (key === studyKey()) {
      state.curve = curve;
      state.curveKey = key;
      state.sweep = sweep;
      showCurve();
      showSweep();
    }
  } else if (job.full) {
    pending.full = true;
  }
  running = false;
  if (pending) pump();
  else document.body.dataset.state = state.flow.answer.status === 0 ? 'ready' : 'error';
}

// ---------------------------------------------------------------- showing

function showError(message) {
  const box = $('error');
  box.hidden = !message;
  box.textContent = message || '';
}

function format(value, digits) {
  return typeof value === 'number' ? value.toFixed(digits) : String(value ?? '');
}

function flowFigures() {
  const a = state.flow && state.flow.answer;
  if (!a || a.status !== 0) return null;
  return { buses: rowsOf(a, 'buses.csv'), farms: rowsOf(a, 'farms.csv'), summary: quantitiesOf(a, 'summary.csv') };
}

function showFlow(since) {
  const a = state.flow.answer;
  const figures = flowFigures();
  $('result').textContent = JSON.stringify(figures || { status: a.status, message: a.message });
  showError(figures ? '' : a.message);
  // What the program writes to standard error beside its files: the case's notes.
  $('notes').hidden = !a.notes;
  $('notes').textContent = a.notes || '';
  const band = state.constants;
  if (figures) {
    const farm = figures.farms[0];
    const s = figures.summary;
    const card = (label, text, warn) => `<div class="card${warn ? ' warn' : ''}"><span>${escapeXml(label)}</span><b>${escapeXml(text)}</b></div>`;
    const outside = (v) => v < band.v_min || v > band.v_max;
    $('cards').innerHTML = [
      card(t('farmP'), `${format(farm.P_MW, 3)} MW`),
      card(t('farmQ'), `${format(farm.Q_Mvar, 3)} Mvar`),
      card(t('slip'), format(farm.slip, 6)),
      card(t('criticalSlip'), format(farm.critical_slip, 6)),
      card(t('farmV'), `${format(farm.V_pu, 4)} p.u.`, outside(farm.V_pu)),
      card(t('slackP'), `${format(s.slack_P_MW, 3)} MW`),
      card(t('slackQ'), `${format(s.slack_Q_Mvar, 3)} Mvar`),
      card(t('lossP'), `${format(s.P_loss_MW, 3)} MW`),
      card(t('lossQ'), `${format(s.Q_loss_Mvar, 3)} Mvar`),
      card(t('Vrange'), `${format(s.V_min_pu, 4)} (${s.V_min_bus}) / ${format(s.V_max_pu, 4)} (${s.V_max_bus})`, outside(s.V_min_pu) || outside(s.V_max_pu)),
    ].join('');
    $('buses').innerHTML = table(figures.buses, (row, column) => column === 'V_pu' && outside(row.V_pu));
    const links = emptied(document.querySelector('[data-downloads=buses]'));
    for (const name of ['buses.csv', 'branches.csv', 'farms.csv', 'summary.csv']) links.appendChild(download(name, a.files[name], 'text/csv', name));
  } else {
    $('cards').innerHTML = `<div class="card warn"><span>${escapeXml(t(a.status === 3 ? 'noSolution' : 'error'))}</span></div>`;
    $('buses').innerHTML = '';
    emptied(document.querySelector('[data-downloads=buses]'));
  }
  showCurve();
  if (state.sweep) showSweep();
  // From the slider's move to the frame that shows its figures.
  const engine = state.flow.ms;
  requestAnimationFrame(() => {
    const total = performance.now() - since;
    $('timing').textContent = t('timing', { total: total.toFixed(1), engine: engine.toFixed(1) });
    $('timing').dataset.ms = total.toFixed(3);
    $('timing').dataset.engineMs = engine.toFixed(3);
  });
}

// A table of a CSV file's rows, in its own columns; `marked(row, column)` cells flagged.
function table(rows, marked = () => false) {
  if (!rows.length) return '';
  const columns = Object.keys(rows[0]);
  const head = columns.map((c) => `<th>${escapeXml(c)}</th>`).join('');
  const body = rows.map((r) => '<tr>' + columns.map((c) => {
    const v = r[c];
    const flagged = marked(r, c);
    return `<td class="${typeof v === 'number' ? 'n' : ''}${flagged ? ' outside' : ''}"${flagged ? ` title="${escapeXml(t('outside'))}"` : ''}>${escapeXml(typeof v === 'number' ? +v.toPrecision(8) : v ?? '')}</td>`;
  }).join('') + '</tr>').join('');
  return `<table><thead><tr>${head}</tr></thead><tbody>${body}</tbody></table>`;
}

function showCurve() {
  const figures = flowFigures();
  const farm = figures && figures.farms[0];
  const base = state.constants.base_MVA;
  const series = [], marks = [];
  let csv = null;
  if (state.curve && state.curveKey === studyKey() && state.curve.answer.status === 0) {
    csv = state.curve.answer.files['limit.csv'];
    const rows = rowsOf(state.curve.answer, 'limit.csv');
    const stable = rows.filter((r) => r.stable === 1), beyond = rows.filter((r) => r.stable !== 1);
    series.push({ points: stable.map((r) => [r.P_farm_pu * base, r.V_wind_pu]), color: '#2563eb', label: t('stableBranch') });
    if (beyond.length)
      series.push({ points: [stable[stable.length - 1], ...beyond].map((r) => [r.P_farm_pu * base, r.V_wind_pu]), color: '#2563eb', dash: '5 4', label: t('beyond') });
    const nose = stable[stable.length - 1];
    marks.push({ x: nose.P_farm_pu * base, y: nose.V_wind_pu, color: '#f59e0b', shape: 'diamond', label: `${t('nose')} ${format(nose.P_farm_pu * base, 2)} MW` });
  }
  if (state.sweep && state.curveKey === studyKey() && state.sweep.answer.status === 0) {
    const rows = rowsOf(state.sweep.answer, 'sweep.csv').filter((r) => typeof r.P_farm_pu === 'number');
    series.push({ points: rows.map((r) => [r.P_farm_pu * base, r.V_wind_pu]), color: '#6b7280', width: 0.001, dots: true, label: t('listedSpeeds') });
  }
  if (farm) marks.push({ x: farm.P_MW, y: farm.V_pu, color: '#dc2626', label: `${t('operatingPoint')} ${format(farm.speed_m_s, 1)} m/s` });
  const bus = state.farm.values ? state.farm.values.bus : '';
  const svg = series.length || marks.length ? linePlot({
    title: t('pvTitle', { bus }), xLabel: t('pvX'), yLabel: t('pvY'), series, marks,
    hlines: [{ y: state.constants.v_min, label: `${state.constants.v_min}` }, { y: state.constants.v_max, label: `${state.constants.v_max}` }],
  }) : '';
  figure('pv', svg, 'pv-curve', csv && { 'limit.csv': csv });
}

function showSweep() {
  const a = state.sweep && state.sweep.answer;
  if (!a || a.status !== 0) {
    figure('sweep-plot', '', 'sweep', null);
    $('sweep-table').innerHTML = a ? `<p class="error">${escapeXml(a.message)}</p>` : '';
    return;
  }
  const csv = a.files['sweep.csv'];
  const rows = rowsOf(a, 'sweep.csv');
  const solved = rows.filter((r) => typeof r.V_wind_pu === 'number');
  const base = state.constants.base_MVA;
  const at = [{ x: state.speed, label: `${state.speed} m/s` }];
  const across = { xLabel: t('sweepX'), xRange: [0, 25], vlines: at, width: 420, height: 300 };
  const voltage = linePlot({
    ...across, title: t('sweepV'), yLabel: 'p.u.',
    series: [{ points: solved.map((r) => [r.speed_m_s, r.V_wind_pu]), color: '#2563eb', dots: true }],
    hlines: [{ y: state.constants.v_min, label: `${state.constants.v_min}` }, { y: state.constants.v_max, label: `${state.constants.v_max}` }],
  });
  const powers = linePlot({
    ...across, title: t('sweepPowers'), yLabel: 'MW, Mvar',
    series: [
      { points: solved.map((r) => [r.speed_m_s, r.P_farm_pu * base]), color: '#16a34a', dots: true, label: 'P, MW' },
      { points: solved.map((r) => [r.speed_m_s, r.Q_farm_pu * base]), color: '#9333ea', dots: true, label: 'Q, Mvar' },
    ],
  });
  const slip = linePlot({
    ...across, title: t('slip'), yLabel: t('slip'),
    series: [{ points: solved.map((r) => [r.speed_m_s, r.slip]), color: '#ea580c', dots: true }],
  });
  emptied($('sweep-plot'));
  for (const [svg, name] of [[voltage, 'sweep-voltage'], [powers, 'sweep-powers'], [slip, 'sweep-slip']])
    $('sweep-plot').appendChild(plotWithDownloads(svg, name, { 'sweep.csv': csv }));
  $('sweep-table').innerHTML = table(rows, (r, c) => c === 'V_violation' && Boolean(r.V_violation));
}

// A figure with its SVG and the downloads of the SVG and its files.
function figure(id, svg, name, files) {
  const box = emptied($(id));
  if (svg) box.appendChild(plotWithDownloads(svg, name, files));
}

function plotWithDownloads(svg, name, files) {
  const box = document.createElement('div');
  box.className = 'plot';
  box.innerHTML = svg;
  const links = document.createElement('div');
  links.className = 'downloads';
  links.appendChild(download(`${name}.svg`, svg, 'image/svg+xml', 'SVG'));
  for (const [file, text] of Object.entries(files || {})) links.appendChild(download(file, text, 'text/csv', file));
  box.appendChild(links);
  return box;
}

// The element emptied, the files its links offered let go.
function emptied(element) {
  for (const a of element.querySelectorAll('a[download]')) URL.revokeObjectURL(a.href);
  element.innerHTML = '';
  return element;
}

function download(name, text, type, label) {
  const a = document.createElement('a');
  a.href = URL.createObjectURL(new Blob([text], { type }));
  a.download = name;
  a.textContent = label;
  return a;
}

// ---------------------------------------------------------------- the long studies

async function runLimits() {
  const status = $('limits-progress');
  $('limits-run').disabled = true;
  $('limits-cancel').hidden = false;
  status.textContent = t('computing');
  const started = performance.now();
  const answer = await studyEngine.ask('limit', request());
  $('limits-run').disabled = false;
  $('limits-cancel').hidden = true;
  if (answer.cancelled) { status.textContent = t('cancelled'); return; }
  status.textContent = `${((performance.now() - started) / 1000).toFixed(2)} s`;
  const a = answer.answer;
  emptied($('limits'));
  if (a.status !== 0) { $('limits').innerHTML = `<p class="error">${escapeXml(a.message)}</p>`; return; }
  const s = quantitiesOf(a, 'summary.csv');
  const base = state.constants.base_MVA;
  const rows = [
    [t('P_max'), `${format(s.P_max_pu * base, 3)} MW`],
    [t('N_max'), s.N_max],
    [t('margin'), format(s.margin, 4)],
    ...hostRows(s),
    [t('capacitor'), `${s.Q_cap_min_mvar === null ? '–' : format(s.Q_cap_min_mvar, 3)} … ${s.Q_cap_max_mvar === null ? '–' : format(s.Q_cap_max_mvar, 3)} Mvar`],
  ];
  $('limits').innerHTML = '<table class="figures">' + rows.map(([k, v]) => `<tr><th>${escapeXml(k)}</th><td>${escapeXml(v)}</td></tr>`).join('') + '</table>' +
    '<h3>summary.csv</h3>' + table(rowsOf(a, 'summary.csv')) + '<h3>hosting.csv</h3>' + table(rowsOf(a, 'hosting.csv'));
  const links = document.createElement('div');
  links.className = 'downloads';
  for (const file of ['summary.csv', 'limit.csv', 'qv.csv', 'hosting.csv']) links.appendChild(download(file, a.files[file], 'text/csv', file));
  $('limits').appendChild(links);
  // The Q-V curve of the farm's bus at the strongest wind, its lowest point the reactive margin.
  const qv = rowsOf(a, 'qv.csv');
  if (qv.length) {
    const marks = typeof s.Q_margin_Mvar === 'number'
      ? [{ x: s.V_at_Q_margin_pu, y: s.Q_margin_Mvar, color: '#f59e0b', shape: 'diamond', label: `${t('qvMargin')} ${format(s.Q_margin_Mvar, 2)} Mvar` }] : [];
    const svg = linePlot({
      title: t('qvTitle', { bus: state.farm.values ? state.farm.values.bus : '' }),
      xLabel: t('pvY'), yLabel: t('qvY'), marks, xRange: [Math.min(...qv.map((r) => r.V_pu)), Math.max(...qv.map((r) => r.V_pu))],
      series: [{ points: qv.map((r) => [r.V_pu, r.Q_Mvar]), color: '#2563eb' }],
    });
    $('limits').appendChild(plotWithDownloads(svg, 'qv-curve', { 'qv.csv': a.files['qv.csv'] }));
  }
}

// N_host of the farm's bus, its MW at the strongest wind, the limit that
// binds it and the element that binds (a bus or a branch; none for the
// machines' own nose or the network's fold), as summary.csv gives them.
function hostRows(s) {
  if (s.N_host === undefined || s.N_host === null) return [];
  const limit = t(`limit_${s.host_limited_by}`);
  const element = s.host_element ? `, ${s.host_element}` : '';
  return [[t('N_host'), `${s.N_host} (${format(s.P_host_MW, 1)} MW; ${limit}${element})`]];
}

const LIMIT_COLOURS = { stability: '#2563eb', voltage: '#f59e0b', thermal: '#dc2626' };

async function runHosting() {
  const status = $('hosting-progress'), bar = $('hosting-bar');
  $('hosting-run').disabled = true;
  $('hosting-cancel').hidden = false;
  bar.hidden = false;
  bar.value = 0;
  status.textContent = t('computing');
  const started = performance.now();
  const answer = await studyEngine.ask('hosting', request(), (done, total) => {
    bar.max = total;
    bar.value = done;
    status.textContent = t('hostingProgress', { done, total });
  });
  $('hosting-run').disabled = false;
  $('hosting-cancel').hidden = true;
  bar.hidden = true;
  if (answer.cancelled) { status.textContent = t('cancelled'); return; }
  const a = answer.answer;
  emptied($('hosting-plot'));
  if (a.status !== 0) { $('hosting-table').innerHTML = `<p class="error">${escapeXml(a.message)}</p>`; status.textContent = ''; return; }
  const rows = rowsOf(a, 'hosting.csv');
  status.textContent = t('hostingDone', { n: rows.length, s: ((performance.now() - started) / 1000).toFixed(2) });
  $('hosting-table').dataset.ms = (performance.now() - started).toFixed(0);
  const ranked = rows.filter((r) => typeof r.N_host === 'number').sort((x, y) => y.N_host - x.N_host);
  const svg = barPlot({
    title: t('hostingTitle'), yLabel: t('hostingY'),
    bars: ranked.map((r) => ({ label: String(r.bus), value: r.N_host, color: LIMIT_COLOURS[r.host_limited_by] || '#6b7280' })),
    legend: Object.entries(LIMIT_COLOURS).map(([k, color]) => ({ color, label: t(`limit_${k}`) })),
  });
  figure('hosting-plot', svg, 'hosting', { 'hosting.csv': a.files['hosting.csv'] });
  $('hosting-table').innerHTML = table(rows);
}

// ---------------------------------------------------------------- the controls

function showTexts() {
  document.documentElement.lang = language === 'zh' ? 'zh-CN' : 'en';
  document.title = `windflow – ${t('subtitle')}`;
  for (const el of document.querySelectorAll('[data-text]')) el.textContent = t(el.dataset.text);
  for (const b of document.querySelectorAll('[data-lang]')) b.classList.toggle('on', b.dataset.lang === language);
  networkOptions();
  showSpeed();
  if (state.flow) { showFlow(performance.now()); showSweep(); }
}

function showFarm() {
  const values = state.farm.values || {};
  const select = $('bus');
  select.innerHTML = '';
  const buses = state.candidates.map((c) => String(c.bus));
  if (values.bus !== undefined && !buses.includes(values.bus)) buses.unshift(values.bus);
  for (const bus of buses) {
    const c = state.candidates.find((x) => String(x.bus) === bus);
    const o = document.createElement('option');
    o.value = bus;
    o.textContent = c && c.name ? `${bus} ${c.name}` : bus;
    select.appendChild(o);
  }
  select.value = values.bus ?? '';
  $('N').value = values.N ?? '';
  for (const input of document.querySelectorAll('[data-farm]')) input.value = values[input.dataset.farm] ?? '';
  for (const input of document.querySelectorAll('aside .fields input, aside .fields select')) input.disabled = !state.farm.values;
  $('source').textContent = state.network.label + (state.network.case ? ` + ${state.farm.name}` : '');
}

function showSpeed() {
  const listed = state.speeds.find((s) => s.speed_m_s === state.speed);
  $('speed').value = state.speed;
  $('speed-value').textContent = `${state.speed} m/s`;
  $('speed-note').textContent = !listed ? t('speedUnlisted')
    : listed.speed_code === 0 ? t('speedRated') : t('speedListed', { v: listed.speed_code });
}

function speedTicks() {
  const list = $('listed-speeds'), ticks = $('speed-ticks');
  list.innerHTML = '';
  ticks.innerHTML = '';
  for (const s of state.speeds) {
    const o = document.createElement('option');
    o.value = s.speed_m_s;
    list.appendChild(o);
    const tick = document.createElement('span');
    tick.style.left = `${(s.speed_m_s / 25) * 100}%`;
    tick.title = `${s.speed_m_s} m/s`;
    ticks.appendChild(tick);
  }
}

async function networkChanged() {
  document.body.dataset.state = 'computing';
  state.curve = state.sweep = null;
  const answer = await loadCandidates();
  networkOptions();
  showFarm();
  if (answer.status !== 0 && !state.network.case) { /* the flow says what is wrong */ }
  compute(true);
}

function wire() {
  $('network').addEventListener('change', () => { chooseShipped($('network').value); networkChanged(); });
  $('files').addEventListener('change', async () => {
    if (!$('files').files.length) return;
    await chooseFiles($('files').files);
    $('files').value = '';
    networkChanged();
  });
  $('bus').addEventListener('change', () => { setFarmValue('bus', $('bus').value); showFarm(); compute(true); });
  // What is typed goes into the farm file as it is, and the engine says what
  // is wrong with it; an empty field is one still being typed.
  const typed = (field, input) => input.addEventListener('input', () => {
    const text = input.value.trim();
    if (!text || /\s/.test(text)) return;
    setFarmValue(field, text);
    compute(true);
  });
  typed('N', $('N'));
  for (const input of document.querySelectorAll('[data-farm]')) typed(input.dataset.farm, input);
  $('speed').addEventListener('input', () => {
    const since = performance.now();
    state.speed = Number($('speed').value);
    showSpeed();
    compute(false, since);
  });
  for (const b of document.querySelectorAll('[data-lang]'))
    b.addEventListener('click', () => {
      language = b.dataset.lang;
      try { localStorage.setItem('windflow-language', language); } catch (e) { /* a file:// page may have no storage */ }
      showTexts();
    });
  for (const b of document.querySelectorAll('[data-view]'))
    b.addEventListener('click', () => showView(b.dataset.view));
  $('limits-run').addEventListener('click', runLimits);
  $('hosting-run').addEventListener('click', runHosting);
  $('limits-cancel').addEventListener('click', () => studyEngine.cancel());
  $('hosting-cancel').addEventListener('click', () => studyEngine.cancel());
}

function showView(view) {
  state.view = view;
  for (const b of document.querySelectorAll('[data-view]')) b.classList.toggle('on', b.dataset.view === view);
  for (const v of document.querySelectorAll('.view')) v.hidden = v.id !== `view-${view}`;
}

// windflow.html?example=ieee14&bus=3&N=30&speed=11, or case=case300 (and view=).
function fromQuery() {
  const q = new URLSearchParams(location.search);
  if (q.has('case') && NETWORKS.cases[q.get('case')]) chooseShipped(`case:${q.get('case')}`);
  else chooseShipped(`example:${NETWORKS.examples[q.get('example')] ? q.get('example') : 'ieee14'}`);
  if (q.has('bus')) setFarmValue('bus', q.get('bus'));
  if (q.has('N')) setFarmValue('N', q.get('N'));
  if (q.has('speed') && Number.isFinite(Number(q.get('speed')))) state.speed = Math.min(25, Math.max(0, Number(q.get('speed'))));
  if (q.has('lang') && TEXTS[q.get('lang')]) language = q.get('lang');
  showView(q.get('view') || 'flow');
}

async function start() {
  try { language = chosenLanguage(); } catch (e) { language = 'en'; }
  flowEngine = new Engine();
  studyEngine = new Engine();
  const { answer } = await flowEngine.ask('constants', { network: { key: '', files: {}, case: '' }, farm: { name: 'windfarm.txt', text: '' } });
  if (answer.status !== 0) throw new Error(answer.message);
  state.speeds = rowsOf(answer, 'speeds.csv').sort((a, b) => a.speed_m_s - b.speed_m_s);
  state.constants = quantitiesOf(answer, 'constants.csv');
  fromQuery();
  speedTicks();
  wire();
  showTexts();
  await networkChanged();
}

start().catch((error) => {
  showError(String(error && error.message || error));
  document.body.dataset.state = 'error';
});
