/*
 * Velmora browser extension, background part. It owns the talk with the
 * product's site (its host permission spares the pages' own rules on
 * cross-site requests) and starts a conversion in a tab from the context
 * menu, the keyboard command or the pop-up.
 */
/* global VelmoraApi, VelmoraLog */
if (typeof importScripts === "function") {
  // Chrome runs this part as a service worker; Firefox lists the library
  // in its manifest instead.
  importScripts("lib/velmora-core.js", "lib/velmora-log.js", "lib/velmora-api.js");
}

var ext = globalThis.browser || globalThis.chrome;

var MENU = [
  { id: "velmora-new", to: "new", title: "Özbekça" },
  { id: "velmora-cyr", to: "cyr", title: "Ўзбекча" },
  { id: "velmora-lat", to: "lat", title: "O‘zbekcha" }
];

// The page part, injected on demand: nothing runs in a page until asked.
var PAGE_FILES = ["lib/velmora-core.js", "lib/velmora-page.js", "content.js"];

ext.runtime.onInstalled.addListener(function () {
  ext.contextMenus.removeAll(function () {
    MENU.forEach(function (m) {
      ext.contextMenus.create({ id: m.id, title: m.title, contexts: ["selection", "editable", "page"] });
    });
  });
});

function lastTarget() {
  return ext.storage.local.get("to").then(function (v) {
    return v && VelmoraCore.isTarget(v.to) ? v.to : "new";
  });
}

// Converts in a tab: scope "auto" takes the focused field, else the
// selection, else the whole page; "page" takes the whole page.
function convertInTab(tabId, to, scope) {
  return ext.storage.local.set({ to: to }).then(function () {
    return ext.scripting.executeScript({ target: { tabId: tabId }, files: PAGE_FILES });
  }).then(function () {
    return ext.scripting.executeScript({
      target: { tabId: tabId },
      func: function (target, how) { return globalThis.velmoraRun(target, how); },
      args: [to, scope || "auto"]
    });
  }).then(function (results) {
    var r = results && results[0] ? results[0].result : null;
    if (r && r.error) throw new Error(r.error);
    return r ? r.count : 0;
  });
}

ext.contextMenus.onClicked.addListener(function (info, tab) {
  var m = MENU.find(function (x) { return x.id === info.menuItemId; });
  if (!m || !tab) return;
  convertInTab(tab.id, m.to, "auto").catch(function (e) { VelmoraLog.error(String(e.message || e)); });
});

ext.commands.onCommand.addListener(function (command, tab) {
  if (command !== "convert-selection" || !tab) return;
  lastTarget().then(function (to) { return convertInTab(tab.id, to, "auto"); })
    .catch(function (e) { VelmoraLog.error(String(e.message || e)); });
});

ext.runtime.onMessage.addListener(function (msg, sender, reply) {
  if (!msg || typeof msg !== "object") return false;
  if (msg.type === "convert-texts" && sender.tab && Array.isArray(msg.texts)) {
    VelmoraApi.convertTexts(msg.texts, msg.to).then(function (texts) {
      reply({ texts: texts });
    }, function (e) {
      reply({ error: String(e.message || e) });
    });
    return true; // answers later
  }
  if (msg.type === "run" && !sender.tab && typeof msg.tabId === "number") {
    convertInTab(msg.tabId, msg.to, msg.scope).then(function (count) {
      reply({ count: count });
    }, function (e) {
      reply({ error: String(e.message || e) });
    });
    return true;
  }
  if (msg.type === "last-target" && !sender.tab) {
    lastTarget().then(function (to) { reply({ to: to }); });
    return true;
  }
  return false;
});
