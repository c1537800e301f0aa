// The lab's page: drives the map compiled to WebAssembly (createLabModule, inlined before this
// script) and shows each step. Every operation, from the page or from window.lab, acts on the
// real map at once; an animation only replays the steps of the latest one, from data the core
// computed from the map before it changed. Keys and every text from the map reach the page as
// bytes and are shown through textContent, never parsed as HTML.
// SPDX-License-Identifier: MIT
'use strict';

(function () {
  const encoder = new TextEncoder();
  const decoder = new TextDecoder('utf-8'); // bytes that are not UTF-8 show as U+FFFD
  const WINDOW = 100; // buckets drawn one by one; past them a strip condenses the rest
  const MOST_NODES = 16; // nodes drawn per chain; the dump below lists them all
  const MOST_CELLS = 500; // cells in the strip
  const DELAYS = [1500, 800, 400, 150, 30, 0];
  const SPEED_NAMES = ['slow', 'steady', 'brisk', 'fast', 'very fast', 'no animation'];

  const $ = (id) => document.getElementById(id);
  let core = null;
  let limits = { max_keys: 0, max_buckets: 0 };
  let hasherTable = [];
  let anim = null; // {op: 'insert'|'rehash'|'find', frames: [...], at: frame shown}
  let queue = []; // keys waiting for "Insert all", as bytes, the next one last
  let timer = null;
  let playing = false;
  let waitingFor = null; // the bucket a prediction is awaited for
  let score = { right: 0, asked: 0 };
  let first = 0; // the first bucket of the window
  let state = null;
  let dumpNow = null; // the real map's dump, taken when first needed after each operation
  let source = null; // {keys, text} of a picked file
  // The inserts and rehashes since the map was last emptied, as the core's log holds them: a
  // key's own bytes, for undo to do it again with.
  let history = [];

  const read = (view) => decoder.decode(view); // copies out of the module's memory at once
  const answer = (view) => JSON.parse(read(view));

  function fail(message) {
    throw new Error(message);
  }

  // A key as the core takes it: a text key is the UTF-8 bytes of the string (or the bytes read
  // from a file); an integer key a safe integer or a decimal string.
  function keyBytes(key) {
    if (key instanceof Uint8Array) return key;
    if (state.kind === 'int') {
      if (typeof key === 'number') {
        if (!Number.isSafeInteger(key)) fail('an integer key past 2^53 must be given as a decimal string');
        return encoder.encode(String(key));
      }
      if (typeof key === 'bigint') return encoder.encode(key.toString());
    }
    if (typeof key !== 'string') fail('a key is a string' + (state.kind === 'int' ? ' or a number' : ''));
    return encoder.encode(key);
  }

  function checked(result) {
    if (result && typeof result === 'object' && 'error' in result) fail(result.error);
    return result;
  }

  function checkedCount(count, what) {
    const n = typeof count === 'string' && /^[0-9]+$/.test(count.trim()) ? Number(count) : count;
    if (!Number.isSafeInteger(n) || n < 1 || n > limits.max_buckets) {
      fail(what + ' must be a whole number from 1 to ' + limits.max_buckets);
    }
    return n;
  }

  // --- operations on the real map --------------------------------------------------------

  function refresh() {
    state = answer(core.state());
    dumpNow = null;
  }

  function currentDump() {
    if (dumpNow === null) dumpNow = read(core.dump());
    return dumpNow;
  }

  function stopAnimation() {
    anim = null;
    queue = [];
    waitingFor = null;
    pause();
  }

  function doReset(count) {
    const n = checkedCount(count, 'the bucket count');
    const problem = read(core.reset(n));
    if (problem) fail(problem);
    history = [];
    first = 0;
    refresh();
  }

  function doSetKind(kind) {
    const problem = read(core.setKind(String(kind)));
    if (problem) fail(problem);
    history = [];
    first = 0;
    refresh();
  }

  function doSetHasher(name) {
    const problem = read(core.setHasher(String(name)));
    if (problem) fail(problem);
    history = [];
    refresh();
  }

  function doInsert(bytes) {
    const done = checked(answer(core.insert(bytes)));
    history.push({ bytes: bytes });
    refresh();
    return done;
  }

  function doFind(bytes) {
    return checked(answer(core.find(bytes)));
  }

  function doRehash(count) {
    const n = checkedCount(count, 'the new bucket count');
    const done = checked(answer(core.rehash(n)));
    history.push({ count: n });
    refresh();
    return done;
  }

  // --- the steps of one operation ----------------------------------------------------------

  function insertFrames(bytes) {
    const plan = checked(answer(core.planInsert(bytes)));
    const before = currentDump();
    const m = state.buckets;
    const done = doInsert(bytes);
    const frames = [];
    const key = plan.key;
    frames.push({ caption: 'Insert ' + key + ': its hash is ' + plan.hash + '.', dump: before, pending: done.added ? plan.bucket : null });
    frames.push({
      caption: plan.hash + ' % ' + m + ' = ' + plan.bucket + ': the key belongs to bucket ' + plan.bucket + '.',
      bucket: plan.bucket, dump: before, pending: done.added ? plan.bucket : null, predict: plan.bucket,
      ask: 'Which bucket does ' + key + ' belong to?',
    });
    plan.chain.forEach((other, i) => {
      const same = plan.found && i === plan.chain.length - 1;
      frames.push({
        caption: 'Compare ' + key + ' with ' + other + ' (comparison ' + (i + 1) + '): ' + (same ? 'equal.' : 'not equal.'),
        bucket: plan.bucket, compared: i, dump: before, pending: done.added ? plan.bucket : null,
      });
    });
    if (done.added) {
      frames.push({
        caption: (plan.chain.length ? 'Not stored' : 'Bucket ' + plan.bucket + ' is empty') + ': ' + key + ':' +
          done.value + ' becomes the new head of bucket ' + plan.bucket + ' (load factor ' + state.load_factor + ').',
        bucket: plan.bucket, marked: 0, dump: null,
      });
    } else {
      frames.push({ caption: key + ' is stored already: the map is unchanged, its value stays.', bucket: plan.bucket, dump: null });
    }
    return { op: 'insert', frames: frames, at: 0, bucket: plan.bucket };
  }

  function findFrames(bytes) {
    const found = doFind(bytes);
    const key = read(bytes);
    const frames = [{ caption: 'Find ' + key + ': its hash is ' + found.hash + '.', dump: null }];
    frames.push({
      caption: found.hash + ' % ' + state.buckets + ' = ' + found.bucket + ': look along bucket ' + found.bucket + '.',
      bucket: found.bucket, predict: found.bucket, ask: 'Which bucket holds ' + key + ', if any?', dump: null,
    });
    found.chain.forEach((other, i) => {
      const same = found.found && i === found.chain.length - 1;
      frames.push({
        caption: 'Compare ' + key + ' with ' + other + ' (comparison ' + (i + 1) + '): ' + (same ? 'equal.' : 'not equal.'),
        bucket: found.bucket, compared: i, dump: null,
      });
    });
    frames.push({
      caption: (found.found ? 'Found after ' : 'Not stored: the chain ends after ') + found.comparisons +
        (found.comparisons === 1 ? ' comparison.' : ' comparisons.'),
      bucket: found.bucket, dump: null,
    });
    return { op: 'find', frames: frames, at: 0, result: found };
  }

  function rehashFrames(count) {
    const done = doRehash(count);
    const frames = [{
      caption: 'Rehash from ' + done.from + ' to ' + done.to + ' buckets: a new table of ' + done.to +
        ' empty buckets; the old buckets are taken in order, each chain from its head.',
      moved: 0,
    }];
    done.moves.forEach((move, i) => {
      frames.push({
        caption: 'Node ' + (i + 1) + ' of ' + done.moves.length + ': ' + move.key + ' leaves old bucket ' + move.from +
          ' for the head of new bucket ' + move.to + ' (' + move.hash + ' % ' + done.to + ' = ' + move.to + ').',
        moved: i + 1, move: move, predict: move.to,
        ask: 'Which new bucket does ' + move.key + ' go to?',
      });
    });
    frames[frames.length - 1].last = true;
    return { op: 'rehash', frames: frames, at: 0, rehash: done };
  }

  // --- playing ----------------------------------------------------------------------------

  function delay() {
    return DELAYS[Number($('speed').value)];
  }

  // No animation: each operation is shown done, unless the learner is predicting.
  function instant() {
    return delay() === 0 && !$('predict').checked;
  }

  function pause() {
    playing = false;
    if (timer !== null) clearTimeout(timer);
    timer = null;
    $('play').textContent = 'Play';
  }

  function play() {
    playing = true;
    $('play').textContent = 'Pause';
    schedule();
  }

  function schedule() {
    if (timer !== null) clearTimeout(timer);
    timer = null;
    if (playing) timer = setTimeout(tick, anim && anim.at < anim.frames.length - 1 ? delay() : Math.min(delay(), 200));
  }

  function tick() {
    timer = null;
    if (step()) schedule();
    else if (waitingFor === null) pause(); // else it goes on once the learner has predicted
  }

  // Shows the next frame, or starts the next queued insert; false when there is nothing left or
  // a prediction is awaited.
  function step() {
    if (waitingFor !== null) return false;
    if (anim && anim.at < anim.frames.length - 1) {
      const next = anim.frames[anim.at + 1];
      if ($('predict').checked && next.predict !== undefined && !next.predicted) {
        waitingFor = next.predict;
        $('feedback').className = '';
        $('feedback').textContent = next.ask + ' Click it, or type its number.';
        show();
        return false;
      }
      anim.at += 1;
      showStep();
      return true;
    }
    if (queue.length) {
      if (instant()) {
        insertQueued();
        return false;
      }
      guarded(() => {
        anim = insertFrames(queue.pop());
      });
      showStep();
      return true;
    }
    return false;
  }

  // Without animation, inserts what is queued at once, in slices so that the page stays live.
  function insertQueued() {
    const started = performance.now();
    anim = null;
    while (queue.length && performance.now() - started < 50) {
      const bytes = queue.pop();
      const done = answer(core.insert(bytes));
      if ('error' in done) {
        queue = [];
        $('problem').textContent = done.error;
      } else {
        history.push({ bytes: bytes });
      }
    }
    refresh();
    if (queue.length) { // drawn whole once at the end: a dump of 10^5 lines takes a while
      $('caption').textContent = 'Inserting: ' + state.size + ' keys in the map, ' + queue.length + ' to go.';
      timer = setTimeout(insertQueued, 0);
    } else {
      show();
    }
  }

  function predicted(bucket) {
    if (waitingFor === null) return;
    const right = bucket === waitingFor;
    score.asked += 1;
    if (right) score.right += 1;
    const feedback = $('feedback');
    feedback.className = right ? 'right' : 'wrong';
    feedback.textContent = (right ? 'Right: bucket ' + bucket + '.' : 'Not this time: you chose bucket ' + bucket +
      ', it is bucket ' + waitingFor + '.') + ' (' + score.right + ' of ' + score.asked + ' right)';
    anim.frames[anim.at + 1].predicted = bucket;
    waitingFor = null;
    anim.at += 1;
    showStep();
    if (playing) schedule();
  }

  function undoStep() {
    waitingFor = null;
    if (anim && anim.at > 0) {
      anim.at -= 1;
      showStep();
      return;
    }
    if (anim && anim.op !== 'find') {
      core.undo(); // back to the map before this operation
      history.pop();
      anim = null;
      refresh();
      show();
      return;
    }
    if (anim) { // a lookup changed nothing
      anim = null;
      show();
      return;
    }
    // Reopen the operation before: take it back and do it again, one step from its end.
    const last = history.pop();
    if (!last) {
      $('feedback').textContent = 'Nothing to undo since the map was emptied or its hasher chosen.';
      show();
      return;
    }
    core.undo();
    refresh();
    anim = last.bytes ? insertFrames(last.bytes) : rehashFrames(last.count);
    anim.at = Math.max(0, anim.frames.length - 2);
    showStep();
  }

  function finish() {
    waitingFor = null;
    if (anim) anim.at = anim.frames.length - 1;
    if (queue.length) insertQueued();
    else showStep();
  }

  // --- drawing -----------------------------------------------------------------------------

  // Draws the frame now shown, with the buckets it works on in view; the pager and the strip
  // move the view with show() alone.
  function showStep() {
    const frame = anim ? anim.frames[anim.at] : null;
    if (frame) follow(frame.move ? frame.move.to : frame.bucket);
    show();
  }

  function follow(bucket) {
    const m = tableCount();
    if (bucket === undefined || m <= WINDOW) return;
    if (bucket < first || bucket >= first + WINDOW) first = Math.max(0, Math.min(m - WINDOW, bucket - (WINDOW >> 1)));
  }

  function tableCount() {
    return anim && anim.op === 'rehash' ? anim.rehash.to : state.buckets;
  }

  // The chains of both halves of the rehash under way, after `moved` nodes, from its moves: the
  // old chains are the moves grouped by old bucket in order, the new ones each move pushed at
  // the head of its bucket.
  function rehashHalves(done, moved) {
    const old = new Map();
    const fresh = new Map();
    done.moves.forEach((move, i) => {
      const label = move.key + ':' + move.value;
      if (i >= moved) {
        if (!old.has(move.from)) old.set(move.from, []);
        old.get(move.from).push({ label: label, i: i });
      } else {
        if (!fresh.has(move.to)) fresh.set(move.to, []);
        fresh.get(move.to).unshift({ label: label, i: i });
      }
    });
    return { old: old, fresh: fresh };
  }

  function pairs(flat) {
    const nodes = [];
    for (let i = 0; i < flat.length; i += 2) nodes.push({ key: flat[i], value: flat[i + 1], label: flat[i] + ':' + flat[i + 1] });
    return nodes;
  }

  function chainsOf(from, count) {
    return answer(core.chains(from, count, MOST_NODES)).map((row) => ({
      index: row.index, length: row.length, nodes: pairs(row.nodes),
    }));
  }

  function rowsFromMap(map, from, count, limit) {
    const rows = [];
    for (let index = from; index < Math.min(limit, from + count); index++) {
      const nodes = map.get(index) || [];
      rows.push({ index: index, length: nodes.length, nodes: nodes.slice(0, MOST_NODES) });
    }
    return rows;
  }

  function drawBuckets(list, rows, frame, side) {
    const items = [];
    for (const row of rows) {
      const item = document.createElement('li');
      const index = document.createElement('button');
      index.type = 'button';
      index.className = 'index';
      index.textContent = '[' + row.index + ']';
      index.dataset.bucket = String(row.index);
      index.title = 'bucket ' + row.index;
      item.appendChild(index);
      const chain = document.createElement('div');
      chain.className = 'chain';
      row.nodes.forEach((node, i) => {
        const chip = document.createElement('span');
        chip.className = 'node';
        if (i === row.nodes.length - 1 && row.length <= row.nodes.length) chip.classList.add('last');
        if (frame && side === 'new' && frame.bucket === row.index && frame.marked === i) chip.classList.add('marked');
        if (frame && side === 'new' && frame.bucket === row.index && frame.compared !== undefined && i <= frame.compared) chip.classList.add('compared');
        if (frame && frame.move && node.i === frame.moved - 1 && side === 'new') chip.classList.add('marked');
        chip.textContent = node.label;
        chain.appendChild(chip);
      });
      if (row.length > row.nodes.length) {
        const more = document.createElement('span');
        more.className = 'more';
        more.textContent = '+' + (row.length - row.nodes.length) + ' more (see the dump)';
        chain.appendChild(more);
      }
      if (row.length === 0) {
        const empty = document.createElement('span');
        empty.className = 'more';
        empty.textContent = '/';
        chain.appendChild(empty);
      }
      item.appendChild(chain);
      if (frame && side === 'new' && frame.bucket === row.index) item.classList.add('active');
      if (frame && frame.move && side === 'new' && frame.move.to === row.index) item.classList.add('target');
      if (frame && frame.move && side === 'old' && frame.move.from === row.index) item.classList.add('active');
      if (frame && frame.predicted !== undefined && frame.predicted !== frame.predict && frame.predicted === row.index && side === 'new') item.classList.add('wrong');
      items.push(item);
    }
    list.replaceChildren(...items);
  }

  function drawStrip(lengths) {
    const m = lengths.length;
    const strip = $('strip');
    if (m <= WINDOW) {
      $('strip-box').hidden = true;
      return;
    }
    $('strip-box').hidden = false;
    const per = Math.ceil(m / MOST_CELLS);
    let longest = 0;
    for (const length of lengths) longest = Math.max(longest, length);
    const cells = [];
    for (let start = 0; start < m; start += per) {
      let most = 0;
      for (let i = start; i < Math.min(m, start + per); i++) most = Math.max(most, lengths[i]);
      const cell = document.createElement('button');
      cell.type = 'button';
      cell.dataset.first = String(start);
      const shade = longest === 0 ? 0 : most / longest;
      cell.style.background = most === 0 ? '#eee' : 'rgb(' + Math.round(230 - 200 * shade) + ',' + Math.round(235 - 150 * shade) + ',255)';
      cell.title = 'buckets ' + start + '-' + Math.min(m - 1, start + per - 1) + ': longest chain ' + most;
      if (start + per > first && start < first + WINDOW) cell.classList.add('shown');
      cells.push(cell);
    }
    strip.replaceChildren(...cells);
    $('strip-note').textContent = m + ' buckets, ' + per + (per === 1 ? ' bucket' : ' buckets') +
      ' a cell, darker for a longer chain; click a cell to draw its buckets below.';
  }

  function drawHistogram(report) {
    const rows = [];
    let widest = 0;
    const lines = report.split('\n');
    const at = lines.findIndex((line) => line.startsWith('chain length: buckets'));
    if (at >= 0) {
      for (const line of lines.slice(at + 1)) {
        const match = /^\s*(\S+):\s+(\d+) \(\s*([0-9.]+)\)/.exec(line);
        if (!match) continue;
        rows.push({ label: match[1], buckets: Number(match[2]), expected: Number(match[3]) });
        widest = Math.max(widest, Number(match[2]), Number(match[3]));
      }
    }
    const body = $('histogram').tBodies[0];
    body.replaceChildren(...rows.map((row) => {
      const tr = document.createElement('tr');
      for (const value of [row.label, String(row.buckets), row.expected.toFixed(1)]) {
        const td = document.createElement('td');
        td.textContent = value;
        tr.appendChild(td);
      }
      const td = document.createElement('td');
      td.className = 'bar';
      const bar = document.createElement('span');
      bar.className = 'observed';
      bar.style.width = (widest ? 100 * row.buckets / widest : 0) + '%';
      const mark = document.createElement('span');
      mark.className = 'expected';
      mark.style.left = (widest ? 100 * row.expected / widest : 0) + '%';
      td.append(bar, mark);
      tr.appendChild(td);
      return tr;
    }));
  }

  function show() {
    const frame = anim ? anim.frames[anim.at] : null;
    const rehashing = anim && anim.op === 'rehash' && !frame.last;
    const m = tableCount();
    first = Math.max(0, Math.min(first, Math.max(0, m - WINDOW)));
    const count = Math.min(WINDOW, m);

    let lengths;
    let rows;
    if (rehashing) {
      const halves = rehashHalves(anim.rehash, frame.moved);
      rows = rowsFromMap(halves.fresh, first, count, m);
      const oldCount = anim.rehash.from;
      const oldFirst = frame.move ? Math.max(0, Math.min(oldCount - WINDOW, frame.move.from - (WINDOW >> 1))) : 0;
      drawBuckets($('old-buckets'), rowsFromMap(halves.old, oldFirst, Math.min(WINDOW, oldCount), oldCount), frame, 'old');
      lengths = new Array(m).fill(0);
      halves.fresh.forEach((nodes, index) => { lengths[index] = nodes.length; });
      $('old-dump').textContent = read(core.rehashOldDump(frame.moved));
      $('dump').textContent = read(core.rehashNewDump(frame.moved));
    } else {
      rows = chainsOf(first, count);
      lengths = JSON.parse(read(core.lengths()));
      if (frame && typeof frame.pending === 'number') { // before the new node is linked
        const row = rows.find((r) => r.index === frame.pending);
        if (row) {
          row.nodes.shift();
          row.length -= 1;
        }
        lengths[frame.pending] -= 1;
      }
      $('dump').textContent = frame && frame.dump !== null && frame.dump !== undefined ? frame.dump : currentDump();
    }
    $('dump-title').textContent = rehashing ? 'A rehash under way: the two halves' : "The map's own dump (debug())";
    $('halves-note').textContent = rehashing
      ? 'Each half is written by debug() of a map holding only its nodes, so each heading counts only those; together they hold all ' +
        state.size + ' entries. The map\'s own dump shows again when the last node has moved.'
      : '';
    $('report-note').textContent = anim && anim.op !== 'find' && anim.at < anim.frames.length - 1
      ? 'Of the map once this ' + anim.op + ' is done (the map changes at once; the steps replay it).'
      : 'Of the map as it is now.';
    $('old-box').hidden = !rehashing;
    $('old-dump-box').hidden = !rehashing;
    $('new-title').textContent = rehashing ? 'new table: nodes moved so far' : 'the map';
    drawBuckets($('buckets'), rows, frame, 'new');
    drawStrip(lengths);
    $('window-note').textContent = m > WINDOW
      ? 'Drawn: buckets ' + first + ' to ' + (first + count - 1) + ' of ' + m + ', chains cut after ' + MOST_NODES +
        ' nodes. The dump and the report are always whole. The lab holds at most ' + limits.max_keys + ' keys and ' +
        limits.max_buckets + ' buckets.'
      : 'Chains are drawn up to ' + MOST_NODES + ' nodes; the dump lists them all. The lab holds at most ' +
        limits.max_keys + ' keys and ' + limits.max_buckets + ' buckets.';
    $('pager').hidden = m <= WINDOW;

    $('caption').textContent = frame ? frame.caption + (anim.frames.length > 1 ? '  [step ' + (anim.at + 1) + ' of ' +
      anim.frames.length + ']' : '') : 'The map: ' + state.size + ' keys in ' + state.buckets + ' buckets, hasher ' +
      state.hasher + '.' + (queue.length ? ' ' + queue.length + ' keys wait.' : '');
    const report = read(core.report());
    $('report').textContent = report;
    const verdict = /^verdict: (.*)$/m.exec(report);
    $('verdict').textContent = verdict ? verdict[1] : 'no test (it needs a key and two buckets)';
    drawHistogram(report);
    $('kind').value = state.kind;
    if (document.activeElement !== $('count')) $('count').value = String(state.buckets);
    fillHashers();
    $('speed-name').textContent = SPEED_NAMES[Number($('speed').value)];
  }

  function fillHashers() {
    const select = $('hasher');
    const names = hasherTable.filter((h) => h.kind === state.kind);
    if (select.dataset.kind !== state.kind) {
      select.replaceChildren(...names.map((h) => {
        const option = document.createElement('option');
        option.value = h.name;
        option.textContent = h.name + ': ' + h.description;
        return option;
      }));
      select.dataset.kind = state.kind;
    }
    select.value = state.hasher;
  }

  // --- the page's controls -----------------------------------------------------------------

  function guarded(action) {
    $('problem').textContent = '';
    try {
      action();
      return true;
    } catch (error) {
      $('problem').textContent = error.message;
      return false;
    }
  }

  function linesOf(bytes) {
    const keys = [];
    let start = 0;
    for (let i = 0; i <= bytes.length; i++) {
      if (i === bytes.length || bytes[i] === 10) {
        let end = i;
        if (end > start && bytes[end - 1] === 13) end -= 1;
        if (end > start) keys.push(bytes.slice(start, end));
        start = i + 1;
      }
    }
    return keys;
  }

  function wire() {
    $('reset').addEventListener('click', () => guarded(() => { stopAnimation(); doReset($('count').value); show(); }));
    $('kind').addEventListener('change', () => guarded(() => { stopAnimation(); doSetKind($('kind').value); show(); }));
    $('hasher').addEventListener('change', () => guarded(() => { stopAnimation(); doSetHasher($('hasher').value); show(); }));
    const insertOne = () => guarded(() => {
      const key = $('key').value;
      stopAnimation();
      anim = insertFrames(keyBytes(key));
      showStep();
      if (instant()) finish();
      else play();
    });
    $('insert').addEventListener('click', insertOne);
    $('key').addEventListener('keydown', (event) => { if (event.key === 'Enter') insertOne(); });
    $('find').addEventListener('click', () => guarded(() => {
      stopAnimation();
      anim = findFrames(keyBytes($('key').value));
      showStep();
      if (instant()) finish();
      else play();
    }));
    $('insert-all').addEventListener('click', () => guarded(() => {
      stopAnimation();
      const typed = $('keys').value;
      queue = (source && source.text === typed ? source.keys.slice() : linesOf(encoder.encode(typed))).reverse();
      if (!queue.length) fail('there are no keys to insert: type some, one a line, or pick a file');
      if (instant()) insertQueued();
      else play();
    }));
    $('keys').addEventListener('input', () => { $('source').textContent = ''; });
    $('file').addEventListener('change', () => {
      const file = $('file').files[0];
      if (!file) return;
      file.arrayBuffer().then((buffer) => {
        const keys = linesOf(new Uint8Array(buffer));
        const text = keys.map(read).join('\n');
        source = { keys: keys, text: text };
        $('keys').value = text;
        $('source').textContent = keys.length + ' keys read from ' + file.name + ' (read here; nothing is sent anywhere).';
      }).catch((error) => { $('problem').textContent = 'cannot read the file: ' + error.message; });
    });
    $('rehash').addEventListener('click', () => guarded(() => {
      stopAnimation();
      anim = rehashFrames($('rehash-count').value);
      showStep();
      if (instant()) finish();
      else play();
    }));
    $('step').addEventListener('click', () => { pause(); step(); });
    $('play').addEventListener('click', () => { if (playing) pause(); else play(); });
    $('undo').addEventListener('click', () => guarded(() => { pause(); undoStep(); }));
    $('finish').addEventListener('click', () => { pause(); finish(); });
    $('speed').addEventListener('input', () => { $('speed-name').textContent = SPEED_NAMES[Number($('speed').value)]; });
    $('predict').addEventListener('change', () => { score = { right: 0, asked: 0 }; });
    $('guess').addEventListener('keydown', (event) => {
      if (event.key === 'Enter' && /^[0-9]+$/.test($('guess').value)) predicted(Number($('guess').value));
    });
    const pick = (event) => {
      const target = event.target.closest('button.index');
      if (target) predicted(Number(target.dataset.bucket));
    };
    $('buckets').addEventListener('click', pick);
    $('strip').addEventListener('click', (event) => {
      const cell = event.target.closest('button');
      if (cell) { first = Number(cell.dataset.first); show(); }
    });
    $('previous').addEventListener('click', () => { first = Math.max(0, first - WINDOW); show(); });
    $('next').addEventListener('click', () => { first += WINDOW; show(); });
  }

  // --- the script interface ----------------------------------------------------------------

  // Each call acts on the map at once: an animation under way is dropped first. The page is
  // drawn again once the calling script is done, so that a loop of ten thousand inserts draws
  // once.
  let drawPending = false;
  function scripted(action) {
    return function () {
      stopAnimation();
      const result = action.apply(null, arguments);
      if (!drawPending) {
        drawPending = true;
        queueMicrotask(() => {
          drawPending = false;
          show();
        });
      }
      return result;
    };
  }

  const lab = {
    reset: scripted((count) => { doReset(count); }),
    setKind: scripted((kind) => { doSetKind(kind); }),
    setHasher: scripted((name) => { doSetHasher(name); }),
    insert: scripted((key) => doInsert(keyBytes(key)).added),
    find: scripted((key) => {
      const found = doFind(keyBytes(key));
      return { comparisons: found.comparisons, found: found.found };
    }),
    rehash: scripted((count) => doRehash(count).moves.map((move) => ({ key: move.key, from: move.from, to: move.to }))),
    dump: () => read(core.dump()),
    report: () => read(core.report()),
  };

  window.addEventListener('error', () => {
    document.body.dataset.errors = String(Number(document.body.dataset.errors) + 1);
  });

  createLabModule().then((module) => {
    core = new module.Lab();
    const described = answer(core.describe());
    hasherTable = described.hashers;
    limits = described;
    refresh();
    wire();
    window.lab = Object.freeze(lab);
    show();
    document.body.dataset.ready = '1';
  });
})();
