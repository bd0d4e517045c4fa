/*
 * Velmora for WordPress, site side: the visitors' alphabet chooser. The
 * choice is kept in the browser and applied again on the next page.
 */
/* global VelmoraApi, VelmoraCore, VelmoraPage, velmoraFront */
(function () {
  "use strict";
  var KEY = "velmora-to";

  function root() {
    return document.querySelector("main") || document.querySelector("article") || document.body;
  }

  function remembered() {
    try {
      return window.localStorage.getItem(KEY);
    } catch (e) {
      return null; // storage switched off: no memory, nothing breaks
    }
  }

  function convert(to) {
    if (!VelmoraCore.isTarget(to)) return;
    try {
      window.localStorage.setItem(KEY, to);
    } catch (e) { /* see remembered */ }
    VelmoraPage.convert(document, root(), to, "page", VelmoraApi.convertTexts).catch(function () {
      // VelmoraApi has logged it; the page stays as it was.
    });
  }

  document.addEventListener("click", function (ev) {
    var b = ev.target.closest && ev.target.closest("[data-velmora-to]");
    if (b) convert(b.getAttribute("data-velmora-to"));
  });

  var start = remembered() || (window.velmoraFront && velmoraFront["default"]);
  if (start) convert(start);
})();
