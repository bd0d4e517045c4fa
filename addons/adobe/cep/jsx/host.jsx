/*
 * Velmora panel for Illustrator, host side (ExtendScript). velmoraCollect
 * picks the text to convert; velmoraApply changes it edit by edit, so every
 * new letter keeps the formatting of the letter it replaces.
 */
var velmoraRanges = [];

// The selected text, else the selected text frames, else every text frame
// of the document: their texts URI-encoded and joined by ",".
function velmoraCollect() {
    velmoraRanges = [];
    if (app.documents.length === 0) return "";
    var doc = app.activeDocument;
    var sel = doc.selection;
    var i;
    if (sel && sel.typename === "TextRange") {
        velmoraRanges.push(sel);
    } else if (sel && sel.length) {
        for (i = 0; i < sel.length; i++) {
            if (sel[i].typename === "TextFrame") velmoraRanges.push(sel[i].textRange);
        }
    }
    if (velmoraRanges.length === 0) {
        for (i = 0; i < doc.textFrames.length; i++) velmoraRanges.push(doc.textFrames[i].textRange);
    }
    var out = [];
    for (i = 0; i < velmoraRanges.length; i++) out.push(encodeURIComponent(velmoraRanges[i].contents));
    return out.join(",");
}

// encoded: edits "range:at:len:text" (text URI-encoded) joined by ",", in
// document order; applied back to front so that offsets stay valid.
function velmoraApply(encoded) {
    var list = encoded ? encoded.split(",") : [];
    for (var i = list.length - 1; i >= 0; i--) {
        var p = list[i].split(":");
        var range = velmoraRanges[parseInt(p[0], 10)];
        if (range) velmoraEdit(range, parseInt(p[1], 10), parseInt(p[2], 10), decodeURIComponent(p[3]));
    }
    return String(list.length);
}

function velmoraEdit(range, at, len, text) {
    var chars = range.characters;
    var k;
    if (len === 0) {
        if (at > 0) chars[at - 1].contents = chars[at - 1].contents + text;
        else if (chars.length > 0) chars[0].contents = text + chars[0].contents;
        return;
    }
    if (text === "") {
        for (k = 0; k < len; k++) range.characters[at].remove();
        return;
    }
    chars[at].contents = text;
    for (k = 1; k < len; k++) range.characters[at + text.length].remove();
}
