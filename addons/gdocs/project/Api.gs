/*
 * Velmora web-site client for Apps Script: the same request and reply as the
 * other add-ons' client, sent with UrlFetchApp (the project may fetch only
 * from the product's site).
 */
var VelmoraApi = (function () {
  "use strict";

  var SITE = "@VELMORA_SITE@";
  var ENDPOINT = SITE + "api/convert";

  // Returns one edit list per text.
  function convert(texts, to) {
    var res = UrlFetchApp.fetch(ENDPOINT, {
      method: "post",
      contentType: "application/json",
      payload: JSON.stringify(VelmoraCore.request(texts, to)),
      muteHttpExceptions: true
    });
    if (res.getResponseCode() !== 200) {
      throw new Error("sayt javobi: HTTP " + res.getResponseCode());
    }
    return VelmoraCore.parseReply(res.getContentText(), texts);
  }

  return { SITE: SITE, ENDPOINT: ENDPOINT, convert: convert };
})();
