// The component list, its pre-selection, and starting an install from it.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launch, INFO, MACHINE, st } from './harness.mjs';

let b;
before(async () => { b = await launch(); });
after(async () => { await b.close(); });

const row = (id, checked, disabled, chip, chipText, remove = null) => ({ id, checked, disabled, chip, chipText, remove });

// Catches a wrong pre-selection, a legacy entry that can be chosen, or a missing chip taking the wrong text.
test('the first detection chooses defaults and installed ones and draws each chip', async () => {
  const cases = [
    {
      name: 'typical machine',
      comps: MACHINE,
      want: [
        row('word', true, false, 'chip', 'o‘rnatilmagan'),
        row('browser', true, false, 'chip', 'o‘rnatilmagan'),
        row('wordpress', false, false, 'chip', 'o‘rnatilmagan'),
        row('gdocs', true, false, 'chip on', 'o‘rnatilgan', 'olib tashlash'),
        row('adobe', false, false, 'chip miss', 'Adobe topilmadi'),
        row('batch', false, true, 'chip on', 'o‘rnatilgan', 'olib tashlash'),
      ],
    },
    {
      name: 'no hosts, Word add-in left behind, an unknown component',
      comps: [st('word'), st('browser'), st('adobe', { installed: true }), st('zz'),
        st('batch', { found: true, installed: true, def: true, legacy: true })],
      want: [
        row('word', false, false, 'chip miss', 'Word topilmadi'),
        row('browser', false, false, 'chip miss', 'brauzer topilmadi'),
        row('adobe', true, false, 'chip on', 'o‘rnatilgan', 'olib tashlash'),
        row('zz', false, false, 'chip miss', 'o‘rnatilmagan'),
        row('batch', false, true, 'chip on', 'o‘rnatilgan', 'olib tashlash'),
      ],
    },
  ];
  for (const c of cases) {
    const s = await b.open();
    await s.boot(INFO, c.comps);
    const rows = await s.rows();
    assert.deepEqual(rows.map(({ name, desc, ...r }) => r), c.want, c.name);
    if (c.name.startsWith('typical')) {
      assert.deepEqual(rows.map(r => r.name), ['Word qo‘shimchasi', 'Brauzer kengaytmasi', 'WordPress plagini',
        'Google Docs', 'Adobe', 'Papkani o‘girish (eski)']);
      assert.equal(rows[5].desc, 'Endi o‘rnatilmaydi: olib tashlash mumkin');
    } else {
      assert.deepEqual([rows[3].name, rows[3].desc], ['c_zz', 'c_zz_d']);
    }
  }
});

// Catches a click on a row that does not toggle the choice, or a re-detection that resets the user's choices.
test('a later detection keeps the user choices and leaves new entries unchosen', async () => {
  const s = await b.open();
  await s.boot(INFO, MACHINE.slice(0, 5));
  await s.click('#comps label.comp:nth-child(1) .name');   // word off
  await s.click('#comps label.comp:nth-child(3) .name');   // wordpress on
  await s.click('#online');
  assert.deepEqual(await s.calls('velmoraInstall'), [['online', ['browser', 'wordpress', 'gdocs']]]);
  await s.events({ type: 'end', ok: true });
  await s.answer('velmoraDetect', [...MACHINE, st('newone', { found: true, def: true })]);
  assert.deepEqual((await s.rows()).map(r => [r.id, r.checked]), [['word', false], ['browser', true],
    ['wordpress', true], ['gdocs', true], ['adobe', false], ['batch', false], ['newone', false]]);
});

// Catches a pre-selection skipped after an empty first answer, or a list and link left after a null answer.
test('a null detection empties the list, and the next one pre-selects', async () => {
  const s = await b.open();
  await s.boot(INFO, MACHINE);
  assert.equal((await s.busy()).uninstall, 'visible');
  await s.click('#online');
  await s.events({ type: 'end', ok: true });
  await s.answer('velmoraDetect', null);
  assert.deepEqual(await s.rows(), []);
  assert.equal((await s.busy()).uninstall, 'hidden');
  // The hidden link keeps its place in the footer.
  assert.ok(await s.page.$eval('#uninstall', e => e.getBoundingClientRect().width > 0));
  await s.click('#online');
  assert.equal((await s.msg()).text, 'Kamida bitta bandni tanlang.');
  await s.page.evaluate(() => document.getElementById('uninstall').click());
  assert.equal(await s.page.$eval('#ask', e => e.classList.contains('show')), true, 'the box opens on an empty list');
  await s.click('#askYes');
  assert.deepEqual(await s.calls('velmoraUninstall'), [], 'an empty list removes nothing');
  // Nothing on the page can start a detection without a job, so the test asks for one.
  await s.page.evaluate(() => { refresh(); });
  await s.answer('velmoraDetect', [st('wordpress', { found: true, def: true }), st('adobe', { installed: true })]);
  assert.deepEqual((await s.rows()).map(r => r.checked), [true, true]);
});

