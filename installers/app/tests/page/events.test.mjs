// How each event of a running job changes the progress card, the message box and the log.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launch, INFO, MACHINE } from './harness.mjs';

let b;
before(async () => { b = await launch(); });
after(async () => { await b.close(); });

const WAIT_WORD = 'Word’ni yoping: u yopilishi bilan o‘rnatish o‘zi davom etadi.';

// Each case begins a job (an install of word and browser, or the removal of gdocs),
// feeds it events and compares the progress card, the message and the log lines after the first.
const cases = [
  {
    name: 'step with its fields',
    events: [{ type: 'step', n: 2, total: 4, id: 'browser' }],
    run: { step: 'O‘rnatilmoqda: Brauzer kengaytmasi', count: '2 / 4', bar: '25%', sub: 'Kuting…' },
  },
  {
    name: 'step without fields',
    events: [{ type: 'step', n: 1, total: 2, id: 'word' }, { type: 'step' }],
    run: { step: 'Tayyorlanmoqda', count: '', bar: 'busy', sub: 'Kuting…' },
  },
  {
    name: 'step of a removal',
    removal: true,
    events: [{ type: 'step', n: 1, total: 1, id: 'gdocs' }],
    run: { step: 'Olib tashlanmoqda: Google Docs', count: '1 / 1', bar: '0%', sub: 'Kuting…' },
  },
  {
    name: 'step without fields in a removal',
    removal: true,
    events: [{ type: 'step' }],
    run: { step: 'Olib tashlanmoqda', count: '', bar: 'busy', sub: 'Kuting…' },
  },
  {
    name: 'pct before the first step leaves the bar alone',
    events: [{ type: 'pct', p: 40, text: 'Yuklanmoqda' }],
    run: { step: 'Tayyorlanmoqda', count: '', bar: 'busy', sub: 'Yuklanmoqda' },
  },
  {
    name: 'pct with an empty text',
    events: [{ type: 'step', n: 2, total: 4, id: 'browser' }, { type: 'pct', p: 40, text: '' }],
    run: { step: 'O‘rnatilmoqda: Brauzer kengaytmasi', count: '2 / 4', bar: '35%', sub: '40%' },
  },
  {
    name: 'pct beyond its range is clamped',
    events: [{ type: 'step', n: 4, total: 4, id: 'adobe' }, { type: 'pct', p: 900, text: 'x' }],
    run: { step: 'O‘rnatilmoqda: Adobe', count: '4 / 4', bar: '100%', sub: 'x' },
  },
  {
    name: 'wait for word',
    events: [{ type: 'wait', id: 'word' }],
    msg: { cls: 'show warn', text: WAIT_WORD, notes: [], link: [] },
    log: [['! ' + WAIT_WORD, 'warn']],
  },
  {
    name: 'the next step hides the word message',
    events: [{ type: 'wait', id: 'word' }, { type: 'step', n: 1, total: 2, id: 'word' }],
    run: { step: 'O‘rnatilmoqda: Word qo‘shimchasi', count: '1 / 2', bar: '0%', sub: 'Kuting…' },
    log: [['! ' + WAIT_WORD, 'warn']],
  },
  {
    name: 'wait for another id, done and an unknown type change nothing',
    events: [{ type: 'wait', id: 'adobe' }, { type: 'done' }, { type: 'frob', text: 'x' }, { type: '', text: 'y' }],
  },
  {
    name: 'ok, warn, error and log lines',
    events: [{ type: 'ok', text: 'Word: tayyor' }, { type: 'warn', text: 'Firefox yo‘q' },
      { type: 'error', text: 'curl: 404' }, { type: 'log', text: '  plain  <b>' }],
    log: [['✓ Word: tayyor', 'ok'], ['! Firefox yo‘q', 'warn'], ['✗ curl: 404', 'bad'], ['  plain  <b>', '']],
  },
];

for (const c of cases) {
  // Catches an event handled differently from its row of the table.
  test('event: ' + c.name, async () => {
    const s = await b.open();
    await s.boot(INFO, MACHINE);
    if (c.removal) {
      await s.click('#comps label.comp:nth-child(4) a.rm');
      await s.click('#askYes');
    } else {
      await s.click('#comps label.comp:nth-child(4) .name');   // gdocs off: word and browser stay
      await s.click('#online');
    }
    const before = await s.run();
    await s.events(...c.events);
    assert.deepEqual(await s.run(), { shown: true, ...(c.run ?? before) });
    assert.deepEqual(await s.msg(), c.msg ?? null);
    assert.deepEqual((await s.log()).slice(1), c.log ?? []);
    assert.equal((await s.busy()).online, true, 'still running');
  });
}

// Catches a page that can be driven only while the engine's promise is still open.
test('events that arrive before the install call settles are shown', async () => {
  const s = await b.open();
  await s.boot();
  await s.click('#online');
  await s.events({ type: 'step', n: 1, total: 3, id: 'word' }, { type: 'end', ok: false, error: 'x' });
  await s.answer('velmoraInstall', null);
  assert.equal((await s.msg()).text, 'O‘rnatish oxiriga yetmadi.');
  assert.equal((await s.busy()).online, false);
});
