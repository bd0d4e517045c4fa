// Removal of one component or of all, behind the confirmation box.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launch, INFO, MACHINE, st } from './harness.mjs';

let b;
before(async () => { b = await launch(); });
after(async () => { await b.close(); });

const shown = s => s.page.$eval('#ask', e => e.classList.contains('show'));

// Each case opens the box from a link, checks the question, and answers it.
const cases = [
  {
    name: 'one component, confirmed',
    link: '#comps label.comp:nth-child(4) a.rm',
    question: '«Google Docs» olib tashlansinmi?',
    answer: '#askYes', calls: [[['gdocs']]],
  },
  {
    name: 'all installed ones, legacy included, confirmed',
    link: '#uninstall',
    question: 'Velmora shu kompyuterdan butunlay olib tashlansinmi?',
    answer: '#askYes', calls: [[['gdocs', 'batch']]],
  },
  {
    name: 'one component, declined',
    link: '#comps label.comp:nth-child(6) a.rm',
    question: '«Papkani o‘girish (eski)» olib tashlansinmi?',
    answer: '#askNo', calls: [],
  },
];

for (const c of cases) {
  // Catches a wrong question, a wrong list, a toggled checkbox or a removal without consent.
  test('removal: ' + c.name, async () => {
    const s = await b.open();
    await s.boot(INFO, MACHINE);
    const checked = (await s.rows()).map(r => r.checked);
    await s.click(c.link);
    assert.equal(await shown(s), true);
    assert.equal(await s.content('#askText'), c.question);
    assert.deepEqual((await s.rows()).map(r => r.checked), checked, 'the remove link does not toggle its row');
    await s.click(c.answer);
    assert.equal(await shown(s), false);
    assert.deepEqual(await s.calls('velmoraUninstall'), c.calls);
    assert.deepEqual(await s.calls('velmoraInstall'), []);
    if (c.calls.length) {
      assert.deepEqual((await s.log())[0], ['── uninstall: ' + c.calls[0][0].join(', ') + ' ──', '']);
      assert.equal((await s.run()).step, 'Olib tashlanmoqda');
    }
  });
}

// Catches a removal list recomputed when confirmed instead of when the box opened.
test('the list of all is taken when the box opens', async () => {
  const s = await b.open();
  await s.boot(INFO, MACHINE);
  await s.click('#online');
  await s.events({ type: 'end', ok: true });
  // The end's detection is still open: the box takes the list from before it.
  await s.click('#uninstall');
  await s.answer('velmoraDetect', [st('word', { found: true, installed: true })]);
  await s.click('#askYes');
  assert.deepEqual(await s.calls('velmoraUninstall'), [[['gdocs', 'batch']]]);
});

// Catches a box that opens during a job or stays open when a job begins.
test('the box never stays open during a job', async () => {
  const s = await b.open();
  await s.boot(INFO, MACHINE);
  await s.click('#uninstall');
  await s.click('#online');
  assert.equal(await shown(s), false, 'beginning a job closes the box');
  await s.page.evaluate(() => document.getElementById('uninstall').click());
  assert.equal(await shown(s), false, 'no box while running');
  await s.page.evaluate(() => askFor(() => 'q', ['word']));
  assert.equal(await shown(s), false);
});

// Catches a question left in the alphabet it was opened in.
test('an alphabet switch redraws the open question', async () => {
  const s = await b.open();
  await s.boot(INFO, MACHINE);
  await s.click('#comps label.comp:nth-child(4) a.rm');
  await s.page.evaluate(() => { S.cyr.c_gdocs = 'Гугл Докс'; });
  const want = [
    ['cyr', '«Гугл Докс» олиб ташлансинми?'],
    ['new', '«Google Docs» olib taşlansinmi?'],
  ];
  for (const [l, q] of want) {
    await s.click(`#lang button[data-l="${l}"]`);
    assert.equal(await s.content('#askText'), q, l);
  }
  await s.click('#uninstall');
  await s.click('#lang button[data-l="cyr"]');
  assert.equal(await s.content('#askText'), 'Velmora шу компьютердан бутунлай олиб ташлансинми?');
  await s.click('#askYes');
  assert.deepEqual(await s.calls('velmoraUninstall'), [[['gdocs', 'batch']]]);
});

