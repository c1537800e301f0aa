// The lab's page: drives the map compiled to WebAssembly (createLabModule, inlined before this
// script) and shows each step. Every operation, from the page or from window.lab, acts on the
// real map at once; an animation only replays the steps of the latest one, from data the core
// read from the map just before it changed. What is drawn is asked of the core each time, never
// kept from an earlier hasher, count or kind. Keys and every text from the map are shown through
// textContent, never parsed as HTML.
// SPDX-License-Identifier: MIT
'use strict';

(function () {
  const encoder = new TextEncoder();
  const decoder = new TextDecoder('utf-8');
  const WINDOW = 100; // buckets drawn one by one; past them a strip condenses the rest
  const MOST_NODES = 16; // nodes drawn per chain; the dump below lists them all
  const MOST_CELLS = 500; // cells in the strip
  const ADDRESS_MOST = 1500000; // characters of the address after #
  const LONG_KEY = 48; // characters of a key drawn before it is shortened (the dump has it whole)
  const DELAYS = [1500, 800, 400, 150, 30, 0];
  const SPEED_NAMES = ['slow', 'steady', 'brisk', 'fast', 'very fast', 'no animation'];
  const READY = [
    { name: 'the lecturers', keys: ['Jorl', 'Belvo', 'Rombek', 'Kavud', 'Wendolo', 'Treman'] },
    { name: 'ten names', keys: ['Alice', 'Bob', 'Carol', 'Dave', 'Eve', 'Ivan', 'Mallory', 'Peggy', 'Trent', 'Victor'] },
    { name: 'multiples of the bucket count (integers, std)', kind: 'int', hasher: 'std', multiples: 12 },
    { name: 'keys of one length (text, length)', kind: 'text', hasher: 'length', keys: ['cat', 'dog', 'owl', 'elk', 'ant', 'yak', 'emu', 'cod', 'bat', 'gnu'] },
  ];

  const $ = (id) => document.getElementById(id);
  let core = null;
  let limits = { max_keys: 0, max_buckets: 0 };
  let hasherTable = [];
  let anim = null; // {op: 'insert'|'rehash'|'find', frames: [...], at: frame shown}
  let queue = null; // "Insert all": {keys: [bytes...], next: index of the next one}
  let timer = null;
  let playing = false;
  let score = { right: 0, asked: 0 };
  let first = 0; // the first bucket of the window
  let state = null;
  let source = null; // {keys, text} of a picked file
  // Everything done since the map was last emptied, to do again from the address: the kind, the
  // hasher and count it started from, then each insert (a key's bytes), rehash and hasher chosen.
  let recipe = { kind: 'text', hasher: 'std', buckets: 10, items: [] };
  // The inserts and rehashes the core can undo, as {bytes} or {count}.
  let history = [];

  const read = (view) => decoder.decode(view); // copies out of the module's memory at once
  const answer = (view) => JSON.parse(read(view));

  function fail(message) {
    throw new Error(message);
  }

  // --- keys as the map holds them ----------------------------------------------------------

  // A key from the core: valid UTF-8 as text, each other byte as U+DC80 + (byte - 0x80).
  const isByte = (code) => code >= 0xdc80 && code <= 0xdcff;
  // Controls (C0, DEL, C1) draw nothing, or move the text: shown as their bytes, as a terminal
  // shows them from hashmap_spread, so that keys that differ in them look different.
  const isControl = (code) => code < 0x20 || (code >= 0x7f && code <= 0x9f);

  // The key's bytes again, as the core takes them.
  function bytesOf(key) {
    const out = [];
    let run = '';
    for (let i = 0; i < key.length; i++) {
      const code = key.charCodeAt(i);
      if (isByte(code)) {
        if (run) out.push(...encoder.encode(run));
        run = '';
        out.push(code - 0xdc00);
      } else {
        run += key[i];
      }
    }
    if (run) out.push(...encoder.encode(run));
    return new Uint8Array(out);
  }

  // The key isolated from the text around it (no bidirectional control inside reorders what is
  // outside), each byte that is not UTF-8 and each control as \xNN, styled apart; shortened with its length in
  // bytes past `most` characters, unless `whole`.
  function keyElement(key, whole) {
    const element = document.createElement('bdi');
    element.className = 'key';
    let shown = key;
    if (!whole && key.length > LONG_KEY) shown = key.slice(0, LONG_KEY - 8);
    let run = '';
    const flush = () => { if (run) element.append(run); run = ''; };
    for (let i = 0; i < shown.length; i++) {
      const code = shown.charCodeAt(i);
      const bytes = isByte(code) ? [code - 0xdc00] : isControl(code) ? encoder.encode(shown[i]) : null;
      if (bytes) {
        flush();
        const byte = document.createElement('span');
        byte.className = 'byte';
        byte.textContent = Array.from(bytes, (b) => '\\x' + b.toString(16).padStart(2, '0')).join('');
        element.appendChild(byte);
      } else {
        run += shown[i];
      }
    }
    flush();
    if (shown !== key) {
      const cut = document.createElement('span');
      cut.className = 'cut';
      cut.textContent = '… (' + bytesOf(key).length + ' bytes)';
      element.appendChild(cut);
      element.title = 'a key of ' + bytesOf(key).length + ' bytes; the dump shows it whole';
    }
    return element;
  }

  // Text made of strings and {key} parts, each key isolated.
  function setParts(element, parts) {
    element.replaceChildren(...parts.map((part) => (typeof part === 'string' ? part : keyElement(part.key, false))));
  }
  const partsText = (parts) => parts.map((part) => (typeof part === 'string' ? part : part.key)).join('');

  // A key as the core takes it: a text key is the UTF-8 bytes of the string (or the bytes read
  // from a file); an integer key a safe integer or a decimal string.
  function keyBytes(key) {
    if (key instanceof Uint8Array) return key;
    if (state.kind === 'int') {
      if (typeof key === 'number') {
        if (!Number.isSafeInteger(key)) fail('an integer key past 2^53 must be given as a decimal string, such as "9007199254740993"');
        return encoder.encode(String(key));
      }
      if (typeof key === 'bigint') return encoder.encode(key.toString());
    }
    if (typeof key !== 'string') fail('a key is a string' + (state.kind === 'int' ? ', a safe integer or a bigint' : ''));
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
    saveSoon();
  }

  function stopAnimation() {
    anim = null;
    queue = null;
    pause();
  }

  function doReset(count) {
    const n = checkedCount(count, 'the bucket count');
    const problem = read(core.reset(n));
    if (problem) fail(problem);
    history = [];
    recipe = { kind: state.kind, hasher: state.hasher, buckets: n, items: [] };
    first = 0;
    refresh();
  }

  function doSetKind(kind) {
    const problem = read(core.setKind(String(kind)));
    if (problem) fail(problem);
    history = [];
    first = 0;
    refresh();
    recipe = { kind: state.kind, hasher: state.hasher, buckets: state.buckets, items: [] };
  }

  function doSetHasher(name) {
    const problem = read(core.setHasher(String(name)));
    if (problem) fail(problem);
    history = [];
    if (state.size === 0) recipe = { kind: state.kind, hasher: String(name), buckets: state.buckets, items: [] };
    else recipe.items.push({ hasher: String(name) });
    refresh();
  }

  function doInsert(bytes) {
    const done = checked(answer(core.insert(bytes)));
    history.push({ bytes: bytes });
    recipe.items.push({ bytes: bytes });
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
    recipe.items.push({ count: n });
    refresh();
    return done;
  }

  function doUndo() {
    const done = answer(core.undo());
    if (done.undone) {
      history.pop();
      recipe.items.pop();
    }
    refresh();
    return done;
  }

  // --- the steps of one operation ----------------------------------------------------------

  const dumpNow = () => answer(core.dumpParts());
  const reportNow = () => read(core.report());

  // `of`: "key 3 of 10000: " for the inserts of "Insert all".
  function insertFrames(bytes, of) {
    const plan = checked(answer(core.planInsert(bytes)));
    const before = { dump: dumpNow(), report: reportNow(), lengths: JSON.parse(read(core.lengths())) };
    const m = state.buckets;
    const done = doInsert(bytes);
    const key = { key: plan.key };
    const lead = of ? [of] : [];
    const pending = done.added ? plan.bucket : null;
    const frames = [];
    frames.push({ parts: [...lead, 'Insert ', key, ': its hash is ' + plan.hash + '.'], before: before, pending: pending });
    frames.push({
      parts: [...lead, plan.hash + ' % ' + m + ' = ' + plan.bucket + ': the key belongs to bucket ' + plan.bucket + '.'],
      bucket: plan.bucket, before: before, pending: pending, predict: plan.bucket, m: m, hash: plan.hash,
      ask: ['Which bucket does ', key, ' belong to?'],
    });
    plan.chain.forEach((other, i) => {
      const same = plan.found && i === plan.chain.length - 1;
      frames.push({
        parts: [...lead, 'Compare ', key, ' with ', { key: other }, ' (comparison ' + (i + 1) + '): ' + (same ? 'equal.' : 'not equal.')],
        bucket: plan.bucket, compared: i, before: before, pending: pending,
      });
    });
    if (done.added) {
      frames.push({
        parts: [...lead, (plan.chain.length ? 'Not stored' : 'Bucket ' + plan.bucket + ' is empty') + ': ', key,
          ':' + done.value + ' becomes the new head of bucket ' + plan.bucket + ' (load factor ' + state.load_factor + ').'],
        bucket: plan.bucket, marked: 0,
      });
    } else {
      frames.push({ parts: [...lead, key, ' is stored already: the map is unchanged, its value stays.'], bucket: plan.bucket });
    }
    return { op: 'insert', frames: frames, at: 0, bucket: plan.bucket };
  }

  function findFrames(bytes) {
    const found = doFind(bytes);
    const key = { key: found.key };
    const m = state.buckets;
    const frames = [{ parts: ['Find ', key, ': its hash is ' + found.hash + '.'] }];
    frames.push({
      parts: [found.hash + ' % ' + m + ' = ' + found.bucket + ': look along bucket ' + found.bucket + '.'],
      bucket: found.bucket, predict: found.bucket, m: m, hash: found.hash, ask: ['Which bucket holds ', key, ', if any?'],
    });
    found.chain.forEach((other, i) => {
      const same = found.found && i === found.chain.length - 1;
      frames.push({
        parts: ['Compare ', key, ' with ', { key: other }, ' (comparison ' + (i + 1) + '): ' + (same ? 'equal.' : 'not equal.')],
        bucket: found.bucket, compared: i,
      });
    });
    const count = found.comparisons + (found.comparisons === 1 ? ' comparison' : ' comparisons');
    let last;
    if (found.found) last = ['Found ', key, ':' + found.value + ' after ' + count + '.'];
    else if (found.comparisons === 0) last = ['Bucket ' + found.bucket + ' is empty: ', key, ' is not stored.'];
    else last = ['Not stored: ', key, ' is in none of the ' + count.replace('comparison', 'node') + ' of bucket ' + found.bucket + '.'];
    frames.push({ parts: last, bucket: found.bucket, compared: found.found ? found.comparisons - 1 : undefined, marked: found.found ? found.comparisons - 1 : undefined });
    return { op: 'find', frames: frames, at: 0, result: found };
  }

  function rehashFrames(count) {
    const before = { report: reportNow() };
    const done = doRehash(count);
    const frames = [{
      parts: ['Rehash from ' + done.from + ' to ' + done.to + ' buckets: a new table of ' + done.to +
        ' empty buckets; the old buckets are taken in order, each chain from its head.'],
      moved: 0, before: before,
    }];
    done.moves.forEach((move, i) => {
      frames.push({
        parts: ['Node ' + (i + 1) + ' of ' + done.moves.length + ': ', { key: move.key }, ':' + move.value + ' leaves old bucket ' + move.from +
          ' for the head of new bucket ' + move.to + ' (' + move.hash + ' % ' + done.to + ' = ' + move.to + ').'],
        moved: i + 1, move: move, predict: move.to, m: done.to, hash: move.hash, before: before,
        ask: ['Which new bucket does ', { key: move.key }, ' go to?'],
      });
    });
    const last = frames[frames.length - 1];
    last.last = true;
    delete last.before;
    return { op: 'rehash', frames: frames, at: 0, rehash: done };
  }

  // --- predicting ----------------------------------------------------------------------------

  // The question now waiting, if any: it is always the one of the frame after the one shown,
  // while predict mode is on and that frame is not answered yet; so whatever moves the frame
  // shown (a step, undo, finish, a new operation, a script call) asks again for what is next.
  function question() {
    if (!$('predict').checked || !anim || anim.at >= anim.frames.length - 1) return null;
    const next = anim.frames[anim.at + 1];
    return next.predict !== undefined && next.predicted === undefined ? next : null;
  }

  function askOrClear() {
    const asked = question();
    if (asked) setParts($('question'), [...asked.ask, ' Click its number, or type it and press Enter (0 to ' + (asked.m - 1) + ').']);
    else $('question').textContent = '';
  }

  // A guess from a click on a bucket's number or from the field.
  function guess(text) {
    const asked = question();
    const feedback = $('feedback');
    if (!asked) {
      if ($('predict').checked) {
        feedback.className = 'refused';
        feedback.textContent = 'No question waits: press Step or Play, and guess when the page asks.';
      }
      return;
    }
    const trimmed = String(text).trim();
    const bucket = /^[0-9]+$/.test(trimmed) ? Number(trimmed) : NaN;
    if (!Number.isSafeInteger(bucket) || bucket >= asked.m) {
      feedback.className = 'refused';
      feedback.textContent = '"' + trimmed + '" is not a bucket: they are numbered 0 to ' + (asked.m - 1) + '. The question still waits.';
      return;
    }
    const right = bucket === asked.predict;
    score.asked += 1;
    if (right) score.right += 1;
    asked.predicted = bucket;
    anim.at += 1;
    const working = 'bucket ' + asked.predict + ', because ' + asked.hash + ' % ' + asked.m + ' = ' + asked.predict + '.';
    feedback.className = right ? 'right' : 'wrong';
    feedback.textContent = (right ? 'Right: ' + working : 'Not this time: you chose bucket ' + bucket + '; it is ' + working +
      ' Step or Play to go on.') + ' (' + score.right + ' of ' + score.asked + ' right)';
    if (!right) pause(); // the learner reads the working, both buckets marked, then goes on
    showStep();
    if (playing) schedule();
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
    if (!playing) return;
    if (step()) schedule();
    else if (!question()) pause(); // else it goes on once the learner has answered
  }

  // Shows the next frame, or starts the next queued insert; false when there is nothing left or
  // a question waits.
  function step() {
    if (question()) return false;
    if (anim && anim.at < anim.frames.length - 1) {
      anim.at += 1;
      showStep();
      return !question();
    }
    if (queue && queue.next < queue.keys.length) {
      if (instant()) {
        insertQueued();
        return false;
      }
      const n = queue.next++;
      guarded(() => {
        anim = insertFrames(queue.keys[n], 'key ' + (n + 1) + ' of ' + queue.keys.length + ': ');
      });
      showStep();
      return !question();
    }
    return false;
  }

  // Step pressed: with a question waiting, the answer is shown unscored and the step taken.
  function stepPressed() {
    pause();
    const asked = question();
    if (asked) {
      asked.predicted = null;
      anim.at += 1;
      $('feedback').className = '';
      $('feedback').textContent = 'Shown without a guess: bucket ' + asked.predict + ', because ' + asked.hash + ' % ' + asked.m +
        ' = ' + asked.predict + '.';
      showStep();
      return;
    }
    step();
  }

  // Without animation, inserts what is queued at once, in slices so that the page stays live.
  function insertQueued() {
    const started = performance.now();
    anim = null;
    while (queue && queue.next < queue.keys.length && performance.now() - started < 40) {
      const bytes = queue.keys[queue.next++];
      const done = answer(core.insert(bytes));
      if ('error' in done) {
        $('problem').textContent = done.error;
        queue = null;
      } else {
        history.push({ bytes: bytes });
        recipe.items.push({ bytes: bytes });
      }
    }
    refresh();
    if (queue && queue.next < queue.keys.length) { // drawn whole once at the end
      $('caption').textContent = 'Inserting: key ' + queue.next + ' of ' + queue.keys.length + ' in, ' +
        (queue.keys.length - queue.next) + ' to go.';
      timer = setTimeout(insertQueued, 0);
    } else {
      queue = null;
      show();
    }
  }

  function undoStep() {
    if (anim && anim.at > 0) {
      delete anim.frames[anim.at].predicted; // asked again, now that it is next again
      anim.at -= 1;
      showStep();
      return;
    }
    if (anim && anim.op !== 'find') {
      doUndo(); // back to the map before this operation
      anim = null;
      show();
      return;
    }
    if (anim) { // a lookup changed nothing
      anim = null;
      show();
      return;
    }
    // Reopen the operation before: take it back and do it again, one step from its end.
    const last = history[history.length - 1];
    if (!last) {
      $('feedback').className = '';
      $('feedback').textContent = 'Nothing to undo since the map was emptied or its hasher chosen.';
      show();
      return;
    }
    doUndo();
    anim = last.bytes ? insertFrames(last.bytes) : rehashFrames(last.count);
    anim.at = Math.max(0, anim.frames.length - 2);
    showStep();
  }

  function finish() {
    if (anim) anim.at = anim.frames.length - 1;
    if (queue && queue.next < queue.keys.length) insertQueued();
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

  function pairs(flat) {
    const nodes = [];
    for (let i = 0; i < flat.length; i += 2) nodes.push({ key: flat[i], value: flat[i + 1] });
    return nodes;
  }

  // Rows of a table from its parts (a dump in parts): [{index, length, nodes}].
  function rowsOfParts(parts, from, count) {
    const rows = [];
    for (let index = from; index < Math.min(parts.buckets.length, from + count); index++) {
      const nodes = pairs(parts.buckets[index]);
      rows.push({ index: index, length: nodes.length, nodes: nodes.slice(0, MOST_NODES) });
    }
    return rows;
  }

  function chainsOf(from, count) {
    return answer(core.chains(from, count, MOST_NODES)).map((row) => ({ index: row.index, length: row.length, nodes: pairs(row.nodes) }));
  }

  function drawBuckets(list, rows, frame, side) {
    const items = [];
    const here = (row) => frame && side === 'new' && frame.bucket === row.index;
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
        if (here(row) && frame.marked === i) chip.classList.add('marked');
        if (here(row) && frame.compared !== undefined && i < frame.compared) chip.classList.add('compared');
        if (here(row) && frame.compared === i) chip.classList.add('comparing');
        if (frame && frame.move && side === 'new' && frame.move.to === row.index && i === 0) chip.classList.add('marked');
        chip.append(keyElement(node.key, false), ':' + node.value);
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
      if (here(row)) item.classList.add('active');
      if (frame && frame.move && side === 'new' && frame.move.to === row.index) item.classList.add('target');
      if (frame && frame.move && side === 'old' && frame.move.from === row.index) item.classList.add('active');
      if (frame && typeof frame.predicted === 'number' && frame.predicted !== frame.predict && frame.predicted === row.index && side === 'new') {
        item.classList.add('wrong');
      }
      items.push(item);
    }
    list.replaceChildren(...items);
  }

  // The dump in `box` as the parts say, one line a bucket: only the lines that changed are
  // written again, so that a step in a map of 10^4 buckets lays out a line or two.
  function drawDump(box, parts) {
    if (!box.lines || box.lines.length !== parts.buckets.length) {
      box.replaceChildren();
      box.head = box.appendChild(document.createElement('div'));
      box.lines = [];
      box.signatures = [];
      // Lines in blocks of a hundred, each laid out apart and skipped while out of view.
      let block = null;
      for (let i = 0; i < parts.buckets.length; i++) {
        if (i % 100 === 0) {
          block = box.appendChild(document.createElement('div'));
          block.className = 'lines';
        }
        box.lines.push(block.appendChild(document.createElement('div')));
        box.signatures.push(null);
      }
      box.foot = box.appendChild(document.createElement('div'));
    }
    if (box.head.textContent !== parts.head) box.head.textContent = parts.head;
    if (box.foot.textContent !== parts.foot) box.foot.textContent = parts.foot;
    parts.buckets.forEach((chain, index) => {
      const signature = chain.join('\u0000');
      if (box.signatures[index] === signature) return;
      box.signatures[index] = signature;
      const line = ['[' + String(index).padStart(3, ' ') + ']:'];
      for (let i = 0; i < chain.length; i += 2) line.push(' -> ', keyElement(chain[i], true), ':' + chain[i + 1]);
      line.push(' /\n');
      box.lines[index].replaceChildren(...line);
    });
  }

  let stripSignature = '';
  function drawStrip(lengths, label) {
    const m = lengths.length;
    if (m <= WINDOW) {
      $('strip-box').hidden = true;
      return;
    }
    $('strip-box').hidden = false;
    const per = Math.ceil(m / MOST_CELLS);
    let longest = 0;
    for (const length of lengths) longest = Math.max(longest, length);
    const shade = (most) => {
      const f = longest === 0 ? 0 : most / longest;
      return most === 0 ? '#eee' : 'rgb(' + Math.round(230 - 200 * f) + ',' + Math.round(235 - 150 * f) + ',255)';
    };
    const mosts = [];
    for (let start = 0; start < m; start += per) {
      let most = 0;
      for (let i = start; i < Math.min(m, start + per); i++) most = Math.max(most, lengths[i]);
      mosts.push(most);
    }
    const signature = m + '/' + longest + '/' + first + '/' + mosts.join(',');
    if (signature !== stripSignature) {
      stripSignature = signature;
      const cells = mosts.map((most, c) => {
        const start = c * per;
        const cell = document.createElement('button');
        cell.type = 'button';
        cell.dataset.first = String(start);
        cell.style.background = shade(most);
        cell.title = 'buckets ' + start + '-' + Math.min(m - 1, start + per - 1) + ': longest chain ' + most;
        if (start + per > first && start < first + WINDOW) cell.classList.add('shown');
        return cell;
      });
      $('strip').replaceChildren(...cells);
    }
    $('strip-note').textContent = 'All ' + m + ' buckets of ' + label + ', ' + per + (per === 1 ? ' bucket' : ' buckets') +
      ' a cell, shaded by its longest chain; click a cell to draw its buckets below.';
    $('swatch-empty').style.background = shade(0);
    $('swatch-short').style.background = shade(Math.max(1, Math.round(longest / 3)));
    $('swatch-long').style.background = shade(longest);
    $('strip-longest').textContent = 'longest chain (' + longest + ')';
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

  // What the verdict line says, or why there is none.
  function verdictOf(report) {
    const verdict = /^verdict: (.*)$/m.exec(report);
    if (verdict) return verdict[1];
    if (/^chi-square: /m.test(report)) return 'none: the p-value could not be computed for this layout';
    return 'no test (it needs a key and two buckets)';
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
      const fresh = answer(core.rehashNewParts(frame.moved));
      const old = answer(core.rehashOldParts(frame.moved));
      rows = rowsOfParts(fresh, first, count);
      const oldCount = anim.rehash.from;
      const oldFirst = frame.move ? Math.max(0, Math.min(oldCount - WINDOW, frame.move.from - (WINDOW >> 1))) : 0;
      drawBuckets($('old-buckets'), rowsOfParts(old, oldFirst, Math.min(WINDOW, oldCount)), frame, 'old');
      lengths = fresh.buckets.map((chain) => chain.length / 2);
      drawDump($('old-dump'), old);
      drawDump($('dump'), fresh);
    } else if (frame && frame.before && frame.before.dump) { // an insert before its node is linked
      rows = rowsOfParts(frame.before.dump, first, count);
      lengths = frame.before.lengths;
      drawDump($('dump'), frame.before.dump);
    } else {
      rows = chainsOf(first, count);
      lengths = JSON.parse(read(core.lengths()));
      drawDump($('dump'), dumpNow());
    }
    $('dump-title').textContent = rehashing ? 'A rehash under way: the two halves' : "The map's own dump (debug())";
    $('halves-note').textContent = rehashing
      ? 'Each half is written by debug() of a map holding only its nodes, so each heading counts only those; together they hold all ' +
        state.size + ' entries. The map\'s own dump shows again when the last node has moved.'
      : '';
    const before = frame && frame.before;
    $('report-note').textContent = before
      ? 'Of the map before this ' + anim.op + ', as the picture shows it; the report of the map after it shows at its last step.'
      : 'Of the map as it is now.';
    $('old-box').hidden = !rehashing;
    $('old-dump-box').hidden = !rehashing;
    $('new-title').textContent = rehashing ? 'new table: nodes moved so far' : 'the map';
    drawBuckets($('buckets'), rows, frame, 'new');
    drawStrip(lengths, rehashing ? 'the new table' : 'the map');
    $('window-note').textContent = m > WINDOW
      ? 'Drawn: buckets ' + first + ' to ' + (first + count - 1) + ' of ' + m + ', chains cut after ' + MOST_NODES +
        ' nodes. The dump and the report are always whole. The lab holds at most ' + limits.max_keys + ' keys and ' +
        limits.max_buckets + ' buckets.'
      : 'Chains are drawn up to ' + MOST_NODES + ' nodes and keys up to ' + LONG_KEY + ' characters; the dump lists them all. ' +
        'The lab holds at most ' + limits.max_keys + ' keys and ' + limits.max_buckets + ' buckets.';
    $('pager').hidden = m <= WINDOW;

    if (frame) {
      setParts($('caption'), [...frame.parts, anim.frames.length > 1 ? '  [step ' + (anim.at + 1) + ' of ' + anim.frames.length + ']' : '']);
    } else {
      $('caption').textContent = 'The map: ' + state.size + ' keys in ' + state.buckets + ' buckets, hasher ' + state.hasher + '.' +
        (queue ? ' ' + (queue.keys.length - queue.next) + ' keys wait.' : '');
    }
    const report = before ? before.report : reportNow();
    $('report').textContent = report;
    $('verdict').textContent = verdictOf(report);
    const load = /\(load factor: ([0-9.e+-]+)\)/.exec(report);
    $('load-explain').textContent = 'Load factor ' + (load ? load[1] : state.load_factor) +
      ': on average that many keys share a bucket, so a lookup of a stored key compares about half of that plus one. ' +
      'A program that keeps it low rehashes to more buckets once it passes a limit, often 1.';
    drawHistogram(report);
    $('kind').value = state.kind;
    if (document.activeElement !== $('count')) $('count').value = String(state.buckets);
    fillHashers();
    $('speed-name').textContent = SPEED_NAMES[Number($('speed').value)];
    askOrClear();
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

  // --- the state in the address --------------------------------------------------------------

  // #kind=text&hasher=std&buckets=10&predict=1&keys=Jorl%0ABelvo: the keys one a line, each
  // byte percent-encoded where it is not a plain character; an empty line says the next line is
  // an action instead of a key ("rehash 5", "hasher fnv1a"), since no key is empty.
  function percent(bytes) {
    let out = '';
    for (const byte of bytes) {
      const c = String.fromCharCode(byte);
      out += /[A-Za-z0-9_.~!*'()-]/.test(c) ? c : '%' + byte.toString(16).toUpperCase().padStart(2, '0');
    }
    return out;
  }

  function unpercent(text) {
    const out = [];
    for (let i = 0; i < text.length; i++) {
      if (text[i] === '%' && /^[0-9a-fA-F]{2}$/.test(text.slice(i + 1, i + 3))) {
        out.push(parseInt(text.slice(i + 1, i + 3), 16));
        i += 2;
      } else {
        out.push(...encoder.encode(text[i] === '+' ? ' ' : text[i]));
      }
    }
    return new Uint8Array(out);
  }

  function address() {
    const lines = [];
    for (const item of recipe.items) {
      if (item.bytes) lines.push(percent(item.bytes));
      else if (item.count) lines.push('', percent(encoder.encode('rehash ' + item.count)));
      else lines.push('', percent(encoder.encode('hasher ' + item.hasher)));
    }
    return '#kind=' + recipe.kind + '&hasher=' + percent(encoder.encode(recipe.hasher)) + '&buckets=' + recipe.buckets +
      '&predict=' + ($('predict').checked ? 1 : 0) + '&keys=' + lines.join('%0A');
  }

  const history_ = window.history; // `history` is the lab's own
  let saveTimer = null;
  function saveSoon() {
    if (saveTimer !== null) return;
    saveTimer = setTimeout(() => {
      saveTimer = null;
      const wanted = address();
      // Browsers take addresses up to about 2 MB; past that the address keeps an earlier state.
      const fits = wanted.length <= ADDRESS_MOST;
      $('link').href = fits ? wanted : '#';
      $('link').textContent = fits ? 'Link to this state' : 'No link to this state (too many keys for an address)';
      if (fits && location.hash !== wanted) history_.replaceState(null, '', wanted);
    }, 150);
  }

  // Starts from the address's state; false if it holds none.
  function load(hash) {
    if (!/^#kind=/.test(hash)) return false;
    const fields = new Map();
    for (const field of hash.slice(1).split('&')) {
      const at = field.indexOf('=');
      if (at > 0) fields.set(field.slice(0, at), field.slice(at + 1));
    }
    const text = (name) => decoder.decode(unpercent(fields.get(name) || ''));
    stopAnimation();
    doSetKind(text('kind') || 'text');
    if (fields.has('hasher')) doSetHasher(text('hasher'));
    doReset(text('buckets') || '10');
    $('predict').checked = text('predict') === '1';
    const lines = (fields.get('keys') || '').split(/%0A/i);
    for (let i = 0; i < lines.length; i++) {
      if (lines[i] === '' && i + 1 < lines.length) {
        const action = decoder.decode(unpercent(lines[++i]));
        const match = /^(rehash|hasher) (.+)$/.exec(action);
        if (!match) fail('the address holds an action "' + action + '" that is neither "rehash N" nor "hasher NAME"');
        if (match[1] === 'rehash') doRehash(match[2]);
        else doSetHasher(match[2]);
      } else if (lines[i] !== '') {
        doInsert(unpercent(lines[i]));
      }
    }
    $('feedback').className = '';
    $('feedback').textContent = 'Started from the state in the address: ' + state.size + ' keys.';
    return true;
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

  // Starts an operation's steps: shown done at once without animation, else played.
  function begin(frames) {
    stopAnimation();
    anim = frames();
    showStep();
    if (instant()) finish();
    else play();
  }

  function typing(target) {
    return target && (target.tagName === 'TEXTAREA' || target.tagName === 'SELECT' ||
      (target.tagName === 'INPUT' && !['checkbox', 'range', 'button', 'file'].includes(target.type)));
  }

  function wire() {
    const reset = () => guarded(() => { stopAnimation(); doReset($('count').value); show(); });
    $('reset').addEventListener('click', reset);
    $('count').addEventListener('keydown', (event) => { if (event.key === 'Enter') reset(); });
    $('kind').addEventListener('change', () => guarded(() => { stopAnimation(); doSetKind($('kind').value); show(); }));
    $('hasher').addEventListener('change', () => guarded(() => { stopAnimation(); doSetHasher($('hasher').value); show(); }));
    const insertOne = () => guarded(() => begin(() => insertFrames(keyBytes($('key').value))));
    $('insert').addEventListener('click', insertOne);
    $('key').addEventListener('keydown', (event) => { if (event.key === 'Enter') insertOne(); });
    $('find').addEventListener('click', () => guarded(() => begin(() => findFrames(keyBytes($('key').value)))));
    $('insert-all').addEventListener('click', () => guarded(() => {
      stopAnimation();
      const typed = $('keys').value;
      const keys = source && source.text === typed ? source.keys.slice() : linesOf(encoder.encode(typed));
      if (!keys.length) fail('there are no keys to insert: type some, one a line, pick a file or a ready set');
      queue = { keys: keys, next: 0 };
      if (instant()) insertQueued();
      else {
        step();
        play();
      }
    }));
    $('keys').addEventListener('input', () => { $('source').textContent = ''; });
    READY.forEach((set, i) => {
      const option = document.createElement('option');
      option.value = String(i);
      option.textContent = set.name;
      $('ready').appendChild(option);
    });
    $('ready').addEventListener('change', () => guarded(() => {
      const set = READY[Number($('ready').value)];
      $('ready').value = '';
      if (!set) return;
      stopAnimation();
      if (set.kind && set.kind !== state.kind) doSetKind(set.kind);
      if (set.hasher && set.hasher !== state.hasher) doSetHasher(set.hasher);
      const keys = set.multiples ? Array.from({ length: set.multiples }, (_, k) => String(k * state.buckets)) : set.keys;
      $('keys').value = keys.join('\n');
      source = null;
      $('source').textContent = 'Ready set: ' + set.name + (set.kind ? ' (keys ' + state.kind + ', hasher ' + state.hasher + ')' : '') +
        '. Press Insert all.';
      show();
    }));
    $('file').addEventListener('change', () => {
      const file = $('file').files[0];
      if (!file) return;
      file.arrayBuffer().then((buffer) => {
        const keys = linesOf(new Uint8Array(buffer));
        const text = keys.map((key) => decoder.decode(key)).join('\n');
        source = { keys: keys, text: text };
        $('keys').value = text;
        $('source').textContent = keys.length + ' keys read from ' + file.name + ' (read here; nothing is sent anywhere).';
      }).catch((error) => { $('problem').textContent = 'cannot read the file: ' + error.message; });
    });
    const rehash = () => guarded(() => begin(() => rehashFrames($('rehash-count').value)));
    $('rehash').addEventListener('click', rehash);
    $('rehash-count').addEventListener('keydown', (event) => { if (event.key === 'Enter') rehash(); });
    const controls = {
      step: stepPressed,
      play: () => { if (playing) pause(); else play(); },
      undo: () => guarded(() => { pause(); undoStep(); }),
      finish: () => { pause(); finish(); },
    };
    for (const [id, action] of Object.entries(controls)) $(id).addEventListener('click', action);
    document.addEventListener('keydown', (event) => {
      if (event.ctrlKey || event.altKey || event.metaKey || typing(event.target)) return;
      const key = event.key.length === 1 ? event.key.toLowerCase() : event.key;
      const action = { s: 'step', ArrowRight: 'step', u: 'undo', ArrowLeft: 'undo', p: 'play', ' ': 'play', f: 'finish', End: 'finish' }[key];
      if (!action || (key === ' ' && event.target && event.target.tagName === 'BUTTON')) return;
      event.preventDefault();
      controls[action]();
    });
    $('speed').addEventListener('input', () => { $('speed-name').textContent = SPEED_NAMES[Number($('speed').value)]; });
    $('predict').addEventListener('change', () => {
      score = { right: 0, asked: 0 };
      $('feedback').className = '';
      $('feedback').textContent = '';
      saveSoon();
      show();
    });
    $('guess').addEventListener('keydown', (event) => {
      if (event.key === 'Enter') {
        guess($('guess').value);
        $('guess').value = '';
      }
    });
    $('buckets').addEventListener('click', (event) => {
      const target = event.target.closest('button.index');
      if (target) guess(target.dataset.bucket);
    });
    $('strip').addEventListener('click', (event) => {
      const cell = event.target.closest('button');
      if (cell) { first = Number(cell.dataset.first); show(); }
    });
    $('previous').addEventListener('click', () => { first = Math.max(0, first - WINDOW); show(); });
    $('next').addEventListener('click', () => { first += WINDOW; show(); });
    window.addEventListener('hashchange', () => {
      if (location.hash !== address()) guarded(() => { load(location.hash); show(); });
    });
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
    undo: scripted(() => doUndo().undone !== ''),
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
    doReset(10);
    wire();
    // On a narrow window the steps stay at the top and the caption just below them.
    new ResizeObserver(() => {
      document.documentElement.style.setProperty('--steps-height', $('steps').offsetHeight + 'px');
    }).observe($('steps'));
    guarded(() => load(location.hash));
    window.lab = Object.freeze(lab);
    show();
    document.body.dataset.ready = '1';
  });
})();
