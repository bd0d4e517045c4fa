// The log: its length limit and its scrolling.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launch, INFO, MACHINE } from './harness.mjs';

let b;
before(async () => { b = await launch(); });
after(async () => { await b.close(); });

const lines = (s, from, to) => s.page.evaluate(([a, z]) => {
  for (let i = a; i <= z; i++) velmoraEvent({ type: 'log', text: 'line ' + i });
}, [from, to]);

// Catches a log that grows without end or drops the newest lines instead of the oldest.
test('the log keeps the newest 3000 lines', async () => {
  const s = await b.open();
  await s.boot(INFO, MACHINE);
  await s.click('#online');                  // the job's first line
  await lines(s, 1, 2999);
  let log = await s.log();
  assert.equal(log.length, 3000);
  assert.equal(log[0][0], '── online: word, browser, gdocs ──');
  await lines(s, 3000, 3002);
  log = await s.log();
  assert.equal(log.length, 3000);
  assert.deepEqual([log[0][0], log.at(-1)[0]], ['line 3', 'line 3002']);
});

// Catches a log that jumps to its end while the reader looks further up, or stops following at its end.
test('the log follows new lines only when it is at its end', async () => {
  const s = await b.open();
  await s.boot(INFO, MACHINE);
  await s.click('#details summary');
  await lines(s, 1, 40);
  const pos = async () => {
    await s.drawn();
    return s.page.$eval('#log', l => ({ top: l.scrollTop, end: l.scrollHeight - l.clientHeight }));
  };
  let p = await pos();
  assert.ok(p.end > 0 && p.top === p.end, 'follows at the end');
  await s.page.$eval('#log', l => { l.scrollTop = 20; });
  await lines(s, 41, 45);
  p = await pos();
  assert.equal(p.top, 20, 'stays put when scrolled up');
  // Within 4 pixels of the end still counts as the end.
  await s.page.$eval('#log', l => { l.scrollTop = l.scrollHeight - l.clientHeight - 3; });
  await lines(s, 46, 46);
  p = await pos();
  assert.equal(p.top, p.end);
});

// A flood of events as the window hands them over: one evaluation calling velmoraEvent for
// each queued event, the whole flood before the page draws a frame.
const flood = (s, from, to, batch) => s.page.evaluate(([a, z, n]) => {
  for (let i = a; i <= z; i += n) {
    let js = '';
    for (let k = i; k <= Math.min(z, i + n - 1); k++) {
      const e = k % 7 === 3 ? { type: 'pct', p: k % 100, text: 'pct ' + k }
        : k % 7 === 5 ? { type: 'ok', text: 'line ' + k } : { type: 'log', text: 'line ' + k };
      js += `window.velmoraEvent && velmoraEvent(${JSON.stringify(e)});`;
    }
    (0, eval)(js);
  }
}, [from, to, batch]);

// Catches a flood that loses, reorders or mislabels events, or keeps more than the newest
// 3000 lines, when many arrive between two frames.
test('a flood keeps every event in order and the newest 3000 lines', async () => {
  const s = await b.open();
  await s.boot(INFO, MACHINE);
  await s.click('#online');
  await s.click('#details summary');
  await s.events({ type: 'step', n: 1, total: 2, id: 'word' });
  await flood(s, 1, 20000, 500);
  await s.events({ type: 'warn', text: 'last' }, { type: 'end', ok: true });
  const want = [];
  for (let k = 1; k <= 20000; k++) {
    if (k % 7 === 5) want.push(['✓ line ' + k, 'ok']);
    else if (k % 7 !== 3) want.push(['line ' + k, '']);
  }
  want.push(['! last', 'warn']);
  assert.deepEqual(await s.log(), want.slice(-3000));
  // The last progress event and the end still took their effect.
  assert.equal(await s.content('#sub'), '');
  assert.equal((await s.msg()).cls, 'show warn');
  // A log at its end followed the flood to its last line.
  const p = await s.page.$eval('#log', l => ({ top: l.scrollTop, end: l.scrollHeight - l.clientHeight }));
  assert.ok(p.end > 0 && p.top === p.end, JSON.stringify(p));
});

// Catches a flood that drags a log the reader scrolled up back to its end, or a log that
// stops following once the reader is back at the end.
test('a flood leaves a log scrolled up in place and is followed at the end', async () => {
  const s = await b.open();
  await s.boot(INFO, MACHINE);
  await s.click('#details summary');
  await lines(s, 1, 100);
  await s.drawn();
  await s.page.$eval('#log', l => { l.scrollTop = 40; });
  await flood(s, 101, 8000, 1000);
  await s.drawn();
  assert.equal(await s.page.$eval('#log', l => l.scrollTop), 40);
  assert.equal((await s.log()).at(-1)[0], 'line 8000');
  await s.page.$eval('#log', l => { l.scrollTop = l.scrollHeight; });
  await flood(s, 8001, 9001, 1);
  await s.drawn();
  const p = await s.page.$eval('#log', l => ({ top: l.scrollTop, end: l.scrollHeight - l.clientHeight }));
  assert.equal(p.top, p.end);
  assert.equal((await s.log()).at(-1)[0], 'line 9001');
});
