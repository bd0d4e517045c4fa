/*
 * Velmora browser extension, page side. Injected together with the core and
 * page parts; the texts go to the background part, which asks the site.
 */
/* global VelmoraPage */
var velmoraRun = function (to, scope) {
  var ext = globalThis.browser || globalThis.chrome;
  function viaBackground(texts, target) {
    return ext.runtime.sendMessage({ type: "convert-texts", texts: texts, to: target }).then(function (r) {
      if (!r || r.error) throw new Error(r ? r.error : "kengaytma javob bermadi");
      return r.texts;
    });
  }
  return VelmoraPage.convert(document, document.body, to, scope, viaBackground).then(function (count) {
    return { count: count };
  }, function (e) {
    return { error: String(e && e.message || e) };
  });
};
globalThis.velmoraRun = velmoraRun;
