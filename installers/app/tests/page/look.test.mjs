// The look in the light and dark schemes, checked on computed styles, with screenshots kept
// in VELMORA_PAGE_SHOTS (when set) for a person to look at.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { launch, INFO, MACHINE } from './harness.mjs';

let b;
before(async () => { b = await launch(); });
after(async () => { await b.close(); });

const shots = process.env.VELMORA_PAGE_SHOTS;
if (shots) mkdirSync(shots, { recursive: true });

const COLOURS = {
  light: { '--bg': '#f6f5fb', '--card': '#fff', '--text': '#191a2c', '--muted': '#676b85', '--line': '#e6e4f0',
    '--acc': '#7c4dea', '--acc-soft': '#f1ebfe', '--ok': '#0f8a63', '--warn': '#a35f00', '--bad': '#c62828', '--soft': '#e6f6ef' },
  dark: { '--bg': '#131420', '--card': '#1d1e2e', '--text': '#eeeef8', '--muted': '#a0a3bd', '--line': '#2e3046',
    '--acc': '#b18cff', '--acc-soft': '#2a2343', '--ok': '#4fd1a5', '--warn': '#f0bd5a', '--bad': '#ff8a80', '--soft': '#17332a' },
};

const rgb = hex => {
  const h = hex.length === 4 ? hex.slice(1).split('').map(c => c + c).join('') : hex.slice(1);
  return `rgb(${parseInt(h.slice(0, 2), 16)}, ${parseInt(h.slice(2, 4), 16)}, ${parseInt(h.slice(4, 6), 16)})`;
};
const GRADIENT = 'linear-gradient(120deg, rgb(59, 130, 246) 0%, rgb(155, 77, 240) 52%, rgb(249, 115, 22) 100%)';
const CARD_SHADOW = 'rgba(25, 26, 44, 0.05) 0px 1px 2px 0px, rgba(60, 40, 120, 0.06) 0px 6px 18px 0px';

// Computed style properties of the first element matching each selector.
function styles(s, list) {
  return s.page.evaluate(list => list.map(([sel, props]) => {
    const e = document.querySelector(sel);
    if (!e) return [sel, null];
    const cs = getComputedStyle(e);
    return [sel, Object.fromEntries(props.map(p => [p, cs.getPropertyValue(p)]))];
  }), list);
}

async function shot(s, name) {
  const png = await s.page.screenshot({ fullPage: true, animations: 'disabled' });
  assert.ok(png.length > 1000);
  if (shots) await s.page.screenshot({ path: join(shots, name), fullPage: true, animations: 'disabled' });
}

