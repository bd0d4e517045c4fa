/*
 * Velmora for WordPress, classic editor: the three buttons above it convert
 * the post in the visual or the text tab.
 */
/* global VelmoraApi, VelmoraPage, tinymce */
(function () {
  "use strict";

  // Parsed into an inert document: nothing in the post's HTML runs or loads.
  function convertHtml(html, to) {
    var doc = new DOMParser().parseFromString("<!DOCTYPE html><body>" + html, "text/html");
    return VelmoraPage.convertTree(doc.body, to, VelmoraApi.convertTexts).then(function () {
      return doc.body.innerHTML;
    });
  }

  document.addEventListener("click", function (ev) {
    var b = ev.target.closest && ev.target.closest(".velmora-classic");
    if (!b) return;
    ev.preventDefault();
    var to = b.getAttribute("data-velmora-to");
    var ed = typeof tinymce !== "undefined" ? tinymce.get("content") : null;
    if (ed && !ed.isHidden()) {
      VelmoraPage.convertTree(ed.getBody(), to, VelmoraApi.convertTexts).then(function () {
        ed.undoManager.add();
        ed.save();
      });
      return;
    }
    var area = document.getElementById("content");
    if (area) convertHtml(area.value, to).then(function (html) { area.value = html; });
  });
})();
