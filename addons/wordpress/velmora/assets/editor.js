/*
 * Velmora for WordPress, block editor: a side panel and a block toolbar
 * button. Only the text between tags changes; the markup goes back as it was.
 */
/* global VelmoraApi, VelmoraCore, VelmoraPage */
(function (wp) {
  "use strict";

  // Parsed into an inert document: nothing in the post's HTML runs or loads.
  function convertHtml(html, to) {
    var doc = new DOMParser().parseFromString("<!DOCTYPE html><body>" + html, "text/html");
    return VelmoraPage.convertTree(doc.body, to, VelmoraApi.convertTexts).then(function () {
      return doc.body.innerHTML;
    });
  }

  function convertText(text, to) {
    return VelmoraApi.convertTexts([text], to).then(function (out) { return out[0]; });
  }

  // Rich-text attributes are strings in older editors, objects with
  // toHTMLString in newer ones.
  function htmlOf(value) {
    if (typeof value === "string") return value;
    if (value && typeof value.toHTMLString === "function") return value.toHTMLString();
    return null;
  }

  var TEXT_ATTRIBUTES = ["content", "value", "citation", "caption", "values"];

  function convertBlock(block, to) {
    var changes = {};
    var jobs = TEXT_ATTRIBUTES.map(function (name) {
      var html = htmlOf(block.attributes[name]);
      if (!html) return null;
      return convertHtml(html, to).then(function (out) { changes[name] = out; });
    });
    var inner = (block.innerBlocks || []).map(function (b) { return convertBlock(b, to); });
    return Promise.all(jobs.concat(inner)).then(function () {
      if (Object.keys(changes).length) {
        wp.data.dispatch("core/block-editor").updateBlockAttributes(block.clientId, changes);
      }
    });
  }

  // The selected blocks, or the whole post with its title.
  function convertPost(to) {
    var be = wp.data.select("core/block-editor");
    var ids = be.getMultiSelectedBlockClientIds();
    if (!ids.length && be.getSelectedBlockClientId()) ids = [be.getSelectedBlockClientId()];
    var blocks = ids.length ? ids.map(be.getBlock) : be.getBlocks();
    var jobs = blocks.map(function (b) { return convertBlock(b, to); });
    if (!ids.length) {
      var title = wp.data.select("core/editor").getEditedPostAttribute("title");
      if (title) {
        jobs.push(convertText(title, to).then(function (t) {
          wp.data.dispatch("core/editor").editPost({ title: t });
        }));
      }
    }
    return Promise.all(jobs);
  }

  function blockEditor() {
    var el = wp.element.createElement;
    var c = wp.components;
    var Sidebar = (wp.editor && wp.editor.PluginSidebar) || wp.editPost.PluginSidebar;

    function Panel() {
      var state = wp.element.useState("");
      var status = state[0];
      var setStatus = state[1];
      function run(to) {
        setStatus("O‘girilmoqda…");
        convertPost(to).then(function () {
          setStatus("Tayyor.");
        }, function (e) {
          setStatus("Xato: " + (e.message || e));
        });
      }
      return el(c.PanelBody, { className: "velmora" },
        el("p", {}, "Belgilangan bloklarni yoki butun yozuvni o‘giradi."),
        el("div", { className: "velmora-buttons" }, VelmoraCore.TARGETS.map(function (to) {
          return el(c.Button, { key: to, variant: "primary", onClick: function () { run(to); } }, VelmoraCore.LABELS[to]);
        })),
        el("div", { className: "velmora-status", role: "status" }, status));
    }

    wp.plugins.registerPlugin("velmora", {
      icon: "translation",
      render: function () {
        return el(Sidebar, { name: "velmora", title: "Velmora", icon: "translation" }, el(Panel));
      }
    });

    var withButton = wp.compose.createHigherOrderComponent(function (BlockEdit) {
      return function (props) {
        var edit = el(BlockEdit, props);
        if (!props.isSelected) return edit;
        return el(wp.element.Fragment, {}, edit,
          el(wp.blockEditor.BlockControls, {},
            el(c.ToolbarGroup, {},
              el(c.DropdownMenu, {
                icon: "translation",
                label: "Velmora",
                controls: VelmoraCore.TARGETS.map(function (to) {
                  return {
                    title: VelmoraCore.LABELS[to],
                    onClick: function () { convertBlock(wp.data.select("core/block-editor").getBlock(props.clientId), to); }
                  };
                })
              }))));
      };
    }, "velmoraBlockButton");
    wp.hooks.addFilter("editor.BlockEdit", "velmora/block-button", withButton);
  }

  blockEditor();
})(window.wp);