for (const scheme of ['light', 'dark']) {
  const c = COLOURS[scheme];

  // Catches a colour, size, spacing or shadow that drifts from the design while a job runs.
  test(`look while running, ${scheme}`, async () => {
    const s = await b.open({ scheme });
    await s.boot(INFO, MACHINE);
    await s.click('#online');
    await s.events({ type: 'step', n: 2, total: 5, id: 'browser' }, { type: 'ok', text: 'Word: tayyor' },
      { type: 'warn', text: 'Firefox topilmadi' }, { type: 'log', text: 'unzip: 12 fayl' }, { type: 'step' },
      { type: 'error', text: 'curl: (6) Could not resolve host' });
    await s.click('#details summary');

    const vars = await s.page.evaluate(names => names.map(n =>
      getComputedStyle(document.documentElement).getPropertyValue(n).trim()), Object.keys(c));
    assert.deepEqual(Object.fromEntries(Object.keys(c).map((n, i) => [n, vars[i]])), c);

    const shadow = scheme === 'light' ? CARD_SHADOW : 'none';
    const got = Object.fromEntries(await styles(s, [
      ['body', ['background-color', 'color', 'font-size', 'line-height']],
      ['.page', ['padding-left', 'padding-right', 'row-gap']],
      ['header', ['background-image', 'padding-top', 'padding-left', 'padding-right', 'padding-bottom']],
      ['header img', ['width', 'height', 'border-top-left-radius', 'background-color']],
      ['h1', ['font-size', 'font-weight']],
      ['.brand p', ['font-size']],
      ['#lang', ['border-top-left-radius']],
      ['#lang button.on', ['background-color', 'color', 'border-top-left-radius']],
      ['#online', ['background-image', 'opacity']],
      ['#offline', ['background-color', 'box-shadow', 'border-top-left-radius', 'opacity']],
      ['.mode b', ['font-size']],
      ['.mode small', ['font-size']],
      ['h2', ['font-size', 'text-transform']],
      ['#comps', ['background-color', 'box-shadow', 'border-top-left-radius']],
      ['.comp', ['padding-top', 'padding-left']],
      ['.comp input', ['width', 'height']],
      ['.chip', ['font-size', 'background-color', 'border-top-left-radius']],
      ['.chip.on', ['background-color', 'color']],
      ['.chip.miss', ['color']],
      ['#run', ['background-color', 'box-shadow', 'border-top-left-radius']],
      ['#bar', ['height', 'background-color']],
      ['#bar i', ['background-image', 'animation-duration', 'animation-iteration-count']],
      ['#log', ['height', 'font-size', 'border-top-left-radius', 'background-color']],
      ['#log .ok', ['color']],
      ['#log .warn', ['color']],
      ['#log .bad', ['color']],
      ['footer', ['font-size']],
      ['#folder', ['color']],
    ]));
    const want = {
      'body': { 'background-color': rgb(c['--bg']), 'color': rgb(c['--text']), 'font-size': '14px', 'line-height': '20.3px' },
      '.page': { 'padding-left': '22px', 'padding-right': '22px', 'row-gap': '14px' },
      'header': { 'padding-top': '20px', 'padding-left': '22px', 'padding-right': '22px', 'padding-bottom': '18px' },
      'header img': { 'width': '54px', 'height': '54px', 'border-top-left-radius': '14px', 'background-color': 'rgb(255, 255, 255)' },
      'h1': { 'font-size': '23px', 'font-weight': '750' },
      '.brand p': { 'font-size': '13px' },
      '#lang': { 'border-top-left-radius': '999px' },
      '#lang button.on': { 'background-color': 'rgb(255, 255, 255)', 'color': 'rgb(91, 47, 208)', 'border-top-left-radius': '999px' },
      '#online': { 'background-image': GRADIENT, 'opacity': '0.5' },
      '#offline': { 'background-color': rgb(c['--card']), 'box-shadow': shadow, 'border-top-left-radius': '14px', 'opacity': '0.5' },
      '.mode b': { 'font-size': '17px' },
      '.mode small': { 'font-size': '12.5px' },
      'h2': { 'font-size': '11.5px', 'text-transform': 'uppercase' },
      '#comps': { 'background-color': rgb(c['--card']), 'box-shadow': shadow, 'border-top-left-radius': '14px' },
      '.comp': { 'padding-top': '10px', 'padding-left': '13px' },
      '.comp input': { 'width': '17px', 'height': '17px' },
      '.chip': { 'font-size': '11.5px', 'background-color': rgb(c['--bg']), 'border-top-left-radius': '999px' },
      '.chip.on': { 'background-color': rgb(c['--soft']), 'color': rgb(c['--ok']) },
      '.chip.miss': { 'color': rgb(c['--warn']) },
      '#run': { 'background-color': rgb(c['--card']), 'box-shadow': shadow, 'border-top-left-radius': '14px' },
      '#bar': { 'height': '8px', 'background-color': rgb(c['--bg']) },
      '#bar i': { 'background-image': GRADIENT, 'animation-duration': '1.2s', 'animation-iteration-count': 'infinite' },
      '#log': { 'height': '150px', 'font-size': '11.5px', 'border-top-left-radius': '10px', 'background-color': rgb(c['--card']) },
      '#log .ok': { 'color': rgb(c['--ok']) },
      '#log .warn': { 'color': rgb(c['--warn']) },
      '#log .bad': { 'color': rgb(c['--bad']) },
      'footer': { 'font-size': '12px' },
      '#folder': { 'color': rgb(c['--acc']) },
    };
    const header = got.header['background-image'];
    delete got.header['background-image'];
    assert.deepEqual(got, want);
    assert.ok(header.includes(GRADIENT) && header.startsWith('radial-gradient('), header);
    assert.match(await s.page.$eval('body', e => getComputedStyle(e).fontFamily), /^Inter, -apple-system, BlinkMacSystemFont,.*sans-serif$/);
    assert.notEqual(await s.page.$eval('#online', e => getComputedStyle(e).boxShadow), 'none');

    // The stripe is 30% of the track and slides across it.
    const stripe = await s.page.$eval('#bar', bar => bar.firstElementChild.getBoundingClientRect().width / bar.clientWidth);
    assert.ok(Math.abs(stripe - 0.3) < 0.01, String(stripe));

    await s.page.hover('#comps .comp:nth-child(2)');
    assert.equal(await s.page.$eval('#comps .comp:nth-child(2)', e => getComputedStyle(e).backgroundColor), rgb(c['--acc-soft']));
    await s.page.mouse.move(0, 0);
    await shot(s, `running-${scheme}.png`);
  });

  // Catches message tints, the filled bar or its animation drifting from the design after a job.
  test(`look with an end message, ${scheme}`, async () => {
    const s = await b.open({ scheme });
    await s.boot(INFO, MACHINE);
    await s.click('#online');
    await s.events({ type: 'step', n: 1, total: 2, id: 'word' }, { type: 'warn', text: 'Firefox topilmadi' },
      { type: 'end', ok: true });
    await s.answer('velmoraDetect', MACHINE.map(x => x.id === 'word' || x.id === 'browser' ? { ...x, installed: true } : x));
    const bar = await s.page.$eval('#bar i', e => ({ t: getComputedStyle(e).transition, busy: e.parentElement.className }));
    assert.match(bar.t, /^width 0\.4s/);
    assert.equal(bar.busy, '');
    assert.equal(await s.page.$eval('#offline', e => getComputedStyle(e).opacity), '1');
    assert.equal(await s.page.$eval('.rm', e => getComputedStyle(e).color), rgb(c['--acc']));
    await s.page.waitForFunction(() => document.querySelector('#bar i').getBoundingClientRect().width ===
      document.getElementById('bar').clientWidth);
    await shot(s, `end-${scheme}.png`);

    const tint = [];
    for (const kind of ['ok', 'warn', 'bad']) {
      await s.page.evaluate(k => showMsg(k, 'done', []), kind);
      tint.push(await s.page.$eval('#msg', e => [getComputedStyle(e).backgroundColor, getComputedStyle(e).color,
        getComputedStyle(e).borderTopLeftRadius]));
    }
    const faint = hex => new RegExp('^' + rgb(hex).replace('rgb(', 'rgba\\(').replace(')', ', 0\\.\\d+\\)$'));
    assert.deepEqual(tint[0], [rgb(c['--soft']), rgb(c['--text']), '14px']);
    assert.match(tint[1][0], faint(c['--warn']));
    assert.equal(tint[1][1], rgb(c['--warn']));
    assert.match(tint[2][0], faint(c['--bad']));
    assert.equal(tint[2][1], rgb(c['--bad']));
  });
}