// Catches an install started with nothing chosen, or a warning that does not show.
test('a mode button with nothing chosen warns and calls nothing', async () => {
  for (const button of ['#online', '#offline']) {
    const s = await b.open();
    await s.boot(INFO, [st('word'), st('wordpress', { found: true }), st('batch', { found: true, installed: true, legacy: true })]);
    await s.click(button);
    assert.deepEqual(await s.msg(), { cls: 'show warn', text: 'Kamida bitta bandni tanlang.', notes: [], link: [] }, button);
    assert.deepEqual(await s.calls('velmoraInstall'), [], button);
    assert.equal((await s.run()).shown, false, button);
  }
});

// Catches a job that does not show its start: card, step line, bar, first log line, and every control off.
test('a mode button begins the job with the chosen ids in list order', async () => {
  const s = await b.open();
  await s.boot();
  await s.click('#comps label.comp:nth-child(1) .name');   // word off
  await s.click('#offline');
  assert.deepEqual(await s.calls('velmoraInstall'), [['offline', ['browser', 'gdocs']]]);
  assert.deepEqual(await s.run(), { shown: true, step: 'Tayyorlanmoqda', count: '', bar: 'busy', sub: 'Kuting…' });
  assert.deepEqual(await s.log(), [['── offline: browser, gdocs ──', '']]);
  assert.deepEqual(await s.busy(), { online: true, offline: true, boxes: [true, true, true, true, true, true],
    removes: 0, uninstall: 'hidden' });
  // A resolved call changes nothing: the job reports through its events.
  await s.answer('velmoraInstall', null);
  assert.equal((await s.busy()).online, true);
});

// Catches autorun started before the first detection, with the wrong mode, or without the empty-choice warning.
test('autorun starts an install after the first detection', async () => {
  const cases = [
    { autorun: 'offline', comps: MACHINE, calls: [['offline', ['word', 'browser', 'gdocs']]], msg: null },
    { autorun: 'offline', comps: [st('wordpress', { found: true }), st('adobe')], calls: [], msg: 'Kamida bitta bandni tanlang.' },
    { autorun: '', comps: MACHINE, calls: [], msg: null },
  ];
  for (const c of cases) {
    const s = await b.open();
    await s.answer('velmoraInfo', { ...INFO, autorun: c.autorun });
    assert.deepEqual(await s.calls('velmoraInstall'), [], 'nothing before the detection');
    await s.answer('velmoraDetect', c.comps);
    assert.deepEqual(await s.calls('velmoraInstall'), c.calls, JSON.stringify(c));
    assert.equal((await s.msg())?.text ?? null, c.msg, JSON.stringify(c));
  }
});

// Catches a busy page after a refused install, or a refusal that is not shown and logged.
test('a rejected install turns busy off, shows the failure and logs the reason', async () => {
  const s = await b.open();
  await s.boot();
  await s.click('#online');
  await s.reject('velmoraInstall', 'busy');
  assert.deepEqual(await s.busy(), { online: false, offline: false, boxes: [false, false, false, false, false, true],
    removes: 2, uninstall: 'visible' });
  assert.deepEqual(await s.msg(), { cls: 'show bad', text: 'O‘rnatish oxiriga yetmadi.', notes: [], link: [] });
  assert.deepEqual((await s.log()).at(-1), ['busy', 'bad']);
  assert.deepEqual(await s.run(), { shown: true, step: 'Tayyorlanmoqda', count: '', bar: 'busy', sub: 'Kuting…' });
  assert.equal((await s.calls('velmoraDetect')).length, 1, 'a refusal runs no detection');
});
