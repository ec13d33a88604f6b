// windflow.html in a real browser: Debian's chromium, driven by
// playwright-core, opens the page from disk (file://) as a student would and
// reads its figures against windflow-flow's files, run on the same inputs.
//
//   node --test web/tests/          (from the source folder)
//
// WINDFLOW_PAGE names the page (default build-web/web/windflow.html),
// WINDFLOW_BUILD the native build with windflow-flow (default build),
// CHROMIUM the browser (default: chromium on the PATH), WINDFLOW_SCREENSHOTS
// the folder for the screenshots of every view (default: beside the page).
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { chromium } from 'playwright-core';

const source = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const page = path.resolve(process.env.WINDFLOW_PAGE || path.join(source, 'build-web/web/windflow.html'));
const build = path.resolve(process.env.WINDFLOW_BUILD || path.join(source, 'build'));
const screenshots = path.resolve(process.env.WINDFLOW_SCREENSHOTS || path.join(path.dirname(page), 'screenshots'));

function chromiumPath() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  for (const dir of (process.env.PATH || '').split(path.delimiter)) {
    const candidate = path.join(dir, 'chromium');
    if (fs.existsSync(candidate)) return candidate;
  }
  throw new Error('chromium not found on the PATH (set CHROMIUM)');
}

let browser;
before(async () => {
  // The flags keep a browser without a network from trying to reach one.
  browser = await chromium.launch({
    executablePath: chromiumPath(),
    args: ['--disable-gpu', '--no-first-run', '--disable-background-networking', '--disable-component-update', '--disable-sync'],
  });
  fs.mkdirSync(screenshots, { recursive: true });
});
after(async () => { if (browser) await browser.close(); });

// ------------------------------------------------------------ the programs

// The program's CSV rows, read here on their own (RFC 4180: a quoted field
// may hold commas and doubled quotes), not by the page's reader.
function parseCsv(text) {
  const field = /"((?:[^"]|"")*)"|([^,\n]*)/y;
  return text.split('\n').filter((line) => line !== '').map((line) => {
    const fields = [];
    field.lastIndex = 0;
    for (;;) {
      const m = field.exec(line);
      fields.push(m[1] !== undefined ? m[1].replace(/""/g, '"') : m[2]);
      if (field.lastIndex >= line.length || line[field.lastIndex] !== ',') break;
      field.lastIndex += 1;
    }
    return fields;
  });
}

// windflow-flow in a fresh folder holding `files` (name: text), with `args`:
// its four files, or its message and status.
function windflowFlow(files, args) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'windflow-page-'));
  for (const [name, text] of Object.entries(files)) fs.writeFileSync(path.join(dir, name), text);
  const run = spawnSync(path.join(build, 'windflow-flow'), [...args, '--out', 'out'], { cwd: dir, encoding: 'utf8' });
  const result = { status: run.status, stderr: run.stderr.trim() };
  if (run.status === 0)
    for (const name of ['buses.csv', 'farms.csv', 'summary.csv']) result[name] = parseCsv(fs.readFileSync(path.join(dir, 'out', name), 'utf8'));
  fs.rmSync(dir, { recursive: true, force: true });
  return result;
}

const example = (name) => ({
  'windsystem.txt': fs.readFileSync(path.join(source, 'examples', name, 'windsystem.txt'), 'utf8'),
  'windfarm.txt': fs.readFileSync(path.join(source, 'examples', name, 'windfarm.txt'), 'utf8'),
});

// The farm file with its bus and N replaced, as the page's query string asks.
function farmWith(text, { bus, N }) {
  const lines = text.split('\n');
  if (N !== undefined) lines[0] = lines[0].replace(/\S+$/, String(N));
  if (bus !== undefined) lines[1] = lines[1].replace(/\S+$/, String(bus));
  return lines.join('\n');
}

