/*
 * Velmora panel for InDesign and Photoshop (UXP). It converts the selected
 * text (InDesign: the selected text or frames, style run by style run, so
 * formatting stays; Photoshop: the selected text layers), else the text in
 * the panel's own field. A text file can be converted as a whole.
 */
/* global VelmoraApi, VelmoraLog */
const uxp = require("uxp");

const field = document.getElementById("text");
const status = document.getElementById("status");

function show(text, isError) {
  status.textContent = text;
  status.className = "velmora-status" + (isError ? " velmora-error" : "");
}

// InDesign: text style ranges of the selection, in document order.
function indesignRanges() {
  const app = require("indesign").app;
  const ranges = [];
  for (const item of app.selection) {
    const runs = item.textStyleRanges;
    if (!runs) continue;
    for (const r of runs.everyItem().getElements()) {
      if (r.contents) ranges.push(r);
    }
  }
  return ranges;
}

async function convertInDesign(to) {
  const ranges = indesignRanges();
  if (!ranges.length) return 0;
  const out = await VelmoraApi.convertTexts(ranges.map((r) => r.contents), to);
  // Back to front: a changed length never moves a range still to do.
  for (let i = ranges.length - 1; i >= 0; i--) {
    if (ranges[i].contents !== out[i]) ranges[i].contents = out[i];
  }
  return ranges.length;
}

async function convertPhotoshop(to) {
  const ps = require("photoshop");
  const doc = ps.app.activeDocument;
  const layers = doc ? doc.activeLayers.filter((l) => l.kind === ps.constants.LayerKind.TEXT) : [];
  if (!layers.length) return 0;
  const out = await VelmoraApi.convertTexts(layers.map((l) => l.textItem.contents), to);
  await ps.core.executeAsModal(async () => {
    layers.forEach((l, i) => { l.textItem.contents = out[i]; });
  }, { commandName: "Velmora" });
  return layers.length;
}

async function convertField(to) {
  if (!field.value) return 0;
  field.value = (await VelmoraApi.convertTexts([field.value], to))[0];
  return 1;
}

async function convert(to) {
  show("O‘girilmoqda…", false);
  try {
    const host = uxp.host.name;
    let n = 0;
    if (host === "InDesign") n = await convertInDesign(to);
    else if (host === "Photoshop") n = await convertPhotoshop(to);
    if (!n) n = await convertField(to);
    show(n ? "Tayyor." : "O‘giriladigan matn topilmadi.", false);
  } catch (e) {
    VelmoraLog.error(String(e.message || e));
    show("Xato: " + (e.message || e), true);
  }
}

async function convertFile() {
  const fs = uxp.storage.localFileSystem;
  const file = await fs.getFileForOpening({ types: ["txt"] });
  if (!file) return;
  const to = document.querySelector("button[data-to].velmora-last");
  const text = await file.read();
  const out = (await VelmoraApi.convertTexts([text], to ? to.dataset.to : "new"))[0];
  const target = await fs.getFileForSaving(file.name.replace(/\.txt$/i, "") + "-velmora.txt");
  if (target) await target.write(out);
  show("Tayyor.", false);
}

document.querySelectorAll("button[data-to]").forEach((b) => {
  b.addEventListener("click", () => {
    document.querySelectorAll("button[data-to]").forEach((x) => x.classList.remove("velmora-last"));
    b.classList.add("velmora-last");
    convert(b.dataset.to);
  });
});
document.getElementById("paste").addEventListener("click", async () => {
  const content = await navigator.clipboard.getContent();
  field.value = content["text/plain"] || "";
});
document.getElementById("copy").addEventListener("click", () => {
  navigator.clipboard.setContent({ "text/plain": field.value });
});
document.getElementById("file").addEventListener("click", () => {
  convertFile().catch((e) => show("Xato: " + (e.message || e), true));
});

uxp.entrypoints.setup({ panels: { velmoraPanel: { show() {} } } });
