/*
 * Velmora panel for Illustrator (CEP), panel side. Illustrator's text is
 * read and changed by jsx/host.jsx; the panel asks the site for the edits
 * and hands them to the host, which changes only the letters they name.
 */
/* global VelmoraApi, VelmoraLog */
(function () {
  "use strict";
  var status = document.getElementById("status");
  var buttons = Array.prototype.slice.call(document.querySelectorAll("button[data-to]"));

  function show(text, isError) {
    status.textContent = text;
    status.className = "velmora-status" + (isError ? " velmora-error" : "");
  }

  // CEP's own bridge to the host's ExtendScript engine.
  function evalHost(script) {
    return new Promise(function (resolve, reject) {
      var cep = window.__adobe_cep__;
      if (!cep) return reject(new Error("panel Illustrator ichida ochilmagan"));
      cep.evalScript(script, function (result) {
        if (result === "EvalScript error.") reject(new Error("Illustrator skripti bajarilmadi"));
        else resolve(result);
      });
    });
  }

  // Texts travel URI-encoded and comma-separated: ExtendScript has no JSON.
  function convert(to) {
    return evalHost("velmoraCollect()").then(function (collected) {
      var texts = collected ? collected.split(",").map(decodeURIComponent) : [];
      if (!texts.length) return 0;
      return VelmoraApi.convert(texts, to).then(function (edits) {
        var list = [];
        edits.forEach(function (perText, i) {
          perText.forEach(function (e) {
            list.push([i, e.at, e.len, encodeURIComponent(e.text)].join(":"));
          });
        });
        return evalHost("velmoraApply(" + JSON.stringify(list.join(",")) + ")");
      }).then(function () { return texts.length; });
    });
  }

  buttons.forEach(function (b) {
    b.addEventListener("click", function () {
      buttons.forEach(function (x) { x.disabled = true; });
      show("O‘girilmoqda…", false);
      convert(b.getAttribute("data-to")).then(function (n) {
        show(n ? "Tayyor." : "O‘giriladigan matn topilmadi.", false);
      }, function (e) {
        VelmoraLog.error(String(e.message || e));
        show("Xato: " + (e.message || e), true);
      }).then(function () {
        buttons.forEach(function (x) { x.disabled = false; });
      });
    });
  });
})();