// Every figure of the page's JSON equals the program's file's to 1e-9
// (relative to its size beyond 1), every text field exactly; the columns are
// the file's own.  The solve's time is the one figure of its own.
function sameFigures(json, program, where) {
  const close = (a, b, what) => {
    if (typeof a === 'number') {
      const expected = Number(b);
      assert.ok(Math.abs(a - expected) <= 1e-9 * Math.max(1, Math.abs(expected)), `${where} ${what}: page ${a}, windflow-flow ${b}`);
    } else {
      assert.equal(a, b, `${where} ${what}`);
    }
  };
  for (const file of ['buses', 'farms']) {
    const [header, ...rows] = program[`${file}.csv`];
    assert.equal(json[file].length, rows.length, `${where} ${file}: rows`);
    rows.forEach((row, k) => {
      assert.deepEqual(Object.keys(json[file][k]), header, `${where} ${file}.csv columns`);
      header.forEach((column, c) => close(json[file][k][column], row[c], `${file}[${k}].${column}`));
    });
  }
  const [, ...quantities] = program['summary.csv'];
  assert.deepEqual(Object.keys(json.summary), quantities.map((q) => q[0]), `${where} summary.csv quantities`);
  for (const [quantity, v] of quantities) if (quantity !== 'solve_ms') close(json.summary[quantity], v, `summary.${quantity}`);
}

// ------------------------------------------------------------ the page

async function open(query, { language = 'en-US' } = {}) {
  const context = await browser.newContext({ locale: language, viewport: { width: 1400, height: 1000 } });
  const tab = await context.newPage();
  const problems = [];
  tab.on('pageerror', (error) => problems.push(error.message));
  await tab.goto(pathToFileURL(page).href + (query ? `?${query}` : ''));
  await settled(tab);
  tab.problems = problems;
  return tab;
}

// The page has shown the figures of its state (or its message).
async function settled(tab) {
  await tab.waitForFunction(() => ['ready', 'error'].includes(document.body.dataset.state), null, { timeout: 60000 });
}

const result = (tab) => tab.evaluate(() => JSON.parse(document.getElementById('result').textContent));

// ------------------------------------------------------------ the tests

