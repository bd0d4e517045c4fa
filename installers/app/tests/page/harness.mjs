// Drives the setup page in headless Chromium with stand-ins for the native functions.
import { chromium } from 'playwright-core';
import { mkdtempSync, rmSync, readFileSync, writeFileSync, existsSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, dirname } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
export const pagePath = join(here, '..', '..', 'page.html');
const iconPath = join(here, '..', '..', 'embed', 'icon.png');

export const NATIVE = ['velmoraInfo', 'velmoraDetect', 'velmoraInstall', 'velmoraUninstall',
  'velmoraOpen', 'velmoraOpenFolder', 'velmoraQuit'];

// Flags that keep the browser off the network and away from any profile but its own.
const FLAGS = ['--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
  '--disable-background-networking', '--disable-component-update', '--disable-sync'];

// The start data of a typical machine.
export const INFO = Object.freeze({
  version: '2026.10.29.0034', built: '2026-10-28', lang: 'lat', os: 'mac',
  offline: true, docs: '/Users/test/Documents/Velmora', autorun: '',
});

// One detection entry; flags default to false, "legacy" only when set.
export function st(id, { found = false, installed = false, def = false, legacy = false } = {}) {
  const s = { id, found, installed, default: def };
  if (legacy) s.legacy = true;
  return s;
}

// A machine with Word and a browser, Google Docs installed and an old batch converter.
export const MACHINE = Object.freeze([
  st('word', { found: true, def: true }),
  st('browser', { found: true, def: true }),
  st('wordpress', { found: true }),
  st('gdocs', { found: true, installed: true }),
  st('adobe'),
  st('batch', { found: true, installed: true, legacy: true }),
]);

// Launches one browser for a test file; the page is served from a scratch folder.
export async function launch() {
  const profile = mkdtempSync(join(tmpdir(), 'velmora-page-profile-'));
  const scratch = mkdtempSync(join(tmpdir(), 'velmora-page-'));
  // Inline the icon as the program does; until the icon exists, one transparent pixel
  // stands in so that screenshots show the white tile rather than a broken image.
  const icon = existsSync(iconPath) ? readFileSync(iconPath).toString('base64')
    : 'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAAC0lEQVR4nGNgAAIAAAUAAXpeqz8AAAAASUVORK5CYII=';
  const html = readFileSync(pagePath, 'utf8').replace('{{ICON}}', 'data:image/png;base64,' + icon);
  const file = join(scratch, 'page.html');
  writeFileSync(file, html);
  // The browser gets a home of its own, so that nothing it writes (NSS database,
  // caches) lands in the real one.
  const env = { ...process.env, HOME: join(profile, 'home') };
  for (const k of ['XDG_CONFIG_HOME', 'XDG_CACHE_HOME', 'XDG_DATA_HOME']) delete env[k];
  const context = await chromium.launchPersistentContext(join(profile, 'data'), {
    executablePath: process.env.VELMORA_CHROMIUM || '/usr/bin/chromium',
    headless: true,
    args: FLAGS,
    env,
    viewport: { width: 600, height: 780 },
  });
  const blocked = [];
  const pages = [];
  await context.route(/^(?!file:|data:|about:)/, route => {
    blocked.push(route.request().url());
    return route.abort();
  });
  return {
    context,
    blocked,
    async open(opts) {
      const s = await openPage(context, pathToFileURL(file).href, opts);
      pages.push(s);
      return s;
    },
    // Closes the browser; fails when any page threw or anything tried the network.
    async close() {
      await context.close();
      rmSync(profile, { recursive: true, force: true });
      rmSync(scratch, { recursive: true, force: true });
      const errors = pages.flatMap(p => p.errors.map(e => String(e)));
      if (errors.length) throw new Error('page errors:\n' + errors.join('\n'));
      if (blocked.length) throw new Error('network requests:\n' + blocked.join('\n'));
    },
  };
}

async function openPage(context, url, { scheme = 'light' } = {}) {
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', e => errors.push(e));
  await page.emulateMedia({ colorScheme: scheme });
  // Every stand-in records its call (arguments through JSON, as the binding passes them)
  // and answers with a promise that the test settles.
  await page.addInitScript(names => {
    window.__calls = [];
    for (const name of names) {
      window[name] = (...args) => new Promise((resolve, reject) => {
        window.__calls.push({ name, args: JSON.parse(JSON.stringify(args)), resolve, reject, done: false });
      });
    }
  }, NATIVE);
  await page.goto(url);
  return new Setup(page, errors);
}

