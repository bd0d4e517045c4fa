/*
 * Velmora web-site client: sends texts to the product's site and returns
 * them converted. Needs VelmoraCore and VelmoraLog.
 */
var VelmoraApi = (function () {
  "use strict";

  var SITE = "@VELMORA_SITE@";
  var ENDPOINT = SITE + "api/convert";
  var TIMEOUT_MS = 20000;

  // Resolves with one edit list per text.
  function convert(texts, to) {
    var body = JSON.stringify(VelmoraCore.request(texts, to));
    var ctl = typeof AbortController === "function" ? new AbortController() : null;
    var timer = ctl ? setTimeout(function () { ctl.abort(); }, TIMEOUT_MS) : null;
    return fetch(ENDPOINT, {
      method: "POST",
      headers: { "Content-Type": "application/json" },
      body: body,
      credentials: "omit",
      signal: ctl ? ctl.signal : undefined
    }).then(function (res) {
      if (!res.ok) throw new Error("sayt javobi: HTTP " + res.status);
      return res.text();
    }).then(function (text) {
      return VelmoraCore.parseReply(text, texts);
    }).finally(function () {
      if (timer) clearTimeout(timer);
    });
  }

  // Resolves with the texts converted into the alphabet to.
  function convertTexts(texts, to) {
    if (texts.length === 0) return Promise.resolve([]);
    VelmoraLog.info(to + ": " + texts.length + " matn yuborildi");
    return convert(texts, to).then(function (edits) {
      return texts.map(function (t, i) { return VelmoraCore.applyEdits(t, edits[i]); });
    }, function (err) {
      VelmoraLog.error(String(err && err.message || err));
      throw err;
    });
  }

  return { SITE: SITE, ENDPOINT: ENDPOINT, convert: convert, convertTexts: convertTexts };
})();
