// The page's own timings, in Debian's chromium driven by playwright-core:
// from a move of the wind speed slider to the frame that shows its figures
// (ieee14, case300), the engine's part of it, the hosting map of case118
// from its button to its chart, and the page's size.
//
//   node web/bench/page_speed.mjs [build-web/web/windflow.html] [MOVES]
//
// Prints a Markdown table: the median and the slowest of MOVES moves
// (default 40) over the listed speeds, the map's time of three runs.
import fs from 'node:fs';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import { chromium } from 'playwright-core';

const page = path.resolve(process.argv[2] || 'build-web/web/windflow.html');
const moves = Number(process.argv[3] || 40);
const chromiumPath = process.env.CHROMIUM ||
  (process.env.PATH || '').split(path.delimiter).map((d) => path.join(d, 'chromium')).find((p) => fs.existsSync(p));
const browser = await chromium.launch({
  executablePath: chromiumPath,
  args: ['--disable-gpu', '--no-first-run', '--disable-background-networking', '--disable-component-update', '--disable-sync'],
});
const tab = await browser.newPage({ viewport: { width: 1400, height: 1000 } });
const settled = () => tab.waitForFunction(() => document.body.dataset.state === 'ready', null, { timeout: 120000 });
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const rows = [];

for (const query of ['example=ieee14', 'case=case300']) {
  await tab.goto(`${pathToFileURL(page).href}?${query}&speed=11`);
  await settled();
  const speeds = [5, 7, 9, 11, 13, 13.5, 14, 15, 17, 19, 21];
  const total = [], engine = [];
  for (let k = 0; k < moves; ++k) {
    const speed = speeds[k % speeds.length] === 11 ? 21 : speeds[k % speeds.length];
    const before = await tab.locator('#timing').getAttribute('data-ms');
    await tab.locator('#speed').fill(String(speed));
    await tab.waitForFunction((b) => document.getElementById('timing').dataset.ms !== b && document.body.dataset.state === 'ready', before);
    total.push(Number(await tab.locator('#timing').getAttribute('data-ms')));
    engine.push(Number(await tab.locator('#timing').getAttribute('data-engine-ms')));
    await tab.locator('#speed').fill('11');
    await tab.waitForFunction(() => document.body.dataset.state === 'ready');
  }
  rows.push([`slider to result on screen, ${query.split('=')[1]}`, `${median(total).toFixed(1)} ms (slowest ${Math.max(...total).toFixed(1)}), the engine ${median(engine).toFixed(1)} ms`]);
}

await tab.goto(`${pathToFileURL(page).href}?case=case118&view=hosting`);
await settled();
const maps = [];
for (let k = 0; k < 3; ++k) {
  await tab.locator('#hosting-run').click();
  await tab.waitForFunction(() => !document.getElementById('hosting-run').disabled && document.getElementById('hosting-table').dataset.ms, null, { timeout: 120000 });
  maps.push(Number(await tab.locator('#hosting-table').getAttribute('data-ms')));
  await tab.evaluate(() => { delete document.getElementById('hosting-table').dataset.ms; });
}
rows.push(['the hosting map of case118 in the page', `${(median(maps) / 1000).toFixed(2)} s (${maps.map((m) => (m / 1000).toFixed(2)).join(', ')})`]);
rows.push(['the page file', `${(fs.statSync(page).size / 1e6).toFixed(2)} MB`]);
await browser.close();
console.log('| measure | in the page |\n|---|---|');
for (const [what, figure] of rows) console.log(`| ${what} | ${figure} |`);
