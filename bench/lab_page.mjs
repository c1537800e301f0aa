// The lab's page in headless Chromium: its size, its load time (navigation to ready), one insert
// step drawn, a rehash of 10^4 keys, and Pause during a rehash's playback, each taken a few times
// and the median printed. Uses the
// puppeteer-core that the lab's browser tests install (cd tests/lab && npm ci).
//   node bench/lab_page.mjs build/release/lab/hashmap_lab.html [/usr/bin/chromium]
// SPDX-License-Identifier: MIT

import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { createRequire } from 'node:module';
import { pathToFileURL } from 'node:url';

const require = createRequire(new URL('../tests/lab/package.json', import.meta.url));
const puppeteer = require('puppeteer-core');
const [pagePath, chromium = '/usr/bin/chromium'] = process.argv.slice(2);
const median = (values) => values.slice().sort((a, b) => a - b)[values.length >> 1];
const args = ['--disable-gpu', '--no-first-run'];
if (process.getuid() === 0) args.push('--no-sandbox');
const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'lab-bench-'));
const browser = await puppeteer.launch({ executablePath: chromium, headless: true, args, userDataDir: profile });

const loads = [];
for (let run = 0; run < 5; run++) {
  const page = await browser.newPage();
  await page.goto(pathToFileURL(pagePath).href);
  await page.waitForSelector('body[data-ready="1"]');
  loads.push(await page.evaluate(() => performance.now()));
  await page.close();
}

const page = await browser.newPage();
await page.setViewport({ width: 1400, height: 1000 });
await page.goto(pathToFileURL(pagePath).href);
await page.waitForSelector('body[data-ready="1"]');
// One step of an animated insert (the page draws the frame), into 10 buckets and then into a map
// of 10^4 keys in 10^4 buckets, where each frame draws the whole dump.
async function insertStep(keys, buckets) {
  await page.evaluate((keys, buckets) => {
    window.lab.reset(buckets);
    for (let n = 0; n < keys; n++) window.lab.insert('key' + n);
    document.getElementById('speed').value = '0';
  }, keys, buckets);
  const times = [];
  for (let run = 0; run < 7; run++) {
    await page.$eval('#key', (field, run) => { field.value = 'probe' + run; }, run);
    await page.click('#insert');
    // Until the frame is painted: the click, the style and the layout the step caused.
    times.push(await page.evaluate(() => new Promise((resolve) => {
      const started = performance.now();
      document.getElementById('step').click();
      requestAnimationFrame(() => setTimeout(() => resolve(performance.now() - started)));
    })));
    await page.click('#finish');
  }
  return median(times);
}
const smallStep = await insertStep(6, 10);
const bigStep = await insertStep(10000, 10000);
// A rehash of 10^4 keys from 10^4 buckets: the map's own, through window.lab, then with the page
// drawn again.
const rehash = [];
const drawn = [];
for (let run = 0; run < 5; run++) {
  const [core, total] = await page.evaluate(async (count) => {
    const started = performance.now();
    window.lab.rehash(count);
    const done = performance.now();
    await new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve)));
    return [done - started, performance.now() - started];
  }, run % 2 ? 10000 : 9973);
  rehash.push(core);
  drawn.push(total);
}
// Pause during a rehash's playback at 10^4 keys in 10^4 buckets, at the fastest animated speed:
// from the moment the browser took the click (the event's time stamp) until the page had paused,
// that is the wait for the step under way plus the click's own work; and the same from the
// driver's side, the click sent until the page says it paused.
const pauses = [];
const sent = [];
const rehashSteps = [];
for (let run = 0; run < 5; run++) {
  await page.evaluate((run) => {
    window.lab.reset(10000);
    for (let n = 0; n < 10000; n++) window.lab.insert('key' + n);
    const speed = document.getElementById('speed');
    speed.value = '4';
    speed.dispatchEvent(new Event('input'));
    document.getElementById('rehash-count').value = run % 2 ? '9973' : '10000';
    window.pauseTaken = null;
    document.getElementById('play').addEventListener('click', (event) => {
      queueMicrotask(() => { window.pauseTaken = performance.now() - event.timeStamp; });
    }, { once: true });
  }, run);
  await page.click('#rehash');
  await new Promise((resolve) => setTimeout(resolve, 600));
  const started = performance.now();
  await page.click('#play');
  await page.waitForFunction(() => document.getElementById('play').textContent === 'Play' && window.pauseTaken !== null, { polling: 'raf' });
  sent.push(performance.now() - started);
  const caption = await page.$eval('#caption', (element) => element.textContent);
  await new Promise((resolve) => setTimeout(resolve, 300));
  if (caption !== (await page.$eval('#caption', (element) => element.textContent))) console.log('a step was drawn after Pause');
  pauses.push(await page.evaluate(() => window.pauseTaken));
  // One step of the paused rehash, drawn: both halves' dumps of 10^4 lines change by a line.
  rehashSteps.push(await page.evaluate(() => new Promise((resolve) => {
    const started = performance.now();
    document.getElementById('step').click();
    requestAnimationFrame(() => setTimeout(() => resolve(performance.now() - started)));
  })));
  await page.click('#finish');
}
await browser.close();
fs.rmSync(profile, { recursive: true, force: true });
console.log('page: %d bytes', fs.statSync(pagePath).size);
console.log('load to ready: %s ms (median of 5)', median(loads).toFixed(0));
console.log('one insert step: %s ms at 6 keys in 10 buckets, %s ms at 10^4 keys in 10^4 buckets', smallStep.toFixed(1), bigStep.toFixed(1));
console.log('rehash of 10^4 keys: %s ms through window.lab, %s ms with the page drawn again', median(rehash).toFixed(1), median(drawn).toFixed(1));
console.log('one rehash step at 10^4 keys from 10^4 buckets: %s ms (median of 5)', median(rehashSteps).toFixed(1));
console.log('Pause during a rehash of 10^4 keys played at "very fast": paused %s ms after the browser took the click, %s ms after the driver sent it (medians of 5)', median(pauses).toFixed(1), median(sent).toFixed(0));
