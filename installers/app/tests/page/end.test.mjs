// The end of a job: the message, its notes, the log, and the detection that follows.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launch, INFO, MACHINE, st } from './harness.mjs';

let b;
before(async () => { b = await launch(); });
after(async () => { await b.close(); });

const LIST = [st('word', { found: true }), st('browser', { found: true }), st('gdocs', { found: true, installed: true }),
  st('batch', { found: true, installed: true, legacy: true })];

const FAILED = { cls: 'show bad', text: 'O‘rnatish oxiriga yetmadi.',
  notes: ['«Tafsilotlar»ni ochib, sababini ko‘ring va qayta urinib ko‘ring.'], link: [] };

// Each case chooses rows (by id) and starts an install, or removes rows, then ends the job.
const cases = [
  {
    name: 'word alone without warnings',
    install: ['word'],
    end: { type: 'end', ok: true },
    msg: { cls: 'show ok', text: 'Tayyor. Word’ni oching: «Velmora» yorlig‘i.', notes: [], link: [] },
    details: false, bar: '100%',
  },
  {
    name: 'browser with two warnings',
    install: ['browser'],
    events: [{ type: 'warn', text: 'a' }, { type: 'warn', text: 'b' }],
    end: { type: 'end', ok: true },
    msg: { cls: 'show warn', text: 'Tayyor.', notes: ['Fayllar va yo‘riqnomalar: Hujjatlar → Velmora.',
      'Ba’zi qismlar uchun eslatmalar bor — «Tafsilotlar»ni oching.'], link: ['Fayllar va yo‘riqnomalar: Hujjatlar → Velmora.'] },
    details: true, bar: '100%',
  },
  {
    name: 'word and files without warnings',
    install: ['word', 'browser'],
    end: { type: 'end', ok: true },
    msg: { cls: 'show ok', text: 'Tayyor. Word’ni oching: «Velmora» yorlig‘i.',
      notes: ['Fayllar va yo‘riqnomalar: Hujjatlar → Velmora.'], link: ['Fayllar va yo‘riqnomalar: Hujjatlar → Velmora.'] },
    details: false, bar: '100%',
  },
  {
    name: 'a failure with an error text',
    install: ['browser'],
    events: [{ type: 'step', n: 1, total: 2, id: 'browser' }],
    end: { type: 'end', ok: false, error: 'o‘rnatuvchi oxirigacha yetmay to‘xtadi' },
    msg: FAILED, log: ['✗ o‘rnatuvchi oxirigacha yetmay to‘xtadi', 'bad'], details: true, bar: '0%',
  },
  {
    name: 'a failure without an error text',
    install: ['browser'],
    end: { type: 'end', ok: false, error: '' },
    msg: FAILED, details: true, bar: '0%',
  },
  {
    name: 'a failed uninstall',
    remove: true,
    end: { type: 'end', ok: false, error: 'rm: x' },
    msg: FAILED, log: ['✗ rm: x', 'bad'], details: true, bar: '0%',
  },
  {
    name: 'an uninstall with word',
    remove: true,
    end: { type: 'end', ok: true },
    detect: [st('word', { found: true, installed: true })],
    msg: { cls: 'show ok', text: 'Olib tashlandi. Word’ni qayta ishga tushiring.', notes: [], link: [] },
    details: false, bar: '100%',
  },
  {
    name: 'an uninstall without word',
    remove: true,
    end: { type: 'end', ok: true },
    msg: { cls: 'show ok', text: 'Olib tashlandi.', notes: [], link: [] },
    details: false, bar: '100%',
  },
];

for (const c of cases) {
  // Catches a wrong message, note, log line or log state at the end of a job, or a missing re-detection.
  test('end: ' + c.name, async () => {
    const s = await b.open();
    await s.boot(INFO, c.detect ?? LIST);
    if (c.remove) {
      await s.click('#uninstall');
      await s.click('#askYes');
    } else {
      for (const r of await s.rows()) {
        if (r.checked !== c.install.includes(r.id) && !r.disabled) await s.click(`#comps input[value="${r.id}"]`);
      }
      await s.click('#online');
    }
    await s.events(...(c.events ?? []), c.end);
    assert.deepEqual(await s.msg(), c.msg);
    const run = await s.run();
    assert.equal(run.bar, c.bar);
    if (c.end.ok) assert.equal(run.sub, '');
    assert.equal(await s.page.$eval('#details', d => d.open), c.details);
    if (c.log) assert.deepEqual((await s.log()).at(-1), c.log);
    else assert.ok((await s.log()).every(([, cls]) => cls !== 'bad'));
    // Busy is off before the detection answers, and the detection runs once more.
    assert.equal((await s.busy()).online, false);
    assert.equal((await s.calls('velmoraDetect')).length, 2);
    await s.answer('velmoraDetect', [st('word', { found: true, installed: true })]);
    assert.deepEqual((await s.rows()).map(r => [r.id, r.chip]), [['word', 'chip on']]);
    assert.deepEqual(await s.msg(), c.msg, 'the message stays after the detection');
  });
}

// Catches a note link or folder link that does not reach the native side.
test('the folder links open the product folder', async () => {
  const s = await b.open();
  await s.boot(INFO, LIST);
  await s.click('#folder');
  await s.click('#online');
  await s.events({ type: 'end', ok: true });
  await s.click('#openDocs');
  assert.deepEqual(await s.calls('velmoraOpenFolder'), [[], []]);
  assert.deepEqual(await s.calls('velmoraOpen'), []);
  assert.deepEqual(await s.calls('velmoraQuit'), []);
});

// Catches a refused removal that leaves the page busy or shows a message it should not.
test('a rejected uninstall turns busy off and only logs the reason', async () => {
  const s = await b.open();
  await s.boot(INFO, LIST);
  await s.click('#uninstall');
  await s.click('#askYes');
  assert.equal((await s.busy()).online, true);
  await s.reject('velmoraUninstall', 'busy');
  assert.equal(await s.msg(), null);
  assert.deepEqual((await s.log()).at(-1), ['busy', 'bad']);
  assert.deepEqual(await s.busy(), { online: false, offline: false, boxes: [false, false, false, true],
    removes: 2, uninstall: 'visible' });
  assert.equal((await s.calls('velmoraDetect')).length, 1);
});

// Catches a bar left sliding after the end (a job that fails before its first step kept the
// page animating for ever, a processor busy for nothing). Waits until nothing animates; the
// time-out only guards against a hang.
const STILL = [
  { name: 'an install that fails before its first step', remove: false, events: [], end: { type: 'end', ok: false, error: 'x' } },
  { name: 'a removal that fails before its first step', remove: true, events: [], end: { type: 'end', ok: false, error: '' } },
  { name: 'a step without a count, then a failure', remove: false, events: [{ type: 'step' }], end: { type: 'end', ok: false } },
  { name: 'a success', remove: false, events: [{ type: 'step', n: 1, total: 1, id: 'word' }], end: { type: 'end', ok: true } },
];
for (const c of STILL) {
  test('after the end nothing animates: ' + c.name, async () => {
    const s = await b.open();
    await s.boot(INFO, LIST);
    if (c.remove) {
      await s.click('#uninstall');
      await s.click('#askYes');
    } else {
      await s.click('#online');
    }
    assert.equal((await s.run()).bar, 'busy');
    await s.events(...c.events, c.end);
    assert.notEqual((await s.run()).bar, 'busy');
    await s.page.waitForFunction(() => document.getAnimations().length === 0, null, { timeout: 10000 });
  });
}
