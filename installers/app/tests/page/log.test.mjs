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
  const pos = () => s.page.$eval('#log', l => ({ top: l.scrollTop, end: l.scrollHeight - l.clientHeight }));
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
