// Drives the lab's page in the system's Chromium as a learner and as a teacher's script would,
// and compares what the page shows, frame by frame, with the dumps a native map printed for the
// same keys and hasher (lab_dumps). Every run also checks that the page logs no error, that no
// request leaves it, and that no dialog opens.
//   node drive.mjs learner|script|class|hostile PAGE CHROMIUM LAB_DUMPS WORK [HASHMAP_SPREAD]
// Prints every mismatch and exits 1 if there was one.
// SPDX-License-Identifier: MIT

import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import puppeteer from 'puppeteer-core';

const [mode, pagePath, chromium, labDumps, work, spreadProgram] = process.argv.slice(2);
const failures = [];
const fail = (message) => failures.push(message);
const LECTURERS = ['Jorl', 'Belvo', 'Rombek', 'Kavud', 'Wendolo', 'Treman'];
const HOSTILE_KEY = '</script><img src=x onerror=alert(1)>';
const pageUrl = pathToFileURL(pagePath).href;

if (mode !== 'screenshot') fs.mkdirSync(work, { recursive: true });

// The native dumps: see lab_dumps.cpp for their order.
function nativeDumps(kind, hasher, keys, counts, name = 'keys.txt', options = []) {
  const file = path.join(work, name);
  fs.writeFileSync(file, Buffer.isBuffer(keys) ? keys : keys.join('\n') + '\n');
  const out = execFileSync(labDumps, [...options, kind, hasher, file, ...counts.map(String)], { maxBuffer: 1 << 30 });
  return shown(out).split('\f\n').slice(0, -1);
}

// Bytes as the page shows them: valid UTF-8 as text, each other byte and each control in a key
// (C0 but the dump's own line and frame ends, DEL, C1) as \xNN.
function shown(bytes) {
  return undecoded(bytes).replace(/[\u0000-\u0009\u000b\u000d-\u001f\u007f-\u009f]/g,
    (control) => Array.from(new TextEncoder().encode(control), (b) => '\\x' + b.toString(16).padStart(2, '0')).join(''));
}

function undecoded(bytes) {
  const fatal = new TextDecoder('utf-8', { fatal: true });
  let out = '';
  let start = 0;
  for (let i = 0; i < bytes.length;) {
    const lead = bytes[i];
    const length = lead < 0x80 ? 1 : lead >= 0xc2 && lead <= 0xdf ? 2 : lead >= 0xe0 && lead <= 0xef ? 3 : lead >= 0xf0 && lead <= 0xf4 ? 4 : 0;
    let valid = length > 0 && i + length <= bytes.length;
    if (valid && length > 1) {
      try { fatal.decode(bytes.subarray(i, i + length)); } catch { valid = false; }
    }
    if (valid) {
      i += length;
      continue;
    }
    out += new TextDecoder().decode(bytes.subarray(start, i)) + '\\x' + lead.toString(16).padStart(2, '0');
    i += 1;
    start = i;
  }
  return out + new TextDecoder().decode(bytes.subarray(start));
}

function same(what, shown, expected) {
  if (shown !== expected) {
    fail(what + ': the page shows\n' + shown + '\nbut the native map printed\n' + expected);
    return false;
  }
  return true;
}

// The layout report in hashmap_spread's text after `heading`: what write_layout_report writes,
// without the line the program puts first to name the reduction (the page has only the map's).
function layoutReport(out, heading) {
  const report = out.slice(out.indexOf(heading) + heading.length);
  const reduction = 'bucket of a key: hash % m, the map\'s own\n';
  return report.startsWith(reduction) ? report.slice(reduction.length) : report;
}

async function open() {
  const args = ['--disable-gpu', '--no-first-run', '--disable-background-networking', '--disable-component-update'];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox'); // Chromium refuses root without it
  const profile = fs.mkdtempSync(path.join(mode === 'screenshot' ? '/tmp' : work, 'chromium-'));
  const browser = await puppeteer.launch({ executablePath: chromium, headless: true, args: args, userDataDir: profile });
  const page = await browser.newPage();
  await page.setViewport({ width: 1400, height: 1000 });
  page.on('console', (message) => {
    if (message.type() === 'error' || message.type() === 'warn') fail('console ' + message.type() + ': ' + message.text());
  });
  page.on('pageerror', (error) => fail('page error: ' + error.message));
  page.on('dialog', async (dialog) => {
    fail('a dialog opened: ' + dialog.message());
    await dialog.dismiss();
  });
  await page.setRequestInterception(true);
  page.on('request', (request) => {
    const url = request.url();
    if (url === pageUrl || url.startsWith('data:')) {
      request.continue();
    } else {
      fail('the page asked for ' + url.slice(0, 100));
      request.abort();
    }
  });
  await page.goto(pageUrl);
  await page.waitForSelector('body[data-ready="1"]', { timeout: 30000 });
  const close = browser.close.bind(browser);
  browser.close = async () => {
    if ((await page.$eval('body', (body) => body.dataset.errors)) !== '0') fail('the page counted a script error');
    await close();
    fs.rmSync(profile, { recursive: true, force: true });
  };
  return { browser, page };
}

