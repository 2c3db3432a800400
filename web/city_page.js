// The page around the game: a canvas that fills the window, a loading line, and the settings the
// engine's loader reads from `Module`. The host application sets its own `city...` members on
// `window` before or after this script; the game reads them itself.
(function () {
  "use strict";
  var canvas = document.getElementById("canvas");
  var status = document.getElementById("status");
  var M = (window.Module = window.Module || {});
  M.canvas = canvas;
  M.print = M.print || function (text) { console.log(text); };
  M.printErr = M.printErr || function (text) { console.error(text); };
  M.setStatus = function (text) {
    if (!status) return;
    // The loader speaks English; the player sees one Russian line while files arrive.
    status.textContent = text ? "Загрузка…" : "";
    status.hidden = !text;
  };
  M.onAbort = function () {
    if (status) {
      status.textContent = "Игра остановилась. Перезагрузите страницу.";
      status.hidden = false;
    }
  };
  if (canvas) {
    // Long presses and right clicks belong to the game, not to the browser's menu.
    canvas.addEventListener("contextmenu", function (e) { e.preventDefault(); });
    canvas.addEventListener("webglcontextlost", function (e) {
      e.preventDefault();
      if (status) {
        status.textContent = "Графика недоступна. Перезагрузите страницу.";
        status.hidden = false;
      }
    });
  }
  M.setStatus("…");
})();
