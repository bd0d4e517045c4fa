// The three alphabets: the start alphabet, the switch, and the text look-up behind them.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launch, INFO, MACHINE } from './harness.mjs';

let b;
before(async () => { b = await launch(); });
after(async () => { await b.close(); });

const view = s => s.page.evaluate(() => ({
  lang: document.documentElement.lang,
  on: [...document.querySelectorAll('#lang button')].filter(e => e.classList.contains('on')).map(e => e.dataset.l),
  what: document.querySelector('h2').textContent,
  row: document.querySelector('#comps .comp .name b')?.textContent ?? null,
  chip: document.querySelector('#comps .comp .chip')?.textContent ?? null,
  ver: document.getElementById('ver').textContent,
  msg: document.getElementById('msg').textContent,
}));

const LOOK = {
  lat: { lang: 'uz-Latn', on: ['lat'], what: 'Nima o‘rnatilsin', row: 'Word qo‘shimchasi', chip: 'o‘rnatilmagan',
    ver: 'Versiya 2026.10.29.0034 · yig‘ilgan sana: 2026-10-28', msg: 'Kamida bitta bandni tanlang.' },
  cyr: { lang: 'uz-Cyrl', on: ['cyr'], what: 'Нима ўрнатилсин', row: 'Word қўшимчаси', chip: 'ўрнатилмаган',
    ver: 'Версия 2026.10.29.0034 · йиғилган сана: 2026-10-28', msg: 'Камида битта бандни танланг.' },
  new: { lang: 'uz-Latn', on: ['new'], what: 'Nima örnatilsin', row: 'Word qöşimçasi', chip: 'örnatilmagan',
    ver: 'Versiya 2026.10.29.0034 · yiğilgan sana: 2026-10-28', msg: 'Kamida bitta bandni tanlang.' },
};

// Catches a start alphabet taken from an unknown or inherited name, or a wrong document language.
test('the start alphabet comes from the start data, unknown ones fall back to lat', async () => {
  const cases = [['new', 'new'], ['cyr', 'cyr'], ['lat', 'lat'], ['xx', 'lat'], ['', 'lat'], ['constructor', 'lat']];
  for (const [lang, col] of cases) {
    const s = await b.open();
    await s.boot({ ...INFO, lang }, MACHINE);
    const got = await view(s);
    assert.deepEqual({ lang: got.lang, on: got.on, what: got.what, row: got.row }, {
      lang: LOOK[col].lang, on: LOOK[col].on, what: LOOK[col].what, row: LOOK[col].row }, lang);
  }
});

// Catches a switch that leaves texts, rows, the version line or the message in the old alphabet.
test('the switch without a job redraws every text and the message', async () => {
  const s = await b.open();
  await s.boot(INFO, MACHINE.map(c => ({ ...c, default: false, installed: false })));
  await s.click('#online');   // nothing chosen: the warning shows
  for (const l of ['cyr', 'new', 'lat']) {
    await s.click(`#lang button[data-l="${l}"]`);
    assert.deepEqual(await view(s), LOOK[l], l);
    assert.deepEqual(await s.page.$$eval('#lang button', bs => bs.map(e => e.getAttribute('aria-checked'))),
      ['new', 'cyr', 'lat'].map(x => String(x === l)));
  }
});

// Catches a switch during a job that redraws the line under the bar or the word message, or skips the step line.
test('the switch during a job redraws the step line only', async () => {
  const s = await b.open();
  await s.boot(INFO, MACHINE);
  await s.click('#online');
  await s.events({ type: 'step', n: 1, total: 3, id: 'word' }, { type: 'wait', id: 'word' });
  await s.click('#lang button[data-l="cyr"]');
  const run = await s.run();
  assert.equal(run.step, 'Ўрнатилмоқда: Word қўшимчаси');
  assert.equal(run.sub, 'Kuting…');
  assert.equal((await s.msg()).text, 'Word’ni yoping: u yopilishi bilan o‘rnatish o‘zi davom etadi.');
  assert.equal((await s.log()).at(-1)[0], '! Word’ni yoping: u yopilishi bilan o‘rnatish o‘zi davom etadi.',
    'log lines keep their alphabet');
  await s.events({ type: 'step', n: 2, total: 3, id: 'browser' });
  assert.equal(await s.msg(), null);
  assert.equal((await s.run()).sub, 'Кутинг…');
  await s.events({ type: 'end', ok: true });
  assert.equal((await s.msg()).text, 'Тайёр. Word’ни очинг: «Velmora» ёрлиғи.');
});

