/*
 * Velmora page part: finds the text to convert in a web page or an editor's
 * DOM and puts the converted text back. Only text nodes and field values
 * change, so markup, quotes and formatting stay as they were.
 *
 * convertTexts(texts, to) is the caller's route to the site: the browser
 * extension passes the texts to its background part, the WordPress plug-in
 * calls VelmoraApi directly.
 */
var VelmoraPage = (function () {
  "use strict";

  var SKIP = { SCRIPT: 1, STYLE: 1, NOSCRIPT: 1, TEXTAREA: 1, INPUT: 1, SELECT: 1, CODE: 1, PRE: 1, SVG: 1 };

  function skipped(node) {
    for (var el = node.parentNode; el && el.nodeType === 1; el = el.parentNode) {
      // translate="no" marks names, code and the like that must stay as typed.
      if (SKIP[el.nodeName.toUpperCase()] || el.getAttribute("translate") === "no") return true;
    }
    return false;
  }

  function textNodes(root, range) {
    var doc = root.ownerDocument || root;
    var walker = doc.createTreeWalker(root, 4 /* NodeFilter.SHOW_TEXT */);
    var nodes = [];
    for (var n = walker.nextNode(); n; n = walker.nextNode()) {
      if (!/\S/.test(n.nodeValue) || skipped(n)) continue;
      if (range && !range.intersectsNode(n)) continue;
      nodes.push(n);
    }
    return nodes;
  }

  function isField(el) {
    if (!el) return false;
    if (el.nodeName === "TEXTAREA") return true;
    return el.nodeName === "INPUT" && /^(text|search|)$/i.test(el.type || "");
  }

  // Splits the text nodes at the selection's ends, so that the selection
  // covers whole nodes and the text around it is left alone.
  function wholeNodes(range) {
    var r = range.cloneRange();
    if (r.endContainer.nodeType === 3 && r.endOffset < r.endContainer.length) {
      r.endContainer.splitText(r.endOffset);
    }
    if (r.startContainer.nodeType === 3 && r.startOffset > 0) {
      var tail = r.startContainer.splitText(r.startOffset);
      var end = r.endContainer === r.startContainer ? tail : r.endContainer;
      var endOffset = end === tail ? tail.length : r.endOffset;
      r.setStart(tail, 0);
      r.setEnd(end, endOffset);
    }
    return r;
  }

  // What to convert: a text field with focus, else the selection, else the
  // whole of root. scope "page" skips the first two.
  function collect(doc, root, scope) {
    var el = doc.activeElement;
    if (scope !== "page" && isField(el)) {
      var from = el.selectionStart || 0;
      var to = el.selectionEnd || 0;
      if (from === to) { from = 0; to = el.value.length; }
      return { kind: "field", el: el, from: from, to: to, texts: [el.value.slice(from, to)] };
    }
    var sel = doc.getSelection ? doc.getSelection() : null;
    if (scope !== "page" && sel && sel.rangeCount > 0 && !sel.isCollapsed) {
      var nodes = textNodes(root, wholeNodes(sel.getRangeAt(0)));
      return { kind: "nodes", nodes: nodes, texts: nodes.map(function (n) { return n.nodeValue; }) };
    }
    var all = textNodes(root, null);
    return { kind: "nodes", nodes: all, texts: all.map(function (n) { return n.nodeValue; }) };
  }

  function apply(job, texts) {
    if (job.kind === "field") {
      var el = job.el;
      el.value = el.value.slice(0, job.from) + texts[0] + el.value.slice(job.to);
      el.setSelectionRange(job.from, job.from + texts[0].length);
      el.dispatchEvent(new Event("input", { bubbles: true }));
      return;
    }
    job.nodes.forEach(function (n, i) {
      if (n.nodeValue !== texts[i]) n.nodeValue = texts[i];
    });
  }

  // Converts what collect finds; resolves with the number of texts sent.
  function convert(doc, root, to, scope, convertTexts) {
    var job = collect(doc, root, scope);
    if (job.texts.length === 0) return Promise.resolve(0);
    return convertTexts(job.texts, to).then(function (texts) {
      if (!texts || texts.length !== job.texts.length) throw new Error("javob so‘rovga mos emas");
      apply(job, texts);
      return job.texts.length;
    });
  }

  // Converts every text node below root, e.g. a detached copy of an
  // editor's HTML.
  function convertTree(root, to, convertTexts) {
    var nodes = textNodes(root, null);
    var texts = nodes.map(function (n) { return n.nodeValue; });
    if (texts.length === 0) return Promise.resolve(0);
    return convertTexts(texts, to).then(function (out) {
      apply({ kind: "nodes", nodes: nodes }, out);
      return nodes.length;
    });
  }

  return { collect: collect, apply: apply, convert: convert, convertTree: convertTree };
})();