// The page's own policy: nothing from outside, no inline code but its one script and style by
// their hashes, no eval but WebAssembly's compilation, no fetch but of data: URIs.
function checkPolicy() {
  const source = fs.readFileSync(pagePath, 'utf8');
  const policies = [...source.matchAll(/<meta http-equiv="Content-Security-Policy" content="([^"]*)">/g)].map((m) => m[1]);
  if (policies.length !== 1) return fail('the page holds ' + policies.length + ' policies');
  const directives = new Map(policies[0].split(';').map((d) => d.trim().split(/\s+/)).map(([name, ...values]) => [name, values]));
  const expect = (name, check) => { if (!directives.has(name) || !check(directives.get(name))) fail('the policy\'s ' + name + ' is ' + JSON.stringify(directives.get(name))); };
  expect('default-src', (v) => v.join(' ') === "'none'");
  expect('script-src', (v) => v.length === 2 && /^'sha256-[A-Za-z0-9+/=]+'$/.test(v[0]) && v[1] === "'wasm-unsafe-eval'");
  expect('style-src', (v) => v.length === 1 && /^'sha256-/.test(v[0]));
  expect('connect-src', (v) => v.join(' ') === 'data:');
  if ((source.match(/<script/g) || []).length !== 1) fail('the page holds more than its one script');
  if (/\bsrc=|\bhref=|https?:\/\//.test(source)) fail('the page refers to something outside it');
}

const text = (page, id) => page.$eval('#' + id, (element) => element.textContent);
const hidden = (page, id) => page.$eval('#' + id, (element) => element.closest('[hidden]') !== null);

async function setSpeed(page, level) {
  await page.$eval('#speed', (slider, value) => {
    slider.value = String(value);
    slider.dispatchEvent(new Event('input'));
  }, level);
}

// Empties a field as a learner would (select all, delete) and types `value` key by key.
async function typeInto(page, id, value) {
  await page.focus('#' + id);
  await page.keyboard.down('Control');
  await page.keyboard.press('KeyA');
  await page.keyboard.up('Control');
  await page.keyboard.press('Backspace');
  await page.type('#' + id, value);
}

// A learner: sets the bucket count, types keys one by one and steps each insert, steps a
// rehash node by node and undoes a step, picks a file, and predicts buckets.
async function learner() {
  const { browser, page } = await open();
  const dumps = nativeDumps('text', 'std', LECTURERS, [10, 5]);
  await typeInto(page, 'count', '10');
  await page.click('#reset');
  same('the empty map', await text(page, 'dump'), dumps[0]);

  await setSpeed(page, 0); // slow: the test steps by hand
  for (let i = 0; i < LECTURERS.length; i++) {
    await typeInto(page, 'key', LECTURERS[i]);
    await page.click('#insert');
    await page.click('#step'); // pauses the animation and shows the bucket
    const caption = await text(page, 'caption');
    if (!/ % 10 = \d+: the key belongs to bucket \d+\./.test(caption)) fail('insert ' + LECTURERS[i] + ' shows "' + caption + '"');
    same('before ' + LECTURERS[i] + ' is linked', await text(page, 'dump'), dumps[i]);
    await page.click('#finish');
    if (!(await text(page, 'caption')).includes('becomes the new head of bucket')) fail('the insert of ' + LECTURERS[i] + ' does not end linking a new head');
    same('after inserting ' + LECTURERS[i], await text(page, 'dump'), dumps[i + 1]);
  }

  // The rehash, node by node: both halves at each step, then the map's own layout.
  await typeInto(page, 'rehash-count', '5');
  await page.click('#rehash');
  await page.click('#step'); // pauses; shows node 1
  await page.click('#undo'); // back to the start of the rehash
  const halves = (k) => [dumps[7 + 2 * k], dumps[8 + 2 * k]];
  const n = LECTURERS.length;
  for (let k = 0; k < n; k++) {
    if (k > 0) await page.click('#step');
    const [old, fresh] = halves(k);
    same('rehash step ' + k + ', old table', await text(page, 'old-dump'), old);
    same('rehash step ' + k + ', new table', await text(page, 'dump'), fresh);
    if (await hidden(page, 'old-box')) fail('rehash step ' + k + ': the old table is not drawn');
    const titles = await page.$$eval('h2, h3', (all) => all.filter((h) => h.closest('[hidden]') === null).map((h) => h.textContent));
    for (const label of ['old table: nodes not moved yet', 'new table: nodes moved so far']) {
      if (!titles.includes(label)) fail('rehash step ' + k + ' does not label "' + label + '"');
    }
  }
  await page.click('#step'); // the last node: the map's own dump
  same('after the rehash', await text(page, 'dump'), dumps[7 + 2 * (n + 1)]);
  same('the last half-step', dumps[8 + 2 * n], dumps[7 + 2 * (n + 1)]);
  if (!(await hidden(page, 'old-dump-box'))) fail('the old table still shows after the rehash');
  await page.click('#undo');
  same('undoing the last node', await text(page, 'dump'), halves(n - 1)[1]);
  await page.click('#finish');
  same('finishing again', await text(page, 'dump'), dumps[7 + 2 * (n + 1)]);

  // A file the learner picks: read in the page, keys inserted without animation.
  const fileKeys = ['ant', 'owl', 'elk', 'ant', 'yak', 'emu', 'cod'];
  const fileDumps = nativeDumps('text', 'fnv1a', fileKeys, [3], 'animals.txt');
  fs.writeFileSync(path.join(work, 'animals.txt'), fileKeys.join('\r\n') + '\r\n\r\n');
  await page.select('#hasher', 'fnv1a');
  await typeInto(page, 'count', '3');
  await page.click('#reset');
  const [chooser] = await Promise.all([page.waitForFileChooser(), page.click('#file')]);
  await chooser.accept([path.join(work, 'animals.txt')]);
  await page.waitForFunction(() => document.getElementById('source').textContent.includes('7 keys read from animals.txt'));
  await setSpeed(page, 5);
  await page.click('#insert-all');
  same('the picked file inserted', await text(page, 'dump'), fileDumps[fileKeys.length]);
  // Undo with no animation shown reopens the last insert one step from its end; undoing on
  // through its first step takes it back, and the next undo reopens the one before.
  await page.click('#undo');
  if (!(await text(page, 'caption')).startsWith('Compare cod with') && !(await text(page, 'caption')).includes('belongs to bucket')) fail('undo does not reopen the insert of cod: "' + (await text(page, 'caption')) + '"');
  same('cod reopened', await text(page, 'dump'), fileDumps[fileKeys.length - 1]);
  for (let guard = 0; guard < 20 && (await page.evaluate(() => window.lab.dump())) === fileDumps[fileKeys.length]; guard++) await page.click('#undo');
  same('cod undone', await page.evaluate(() => window.lab.dump()), fileDumps[fileKeys.length - 1]);
  await page.click('#undo');
  same('emu reopened', await text(page, 'dump'), fileDumps[fileKeys.length - 2]);
  await page.click('#finish');
  same('emu done again', await text(page, 'dump'), fileDumps[fileKeys.length - 1]);

  // Predict: the learner clicks a bucket before the step that shows it.
  await setSpeed(page, 0);
  await page.click('#predict');
  const predictions = [['gnu', true], ['bat', false]];
  for (const [key, right] of predictions) {
    const expected = await page.evaluate((k) => window.lab.find(k), key); // a miss: nothing changes
    if (expected.found) fail(key + ' is found before it was inserted');
    await typeInto(page, 'key', key);
    await page.click('#insert');
    const asked = await text(page, 'question');
    if (!asked.includes('Which bucket does ' + key + ' belong to?')) fail('predict mode does not ask for ' + key + ': "' + asked + '"');
    // The right bucket, from the native hasher through a native dump.
    const withKey = nativeDumps('text', 'fnv1a', [...fileKeys, ...predictions.map((p) => p[0])], [3], 'predict.txt');
    const line = withKey[withKey.length - 1].split('\n').find((l) => l.includes(' -> ' + key + ':'));
    const target = Number(/^\[\s*(\d+)\]/.exec(line)[1]);
    const choice = right ? target : (target + 1) % 3;
    await page.click('#buckets button[data-bucket="' + choice + '"]');
    const told = await text(page, 'feedback');
    if (right !== told.startsWith('Right: bucket ' + target)) fail('predicting ' + choice + ' for ' + key + ' gets "' + told + '"');
    if (!right && !told.includes('it is bucket ' + target)) fail('a wrong prediction does not say the bucket: "' + told + '"');
    await page.click('#finish');
  }
  const kept = fileKeys.slice(0, -1); // cod was undone
  const predictedDumps = nativeDumps('text', 'fnv1a', [...kept, 'gnu', 'bat'], [3, 2], 'predicted.txt');
  same('after the predicted inserts', await text(page, 'dump'), predictedDumps[kept.length + 2]);
  // And before a rehash step: the first node of the walk, and the new bucket it goes to.
  const walked = /^\[\s*\d+\]: -> ([^:]+):/m.exec(predictedDumps[kept.length + 2])[1];
  const newBucket = placeIn(predictedDumps[predictedDumps.length - 1], walked)[0];
  await typeInto(page, 'rehash-count', '2');
  await page.click('#rehash');
  const askedMove = await text(page, 'question');
  if (!askedMove.includes('Which new bucket does ' + walked + ' go to?')) fail('predict mode does not ask where ' + walked + ' goes: "' + askedMove + '"');
  await page.click('#buckets button[data-bucket="' + newBucket + '"]');
  if (!(await text(page, 'feedback')).startsWith('Right: bucket ' + newBucket)) fail('the right new bucket gets "' + (await text(page, 'feedback')) + '"');
  same('the first node moved', await text(page, 'dump'), predictedDumps[kept.length + 2 + 1 + 2 * 1 + 1]);
  await page.click('#finish');
  same('the predicted rehash done', await text(page, 'dump'), predictedDumps[predictedDumps.length - 1]);

  // Find: each comparison along the chain, then the count.
  await page.click('#predict'); // off again: with no animation, operations show done
  await setSpeed(page, 5);
  await typeInto(page, 'key', 'ant');
  await page.click('#find');
  if (!/^Found ant:1 after \d+ comparisons?\./.test(await text(page, 'caption'))) fail('find shows "' + (await text(page, 'caption')) + '"');

  // Integers pasted (typed) into the box of many keys, under another hasher.
  const numbers = ['8', '-3', '9007199254740993', '8', '0'];
  await page.select('#kind', 'int');
  await page.select('#hasher', 'fmix64');
  await typeInto(page, 'count', '4');
  await page.click('#reset');
  await typeInto(page, 'keys', numbers.join('\n'));
  await page.click('#insert-all');
  same('integers typed into the box', await text(page, 'dump'), nativeDumps('int', 'fmix64', numbers, [4], 'numbers.txt')[numbers.length]);

  await page.screenshot({ path: path.join(work, 'learner.png') });
  await browser.close();
  console.log('learner: inserts, ' + (n + 1) + ' rehash steps, a file, predictions and a lookup checked');
}

// The chains of a native dump: [[key:value, ...] for each bucket].
function chainsIn(dump) {
  const chains = [];
  for (const line of dump.split('\n')) {
    const match = /^\[\s*(\d+)\]:(.*) \/$/.exec(line);
    if (match) chains.push(match[2] === '' ? [] : match[2].slice(4).split(' -> '));
  }
  return chains;
}

// The chains the page draws, bucket by bucket, each node's text as key:value.
const drawnChains = (page, list = 'buckets') => page.$$eval('#' + list + ' li', (rows) =>
  rows.map((row) => [...row.querySelectorAll('.node')].map((node) => node.textContent)));

// A hasher chosen after the keys are in, through window.lab and through the menu, for text and
// integer keys: what is drawn, every caption's key, find and the moves are the native map's under
// the new hasher, the keys inserted again in their order into the current count.
async function hasherChangedOnAFullMap(page) {
  const names = ['Alice', 'Bob', 'Carol', 'Dave', 'Eve', 'Ivan', 'Mallory', 'Peggy'];
  const cases = [
    ['text', 'std', 'bytesum', names, 'script'],
    ['text', 'bytesum', 'fnv1a', names, 'menu'],
    ['int', 'std', 'fibonacci', ['1', '2', '3', '4', '5', '64', '-7', '1000'], 'script'],
    ['int', 'fmix64', 'fibonacci', ['1', '2', '3', '4', '5', '64', '-7', '1000'], 'menu'],
  ];
  for (const [kind, before, after, keys, how] of cases) {
    const name = kind + ': ' + before + ' then ' + after + ' through the ' + how;
    await setSpeed(page, 5);
    await page.evaluate((kind, before, keys) => {
      const lab = window.lab;
      lab.setKind(kind);
      lab.setHasher(before);
      lab.reset(6);
      for (const key of keys) lab.insert(key);
      lab.rehash(5);
    }, kind, before, keys);
    if (how === 'menu') await page.select('#hasher', after);
    else await page.evaluate((after) => window.lab.setHasher(after), after);
    await page.evaluate(() => new Promise((resolve) => setTimeout(resolve)));
    const [native, moved] = nativeDumps(kind, after, keys, [5, 3], 'changed.txt', ['--last']);
    same(name + ': the dump', await page.evaluate(() => window.lab.dump()), native);
    same(name + ': the chains drawn', JSON.stringify(await drawnChains(page)), JSON.stringify(chainsIn(native)));
    for (const key of keys) {
      const [, comparisons] = placeIn(native, key);
      const got = await page.evaluate((key) => window.lab.find(key), key);
      if (!got.found || got.comparisons !== comparisons) fail(name + ': find(' + key + ') gave ' + JSON.stringify(got) + ', the chain says ' + comparisons);
    }
    const absent = kind === 'int' ? '999' : 'Zed';
    const bucketOf = (dump, key) => placeIn(nativeDumps(kind, after, [...keys, key], [5], 'absent.txt', ['--last'])[0], key)[0];
    const absentBucket = bucketOf(native, absent);
    const missing = await page.evaluate((key) => window.lab.find(key), absent);
    if (missing.found || missing.comparisons !== chainsIn(native)[absentBucket].length) fail(name + ': find of an absent key gave ' + JSON.stringify(missing));
    // The steps of an insert told against that same chain: each "Compare" names the next node.
    await setSpeed(page, 0);
    await typeInto(page, 'key', absent);
    await page.click('#insert');
    const compared = [];
    for (let guard = 0; guard < 20; guard++) {
      const caption = await text(page, 'caption');
      const match = /^Compare \S+ with (.+) \(comparison (\d+)\)/.exec(caption);
      if (match) compared.push(match[1]);
      if (/new head of bucket/.test(caption)) {
        if (!caption.includes('new head of bucket ' + absentBucket + ' ')) fail(name + ': the insert ends "' + caption + '"');
        break;
      }
      await page.click('#step');
    }
    const chainKeys = chainsIn(native)[absentBucket].map((node) => node.slice(0, node.lastIndexOf(':')));
    same(name + ': the keys the insert compares with', JSON.stringify(compared), JSON.stringify(chainKeys));
    await page.click('#undo');
    await page.click('#undo');
    while ((await page.evaluate(() => window.lab.dump())) !== native) await page.click('#undo');
    // The moves: this layout's walk, each node to its bucket under the new hasher.
    const moves = await page.evaluate(() => window.lab.rehash(3));
    const expected = [];
    chainsIn(native).forEach((chain, bucket) => chain.forEach((node) => {
      const key = node.slice(0, node.lastIndexOf(':'));
      expected.push({ key: key, from: bucket, to: placeIn(moved, key)[0] });
    }));
    same(name + ': the moves', JSON.stringify(moves), JSON.stringify(expected));
  }
}

// Poor hashers at 10^4 keys: the page's report and verdict are hashmap_spread's, a p-value
// below 1e-300 included, where the browser once computed nan and called the layout even.
async function poorHashers(page) {
  if (!spreadProgram) return;
  // File paths, whose byte sums crowd a few thousand buckets: chi-square about twice its degrees
  // of freedom, where the p-value is far below 1e-300 but a double's range is not yet left.
  const dirs = ['usr', 'share', 'doc', 'lib', 'python3', 'dist-packages', 'locale', 'man', 'include', 'src', 'home', 'student', 'projects'];
  let seed = 5;
  const next = () => (seed = (seed * 1103515245 + 12345) % 2147483648) >> 8;
  const paths = Array.from({ length: 10000 }, (_, i) =>
    '/' + Array.from({ length: 2 + (next() % 8) }, () => dirs[next() % dirs.length]).join('/') + '/file' + i + '.txt');
  const integers = Array.from({ length: 3002 }, (_, i) => String(i + 1));
  const cases = [
    ['text', 'bytesum', paths, 10000],
    ['text', 'bytesum', paths, 9973],
    ['text', 'bytesum', paths.slice(0, 500), 10000],
    ['text', 'length', paths, 10000],
    ['int', 'fibonacci', integers, 1000],
  ];
  for (const [kind, hasher, keys, count] of cases) {
    const name = kind + '/' + hasher + ', ' + keys.length + ' keys in ' + count + ' buckets';
    const shownReport = await page.evaluate((kind, hasher, keys, count) => {
      const lab = window.lab;
      lab.setKind(kind);
      lab.setHasher(hasher);
      lab.reset(count);
      for (const key of keys) lab.insert(key);
      return new Promise((resolve) => setTimeout(() => resolve({ report: lab.report(), verdict: document.getElementById('verdict').textContent })));
    }, kind, hasher, keys, count);
    const file = path.join(work, 'poor.txt');
    fs.writeFileSync(file, keys.join('\n') + '\n');
    const out = execFileSync(spreadProgram, [...(kind === 'int' ? ['--int'] : []), '--hash', hasher, '--buckets', String(count), file]).toString();
    const native = layoutReport(out, '== ' + count + ' buckets ==\n');
    same(name + ': the report', shownReport.report, native);
    const verdict = /^verdict: (.*)$/m.exec(native);
    same(name + ': the verdict', shownReport.verdict, verdict ? verdict[1] : '');
    if (/nan/.test(shownReport.report)) fail(name + ': the report holds nan');
  }
}

// The position of `key` on its chain in a native dump: [bucket, comparisons to find it].
function placeIn(dump, key) {
  for (const line of dump.split('\n')) {
    const match = /^\[\s*(\d+)\]:(.*) \/$/.exec(line);
    if (!match) continue;
    const chain = match[2] === '' ? [] : match[2].slice(4).split(' -> ').map((node) => node.slice(0, node.lastIndexOf(':')));
    const at = chain.indexOf(key);
    if (at >= 0) return [Number(match[1]), at + 1];
  }
  return null;
}

// A teacher's script: window.lab against the native map under every hasher of both kinds, a
// rehash's moves against the walk order, and a map of 10^4 keys in 10^4 buckets.
async function script() {
  checkPolicy();
  const { browser, page } = await open();
  const cases = [
    ['text', 'std', LECTURERS.concat(['Jorl', 'Ünïcødé', 'a b', 'x'.repeat(300)])],
    ['text', 'fnv1a', LECTURERS],
    ['text', 'length', LECTURERS],
    ['text', 'bytesum', LECTURERS],
    ['int', 'std', ['0', '8', '16', '-8', '9223372036854775807', '-9223372036854775808', '24', '8']],
    ['int', 'fmix64', ['1', '2', '3', '4', '5', '9007199254740993']],
    ['int', 'fibonacci', ['1', '2', '3', '-1', '64']],
  ];
  for (const [kind, hasher, keys] of cases) {
    const dumps = nativeDumps(kind, hasher, keys, [7, 3]);
    const shown = await page.evaluate((kind, hasher, keys) => {
      const lab = window.lab;
      lab.setKind(kind);
      lab.setHasher(hasher);
      lab.reset(7);
      const frames = [lab.dump()];
      const added = [];
      for (const key of keys) {
        added.push(lab.insert(kind === 'int' && Number.isSafeInteger(Number(key)) ? Number(key) : key));
        frames.push(lab.dump());
      }
      const finds = keys.map((key) => lab.find(key));
      const missing = lab.find(kind === 'int' ? 123456789 : 'not a key');
      const moves = lab.rehash(3);
      frames.push(lab.dump());
      return { frames, added, finds, missing, moves, report: lab.report() };
    }, kind, hasher, keys);
    const name = kind + '/' + hasher;
    for (let i = 0; i <= keys.length; i++) same(name + ' frame ' + i, shown.frames[i], dumps[i]);
    same(name + ' after the rehash', shown.frames[keys.length + 1], dumps[dumps.length - 1]);
    const distinct = [...new Set(keys.map((k) => (kind === 'int' ? BigInt(k).toString() : k)))];
    shown.added.forEach((added, i) => {
      if (added !== (keys.indexOf(keys[i]) === i)) fail(name + ': insert(' + keys[i] + ') returned ' + added);
    });
    const before = dumps[keys.length];
    keys.forEach((key, i) => {
      const [, comparisons] = placeIn(before, kind === 'int' ? BigInt(key).toString() : key);
      const got = shown.finds[i];
      if (!got.found || got.comparisons !== comparisons) fail(name + ': find(' + key + ') gave ' + JSON.stringify(got) + ', the chain says ' + comparisons);
    });
    if (shown.missing.found) fail(name + ': a missing key was found');
    // The moves: the old layout walked bucket by bucket, each chain from its head.
    const walk = [];
    for (const line of before.split('\n')) {
      const match = /^\[\s*(\d+)\]:(.*) \/$/.exec(line);
      if (match && match[2] !== '') {
        for (const node of match[2].slice(4).split(' -> ')) walk.push({ key: node.slice(0, node.lastIndexOf(':')), from: Number(match[1]) });
      }
    }
    const after = dumps[dumps.length - 1];
    const expected = walk.map((move) => ({ key: move.key, from: move.from, to: placeIn(after, move.key)[0] }));
    same(name + ': the moves', JSON.stringify(shown.moves), JSON.stringify(expected));
    if (distinct.length !== walk.length) fail(name + ': ' + walk.length + ' nodes for ' + distinct.length + ' keys');
    if (spreadProgram) {
      const file = path.join(work, 'spread-keys.txt');
      fs.writeFileSync(file, keys.join('\n') + '\n');
      const out = execFileSync(spreadProgram, [...(kind === 'int' ? ['--int'] : []), '--hash', hasher, '--buckets', '3', file]).toString();
      same(name + ': the report', shown.report, layoutReport(out, '== 3 buckets ==\n'));
    }
  }

  await hasherChangedOnAFullMap(page);
  await poorHashers(page);

  // Scripted calls act at once, even while the page is animating.
  await setSpeed(page, 0);
  await page.evaluate(() => { window.lab.setKind('text'); window.lab.reset(4); });
  await typeInto(page, 'key', 'Jorl');
  await page.click('#insert');
  const during = await page.evaluate(() => { window.lab.insert('Belvo'); return window.lab.dump(); });
  same('a script call during an animation', during, nativeDumps('text', 'std', ['Jorl', 'Belvo'], [4])[2]);
  same('the page after that call', await text(page, 'dump'), during);

  // 10^4 keys in 10^4 buckets, rehashed to 9973: the page stays whole and says what it draws.
  const many = Array.from({ length: 10000 }, (_, i) => 'key' + i);
  const big = await page.evaluate((keys) => {
    const lab = window.lab;
    lab.setKind('text');
    lab.reset(10000);
    for (const key of keys) lab.insert(key);
    const filled = lab.dump();
    const moves = lab.rehash(9973);
    return { filled, moves: moves.length, after: lab.dump(), report: lab.report() };
  }, many);
  const [filled, after] = nativeDumps('text', 'std', many, [10000, 9973], 'many.txt', ['--last']);
  same('10^4 keys in 10^4 buckets', big.filled, filled);
  same('10^4 keys rehashed to 9973', big.after, after);
  if (spreadProgram) {
    const out = execFileSync(spreadProgram, ['--buckets', '9973', path.join(work, 'many.txt')]).toString();
    same('the report of 10^4 keys in 9973 buckets', big.report, layoutReport(out, '== 9973 buckets ==\n'));
  }
  if (big.moves !== 10000) fail('the rehash of 10^4 keys moved ' + big.moves + ' nodes');
  const note = await text(page, 'window-note');
  if (!note.includes('Drawn: buckets') || !note.includes('of 9973') || !note.includes('at most 100000 keys')) fail('the page does not say what it draws: "' + note + '"');
  const strip = await page.evaluate(() => ({
    inside: document.getElementById('strip-box').closest('#new-box') !== null,
    note: document.getElementById('strip-note').textContent,
    key: document.getElementById('strip-key').textContent.replace(/\s+/g, ' ').trim(),
  }));
  if (!strip.inside || !strip.note.startsWith('All 9973 buckets of the map, ') || !/^empty short chain longest chain \(\d+\) drawn below$/.test(strip.key)) fail('the strip is not labelled with its table and shades: ' + JSON.stringify(strip));
  const cells = await page.$$eval('#strip button', (all) => all.length);
  if (cells < 100 || cells > 500) fail('the strip has ' + cells + ' cells for 9973 buckets');
  const rows = await page.$$eval('#buckets li', (all) => all.length);
  if (rows !== 100) fail('the page draws ' + rows + ' bucket rows of 9973');

  // After a rehash shown done, the pager and the strip still move the drawn buckets.
  await setSpeed(page, 5);
  await typeInto(page, 'rehash-count', '10000');
  await page.click('#rehash');
  const drawnFirst = async () => Number(/Drawn: buckets (\d+) to/.exec(await text(page, 'window-note'))[1]);
  const before = await drawnFirst();
  await page.click(before + 100 < 9900 ? '#next' : '#previous');
  if ((await drawnFirst()) !== (before + 100 < 9900 ? before + 100 : before - 100)) fail('the pager does not move the drawn buckets from ' + before);
  await page.click('#strip button:last-child');
  if ((await drawnFirst()) < 9800) fail('the strip\'s last cell does not draw the last buckets: ' + (await drawnFirst()));

  // Refusals are errors a script can catch, and leave the map as it was.
  const refusals = await page.evaluate(() => {
    const lab = window.lab;
    const before = lab.dump();
    const errors = [];
    for (const call of [() => lab.rehash(0), () => lab.reset(100001), () => lab.setHasher('fmix64'), () => lab.setKind('float')]) {
      try { call(); errors.push(null); } catch (error) { errors.push(error.message); }
    }
    const kept = lab.dump() === before;
    lab.setKind('int');
    try { lab.insert(2 ** 53 + 2); errors.push(null); } catch (error) { errors.push(error.message); }
    return { errors, kept };
  });
  refusals.errors.forEach((message, i) => { if (!message) fail('refusal ' + i + ' did not throw'); });
  if (!refusals.kept) fail('a refused call changed the map');
  await browser.close();
  console.log('script: ' + cases.length + ' hashers, a scripted call mid-animation, 10^4 keys and the refusals checked');
}

// What a class meets: predict mode through Undo, Step, Finish and wrong or impossible answers;
// keys that are not UTF-8, hold bidirectional controls or run to 10^5 bytes; the state in the
// address; the keyboard; "Insert all" key by key; the layout at 800, 1280 and 1920 pixels.
async function classroom() {
  const { browser, page } = await open();
  const ten = nativeDumps('text', 'std', LECTURERS, [10]);
  const question = () => text(page, 'question');
  const feedback = () => text(page, 'feedback');
  const caption = () => text(page, 'caption');
  const fresh = async () => {
    await page.evaluate((keys) => { window.lab.setKind('text'); window.lab.setHasher('std'); window.lab.reset(10); keys.forEach((k) => window.lab.insert(k)); }, LECTURERS);
    await page.evaluate(() => new Promise((resolve) => setTimeout(resolve)));
  };
  await setSpeed(page, 0);
  await fresh();
  await page.click('#predict');

  // A question belongs to the step now next: Undo before it is answered takes the insert back
  // and the question with it.
  await typeInto(page, 'key', 'Sam');
  await page.click('#insert');
  if (!(await question()).startsWith('Which bucket does Sam belong to?')) fail('no question for Sam: "' + (await question()) + '"');
  await page.click('#undo');
  if ((await question()) !== '') fail('the question stays after Undo: "' + (await question()) + '"');
  same('Undo with a question waiting', await page.evaluate(() => window.lab.dump()), ten[6]);

  // A rehash: Step with a question waiting shows the answer unscored, and what is asked next is
  // the node now next; Undo and Finish likewise; unticking Predict withdraws it.
  const walk = chainsIn(ten[6]).flat().map((node) => node.slice(0, node.lastIndexOf(':')));
  await typeInto(page, 'rehash-count', '5');
  await page.click('#rehash');
  const askedFor = async () => { const m = /^Which new bucket does (.+) go to\?/.exec(await question()); return m ? m[1] : null; };
  if ((await askedFor()) !== walk[0]) fail('the rehash asks for ' + (await askedFor()) + ', not ' + walk[0]);
  await page.click('#step');
  if (!(await feedback()).startsWith('Shown without a guess: bucket ')) fail('Step with a question waiting gives "' + (await feedback()) + '"');
  if ((await askedFor()) !== walk[1]) fail('after Step the question is for ' + (await askedFor()) + ', not ' + walk[1]);
  await page.click('#step');
  await page.click('#undo');
  if ((await askedFor()) !== walk[1]) fail('after Undo the question is for ' + (await askedFor()) + ', not ' + walk[1]);
  await page.click('#predict');
  if ((await question()) !== '') fail('the question stays with Predict off: "' + (await question()) + '"');

  await page.click('#predict');
  if ((await askedFor()) !== walk[1]) fail('Predict on again does not ask for ' + walk[1]);
  await page.click('#finish');
  if ((await question()) !== '') fail('the question stays after Finish: "' + (await question()) + '"');
  await page.click('#rehash');
  if ((await question()) === '') fail('a rehash in predict mode asks nothing');
  await page.evaluate(() => window.lab.find('Jorl'));
  await page.evaluate(() => new Promise((resolve) => setTimeout(resolve)));
  if ((await question()) !== '') fail('the question stays after a script call: "' + (await question()) + '"');

  // Answers without Play, refused guesses, and a wrong one: the page stops on that step with the
  // working and both buckets marked, at any speed, until the learner goes on.
  await fresh();
  await setSpeed(page, 3);
  await page.click('#guess');
  await page.keyboard.type('3');
  await page.keyboard.press('Enter');
  if (!(await feedback()).startsWith('No question waits')) fail('a guess before its question gives "' + (await feedback()) + '"');
  for (const [op, key] of [['insert', 'Sam'], ['find', 'Tom'], ['find', 'Jorl']]) {
    const withKey = nativeDumps('text', 'std', [...LECTURERS, key], [10], 'guess.txt', ['--last'])[0];
    const target = placeIn(withKey, key)[0];
    await typeInto(page, 'key', key);
    await page.click('#' + op);
    for (const out of ['42', '10', '-1', 'x']) {
      await typeInto(page, 'guess', out);
      await page.keyboard.press('Enter');
      if (!/is not a bucket: they are numbered 0 to 9/.test(await feedback())) fail(op + ' ' + key + ': the guess ' + out + ' gives "' + (await feedback()) + '"');
    }
    const wrong = (target + 1) % 10;
    await page.click('#buckets button[data-bucket="' + wrong + '"]');
    const told = await feedback();
    if (!told.startsWith('Not this time: you chose bucket ' + wrong + '; it is bucket ' + target + ', because ') || !told.includes(' % 10 = ' + target + '.')) fail(op + ' ' + key + ': a wrong guess gives "' + told + '"');
    if (!/\(0 of \d+ right\)$/.test(told)) fail('the score counts what was refused: "' + told + '"');
    const held = await caption();
    await new Promise((resolve) => setTimeout(resolve, 600));
    if ((await caption()) !== held || !held.includes(' % 10 = ' + target + ':')) fail(op + ' ' + key + ': after a wrong guess the page shows "' + (await caption()) + '", not the working held');
    const marks = await page.$$eval('#buckets li', (rows) => rows.map((row) => row.className));
    if (marks[wrong] !== 'wrong' || !marks[target].includes('active')) fail(op + ' ' + key + ': the buckets are marked ' + JSON.stringify(marks));
    await page.click('#finish');
  }
  // A right answer of bucket 0 is an answer: in one bucket, every node goes to bucket 0.
  await typeInto(page, 'rehash-count', '1');
  await page.click('#rehash');
  await typeInto(page, 'guess', '0');
  await page.keyboard.press('Enter');
  if (!(await feedback()).startsWith('Right: bucket 0, because ')) fail('bucket 0 right gives "' + (await feedback()) + '"');
  await page.click('#finish');
  await page.click('#predict');

  // What a lookup ends with, and the report beside an insert's steps: the map the picture shows.
  // The node compared now stands apart from those compared before it.
  await fresh();
  const longest = chainsIn(ten[6]).reduce((a, b) => (b.length > a.length ? b : a));
  const last = longest[longest.length - 1].split(':')[0];
  await setSpeed(page, 0);
  await typeInto(page, 'key', last);
  await page.click('#find');
  for (let guard = 0; guard < 10 && !(await caption()).includes('(comparison ' + longest.length + ')'); guard++) await page.click('#step');
  const classes = await page.$$eval('#buckets li.active .node', (all) => all.map((node) => node.className));
  same('the nodes compared before and now', JSON.stringify(classes),
    JSON.stringify(longest.map((_, i) => 'node' + (i === longest.length - 1 ? ' last comparing' : ' compared'))));
  await page.click('#finish');
  await setSpeed(page, 5);
  const chains = chainsIn(ten[6]);
  for (const key of ['Sam', 'Tom', 'Zed', 'Ann', 'Bo', 'Cy']) {
    const bucket = placeIn(nativeDumps('text', 'std', [...LECTURERS, key], [10], 'absent.txt', ['--last'])[0], key)[0];
    await typeInto(page, 'key', key);
    await page.click('#find');
    const length = chains[bucket].length;
    const expected = length === 0 ? 'Bucket ' + bucket + ' is empty: ' + key + ' is not stored.'
      : 'Not stored: ' + key + ' is in none of the ' + length + (length === 1 ? ' node' : ' nodes') + ' of bucket ' + bucket + '.';
    if (!(await caption()).startsWith(expected)) fail('find ' + key + ' ends "' + (await caption()) + '", not "' + expected + '"');
  }
  await setSpeed(page, 0);
  await typeInto(page, 'key', 'Sam');
  await page.click('#insert');
  await page.click('#step');
  if (!(await text(page, 'report')).includes('entries: 6\n')) fail('during the insert\'s steps the report counts the new entry');
  await page.click('#finish');
  if (!(await text(page, 'report')).includes('entries: 7\n')) fail('after the insert the report does not count it');

  // Keys as the map holds them.
  await setSpeed(page, 5);
  const bytes = Buffer.concat([Buffer.from([0xff, 0x20, 0x78, 0x0a, 0xfe, 0x20, 0x78, 0x0a]), Buffer.from('a\u202eb\nc\n')]);
  fs.writeFileSync(path.join(work, 'odd.txt'), bytes);
  await page.evaluate(() => window.lab.reset(1));
  const [chooser] = await Promise.all([page.waitForFileChooser(), page.click('#file')]);
  await chooser.accept([path.join(work, 'odd.txt')]);
  await page.waitForFunction(() => document.getElementById('source').textContent.includes('4 keys read'));
  await page.click('#insert-all');
  const chips = (await drawnChains(page))[0];
  same('keys that differ in bytes that are not UTF-8', JSON.stringify(chips), JSON.stringify(['c:4', 'a\u202eb:3', '\\xfe x:2', '\\xff x:1']));
  same('the dump of those keys', await text(page, 'dump'), nativeDumps('text', 'std', bytes, [1], 'odd-native.txt', ['--last'])[0]);
  const isolated = await page.evaluate(() => {
    const controls = /[\u202a-\u202e\u2066-\u2069\u200e\u200f]/;
    const outside = [];
    for (const root of [document.getElementById('dump'), document.getElementById('buckets')]) {
      const walker = document.createTreeWalker(root, NodeFilter.SHOW_TEXT);
      for (let node = walker.nextNode(); node; node = walker.nextNode()) {
        const key = node.parentElement.closest('bdi');
        if (controls.test(node.data) && (!key || getComputedStyle(key).unicodeBidi !== 'isolate')) outside.push(node.data);
      }
    }
    return outside;
  });
  if (isolated.length) fail('a bidirectional control outside an isolated key: ' + JSON.stringify(isolated));
  const styled = await page.$$eval('#buckets .byte', (all) => all.map((byte) => byte.textContent + '/' + getComputedStyle(byte).backgroundColor));
  if (styled.length !== 2 || styled.some((b) => b.endsWith('/rgba(0, 0, 0, 0)'))) fail('the bytes are not styled apart: ' + JSON.stringify(styled));
  // 10^5 bytes: drawn shortened with its length, whole in the dump, the page no wider or taller.
  const long = 'y'.repeat(100000);
  await page.evaluate((key) => window.lab.reset(3), long);
  await page.$eval('#key', (field, key) => { field.value = key; }, long);
  await setSpeed(page, 0);
  await page.click('#insert');
  await page.click('#finish');
  if (!(await caption()).includes('… (100000 bytes)')) fail('the long key is not shortened in the caption: ' + (await caption()).slice(0, 100));
  if (!(await text(page, 'dump')).includes(' -> ' + long + ':1 /')) fail('the dump does not show the long key whole');
  const size = await page.evaluate(() => ({ width: document.documentElement.scrollWidth, height: document.documentElement.scrollHeight }));
  if (size.width > 1400 || size.height > 4000) fail('a key of 10^5 bytes stretches the page to ' + JSON.stringify(size));

  // The state in the address: a second page opened at it starts where the first one is.
  await page.evaluate(() => { window.lab.setKind('text'); window.lab.setHasher('fnv1a'); window.lab.reset(7); });
  for (const key of ['Jorl', 'Belvo', 'a b&c=d#e%f', 'Ünï', 'Jorl']) await page.evaluate((key) => window.lab.insert(key), key);
  await page.evaluate(() => { window.lab.rehash(3); window.lab.setHasher('bytesum'); window.lab.insert('Kavud'); });
  await page.click('#predict');
  await page.waitForFunction(() => location.hash.includes('Kavud') && location.hash.includes('predict=1'));
  const link = await page.evaluate(() => location.href);
  const expected = await page.evaluate(() => window.lab.dump());
  const second = await browser.newPage();
  second.on('pageerror', (error) => fail('page error: ' + error.message));
  await second.goto(link);
  await second.waitForSelector('body[data-ready="1"]');
  same('the page opened at its address', await second.evaluate(() => window.lab.dump()), expected);
  if (!(await second.$eval('#predict', (box) => box.checked))) fail('the address does not carry predict mode');
  const written = pageUrl + '#kind=int&hasher=std&buckets=4&predict=0&keys=8%0A12%0A-4%0A%0Arehash%203%0A16';
  await second.goto(written);
  await second.reload();
  await second.waitForSelector('body[data-ready="1"]');
  // 8, 12 and -4 in bucket 0 of 4 (newest first), walked into 3 buckets, then 16 into bucket 1.
  const rehashed = nativeDumps('int', 'std', ['8', '12', '-4'], [4, 3], 'written.txt', ['--last'])[1];
  const expectedWritten = rehashed.replace('Size: 3', 'Size: 4').replace('(load factor: 1)', '(load factor: 1.3)').replace('[  1]: /', '[  1]: -> 16:4 /');
  same('a link written by hand', await second.evaluate(() => window.lab.dump()), expectedWritten);
  await second.close();
  await page.click('#predict');

  // The keyboard: S, U, P, F and the arrows step; Enter applies the bucket fields.
  await fresh();
  await setSpeed(page, 0);
  await typeInto(page, 'count', '4');
  await page.keyboard.press('Enter');
  if (!(await text(page, 'dump')).includes('Size: 0      Buckets: 4')) fail('Enter in the bucket count does not empty the map into 4 buckets');
  await page.evaluate((keys) => keys.forEach((k) => window.lab.insert(k)), LECTURERS);
  await typeInto(page, 'rehash-count', '3');
  await page.keyboard.press('Enter');
  if (!/^Rehash from 4 to 3 buckets/.test(await caption())) fail('Enter in the new bucket count does not rehash: "' + (await caption()) + '"');
  await page.click('h1'); // out of the field
  await page.keyboard.press('p'); // Play pressed at the slowest speed, then paused at once
  await page.keyboard.press('p');
  const stepOf = async () => Number(/\[step (\d+) of/.exec(await caption())[1]);
  const at = await stepOf();
  await page.keyboard.press('s');
  await page.keyboard.press('ArrowRight');
  if ((await stepOf()) !== at + 2) fail('S and → do not step: step ' + (await stepOf()) + ' after ' + at);
  await page.keyboard.press('u');
  if ((await stepOf()) !== at + 1) fail('U does not undo a step');
  await page.keyboard.press('ArrowLeft');
  if ((await stepOf()) !== at) fail('← does not undo a step');
  await page.keyboard.press('f');
  if (!(await hidden(page, 'old-box'))) fail('F does not finish the rehash');

  // "Insert all", animated: key by key in the order of the lines, each step saying which.
  await page.evaluate(() => window.lab.reset(3));
  const animals = ['ant', 'owl', 'elk', 'yak'];
  await typeInto(page, 'keys', animals.join('\n'));
  await page.click('#insert-all');
  const started = [];
  for (let guard = 0; guard < 40 && started.length < animals.length; guard++) {
    const match = /^key (\d+) of (\d+): Insert (\S+): its hash/.exec(await caption());
    if (match && !started.some((s) => s[0] === match[1])) started.push([match[1], match[2], match[3]]);
    await page.click('#step');
  }
  same('"Insert all" step by step', JSON.stringify(started), JSON.stringify(animals.map((key, i) => [String(i + 1), '4', key])));
  await page.click('#finish');
  same('"Insert all" done', await page.evaluate(() => window.lab.dump()), nativeDumps('text', 'std', animals, [3], 'animals.txt', ['--last'])[0]);

  // The layout: the Step button and the picture both on screen, at 800 pixels too; the old and
  // new tables side by side where they fit; nothing wider than the window.
  for (const width of [800, 1280, 1920]) {
    await page.setViewport({ width: width, height: 900 });
    await page.evaluate((keys) => { window.lab.reset(10); keys.forEach((k) => window.lab.insert(k)); }, LECTURERS);
    await typeInto(page, 'rehash-count', '5');
    await page.click('#rehash');
    await page.click('#step');
    await page.$eval('#buckets', (list) => list.scrollIntoView({ block: 'center' }));
    const boxes = await page.evaluate(() => {
      const rect = (selector) => { const r = document.querySelector(selector).getBoundingClientRect(); return { top: r.top, bottom: r.bottom, left: r.left, right: r.right }; };
      return { step: rect('#step'), row: rect('#buckets li'), old: rect('#old-box'), fresh: rect('#new-box'), caption: rect('#caption'), width: document.documentElement.scrollWidth };
    });
    const inView = (r) => r.top >= 0 && r.bottom <= 900 && r.left >= 0 && r.right <= width;
    if (!inView(boxes.step) || !inView(boxes.row) || !inView(boxes.caption)) fail(width + ' px: the Step button, the caption and the picture are not on screen together: ' + JSON.stringify(boxes));
    if (boxes.width > width) fail(width + ' px: the page is ' + boxes.width + ' px wide');
    if (width >= 1280 && (Math.abs(boxes.old.top - boxes.fresh.top) > 1 || boxes.old.right > boxes.fresh.left)) fail(width + ' px: the old and new tables are not side by side: ' + JSON.stringify(boxes));
    await page.screenshot({ path: path.join(work, 'layout-' + width + '.png') });
    await page.click('#finish');
  }
  await browser.close();
  console.log('class: predict mode, odd keys, the address, the keyboard, Insert all and three widths checked');
}

// Hostile keys show as text: markup typed into the key field, control bytes from a script, bytes
// that are not UTF-8 read from a file.
async function hostile() {
  const { browser, page } = await open();
  await setSpeed(page, 5);
  await page.evaluate(() => { window.lab.setKind('text'); window.lab.reset(3); });
  await typeInto(page, 'key', HOSTILE_KEY);
  await page.click('#insert');
  const control = 'a\u0001b\u007f\u001b[31mc';
  await page.evaluate((key) => window.lab.insert(key), control);
  const dumps = nativeDumps('text', 'std', [HOSTILE_KEY, control], [3], 'hostile.txt');
  same('the hostile keys', await text(page, 'dump'), dumps[2]);
  const chips = await page.$$eval('#buckets .node', (all) => all.map((chip) => chip.textContent));
  if (!chips.includes(HOSTILE_KEY + ':1')) fail('the hostile key is not drawn as text: ' + JSON.stringify(chips));
  // Controls draw nothing: each shows as its bytes, styled apart, in the picture and the dump.
  if (!chips.includes('a\\x01b\\x7f\\x1b[31mc:2')) fail('the control bytes are not shown as \\xNN: ' + JSON.stringify(chips));
  const controls = await page.$$eval('#dump .byte', (all) => all.map((byte) => byte.textContent));
  if (controls.join(' ') !== '\\x01 \\x7f \\x1b') fail('the controls are not styled apart: ' + JSON.stringify(controls));
  const counts = await page.evaluate(() => ({ img: document.querySelectorAll('img').length, scripts: document.scripts.length }));
  if (counts.img !== 0 || counts.scripts !== 1) fail('the hostile key became markup: ' + JSON.stringify(counts));

  const bytes = Buffer.from([0x4a, 0x6f, 0x72, 0x6c, 0x0a, 0xff, 0xfe, 0x0a, 0x63, 0x61, 0x66, 0xc3, 0x0a, 0x3c, 0x62, 0x3e, 0x0a]);
  fs.writeFileSync(path.join(work, 'bytes.txt'), bytes);
  await page.evaluate(() => window.lab.reset(2));
  const [chooser] = await Promise.all([page.waitForFileChooser(), page.click('#file')]);
  await chooser.accept([path.join(work, 'bytes.txt')]);
  await page.waitForFunction(() => document.getElementById('source').textContent.includes('4 keys read'));
  await page.click('#insert-all');
  const native = nativeDumps('text', 'std', bytes, [2], 'bytes-native.txt');
  same('keys that are not UTF-8', await text(page, 'dump'), native[4]);
  if (!(await text(page, 'dump')).includes(' -> \\xff\\xfe:2 ')) fail('invalid bytes do not show as \\xNN');
  const styled = await page.$$eval('#dump .byte', (all) => all.map((byte) => byte.textContent));
  if (styled.join(' ') !== '\\xc3 \\xff \\xfe') fail('the invalid bytes are not styled apart: ' + JSON.stringify(styled));
  same('the dump through window.lab', await page.evaluate(() => window.lab.dump()),
    new TextDecoder().decode(execFileSync(labDumps, ['--last', 'text', 'std', path.join(work, 'bytes-native.txt'), '2'])).split('\f\n')[0]);
  if ((await page.evaluate(() => document.querySelectorAll('b').length)) !== 0) fail('a key became markup');
  await browser.close();
  console.log('hostile: markup, control bytes and invalid UTF-8 shown as text');
}

// The README's picture: the lecturers mid-rehash from 10 to 5 buckets, in predict mode.
//   node drive.mjs screenshot PAGE CHROMIUM LAB_DUMPS PNG
async function screenshot() {
  const png = work;
  fs.rmSync(png, { force: true, recursive: true });
  const { browser, page } = await open();
  await page.evaluate((keys) => {
    window.lab.reset(10);
    for (const key of keys) window.lab.insert(key);
  }, LECTURERS);
  await setSpeed(page, 0);
  await typeInto(page, 'rehash-count', '5');
  await page.click('#rehash');
  for (let k = 0; k < 3; k++) await page.click('#step');
  await page.click('#predict'); // asks where the next node goes
  await page.setViewport({ width: 1400, height: 1250 }); // the controls stick to the window's top
  await page.evaluate(() => window.scrollTo(0, 0));
  await page.screenshot({ path: png });
  await browser.close();
  console.log('screenshot: written to ' + png);
}

try {
  await { learner, script, hostile, class: classroom, screenshot }[mode]();
} catch (error) {
  fail('the run stopped: ' + (error.stack || error));
}
if (failures.length) {
  console.log(failures.length + ' mismatches:\n' + failures.join('\n'));
  process.exit(1);
}
console.log('all lab checks passed in ' + mode + ' mode');
