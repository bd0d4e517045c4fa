/*
 * Velmora for Google Docs: a menu and a sidebar that convert the selection,
 * or the whole document when nothing is selected. Each edit that the site
 * sends back replaces only its own letters, so the text keeps its formatting.
 */

function onOpen() {
  DocumentApp.getUi().createAddonMenu()
    .addItem("Özbekça", "toNew")
    .addItem("Ўзбекча", "toCyrillic")
    .addItem("O‘zbekcha", "toLatin")
    .addSeparator()
    .addItem("Panel", "showSidebar")
    .addToUi();
}

function onInstall(e) {
  onOpen(e);
}

function showSidebar() {
  var html = HtmlService.createHtmlOutputFromFile("Sidebar").setTitle("Velmora");
  DocumentApp.getUi().showSidebar(html);
}

function toNew() { run_("new"); }
function toCyrillic() { run_("cyr"); }
function toLatin() { run_("lat"); }

function run_(to) {
  try {
    convertDocument(to);
  } catch (e) {
    VelmoraLog.error(String(e.message || e));
    DocumentApp.getUi().alert("Velmora: " + (e.message || e));
  }
}

// Text pieces to convert: [{text: Text, from, to}] with inclusive ends.
function pieces_(doc) {
  var out = [];
  var sel = doc.getSelection();
  if (sel) {
    sel.getRangeElements().forEach(function (r) {
      var el = r.getElement();
      if (!el.editAsText) return;
      var t = el.editAsText();
      if (r.isPartial()) {
        out.push({ text: t, from: r.getStartOffset(), to: r.getEndOffsetInclusive() });
      } else if (t.getText().length > 0) {
        out.push({ text: t, from: 0, to: t.getText().length - 1 });
      }
    });
    return out;
  }
  walk_(doc.getBody(), out);
  return out;
}

function walk_(el, out) {
  if (el.getType() === DocumentApp.ElementType.TEXT) {
    var len = el.getText().length;
    if (len > 0) out.push({ text: el, from: 0, to: len - 1 });
    return;
  }
  if (!el.getNumChildren) return;
  for (var i = 0; i < el.getNumChildren(); i++) walk_(el.getChild(i), out);
}

// Converts and returns the number of pieces sent. Called by the menu and
// by the sidebar (google.script.run).
function convertDocument(to) {
  var doc = DocumentApp.getActiveDocument();
  var list = pieces_(doc);
  if (list.length === 0) return 0;
  var texts = list.map(function (p) { return p.text.getText().slice(p.from, p.to + 1); });
  var edits = VelmoraApi.convert(texts, to);
  list.forEach(function (p, i) {
    // Back to front, so that earlier offsets stay valid.
    for (var k = edits[i].length - 1; k >= 0; k--) {
      var e = edits[i][k];
      var at = p.from + e.at;
      var attrs = p.text.getAttributes(Math.min(at, p.text.getText().length - 1));
      if (e.len > 0) p.text.deleteText(at, at + e.len - 1);
      if (e.text.length > 0) {
        p.text.insertText(at, e.text);
        p.text.setAttributes(at, at + e.text.length - 1, attrs);
      }
    }
  });
  VelmoraLog.info(to + ": " + list.length + " bo‘lak o‘girildi");
  return list.length;
}
