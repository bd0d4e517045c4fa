// The setup page under a flood of events, in headless Chromium: run by tools/page-bench.sh,
// never by the tests.
//
// The page gets a job's events the way the window hands them over: each evaluation is a task
// of its own that calls velmoraEvent for every event it carries, in order ("batch" events per
// evaluation; a batch of 1 is the worst case, one evaluation per event). The evaluations are
// queued all at once, as a backlog that the main loop has built up. After the flood comes the
// job's end. Measured:
//   - flood: from the first evaluation until the frame that shows the end message;
//   - click: while the flood runs, a click on the alphabet switch every 50 ms; the time from
//     sending the click until the page's handler runs, and until the next frame after it.
// The log is open, as when the user watches it.
//
// Usage: node tools/page_bench.mjs --page FILE [--events N] [--batch N|q[,...]] [--rate R]
//          [--limit S] [--floor]
// A run that is still flooding after S seconds (default 120) stops delivering the rest of the
// flood, delivers the end and reports how many events it got through.
import { createRequire } from 'node:module';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, dirname } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
const require = createRequire(join(here, '..', 'installers', 'app', 'tests', 'page', 'package.json'));
const { chromium } = require('playwright-core');

function option(name, fallback) {
  const i = process.argv.indexOf('--' + name);
  return i > 0 && i + 1 < process.argv.length ? process.argv[i + 1] : fallback;
}

const pageFile = option('page', join(here, '..', 'installers', 'app', 'page.html'));
const total = Number(option('events', '100000'));
// "q" stands for the queued mode: batches of whatever the job made meanwhile, at --rate
// events a millisecond (default 50: 100,000 lines in 2 s, as a fast script prints them).
const batches = option('batch', '1,300,3000,q').split(',').map(x => x === 'q' ? 0 : Number(x));
const rate = Number(option('rate', '50'));
const limit = Number(option('limit', '120')) * 1000;
// With --floor each batch size is also run against a page whose velmoraEvent does nothing:
// the cost of the delivery itself, which no page can go below.
const withFloor = process.argv.includes('--floor');

const INFO = { version: '2026.10.29.0034', built: '2026-10-28', lang: 'lat', os: 'mac', offline: true,
  docs: '/home/u/Documents/Velmora', autorun: '' };
const MACHINE = ['word', 'browser', 'wordpress', 'gdocs', 'adobe'].map((id, i) =>
  ({ id, found: true, installed: i === 3, default: i < 2 }));

const FLAGS = ['--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
  '--disable-background-networking', '--disable-component-update', '--disable-sync'];

const now = () => performance.timeOrigin + performance.now();
const sleep = ms => new Promise(r => setTimeout(r, ms));

async function run(context, url, batch, floor) {
  const page = await context.newPage();
  await page.addInitScript(([info, machine]) => {
    window.velmoraInfo = () => Promise.resolve(info);
    window.velmoraDetect = () => Promise.resolve(machine);
    window.velmoraInstall = () => Promise.resolve(null);
    window.velmoraUninstall = () => Promise.resolve(null);
    window.velmoraOpen = window.velmoraOpenFolder = window.velmoraQuit = () => Promise.resolve(null);
  }, [INFO, MACHINE]);
  await page.goto(url);
  await page.waitForSelector('#comps label');
  await page.click('#online');
  await page.click('#details summary');

  // The evaluations, built before the clock starts, as the native side builds them.
  await page.evaluate(([n, size]) => {
    const one = e => `window.velmoraEvent && velmoraEvent(${JSON.stringify(e)});`;
    const all = [one({ id: 'browser', n: 1, total: 1, type: 'step' })];
    for (let i = 1; i <= n; i++) {
      all.push(one({ text: `unzip: inflating velmora-chrome/${i}.js (Word qo‘shimchasi, Özbekça)`, type: 'log' }));
    }
    const evals = [];
    if (size > 0) for (let i = 0; i < all.length; i += size) evals.push(all.slice(i, i + size).join(''));
    window.__evals = evals;
    window.__all = all;
    window.__clicks = [];
    document.addEventListener('click', () => {
      const c = { handled: performance.timeOrigin + performance.now() };
      window.__clicks.push(c);
      requestAnimationFrame(() => { c.framed = performance.timeOrigin + performance.now(); });
    }, true);
  }, [total, batch]);

  const box = await page.$eval('#lang button[data-l="new"]', b => b.getBoundingClientRect().toJSON());
  const box2 = await page.$eval('#lang button[data-l="lat"]', b => b.getBoundingClientRect().toJSON());
  if (floor) await page.evaluate(() => { window.velmoraEvent = () => {}; });

  // Queues every evaluation at once; the end follows them. Resolves with the times of the
  // first evaluation and of the frame after the end, and how many evaluations were skipped.
  const flood = page.evaluate(([lim, rate, size, floor]) => new Promise(resolve => {
    const evals = window.__evals;
    const ch = new MessageChannel();
    // first: when the first evaluation ran; delivered: the index of the last event handed over.
    let first = 0, skipped = 0, delivered = 0;
    // The end, then the frame that shows its message; and the frame after which the log
    // holds the flood's last line (a page may draw its log later than the message).
    const finish = () => {
      const made = performance.timeOrigin + performance.now();
      (0, eval)('window.velmoraEvent && velmoraEvent({"ok":true,"type":"end"});');
      const last = window.__all[delivered].match(/"text":("(?:[^"\\]|\\.)*")/)[1];
      const want = JSON.parse(last);
      let shown = 0;
      const after = f => requestAnimationFrame(() => {
        const back = new MessageChannel();
        back.port1.onmessage = f;
        back.port2.postMessage(0);
      });
      const check = () => {
        const t = performance.timeOrigin + performance.now();
        if (!shown) shown = t;
        const l = document.getElementById('log').lastElementChild;
        if (floor || (l && l.textContent === want)) resolve({ first, made, shown, logged: t, skipped });
        else after(check);
      };
      after(check);
    };
    if (!evals.length) {
      // Queued mode: the job makes "rate" events a millisecond; each evaluation carries what
      // it made since the one before, and the next is handed over once this one has run.
      const all = window.__all;
      let next = 0;
      ch.port1.onmessage = () => {
        const t = performance.timeOrigin + performance.now();
        if (!first) first = t;
        if (t - first > lim) {
          skipped = all.length - next;
          finish();
          return;
        }
        const made = Math.min(all.length, Math.floor((t - first) * rate) + 1);
        if (made > next) {
          (0, eval)(all.slice(next, made).join(''));
          delivered = made - 1;
          window.__sizes.push(made - next);
          next = made;
        }
        if (next < all.length) ch.port2.postMessage(0);
        else finish();
      };
      window.__sizes = [];
      ch.port2.postMessage(0);
      return;
    }
    ch.port1.onmessage = ({ data: i }) => {
      const t = performance.timeOrigin + performance.now();
      if (i === 0) first = t;
      if (i < evals.length) {
        if (t - first > lim) skipped++;
        else {
          (0, eval)(evals[i]);
          delivered = Math.min(window.__all.length, (i + 1) * size) - 1;
        }
        return;
      }
      finish();
    };
    for (let i = 0; i <= evals.length; i++) ch.port2.postMessage(i);
  }), [limit, rate, batch, floor]);

  // Clicks on the alphabet switch while the flood runs.
  const sent = [];
  let done = false;
  const result = flood.then(r => { done = true; return r; });
  for (let k = 0; !done; k++) {
    await sleep(50);
    if (done) break;
    const b = k % 2 ? box2 : box;
    sent.push(now());
    await page.mouse.click(b.x + b.width / 2, b.y + b.height / 2);
  }
  const r = await result;
  await page.evaluate(() => new Promise(res => requestAnimationFrame(() => setTimeout(res, 0))));
  const clicks = await page.evaluate(() => window.__clicks);
  const sizes = await page.evaluate(() => window.__sizes || []);
  const state = await page.evaluate(() => ({
    msg: document.getElementById('msg').className,
    lines: document.getElementById('log').childElementCount,
    last: document.getElementById('log').lastElementChild.textContent,
  }));
  await page.close();

  const handled = clicks.map((c, i) => c.handled - sent[i]).filter(Number.isFinite);
  const framed = clicks.map((c, i) => c.framed - sent[i]).filter(Number.isFinite);
  return { ...r, flood: r.shown - r.first, lag: r.shown - r.made, logged: r.logged - r.first, handled, framed, state, sent: sent.length, sizes };
}