// Catches a look-up that skips a step of its fall-back order or fills placeholders wrongly.
test('the look-up falls back from the alphabet to lat to the key', async () => {
  const s = await b.open();
  await s.boot({ ...INFO, lang: 'cyr' }, MACHINE);
  const cases = [
    { set: { 'cyr.k_mac': 'cyr-os', 'cyr.k': 'cyr', 'lat.k_mac': 'lat-os', 'lat.k': 'lat' }, want: 'cyr-os' },
    { set: { 'cyr.k_windows': 'win', 'cyr.k': 'cyr', 'lat.k_mac': 'lat-os', 'lat.k': 'lat' }, want: 'cyr' },
    { set: { 'cyr.k': '', 'lat.k_mac': 'lat-os', 'lat.k': 'lat' }, want: 'lat-os' },
    { set: { 'new.k': 'new', 'lat.k': 'lat' }, want: 'lat' },
    { set: {}, want: 'k' },
    { set: { 'cyr.k': '{v}-{v} {w}', 'lat.k': 'lat' }, v: { v: '$&', w: 2 }, want: '$&-{v} 2' },
  ];
  for (const c of cases) {
    const got = await s.page.evaluate(({ set, v }) => {
      for (const col of Object.keys(S)) for (const k of Object.keys(S[col])) if (/^k(_|$)/.test(k)) delete S[col][k];
      for (const [at, text] of Object.entries(set)) { const [col, k] = at.split('.'); S[col][k] = text; }
      return t('k', v);
    }, c);
    assert.equal(got, c.want, JSON.stringify(c));
  }
  // A missing key on the page itself: the "cyr" text falls back to "lat", then to the key.
  await s.page.evaluate(() => { delete S.cyr.what; render(); });
  assert.equal((await view(s)).what, 'Nima o‘rnatilsin');
  await s.page.evaluate(() => { delete S.lat.what; render(); });
  assert.equal((await view(s)).what, 'what');
});

// Catches a switch that is not a radio group to the keyboard: the arrow keys must move to the
// previous or next alphabet round the ends and choose it, Home and End the first and the last,
// and only the chosen alphabet may be a tab stop.
test('the switch follows the radio group pattern on the keyboard', async () => {
  const s = await b.open();
  await s.boot(INFO, MACHINE);
  const state = () => s.page.evaluate(() => ({
    chosen: [...document.querySelectorAll('#lang button')].filter(e => e.getAttribute('aria-checked') === 'true')
      .map(e => e.dataset.l),
    focus: document.activeElement.dataset.l ?? document.activeElement.id,
    stops: [...document.querySelectorAll('#lang button')].filter(e => e.tabIndex === 0).map(e => e.dataset.l),
    what: document.querySelector('h2').textContent,
  }));
  // Tab from the page's start reaches the chosen alphabet, the next Tab leaves the group.
  await s.page.evaluate(() => document.activeElement.blur());
  await s.page.keyboard.press('Tab');
  assert.deepEqual(await state(), { chosen: ['lat'], focus: 'lat', stops: ['lat'], what: LOOK.lat.what });
  const steps = [
    ['ArrowRight', 'new'], ['ArrowRight', 'cyr'], ['ArrowDown', 'lat'], ['ArrowLeft', 'cyr'],
    ['ArrowUp', 'new'], ['ArrowUp', 'lat'], ['Home', 'new'], ['End', 'lat'],
  ];
  for (const [key, l] of steps) {
    await s.page.keyboard.press(key);
    assert.deepEqual(await state(), { chosen: [l], focus: l, stops: [l], what: LOOK[l].what }, key);
  }
  await s.page.keyboard.press('Tab');
  assert.equal((await state()).focus, 'online');
  await s.page.keyboard.press('Shift+Tab');
  assert.equal((await state()).focus, 'lat');
});
