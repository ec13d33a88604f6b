// windflow.html in a real browser: Debian's chromium, driven by
// playwright-core, opens the page from disk (file://) as a student would and
// reads its figures against windflow-flow's files, run on the same inputs.
//
//   node --test web/tests/          (from the source folder)
//
// CHROMIUM names the browser (default: chromium on the PATH),
// WINDFLOW_SCREENSHOTS the folder for the screenshots of every view
// (default: beside the page); programs.mjs the page and the programs.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import { chromium } from 'playwright-core';
import { example, farmWith, findBrowser, page, parseCsv, runProgram, sameFigures, sameFile, source, windflowFlow } from './programs.mjs';

const screenshots = path.resolve(process.env.WINDFLOW_SCREENSHOTS || path.join(path.dirname(page), 'screenshots'));

let browser;
before(async () => {
  const chromiumPath = findBrowser('CHROMIUM', 'chromium');
  if (!chromiumPath) throw new Error('chromium not found on the PATH (set CHROMIUM)');
  // The flags keep a browser without a network from trying to reach one.
  browser = await chromium.launch({
    executablePath: chromiumPath,
    args: ['--disable-gpu', '--no-first-run', '--disable-background-networking', '--disable-component-update', '--disable-sync'],
  });
  fs.mkdirSync(screenshots, { recursive: true });
});
after(async () => { if (browser) await browser.close(); });

