/*
 * Velmora browser extension, toolbar pop-up: three alphabets, two scopes.
 */
(function () {
  "use strict";
  var ext = globalThis.browser || globalThis.chrome;
  var status = document.getElementById("status");
  var buttons = Array.prototype.slice.call(document.querySelectorAll("button[data-to]"));

  function show(text, isError) {
    status.textContent = text;
    status.classList.toggle("velmora-error", !!isError);
  }

  function scope() {
    var checked = document.querySelector("input[name=scope]:checked");
    return checked ? checked.value : "auto";
  }

  function run(to) {
    buttons.forEach(function (b) { b.disabled = true; });
    show("O‘girilmoqda…", false);
    ext.tabs.query({ active: true, currentWindow: true }).then(function (tabs) {
      if (!tabs.length) throw new Error("faol varaq yo‘q");
      return ext.runtime.sendMessage({ type: "run", tabId: tabs[0].id, to: to, scope: scope() });
    }).then(function (r) {
      if (!r || r.error) throw new Error(r ? r.error : "kengaytma javob bermadi");
      show(r.count ? "Tayyor: " + r.count + " bo‘lak o‘girildi." : "O‘giriladigan matn topilmadi.", false);
    }).catch(function (e) {
      show("Xato: " + (e.message || e), true);
    }).finally(function () {
      buttons.forEach(function (b) { b.disabled = false; });
    });
  }

  buttons.forEach(function (b) {
    b.addEventListener("click", function () { run(b.getAttribute("data-to")); });
  });
  ext.runtime.sendMessage({ type: "last-target" }).then(function (r) {
    var last = r && document.querySelector("button[data-to=" + r.to + "]");
    if (last) last.classList.add("velmora-plain");
  });
})();