// Catches a page whose confirmation box or danger button lost its look.
test('look of the confirmation box', async () => {
  const s = await b.open();
  await s.boot(INFO, MACHINE);
  await s.click('#uninstall');
  const got = Object.fromEntries(await styles(s, [
    ['#ask', ['display', 'background-color', 'border-top-left-radius']],
    ['#askYes', ['background-color', 'color', 'border-top-left-radius']],
    ['#askNo', ['background-color', 'border-top-left-radius']],
  ]));
  assert.deepEqual(got, {
    '#ask': { 'display': 'block', 'background-color': 'rgb(255, 255, 255)', 'border-top-left-radius': '14px' },
    '#askYes': { 'background-color': rgb('#c62828'), 'color': 'rgb(255, 255, 255)', 'border-top-left-radius': '999px' },
    '#askNo': { 'background-color': rgb('#f6f5fb'), 'border-top-left-radius': '999px' },
  });
  await shot(s, 'confirm-light.png');
});

// Catches a footer that floats up under short content instead of sitting at the window's bottom.
test('the footer sits at the bottom of the window', async () => {
  const s = await b.open();
  await s.boot(INFO, []);
  const got = await s.page.evaluate(() => ({
    footer: document.querySelector('footer').getBoundingClientRect().bottom,
    list: document.getElementById('details').getBoundingClientRect().bottom,
    window: innerHeight,
  }));
  assert.ok(got.window - got.footer <= 16 && got.window - got.list > 200, JSON.stringify(got));
});

// The contrast ratio of two computed colours "rgb(r, g, b)", as WCAG 2 defines it.
function contrast(a, b) {
  const lum = c => {
    const [r, g, bl] = c.match(/\d+(\.\d+)?/g).slice(0, 3).map(Number).map(v => {
      const x = v / 255;
      return x <= 0.04045 ? x / 12.92 : ((x + 0.055) / 1.055) ** 2.4;
    });
    return 0.2126 * r + 0.7152 * g + 0.0722 * bl;
  };
  const [hi, lo] = [lum(a), lum(b)].sort((x, y) => y - x);
  return (hi + 0.05) / (lo + 0.05);
}

// Catches a remove button whose text is hard to read on its red, in either scheme.
test('the remove button reaches 4.5:1 in both schemes', async () => {
  assert.ok(Math.abs(contrast('rgb(255, 255, 255)', rgb('#ff8a80')) - 2.28) < 0.01, 'the figure itself');
  for (const scheme of ['light', 'dark']) {
    const s = await b.open({ scheme });
    await s.boot(INFO, MACHINE);
    await s.click('#uninstall');
    const [bg, fg] = await s.page.$eval('#askYes', e => [getComputedStyle(e).backgroundColor, getComputedStyle(e).color]);
    assert.equal(bg, rgb(COLOURS[scheme]['--bad']));
    const ratio = contrast(fg, bg);
    assert.ok(ratio >= 4.5, `${scheme}: ${fg} on ${bg} is ${ratio.toFixed(2)}:1`);
  }
});
