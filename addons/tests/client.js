// The client library as the add-ons ship it: edits are applied exactly or
// refused whole, and the web-site client asks only the site's api/convert.
// Usage: node client.js <folder with velmora-core.js, velmora-log.js, velmora-api.js> <site>
"use strict";
const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const vm = require("node:vm");

const [dir, site] = process.argv.slice(2);
let failures = 0;
async function check(name, fn) {
  try {
    await fn();
  } catch (e) {
    failures++;
    console.log(`FAIL: ${name}: ${e.message}`);
  }
}

// Loads the library into a fresh context, as a page's <script> tags would.
function load(fetchStub) {
  const ctx = vm.createContext({ console: { log() {}, error() {} }, setTimeout, clearTimeout, AbortController, fetch: fetchStub });
  for (const f of ["velmora-core.js", "velmora-log.js", "velmora-api.js"]) {
    vm.runInContext(fs.readFileSync(path.join(dir, f), "utf8"), ctx, { filename: f });
  }
  return ctx;
}

function reply(status, body) {
  return Promise.resolve({ ok: status === 200, status, text: () => Promise.resolve(JSON.stringify(body)) });
}

(async () => {
  const { VelmoraCore: core } = load();

  // text | edits | result, or null when the edits must be refused
  const cases = [
    ["salom", [], "salom"],
    ["salom", [{ at: 0, len: 5, text: "салом" }], "салом"],
    ["«g‘oz»", [{ at: 1, len: 2, text: "ғ" }, { at: 3, len: 1, text: "о" }, { at: 4, len: 1, text: "з" }], "«ғоз»"],
    ["ab", [{ at: 2, len: 0, text: "c" }], "abc"],
    ["ab", [{ at: 0, len: 1, text: "" }], "b"],
    ["abc", [{ at: 1, len: 2, text: "x" }, { at: 2, len: 1, text: "y" }], null], // overlap
    ["abc", [{ at: 2, len: 1, text: "x" }, { at: 0, len: 1, text: "y" }], null], // out of order
    ["abc", [{ at: 2, len: 2, text: "x" }], null], // past the end
    ["abc", [{ at: -1, len: 1, text: "x" }], null],
    ["abc", [{ at: 0.5, len: 1, text: "x" }], null],
    ["abc", [{ at: 0, len: 1, text: 7 }], null],
    ["abc", "nope", null]
  ];
  for (const [text, edits, want] of cases) {
    await check(`applyEdits(${JSON.stringify(text)}, ${JSON.stringify(edits)})`, () => {
      if (want === null) assert.throws(() => core.applyEdits(text, edits), /yaroqsiz/);
      else assert.equal(core.applyEdits(text, edits), want);
    });
  }

  await check("request refuses an unknown alphabet", () => {
    assert.throws(() => core.request(["a"], "arab"), /noma’lum yozuv/);
    assert.deepEqual({ ...core.request(["a"], "cyr") }, { v: 1, to: "cyr", texts: ["a"] });
  });
  await check("parseReply refuses a reply that does not fit the request", () => {
    assert.throws(() => core.parseReply("<html>", ["a"]), /JSON emas/);
    assert.throws(() => core.parseReply('{"edits": []}', ["a"]), /mos emas/);
    assert.throws(() => core.parseReply('{"edits": [[{"at":0,"len":9,"text":""}]]}', ["a"]), /yaroqsiz/);
  });

  await check("convertTexts posts to the site and applies the edits", async () => {
    const calls = [];
    const { VelmoraApi: api } = load((url, init) => {
      calls.push({ url, init });
      return reply(200, { edits: [[{ at: 0, len: 1, text: "С" }], []] });
    });
    const out = await api.convertTexts(["Salom", "—"], "cyr");
    assert.deepEqual([...out], ["Сalom", "—"]);
    assert.equal(calls.length, 1);
    assert.equal(calls[0].url, `${site}api/convert`);
    assert.equal(calls[0].init.method, "POST");
    assert.equal(calls[0].init.credentials, "omit");
    assert.deepEqual(JSON.parse(calls[0].init.body), { v: 1, to: "cyr", texts: ["Salom", "—"] });
  });
  await check("convertTexts rejects on an HTTP error", async () => {
    const { VelmoraApi: api } = load(() => reply(503, {}));
    await assert.rejects(api.convertTexts(["a"], "lat"), /HTTP 503/);
  });
  await check("convertTexts rejects a reply with edits that do not fit", async () => {
    const { VelmoraApi: api } = load(() => reply(200, { edits: [[{ at: 5, len: 1, text: "x" }]] }));
    await assert.rejects(api.convertTexts(["a"], "lat"), /yaroqsiz/);
  });
  await check("convertTexts sends nothing for no texts", async () => {
    let called = false;
    const { VelmoraApi: api } = load(() => { called = true; return reply(200, { edits: [] }); });
    assert.deepEqual([...(await api.convertTexts([], "new"))], []);
    assert.equal(called, false);
  });

  if (failures) process.exit(1);
  console.log("ok: client library");
})();
