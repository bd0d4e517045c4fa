/*
 * Velmora client core: shared by every add-on.
 *
 * The add-ons hold no conversion rules. They send the user's texts to the
 * product's site and get back, for each text, a list of edits; this part
 * builds that request, checks the reply and applies the edits.
 *
 * An edit is {at, len, text}: replace len UTF-16 units starting at index at
 * by text. The edits of one text are sorted and never overlap, so applying
 * them keeps everything between them (quotes, spacing, markup) as it was.
 */
var VelmoraCore = (function () {
  "use strict";

  // The alphabets a text can be converted into: the newer Latin orthography
  // ("Özbekça"), Cyrillic and the current Latin alphabet.
  var TARGETS = ["new", "cyr", "lat"];
  var LABELS = { "new": "Özbekça", cyr: "Ўзбекча", lat: "O‘zbekcha" };

  function isTarget(to) {
    return TARGETS.indexOf(to) >= 0;
  }

  function isIndex(n) {
    return typeof n === "number" && n >= 0 && Math.floor(n) === n;
  }

  // Returns null when the edits fit the text, otherwise why they do not.
  function checkEdits(text, edits) {
    if (!Array.isArray(edits)) return "tahrirlar ro‘yxat emas";
    var end = 0;
    for (var i = 0; i < edits.length; i++) {
      var e = edits[i];
      if (!e || !isIndex(e.at) || !isIndex(e.len) || typeof e.text !== "string") {
        return "tahrir " + i + " noto‘g‘ri";
      }
      if (e.at < end || e.at + e.len > text.length) {
        return "tahrir " + i + " matn chegarasidan chiqadi";
      }
      end = e.at + e.len;
    }
    return null;
  }

  // A reply that does not fit is refused whole: half-applied edits would
  // leave the user's text mixed up.
  function applyEdits(text, edits) {
    var why = checkEdits(text, edits);
    if (why) throw new Error("sayt javobi yaroqsiz: " + why);
    var out = [];
    var pos = 0;
    for (var i = 0; i < edits.length; i++) {
      out.push(text.slice(pos, edits[i].at), edits[i].text);
      pos = edits[i].at + edits[i].len;
    }
    out.push(text.slice(pos));
    return out.join("");
  }

  // The body the site's "api/convert" expects.
  function request(texts, to) {
    if (!isTarget(to)) throw new Error("noma’lum yozuv: " + to);
    return { v: 1, to: to, texts: texts };
  }

  // Parses the site's reply: {"edits": [[edit, ...], ...]}, one list per text.
  function parseReply(body, texts) {
    var reply;
    try {
      reply = JSON.parse(body);
    } catch (e) {
      throw new Error("sayt javobi JSON emas");
    }
    if (!reply || !Array.isArray(reply.edits) || reply.edits.length !== texts.length) {
      throw new Error("sayt javobi so‘rovga mos emas");
    }
    for (var i = 0; i < texts.length; i++) {
      var why = checkEdits(texts[i], reply.edits[i]);
      if (why) throw new Error("sayt javobi yaroqsiz: " + why);
    }
    return reply.edits;
  }

  return {
    TARGETS: TARGETS,
    LABELS: LABELS,
    isTarget: isTarget,
    checkEdits: checkEdits,
    applyEdits: applyEdits,
    request: request,
    parseReply: parseReply
  };
})();
