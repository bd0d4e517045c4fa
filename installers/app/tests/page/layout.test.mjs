// The page in its 600 x 780 window, in every alphabet and both colour schemes: the footer,
// the confirmation and long unbroken texts stay inside the window. Screenshots of the end
// state go to VELMORA_PAGE_SHOTS (when set) for a person to look at.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { launch, st, INFO, MACHINE } from './harness.mjs';

let b;
before(async () => { b = await launch(); });
after(async () => { await b.close(); });

const shots = process.env.VELMORA_PAGE_SHOTS;
if (shots) mkdirSync(shots, { recursive: true });

const VER = {
  lat: 'Versiya 2026.10.29.0034 · yig‘ilgan sana: 2026-10-28',
  cyr: 'Версия 2026.10.29.0034 · йиғилган сана: 2026-10-28',
  new: 'Versiya 2026.10.29.0034 · yiğilgan sana: 2026-10-28',
};
const CASES = ['light', 'dark'].flatMap(scheme => Object.keys(VER).map(lang => ({ scheme, lang })));

// The usual end of a job: an install of Word and a browser with a warning, then the detection
// that finds them installed.
async function endState(s, lang) {
  await s.boot({ ...INFO, lang }, MACHINE);
  await s.click('#online');
  await s.events({ type: 'step', n: 1, total: 2, id: 'word' }, { type: 'step', n: 2, total: 2, id: 'browser' },
    { type: 'warn', text: 'Firefox topilmadi' }, { type: 'end', ok: true });
  await s.answer('velmoraDetect', MACHINE.map(x => x.id === 'word' || x.id === 'browser' ? { ...x, installed: true } : x));
  await s.page.evaluate(() => { document.getElementById('details').open = false; });
}

// The boxes of the elements matched by each selector, with the window's size and how wide
// the document is.
function boxes(s, sels) {
  return s.page.evaluate(sels => ({
    w: innerWidth, h: innerHeight, wide: document.documentElement.scrollWidth,
    boxes: Object.fromEntries(sels.map(sel => [sel, [...document.querySelectorAll(sel)].map(e => {
      const r = e.getBoundingClientRect();
      return { top: r.top, bottom: r.bottom, left: r.left, right: r.right, sw: e.scrollWidth, cw: e.clientWidth };
    })])),
  }), sels);
}

function assertInside(got, sels, what) {
  assert.ok(got.wide <= got.w, `${what}: the page is ${got.wide} px wide in a ${got.w} px window`);
  for (const sel of sels) {
    assert.ok(got.boxes[sel].length > 0, `${what}: no ${sel}`);
    for (const r of got.boxes[sel]) {
      assert.ok(r.left >= 0 && r.right <= got.w && r.top >= 0 && r.bottom <= got.h,
        `${what}: ${sel} at ${JSON.stringify(r)} leaves the ${got.w} x ${got.h} window`);
    }
  }
}

// How many lines each of the texts occupies inside #ver.
const verLines = (s, texts) => s.page.evaluate(texts => texts.map(x => {
  const node = [...document.getElementById('ver').querySelectorAll('*')].flatMap(e => [...e.childNodes])
    .find(n => n.nodeType === Node.TEXT_NODE && n.data.includes(x));
  const range = document.createRange();
  range.setStart(node, node.data.indexOf(x));
  range.setEnd(node, node.data.indexOf(x) + x.length);
  return new Set([...range.getClientRects()].map(r => Math.round(r.top))).size;
}), texts);

for (const { scheme, lang } of CASES) {
  // Catches a footer whose version line is cut by the window's edge or breaks inside the
  // version or the date, whether the page is scrolled to its top or its end.
  test(`the footer fits the window at the end of a job, ${lang}, ${scheme}`, async () => {
    const s = await b.open({ scheme });
    await endState(s, lang);
    assert.equal(await s.content('#ver'), VER[lang]);
    for (const where of ['top', 'end']) {
      await s.page.evaluate(w => scrollTo(0, w === 'top' ? 0 : document.documentElement.scrollHeight), where);
      assertInside(await boxes(s, ['footer', '#ver', '#folder', '#uninstall']), ['footer', '#ver', '#folder', '#uninstall'],
        `scrolled to the ${where}`);
    }
    assert.deepEqual(await verLines(s, ['2026.10.29.0034', '2026-10-28']), [1, 1]);
    if (shots) {
      await s.page.evaluate(() => scrollTo(0, 0));
      await s.page.screenshot({ path: join(shots, `end-${lang}-${scheme}.png`), animations: 'disabled' });
    }
  });

  // Catches a confirmation that opens out of sight below the window's edge or under the
  // footer, from the footer's link or from the last row's remove link.
  test(`the confirmation opens in view, ${lang}, ${scheme}`, async () => {
    const s = await b.open({ scheme });
    await endState(s, lang);
    for (const link of ['#uninstall', '#comps .comp:last-child a.rm']) {
      await s.page.evaluate(() => scrollTo(0, 0));
      await s.click(link);
      const got = await boxes(s, ['#ask', 'footer']);
      assertInside(got, ['#ask'], link);
      assert.ok(got.boxes['#ask'][0].bottom <= got.boxes.footer[0].top, `${link}: the footer covers the confirmation`);
      await s.click('#askNo');
    }
  });

  // Catches a long unbroken step id, progress text or component id that widens its card and
  // makes the page scroll sideways.
  test(`long unbroken texts wrap inside their cards, ${lang}, ${scheme}`, async () => {
    const long = 'velmora-' + 'x'.repeat(200);
    const s = await b.open({ scheme });
    await s.boot({ ...INFO, lang }, [...MACHINE, st(long, { found: true, installed: true })]);
    await s.click('#online');
    await s.events({ type: 'step', n: 1, total: 1, id: long }, { type: 'pct', p: 40, text: long });
    assert.equal(await s.content('#sub'), long);
    const cards = ['#comps', '#comps .comp', '#run', '#stepText', '#sub'];
    const got = await boxes(s, cards);
    assert.ok(got.wide <= got.w, `the page is ${got.wide} px wide`);
    for (const sel of cards) {
      for (const r of got.boxes[sel]) {
        assert.ok(r.left >= 0 && r.right <= got.w && r.sw <= r.cw, `${sel}: ${JSON.stringify(r)}`);
      }
    }
    // The confirmation's question names the component by its key.
    await s.events({ type: 'end', ok: true });
    await s.answer('velmoraDetect', [...MACHINE, st(long, { found: true, installed: true })]);
    await s.click(`#comps .comp:last-child a.rm`);
    const ask = await boxes(s, ['#ask', '#askText']);
    assert.ok(ask.wide <= ask.w, `the page is ${ask.wide} px wide with the confirmation open`);
    for (const r of [...ask.boxes['#ask'], ...ask.boxes['#askText']]) assert.ok(r.right <= ask.w && r.sw <= r.cw, JSON.stringify(r));
  });
}