const focused = s => s.page.evaluate(() => {
  const e = document.activeElement;
  return e && e !== document.body ? e.id || e.className + ':' + (e.dataset.id || '') : null;
});

// Each case opens the box from a link, checks the focus, and closes the box without a removal.
const KEYS = [
  { name: 'Escape, opened from the footer', link: '#uninstall', opener: 'uninstall', close: s => s.page.keyboard.press('Escape') },
  { name: 'Escape, opened from a row', link: '#comps label.comp:nth-child(4) a.rm', opener: 'rm:gdocs', close: s => s.page.keyboard.press('Escape') },
  { name: 'Enter on the focused answer', link: '#uninstall', opener: 'uninstall', close: s => s.page.keyboard.press('Enter') },
  { name: 'a click on the answer "no"', link: '#comps label.comp:nth-child(6) a.rm', opener: 'rm:batch', close: s => s.click('#askNo') },
];

for (const c of KEYS) {
  // Catches a box that Escape does not close, a focus left outside the box when it opens,
  // or one that does not go back to the link that opened it.
  test('keyboard: ' + c.name, async () => {
    const s = await b.open();
    await s.boot(INFO, MACHINE);
    await s.click(c.link);
    assert.equal(await shown(s), true);
    assert.equal(await focused(s), 'askNo', 'the focus is on the harmless answer');
    await c.close(s);
    assert.equal(await shown(s), false);
    assert.equal(await focused(s), c.opener);
    assert.deepEqual(await s.calls('velmoraUninstall'), []);
  });
}

// Catches a focus that tries to go back to a row link the page has rebuilt meanwhile, and an
// Escape that closes the box even when the focus has left it.
test('keyboard: the focus goes back to the rebuilt row, Escape works from anywhere', async () => {
  const s = await b.open();
  await s.boot(INFO, MACHINE);
  await s.click('#online');
  await s.events({ type: 'end', ok: true });
  // The end's detection answers while the box is open: the rows are new.
  await s.click('#comps label.comp:nth-child(4) a.rm');
  await s.answer('velmoraDetect', MACHINE);
  await s.page.keyboard.press('Escape');
  assert.equal(await shown(s), false);
  assert.equal(await focused(s), 'rm:gdocs');
  assert.ok(await s.page.evaluate(() => document.activeElement.isConnected));
  await s.click('#uninstall');
  await s.page.evaluate(() => document.activeElement.blur());
  await s.page.keyboard.press('Escape');
  assert.equal(await shown(s), false);
  assert.deepEqual(await s.calls('velmoraUninstall'), []);
});

// Catches a confirmation that assistive technology does not take for a modal dialog named by
// its question, or one that the Tab key leaves while it is open.
test('the confirmation is a modal dialog named by its question, and Tab stays in it', async () => {
  const s = await b.open();
  await s.boot(INFO, MACHINE);
  await s.click('#comps label.comp:nth-child(4) a.rm');
  assert.deepEqual(await s.page.$eval('#ask', e => [e.getAttribute('role'), e.getAttribute('aria-modal'),
    document.getElementById(e.getAttribute('aria-labelledby')).textContent]),
  ['dialog', 'true', '«Google Docs» olib tashlansinmi?']);
  assert.equal(await s.page.getByRole('dialog', { name: '«Google Docs» olib tashlansinmi?' }).count(), 1);
  assert.equal(await focused(s), 'askNo');
  for (const [key, at] of [['Tab', 'askYes'], ['Tab', 'askNo'], ['Shift+Tab', 'askYes'], ['Shift+Tab', 'askNo']]) {
    await s.page.keyboard.press(key);
    assert.equal(await focused(s), at, key);
  }
  await s.page.keyboard.press('Escape');
  assert.equal(await shown(s), false);
  assert.deepEqual(await s.calls('velmoraUninstall'), []);
});