// The text of the page's download link for `name` in the element `scope`.
const downloaded = (tab, scope, name) =>
  tab.evaluate(async ([s, n]) => (await fetch(document.querySelector(`${s} a[download="${n}"]`).href)).text(), [scope, name]);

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
    // A farm too large for the network: no operating point, said as the program says it (status 3).
    await tab.goto(pathToFileURL(page).href + '?example=ieee14&N=3000&speed=17');
    await settled(tab);
    files['windfarm.txt'] = farmWith(example('ieee14')['windfarm.txt'], { N: 3000 });
    const none = windflowFlow(files, ['--speed', '17']);
    assert.equal(none.status, 3);
    assert.deepEqual(await result(tab), { status: 3, message: none.stderr });
    assert.equal((await tab.locator('#error').textContent()).trim(), none.stderr);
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
    // The sweep over the listed speeds, and each example's: windflow-sweep's sweep.csv.
    for (const name of examples) {
      await tab.goto(pathToFileURL(page).href + `?example=${name}&view=sweep`);
      await settled(tab);
      await tab.waitForSelector('#sweep-plot a[download="sweep.csv"]');
      const sweep = runProgram('windflow-sweep', example(name), [], ['sweep.csv']);
      assert.equal(sweep.status, 0, sweep.stderr);
      sameFile(await downloaded(tab, '#sweep-plot', 'sweep.csv'), sweep['sweep.csv'], `${name} sweep.csv`);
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
    // Between the listed speeds, the power curve's power: linear between 11 and 13 m/s at 12.
    const eleven = windflowFlow(example('wscc9'), ['--speed', '11'])['farms.csv'][1];
    const thirteen = windflowFlow(example('wscc9'), ['--speed', '13'])['farms.csv'][1];
    await tab.locator('#speed').fill('12');
    await tab.waitForFunction(() => JSON.parse(document.getElementById('result').textContent).farms?.[0]?.speed_m_s === 12, null, { timeout: 30000 });
    const between = (await result(tab)).farms[0];
    assert.ok(Math.abs(between.Pm_MW - (Number(eleven[4]) + Number(thirteen[4])) / 2) < 1e-9, `Pm at 12 m/s: ${between.Pm_MW}`);
    assert.ok(between.slip < Number(eleven[7]) && between.slip > Number(thirteen[7]), `the slip at 12 m/s: ${between.slip}`);
    const ms = Number(await tab.locator('#timing').getAttribute('data-ms'));
    assert.ok(ms > 0, 'the page says how long the slider took');
    await tab.context().close();
  });

  test('a case the user opens, in each format, with or without its farm: windflow-flow\'s figures', async () => {
    const cases = path.join(source, 'tests/import/cases');
    const farm = example('ieee14')['windfarm.txt'];
    const tab = await open('example=wscc9&speed=11');
    for (const name of ['ieee14.cdf', 'ieee14_v35.raw', 'ieee14.m']) {
      const text = fs.readFileSync(path.join(cases, name), 'utf8');
      await tab.locator('#files').setInputFiles([{ name, mimeType: 'text/plain', buffer: Buffer.from(text) }]);
      await tab.waitForFunction((n) => document.getElementById('source').textContent.startsWith(n) && document.body.dataset.state === 'ready', name, { timeout: 30000 });
      // Without a farm file, the page's farm at the case's first PQ bus.
      const bus = await tab.locator('#bus').inputValue();
      assert.equal(bus, await tab.locator('#bus option').first().getAttribute('value'));
      const placed = farmWith(farm, { bus });
      sameFigures(await result(tab), windflowFlow({ [name]: text, 'windfarm.txt': placed }, ['--case', name, '--farm', 'windfarm.txt', '--speed', '11']), `${name} at bus ${bus}`);
      // The notes the program writes beside its files are the page's.
      const notes = runProgram('windflow-flow', { [name]: text, 'windfarm.txt': placed }, ['--case', name, '--farm', 'windfarm.txt', '--speed', '11'], []).stderr;
      assert.equal((await tab.locator('#notes').textContent()).trim(), notes);
    }
    // A case with a farm file of its own, opened together.
    const own = farmWith(farm, { bus: 9, N: 20 });
    const text = fs.readFileSync(path.join(cases, 'ieee14.m'), 'utf8');
    await tab.locator('#files').setInputFiles([{ name: 'ieee14.m', mimeType: 'text/plain', buffer: Buffer.from(text) },
      { name: 'farm9.txt', mimeType: 'text/plain', buffer: Buffer.from(own) }]);
    await tab.waitForFunction(() => document.getElementById('bus').value === '9' && document.body.dataset.state === 'ready', null, { timeout: 30000 });
    sameFigures(await result(tab), windflowFlow({ 'ieee14.m': text, 'farm9.txt': own }, ['--case', 'ieee14.m', '--farm', 'farm9.txt', '--speed', '11']), 'ieee14.m with farm9.txt');
    assert.deepEqual(tab.problems, []);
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
    // What is typed in a field goes into the farm file as typed: the program's message on that file.
    await tab.locator('#N').fill('3O');
    await tab.waitForFunction(() => document.body.dataset.state === 'error', null, { timeout: 30000 });
    const typed = windflowFlow({ ...bad, 'windfarm.txt': farmWith(example('ieee14')['windfarm.txt'], { N: '3O' }) }, ['--speed', '11']);
    assert.match(typed.stderr, /^windfarm\.txt:1: /);
    assert.equal((await tab.locator('#error').textContent()).trim(), typed.stderr);
    await tab.context().close();
  });

  test("the limits and the hosting map: windflow-limit's files, the map's progress shown and cancelled", async () => {
    const cases = path.join(source, 'bench/cases');
    const tab = await open('case=case118&view=limits');
    await tab.locator('#limits-run').click();
    await tab.waitForSelector('#limits a[download="summary.csv"]', { timeout: 60000 });
    const args = ['--case', path.join(cases, 'case118.m'), '--farm', path.join(cases, 'case118-farm.txt'), '--jobs', '1'];
    const limit = runProgram('windflow-limit', {}, [...args, '--buses', 'all'], ['summary.csv', 'limit.csv', 'qv.csv', 'hosting.csv']);
    assert.equal(limit.status, 0, limit.stderr);
    for (const name of ['summary.csv', 'limit.csv', 'qv.csv']) sameFile(await downloaded(tab, '#limits', name), limit[name], `case118 ${name}`);
    // N_host of the farm's bus, as windflow-limit --buses 3 has it.
    const host = runProgram('windflow-limit', {}, [...args, '--buses', '3'], ['hosting.csv']);
    sameFile(await downloaded(tab, '#limits', 'hosting.csv'), host['hosting.csv'], 'case118 hosting.csv of bus 3');
    // The hosting answer as summary.csv gives it: the turbines, the MW and the element that binds.
    const summary = Object.fromEntries(parseCsv(limit['summary.csv']).slice(1));
    const answer = `${summary.N_host} (${Number(summary.P_host_MW).toFixed(1)} MW; `;
    const figures = await tab.locator('#limits table.figures').textContent();
    assert.ok(figures.includes(answer), `${figures} holds ${answer}`);
    if (summary.host_element) assert.ok(figures.includes(`, ${summary.host_element})`), `${figures} names ${summary.host_element}`);
    // The P-V curve drawn on every change is the study's own.
    sameFile(await downloaded(tab, '#pv', 'limit.csv'), limit['limit.csv'], 'case118 limit.csv of the P-V curve');
    await tab.locator('[data-view=hosting]').click();
    await tab.locator('#hosting-run').click();
    await tab.waitForSelector('#hosting-plot a[download="hosting.csv"]', { timeout: 60000 });
    sameFile(await downloaded(tab, '#hosting-plot', 'hosting.csv'), limit['hosting.csv'], 'case118 hosting.csv');
    const bars = await tab.locator('#hosting-plot svg rect:has(title)').count();
    assert.equal(bars, parseCsv(limit['hosting.csv']).length - 1, 'a bar for every bus');
    // A longer map shows its progress and stops at Cancel; the page goes on.
    await tab.goto(pathToFileURL(page).href + '?case=case2383wp&view=hosting');
    await settled(tab);
    await tab.locator('#hosting-run').click();
    await tab.waitForFunction(() => Number(document.getElementById('hosting-bar').value) > 0, null, { timeout: 60000 });
    assert.match(await tab.locator('#hosting-progress').textContent(), /^\d+ of \d+ buses$/);
    await tab.locator('#hosting-cancel').click();
    await tab.waitForFunction(() => !document.getElementById('hosting-run').disabled);
    assert.equal(await tab.locator('#hosting-progress').textContent(), 'cancelled');
    await tab.locator('#speed').fill('17');
    await tab.waitForFunction(() => JSON.parse(document.getElementById('result').textContent).farms?.[0]?.speed_m_s === 17, null, { timeout: 30000 });
    assert.deepEqual(tab.problems, []);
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
      // Every plot downloads as an SVG file that reads as one.
      const svgs = await tab.evaluate(async () => Promise.all([...document.querySelectorAll('a[download$=".svg"]')].map(async (a) => {
        const text = await (await fetch(a.href)).text();
        const doc = new DOMParser().parseFromString(text, 'image/svg+xml');
        return { name: a.download, root: doc.documentElement.nodeName, broken: doc.getElementsByTagName('parsererror').length };
      })));
      assert.deepEqual(svgs.map((x) => x.name).sort(), ['hosting.svg', 'pv-curve.svg', 'qv-curve.svg', 'sweep-powers.svg', 'sweep-slip.svg', 'sweep-voltage.svg']);
      for (const svg of svgs) assert.deepEqual([svg.root, svg.broken], ['svg', 0], svg.name);
      assert.deepEqual(tab.problems, []);
      await tab.context().close();
    }
  });
});
