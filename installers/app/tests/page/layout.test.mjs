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

// The box of each element matched, and the footer's top: what lies below that line is
// under the footer, which stays over the bottom of the window.
function aboveFooter(s, sels) {
  return s.page.evaluate(sels => ({
    h: innerHeight,
    footer: document.querySelector('footer').getBoundingClientRect().top,
    boxes: sels.map(sel => [sel, [...document.querySelectorAll(sel)].map(e => {
      const r = e.getBoundingClientRect();
      return { top: r.top, bottom: r.bottom };
    })]),
  }), sels);
}

function assertAboveFooter(got, what) {
  for (const [sel, rs] of got.boxes) {
    assert.ok(rs.length > 0, `${what}: no ${sel}`);
    for (const r of rs) {
      assert.ok(r.top >= 0 && r.bottom <= got.footer,
        `${what}: ${sel} from ${r.top} to ${r.bottom}, the footer from ${got.footer} in a window ${got.h} high`);
    }
  }
}

// Each job ends with the page scrolled to its top, where the list fills the window.
const ENDS = [
  { name: 'an install with a warning', events: [{ type: 'warn', text: 'Firefox topilmadi' }, { type: 'end', ok: true }], notes: 2 },
  { name: 'a failure', events: [{ type: 'end', ok: false, error: 'curl: (6)' }], notes: 1 },
];

for (const lang of Object.keys(VER)) {
  for (const c of ENDS) {
    // Catches an end message, or one of its notes, left below the window's edge or under the footer.
    test(`the end message comes into view above the footer, ${c.name}, ${lang}`, async () => {
      const s = await b.open();
      await s.boot({ ...INFO, lang }, MACHINE);
      await s.click('#online');
      await s.events({ type: 'step', n: 1, total: 2, id: 'word' }, { type: 'step', n: 2, total: 2, id: 'browser' });
      await s.page.evaluate(() => scrollTo(0, 0));
      await s.events(...c.events);
      assert.equal((await s.msg()).notes.length, c.notes);
      assertAboveFooter(await aboveFooter(s, ['#msg', '#msg .note']), 'at the end');
      // The detection rebuilds the rows above the message; it stays in view.
      await s.answer('velmoraDetect', MACHINE.map(x => x.id === 'word' || x.id === 'browser' ? { ...x, installed: true } : x));
      assertAboveFooter(await aboveFooter(s, ['#msg', '#msg .note']), 'after the detection');
    });
  }
}

// The log opened during a job by a click on its summary, just above the footer; and a log
// left open when a job begins, which the progress card that appears pushes down.
const LOGS = [
  {
    name: 'opened during a job',
    async run(s) {
      await s.click('#online');
      await s.events(...Array.from({ length: 40 }, (_, i) => ({ type: 'log', text: 'line ' + i })));
      await s.page.evaluate(() => {
        const sum = document.querySelector('#details summary').getBoundingClientRect();
        scrollBy(0, sum.bottom + 2 - document.querySelector('footer').getBoundingClientRect().top);
      });
      await s.click('#details summary');
      await s.page.waitForFunction(() => document.getElementById('details').open);
      await s.drawn();
    },
  },
  {
    name: 'open when a job begins',
    async run(s) {
      await s.page.evaluate(() => { document.getElementById('details').open = true; });
      await s.drawn();
      await s.page.evaluate(() => scrollTo(0, document.documentElement.scrollHeight));
      await s.click('#online');
      await s.events(...Array.from({ length: 40 }, (_, i) => ({ type: 'log', text: 'line ' + i })));
    },
  },
];

for (const c of LOGS) {
  // Catches a log whose last lines are under the footer.
  test(`the log's last lines can be read above the footer, ${c.name}`, async () => {
    const s = await b.open();
    await s.boot(INFO, MACHINE);
    await c.run(s);
    assert.deepEqual((await s.log()).at(-1), ['line 39', '']);
    assertAboveFooter(await aboveFooter(s, ['#log', '#log > :last-child']), c.name);
  });
}

// Catches a narrow window that scrolls sideways, or a title that runs into the alphabet
// switch: the header, the list, the messages and the footer reflow instead.
for (const width of [320, 400]) {
  for (const lang of Object.keys(VER)) {
    test(`a window ${width} px wide reflows the page, ${lang}`, async () => {
      const s = await b.open();
      await s.page.setViewportSize({ width, height: 780 });
      await endState(s, lang);
      await s.click('#uninstall');
      const got = await s.page.evaluate(() => {
        const box = r => ({ top: r.top, bottom: r.bottom, left: r.left, right: r.right });
        // The text itself, which may overflow its element.
        const text = e => { const r = document.createRange(); r.selectNodeContents(e); return box(r.getBoundingClientRect()); };
        const W = document.documentElement.clientWidth;
        return {
          W, wide: document.documentElement.scrollWidth,
          out: [...document.body.querySelectorAll('*')].filter(e => e.getBoundingClientRect().right > W + 0.5)
            .map(e => e.id || e.tagName.toLowerCase() + '.' + e.className),
          title: text(document.querySelector('h1')), sub: text(document.querySelector('.brand p')),
          lang: box(document.getElementById('lang').getBoundingClientRect()),
        };
      });
      assert.ok(got.wide <= got.W, `the page is ${got.wide} px wide in a ${got.W} px window`);
      assert.deepEqual(got.out, []);
      const apart = (a, b) => a.right <= b.left || b.right <= a.left || a.bottom <= b.top || b.bottom <= a.top;
      assert.ok(apart(got.title, got.lang), `the title ${JSON.stringify(got.title)} meets the switch ${JSON.stringify(got.lang)}`);
      assert.ok(apart(got.sub, got.lang), `the subtitle ${JSON.stringify(got.sub)} meets the switch ${JSON.stringify(got.lang)}`);
      if (shots) {
        await s.page.evaluate(() => scrollTo(0, 0));
        await s.page.screenshot({ path: join(shots, `narrow-${width}-${lang}.png`), animations: 'disabled' });
      }
    });
  }
}
