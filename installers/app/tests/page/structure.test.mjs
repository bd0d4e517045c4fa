// The page file, its elements at load, its text table and its guards against selection.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { launch, pagePath, INFO, MACHINE, st } from './harness.mjs';

let b;
before(async () => { b = await launch(); });
after(async () => { await b.close(); });

// Catches a page that pulls in anything from outside or carries more than its one placeholder.
test('the page is one self-contained file with a single icon placeholder', () => {
  const html = readFileSync(pagePath, 'utf8');
  assert.equal(html.split('{{ICON}}').length - 1, 1);
  assert.match(html, /<img src="\{\{ICON\}\}" alt="">/);
  assert.equal((html.match(/<script\b/g) || []).length, 1);
  assert.equal((html.match(/<style\b/g) || []).length, 1);
  assert.doesNotMatch(html, /<script[^>]*\ssrc=|<link\b|@import|url\(|https?:|\/\/[a-z]/i);
  const refs = [...html.matchAll(/\s(?:src|href)="([^"]*)"/g)].map(m => m[1]);
  assert.deepEqual([...new Set(refs)].sort(), ['#', '{{ICON}}']);
});

// Catches a missing or misplaced element, id, role or attribute that the script or native side relies on.
test('at load the document has its elements in order and no texts yet', async () => {
  const s = await b.open();
  const got = await s.page.evaluate(() => {
    const attrs = e => Object.fromEntries([...e.attributes].filter(a => a.name !== 'style').map(a => [a.name, a.value]));
    return {
      lang: document.documentElement.lang,
      title: document.title,
      ids: [...document.querySelectorAll('[id]')].map(e => e.tagName.toLowerCase() + '#' + e.id),
      img: attrs(document.querySelector('header > img')),
      heading: document.querySelector('header h1').textContent,
      switcher: attrs(document.getElementById('lang')),
      letters: [...document.querySelectorAll('#lang button')].map(e => [attrs(e).role, e.dataset.l, e.textContent]),
      online: document.getElementById('online').className,
      onlineKeys: [...document.querySelectorAll('#online [data-t]')].map(e => e.dataset.t),
      offline: document.getElementById('offline').className,
      offlineKeys: [...document.querySelectorAll('#offline [data-t]')].map(e => e.dataset.t),
      keys: [...document.querySelectorAll('[data-t]')].map(e => e.dataset.t),
      texts: [...document.querySelectorAll('[data-t]')].map(e => e.textContent).join(''),
      bar: [...document.getElementById('bar').children].map(e => e.tagName.toLowerCase()),
      log: attrs(document.getElementById('log')),
      detailsOpen: document.getElementById('details').open,
      hidden: ['run', 'msg', 'ask'].map(id => getComputedStyle(document.getElementById(id)).display),
      yes: document.getElementById('askYes').classList.contains('danger'),
      footer: [...document.querySelector('footer').children].map(e => e.id || e.className),
    };
  });
  assert.equal(got.lang, 'uz-Latn');
  assert.equal(got.title, 'Velmora');
  assert.deepEqual(got.ids, ['div#lang', 'button#online', 'button#offline', 'div#comps', 'div#run',
    'span#stepText', 'span#stepCount', 'div#bar', 'div#sub', 'div#msg', 'div#ask', 'p#askText',
    'button#askYes', 'button#askNo', 'details#details', 'pre#log', 'a#folder', 'a#uninstall', 'span#ver']);
  assert.equal(got.img.alt, '');
  assert.match(got.img.src, /^data:image\/png;base64,/);
  assert.equal(got.heading, 'Velmora');
  assert.deepEqual(got.switcher, { id: 'lang', role: 'radiogroup', 'aria-label': 'Alifbo' });
  assert.deepEqual(got.letters, [['radio', 'new', 'Özbekça'], ['radio', 'cyr', 'Ўзбекча'], ['radio', 'lat', 'O‘zbekcha']]);
  assert.equal(got.online, 'mode main');
  assert.deepEqual(got.onlineKeys, ['rec', 'online', 'onlineHint']);
  assert.equal(got.offline, 'mode');
  assert.deepEqual(got.offlineKeys, ['offline', 'offlineHint']);
  assert.deepEqual(got.keys, ['sub', 'rec', 'online', 'onlineHint', 'offline', 'offlineHint', 'what',
    'yes', 'no', 'details', 'folder', 'uninstallAll']);
  assert.equal(got.texts, '');
  assert.deepEqual(got.bar, ['i']);
  assert.deepEqual(got.log, { id: 'log', dir: 'ltr' });
  assert.equal(got.detailsOpen, false);
  assert.deepEqual(got.hidden, ['none', 'none', 'none']);
  assert.equal(got.yes, true);
  assert.deepEqual(got.footer, ['folder', 'uninstall', 'spacer', 'ver']);
  assert.deepEqual(await s.calls('velmoraInfo'), [[]]);
  assert.deepEqual(await s.calls('velmoraDetect'), [], 'detection waits for the start data');
});

// Catches a text table that lost a key, reordered a column or mangled a special character.
test('the text table has 48 keys in every column and keeps its exact characters', async () => {
  const s = await b.open();
  const S = await s.page.evaluate(() => S);
  assert.deepEqual(Object.keys(S), ['lat', 'cyr', 'new']);
  const keys = Object.keys(S.lat);
  assert.equal(keys.length, 48);
  for (const col of ['cyr', 'new']) assert.deepEqual(Object.keys(S[col]), keys, col);
  for (const col of ['lat', 'cyr', 'new']) {
    for (const k of keys) assert.ok(S[col][k].length > 0, col + '.' + k);
  }
  const exact = [
    ['lat', 'sub', 'Özbekça · Ўзбекча · O\u2018zbekcha \u2014 Word va boshqa dasturlar uchun'],
    ['lat', 'doneWarn', 'Ba\u2019zi qismlar uchun eslatmalar bor \u2014 \u00abTafsilotlar\u00bbni oching.'],
    ['new', 'doneWarn', 'Ba\u02bczi qismlar uçun eslatmalar bor \u2014 \u00abTafsilotlar\u00bbni oçing.'],
    ['cyr', 'doneWarn', 'Баъзи қисмлар учун эслатмалар бор \u2014 \u00abТафсилотлар\u00bbни очинг.'],
    ['lat', 'doneFiles', 'Fayllar va yo\u2018riqnomalar: Hujjatlar \u2192 Velmora.'],
    ['lat', 'wait', 'Kuting\u2026'],
    ['cyr', 'waitWord', 'Word\u2019ни ёпинг: у ёпилиши билан ўрнатиш ўзи давом этади.'],
    ['new', 'c_word_d', '\u00abVelmora\u00bb yorliği: Özbekça · Ўзбекча · O\u2018zbekcha · Panel'],
    ['cyr', 'askAll', 'Velmora шу компьютердан бутунлай олиб ташлансинми?'],
    ['lat', 'askOne', '\u00ab{name}\u00bb olib tashlansinmi?'],
    ['lat', 'builtOn', 'yig\u2018ilgan sana: {d}'],
    ['cyr', 'c_gdocs', 'Google Docs'],
    ['new', 'no', 'Bekor qiliş'],
  ];
  for (const [col, k, want] of exact) assert.equal(S[col][k], want, col + '.' + k);
});

// Catches data-t elements, the version line or the alphabet switch left unrendered after the start data.
test('the start data renders every text, the switch and the version line', async () => {
  const s = await b.open();
  await s.answer('velmoraInfo', INFO);
  const got = await s.page.evaluate(() => ({
    texts: Object.fromEntries([...document.querySelectorAll('[data-t]')].map(e => [e.dataset.t, e.textContent])),
    ver: document.getElementById('ver').textContent,
    checked: [...document.querySelectorAll('#lang button')].map(e => [e.dataset.l, e.className, e.getAttribute('aria-checked')]),
    offline: document.getElementById('offline').disabled,
  }));
  assert.equal(got.texts.online, 'Onlayn');
  assert.equal(got.texts.rec, 'tavsiya etiladi');
  assert.equal(got.texts.what, 'Nima o‘rnatilsin');
  assert.equal(got.texts.uninstallAll, 'Hammasini olib tashlash');
  assert.equal(Object.values(got.texts).filter(x => x === '').length, 0);
  assert.equal(got.ver, 'Versiya 2026.10.29.0034 · yig‘ilgan sana: 2026-10-28');
  assert.deepEqual(got.checked, [['new', '', 'false'], ['cyr', '', 'false'], ['lat', 'on', 'true']]);
  assert.equal(got.offline, false);
  assert.deepEqual(await s.calls('velmoraDetect'), [[]]);
});

// Catches a page that fails to cope without start data: wrong alphabet, offline offered, a broken version line.
test('start data null keeps the load values', async () => {
  const s = await b.open();
  await s.boot(null, MACHINE);
  assert.equal(await s.content('#ver'), 'Versiya ');
  assert.equal(await s.page.$eval('#offline', e => e.disabled), true);
  assert.equal(await s.page.$eval('#online', e => e.disabled), false);
  assert.equal(await s.page.evaluate(() => document.documentElement.lang), 'uz-Latn');
  assert.equal(await s.content('#online b'), 'Onlayn');
});

// Catches texts from outside (ids, event texts, rejections) being parsed as markup.
test('outside texts never become markup', async () => {
  const s = await b.open();
  const evil = '<img src=x onerror="window.__pwned=1">"&';
  await s.boot(INFO, [st(evil, { found: false, installed: true }), st('word', { found: true, def: true })]);
  const rows = await s.rows();
  assert.equal(rows[0].id, evil);
  assert.equal(rows[0].name, 'c_' + evil);
  assert.equal(rows[0].desc, 'c_' + evil + '_d');
  await s.click('#comps a.rm');
  assert.equal(await s.content('#askText'), '«c_' + evil + '» olib tashlansinmi?');
  await s.click('#askYes');
  assert.deepEqual(await s.calls('velmoraUninstall'), [[[evil]]]);
  await s.events({ type: 'step', n: 1, total: 1, id: evil }, { type: 'log', text: evil });
  assert.equal(await s.content('#stepText'), 'Olib tashlanmoqda: c_' + evil);
  await s.reject('velmoraUninstall', evil);
  // A table text with markup characters is shown as it is, too.
  await s.page.evaluate(() => { S.lat.failed = '<b>x</b> & "y"'; });
  await s.events({ type: 'end', ok: false, error: evil });
  assert.equal((await s.msg()).text, '<b>x</b> & "y"');
  assert.equal(await s.page.evaluate(() => document.querySelectorAll('#comps img, #msg b, #log img').length), 0);
  assert.equal(await s.page.evaluate(() => window.__pwned), undefined);
  assert.deepEqual((await s.log()).slice(-3).map(l => l[0]), [evil, evil, '✗ ' + evil]);
});

// Catches text selection or the context menu left on outside the log, or taken from the log.
test('selection and the context menu work only in the log', async () => {
  const s = await b.open();
  await s.boot();
  await s.events({ type: 'log', text: 'line' });
  const got = await s.page.evaluate(() => {
    const menu = sel => {
      const e = new MouseEvent('contextmenu', { bubbles: true, cancelable: true });
      document.querySelector(sel).dispatchEvent(e);
      return e.defaultPrevented;
    };
    const select = sel => getComputedStyle(document.querySelector(sel)).userSelect;
    return {
      menu: ['body', 'header h1', '#comps .comp', '#ver', '#log', '#log > div'].map(menu),
      select: ['header h1', '#comps .comp', '#ver', '#log', '#log > div'].map(select),
    };
  });
  assert.deepEqual(got.menu, [true, true, true, true, false, false]);
  assert.deepEqual(got.select, ['none', 'none', 'none', 'text', 'text']);
});