const median = a => { const s = [...a].sort((x, y) => x - y); return s.length ? s[s.length >> 1] : NaN; };
const max = a => a.length ? Math.max(...a) : NaN;
const ms = x => Number.isFinite(x) ? `${Math.round(x)} ms` : 'none';

const html = readFileSync(pageFile, 'utf8').replace('{{ICON}}', 'data:image/png;base64,');
const profile = mkdtempSync(join(tmpdir(), 'velmora-page-bench-'));
writeFileSync(join(profile, 'page.html'), html);
const url = pathToFileURL(join(profile, 'page.html')).href;
const env = { ...process.env, HOME: join(profile, 'home') };
for (const k of ['XDG_CONFIG_HOME', 'XDG_CACHE_HOME', 'XDG_DATA_HOME']) delete env[k];
const context = await chromium.launchPersistentContext(join(profile, 'data'), {
  executablePath: process.env.VELMORA_CHROMIUM || '/usr/bin/chromium',
  headless: true, args: FLAGS, env, viewport: { width: 600, height: 780 },
});
await context.route(/^(?!file:|data:|about:)/, route => route.abort());
try {
  console.log(`page: ${pageFile}; ${total} log events, then the end`);
  for (const [batch, floor] of batches.flatMap(b => withFloor ? [[b, false], [b, true]] : [[b, false]])) {
    const r = await run(context, url, batch, floor);
    if (floor) {
      console.log(`  floor, the same evaluations into a velmoraEvent that does nothing: ${ms(r.flood)}; clicks: handler max ${ms(max(r.handled))}, next frame max ${ms(max(r.framed))}`);
      continue;
    }
    const got = !r.skipped ? '' : batch
      ? `, gave up after ${limit / 1000} s: ${r.skipped} of ${Math.ceil((total + 1) / batch)} evaluations not delivered`
      : `, gave up after ${limit / 1000} s: ${r.skipped} events not delivered`;
    const what = batch ? `${batch} event(s) per evaluation` :
      `queued at ${rate} events/ms, ${r.sizes.length} evaluations of median ${median(r.sizes)}, max ${max(r.sizes)} events`;
    console.log(`${what}: end message shown ${ms(r.flood)} after the first event (${ms(r.lag)} after the end ` +
      `was handed over), the log complete after ${ms(r.logged)}${got}`);
    console.log(`  clicks during the flood: ${r.handled.length} of ${r.sent} answered; handler median ${ms(median(r.handled))}, ` +
      `max ${ms(max(r.handled))}; next frame median ${ms(median(r.framed))}, max ${ms(max(r.framed))}`);
    console.log(`  end state: message "${r.state.msg}", ${r.state.lines} log lines, last "${r.state.last}"`);
  }
} finally {
  await context.close();
  rmSync(profile, { recursive: true, force: true });
}
