// windflow.html in Firefox (Debian's firefox-esr, driven by puppeteer-core
// through WebDriver BiDi): opened from disk, its figures those of
// windflow-flow, the slider's move recomputed, and the hosting map computed
// in its worker.  FIREFOX names the browser (default: firefox-esr or
// firefox on the PATH); without one the tests are skipped.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { pathToFileURL } from 'node:url';
import puppeteer from 'puppeteer-core';
import { example, findBrowser, page, sameFigures, windflowFlow } from './programs.mjs';

const firefox = findBrowser('FIREFOX', 'firefox-esr') || findBrowser('FIREFOX', 'firefox');
let browser;
before(async () => {
  if (firefox) browser = await puppeteer.launch({ browser: 'firefox', executablePath: firefox, headless: true });
});
after(async () => { if (browser) await browser.close(); });

const settled = (tab) => tab.waitForFunction(() => ['ready', 'error'].includes(document.body.dataset.state), { timeout: 60000 });
const result = (tab) => tab.evaluate(() => JSON.parse(document.getElementById('result').textContent));

describe('windflow.html in Firefox', { skip: !firefox && 'no Firefox on the PATH (set FIREFOX)' }, () => {
  test("the query string, then the slider: windflow-flow's figures", async () => {
    const tab = await browser.newPage();
    const problems = [];
    tab.on('pageerror', (error) => problems.push(error.message));
    await tab.goto(`${pathToFileURL(page).href}?example=ieee14&bus=3&N=30&speed=11`);
    await settled(tab);
    sameFigures(await result(tab), windflowFlow(example('ieee14'), ['--speed', '11']), 'Firefox: ieee14 at 11 m/s');
    await tab.evaluate(() => {
      const slider = document.getElementById('speed');
      slider.value = '17';
      slider.dispatchEvent(new Event('input', { bubbles: true }));
    });
    await tab.waitForFunction(() => JSON.parse(document.getElementById('result').textContent).farms?.[0]?.speed_m_s === 17, { timeout: 30000 });
    await settled(tab);
    sameFigures(await result(tab), windflowFlow(example('ieee14'), ['--speed', '17']), 'Firefox: ieee14 slid to 17 m/s');
    await tab.click('[data-view=hosting]');
    await tab.click('#hosting-run');
    await tab.waitForSelector('#hosting-plot svg', { timeout: 60000 });
    assert.match(await tab.$eval('#hosting-progress', (e) => e.textContent), /^9 buses in /);
    assert.deepEqual(problems, []);
    await tab.close();
  });
});