export class Setup {
  constructor(page, errors) {
    this.page = page;
    this.errors = errors;
  }

  // The argument lists of every call of a native function so far.
  calls(name) {
    return this.page.evaluate(n => window.__calls.filter(c => c.name === n).map(c => c.args), name);
  }

  // Settles the oldest open call of name and lets the page react to it.
  async settle(name, ok, value) {
    await this.page.waitForFunction(n => window.__calls.some(c => c.name === n && !c.done), name,
      { timeout: 5000 });
    await this.page.evaluate(async ([n, good, v]) => {
      const c = window.__calls.find(x => x.name === n && !x.done);
      c.done = true;
      if (good) c.resolve(v); else c.reject(v);
      await new Promise(r => setTimeout(r, 0));
    }, [name, ok, value]);
  }

  answer(name, value = null) { return this.settle(name, true, value); }
  reject(name, message) { return this.settle(name, false, message); }

  // Answers the start data and the first detection.
  async boot(info = INFO, comps = MACHINE) {
    await this.answer('velmoraInfo', info);
    await this.answer('velmoraDetect', comps);
  }

  // Delivers events the way the engine does: one evaluation per event; then lets the page
  // draw them.
  async events(...list) {
    for (const e of list) await this.page.evaluate(`window.velmoraEvent && velmoraEvent(${JSON.stringify(e)})`);
    await this.drawn();
  }

  // Waits until the page has drawn every log line it was given. It draws them in an
  // animation frame (its callback, asked for earlier, runs before ours), and after a long
  // draw it lets a few frames pass: "frame" is set while a draw is still to come.
  drawn() {
    return this.page.evaluate(async () => {
      do await new Promise(r => requestAnimationFrame(r)); while (frame);
    });
  }

  text(sel) { return this.page.locator(sel).innerText(); }
  content(sel) { return this.page.$eval(sel, e => e.textContent); }
  click(sel) { return this.page.click(sel); }

  // The component rows as the user sees them.
  rows() {
    return this.page.$$eval('#comps label.comp', ls => ls.map(l => {
      const box = l.querySelector('input[type=checkbox]');
      const chip = l.querySelector('.chip');
      const rm = l.querySelector('a.rm');
      return {
        id: box.value, checked: box.checked, disabled: box.disabled,
        name: l.querySelector('.name b').textContent, desc: l.querySelector('.name small').textContent,
        chip: chip.className, chipText: chip.textContent, remove: rm ? rm.textContent : null,
      };
    }));
  }

  // The message box: its classes, main text and notes (null when hidden).
  msg() {
    return this.page.$eval('#msg', m => {
      if (!m.classList.contains('show')) return null;
      const notes = [...m.querySelectorAll('.note')];
      const main = [...m.childNodes].filter(n => !(n.classList && n.classList.contains('note')))
        .map(n => n.textContent).join('');
      return {
        cls: m.className, text: main,
        notes: notes.map(n => n.textContent),
        link: notes.map(n => n.querySelector('a#openDocs')).filter(Boolean).map(a => a.textContent),
      };
    });
  }

  // The log lines as text and class, once drawn.
  async log() {
    await this.drawn();
    return this.page.$$eval('#log > *', ls => ls.map(l => [l.textContent, l.className]));
  }

  // The progress card: step line, count, bar state and the line under it.
  run() {
    return this.page.evaluate(() => {
      const bar = document.getElementById('bar');
      return {
        shown: document.getElementById('run').classList.contains('show'),
        step: document.getElementById('stepText').textContent,
        count: document.getElementById('stepCount').textContent,
        bar: bar.classList.contains('busy') ? 'busy' : bar.firstElementChild.style.width,
        sub: document.getElementById('sub').textContent,
      };
    });
  }

  // Whether the page is busy, as its controls show it.
  busy() {
    return this.page.evaluate(() => ({
      online: document.getElementById('online').disabled,
      offline: document.getElementById('offline').disabled,
      boxes: [...document.querySelectorAll('#comps input')].map(b => b.disabled),
      removes: document.querySelectorAll('#comps a.rm').length,
      uninstall: getComputedStyle(document.getElementById('uninstall')).visibility,
    }));
  }
}
