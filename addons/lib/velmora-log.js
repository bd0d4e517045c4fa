/*
 * Velmora client log: the last lines of what an add-on did, for its panel's
 * "log" view and for bug reports. Nothing leaves the user's machine.
 */
var VelmoraLog = (function () {
  "use strict";

  var MAX = 200;
  var lines = [];

  function add(level, message) {
    lines.push(new Date().toISOString() + " " + level + " " + message);
    if (lines.length > MAX) lines.shift();
    if (typeof console !== "undefined") {
      (level === "error" ? console.error : console.log)("[Velmora] " + message);
    }
  }

  return {
    info: function (message) { add("info", message); },
    error: function (message) { add("error", message); },
    lines: function () { return lines.slice(); }
  };
})();