describe('windflow.html opened from disk', () => {
  test('is one file under 3 MB that asks for nothing beyond itself', async () => {
    assert.ok(fs.statSync(page).size < 3 * 1024 * 1024, `${page}: ${fs.statSync(page).size} bytes`);
    const context = await browser.newContext();
    const tab = await context.newPage();
    const asked = [];
    tab.on('request', (r) => { if (!r.url().startsWith('file:') && !r.url().startsWith('blob:') && !r.url().startsWith('data:')) asked.push(r.url()); });
    await tab.goto(pathToFileURL(page).href + '?example=wscc9&speed=11');
    await settled(tab);
    assert.deepEqual(asked, []);
    await context.close();
  });

  test("the query string's example, bus, N and speed: windflow-flow's figures", async () => {
    const tab = await open('example=ieee14&bus=3&N=30&speed=11');
    assert.equal(await tab.evaluate(() => document.body.dataset.state), 'ready');
    sameFigures(await result(tab), windflowFlow(example('ieee14'), ['--speed', '11']), 'ieee14 at 11 m/s');
    // Another bus and size than the file's, asked in the query string.
    await tab.goto(pathToFileURL(page).href + '?example=ieee14&bus=5&N=45&speed=15');
    await settled(tab);
    const files = example('ieee14');
    files['windfarm.txt'] = farmWith(files['windfarm.txt'], { bus: 5, N: 45 });
    sameFigures(await result(tab), windflowFlow(files, ['--speed', '15']), 'ieee14, 45 turbines at bus 5, 15 m/s');
    assert.deepEqual(tab.problems, []);
    await tab.context().close();
  });

  test('each example at three speeds, and a published case: windflow-flow to 1e-9', async () => {
    const examples = fs.readdirSync(path.join(source, 'examples')).filter((n) => fs.existsSync(path.join(source, 'examples', n, 'windsystem.txt')));
    assert.ok(examples.length >= 3);
    const tab = await open('');
    for (const name of examples)
      for (const [speed, code] of [[5, '5'], [13.5, '0'], [21, '21']]) {
        await tab.goto(pathToFileURL(page).href + `?example=${name}&speed=${speed}`);
        await settled(tab);
        sameFigures(await result(tab), windflowFlow(example(name), ['--speed', code]), `${name} at ${speed} m/s`);
      }
    await tab.goto(pathToFileURL(page).href + '?case=case300&speed=11');
    await settled(tab);
    const cases = path.join(source, 'bench/cases');
    sameFigures(await result(tab), windflowFlow({}, ['--case', path.join(cases, 'case300.m'), '--farm', path.join(cases, 'case300-farm.txt'), '--speed', '11']), 'case300 at 11 m/s');
    assert.deepEqual(tab.problems, []);
    await tab.context().close();
  });

  test("the slider's move recomputes: the figures of the new speed", async () => {
    const tab = await open('example=wscc9&speed=11');
    const before = await result(tab);
    await tab.locator('#speed').fill('17');
    await tab.waitForFunction(() => JSON.parse(document.getElementById('result').textContent).farms?.[0]?.speed_m_s === 17, null, { timeout: 30000 });
    await settled(tab);
    const moved = await result(tab);
    assert.notEqual(moved.farms[0].P_MW, before.farms[0].P_MW);
    sameFigures(moved, windflowFlow(example('wscc9'), ['--speed', '17']), 'wscc9 slid to 17 m/s');
    const ms = Number(await tab.locator('#timing').getAttribute('data-ms'));
    assert.ok(ms > 0, 'the page says how long the slider took');
    await tab.context().close();
  });

  test("a bad file shows the program's message, file:line: what, and the page stays", async () => {
    const tab = await open('example=ieee14&speed=11');
    const bad = example('ieee14');
    bad['windfarm.txt'] = bad['windfarm.txt'].replace('shunt_scale 1.0', 'shunt_scale x');
    const program = windflowFlow(bad, ['--speed', '11']);
    assert.equal(program.status, 2);
    await tab.locator('#files').setInputFiles(Object.entries(bad).map(([name, text]) => ({ name, mimeType: 'text/plain', buffer: Buffer.from(text) })));
    await tab.waitForFunction(() => document.body.dataset.state === 'error', null, { timeout: 30000 });
    assert.equal((await tab.locator('#error').textContent()).trim(), program.stderr);
    assert.match(program.stderr, /^windfarm\.txt:4: /);
    assert.deepEqual(await result(tab), { status: 2, message: program.stderr });
    // Mended in the page, it computes again.
    await tab.locator('[data-farm=shunt_scale]').fill('1.0');
    await tab.waitForFunction(() => document.body.dataset.state === 'ready', null, { timeout: 30000 });
    assert.ok(await tab.locator('#error').isHidden());
    await tab.context().close();
  });

  test('every view, in English and in Chinese: a screenshot of each', async () => {
    for (const language of ['en-US', 'zh-CN']) {
      const tab = await open('example=ieee14&speed=11', { language });
      const tag = language.slice(0, 2);
      assert.equal(await tab.evaluate(() => document.documentElement.lang), tag === 'zh' ? 'zh-CN' : 'en');
      await tab.screenshot({ path: path.join(screenshots, `flow-${tag}.png`), fullPage: true });
      await tab.locator('[data-view=sweep]').click();
      await tab.screenshot({ path: path.join(screenshots, `sweep-${tag}.png`), fullPage: true });
      await tab.locator('[data-view=limits]').click();
      await tab.locator('#limits-run').click();
      await tab.waitForSelector('#limits table', { timeout: 60000 });
      await tab.screenshot({ path: path.join(screenshots, `limits-${tag}.png`), fullPage: true });
      await tab.locator('[data-view=hosting]').click();
      await tab.locator('#hosting-run').click();
      await tab.waitForSelector('#hosting-plot svg', { timeout: 60000 });
      await tab.screenshot({ path: path.join(screenshots, `hosting-${tag}.png`), fullPage: true });
      assert.deepEqual(tab.problems, []);
      await tab.context().close();
    }
  });
});
