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
  var notice = ""; // a line from the host that stays up (a refused account)
  M.setStatus = function (text) {
    if (!status) return;
    // The loader speaks English; the player sees one Russian line while files arrive.
    status.textContent = notice || (text ? "Загрузка…" : "");
    status.className = notice ? "notice" : "";
    status.hidden = !notice && !text;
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

  // The host's side of the page when city-host served it: the page's own token, the player's name
  // and preferred frame rate come in meta tags, and one WebSocket back to the host carries the rest.
  // Its first message is the token, with the account's secret after a space once the page has one:
  // the host hands it out as {"secret": ...} when the name is first used, and the page keeps it in
  // the browser's local storage (never in a URL); {"refused": ...} says the host will not let the
  // player in. Then the host sends state frames ([music, marks] and once [music, marks, entry]) and
  // routed lines ("@" + JSON); the page turns them into the `window` members the game polls. The
  // game's room, wallet and career lines go back as they are, the music toggle as "T". A map tab's
  // page takes the host's requests ({"op":"tab","request":[...]}) for the game's `cityTabNext` and
  // sends the game's view reports, pin taps and street readiness on ("tabView", "tabPin",
  // "tabStreet").
  var tokenTag = document.querySelector('meta[name="city-host-token"]');
  if (!tokenTag || !window.WebSocket) return;
  var token = tokenTag.getAttribute("content") || "";
  tokenTag.parentNode.removeChild(tokenTag);
  var playerTag = document.querySelector('meta[name="city-host-player"]');
  var secretKey = "city-host-secret:" + (playerTag ? playerTag.getAttribute("content") || "" : "");
  var SECRET_FORM = /^[0-9a-f]{64}$/;
  function keptSecret() {
    try {
      var kept = window.localStorage.getItem(secretKey) || "";
      return SECRET_FORM.test(kept) ? kept : "";
    } catch (e) {
      return ""; // storage turned off: the page claims the name afresh
    }
  }
  function keepSecret(secret) {
    try {
      window.localStorage.setItem(secretKey, secret);
    } catch (e) {
      console.error("city-host: the account's secret cannot be kept in this browser");
    }
  }
  var REFUSALS = {
    secret: "Это имя занято другим игроком. Откройте игру с другим именем.",
    wait: "Слишком много попыток войти под этим именем. Подождите полминуты и обновите страницу.",
    store: "Хост не смог открыть счёт игрока. Попробуйте позже.",
  };
  // A page opened as the host's map tab swaps in a map-tab game at start-up: the game reads
  // `citySwitching` and `cityTab` once as it starts and calls `cityAttach` when it has taken over.
  var tabTag = document.querySelector('meta[name="city-host-tab"]');
  var mapTab = !!tabTag && tabTag.getAttribute("content") === "1";
  if (mapTab) {
    M.arguments = ["--arrival"];
    window.citySwitching = true;
    window.cityTab = true;
    window.cityAttach = function () { window.citySwitching = false; };
  }
  var rateTag = document.querySelector('meta[name="city-host-rate"]');
  var preferred = rateTag ? Number(rateTag.getAttribute("content")) : 0;
  if (preferred === 20 || preferred === 30 || preferred === 60) window.cityPreferredRate = preferred;

  var INBOX_MAX = 1024; // routed lines waiting for the game's polls; beyond, the oldest go
  var inbox = [];
  var TABS_MAX = 256; // the host's map-tab requests waiting for the game's polls; then new ones go
  var tabs = [];
  var outbox = [];
  var open = false;
  var entered = false;
  var socket = new WebSocket((location.protocol === "https:" ? "wss://" : "ws://") + location.host + "/room");
  function send(text) {
    if (open) {
      socket.send(text);
    } else if (socket.readyState === WebSocket.CONNECTING && outbox.length < INBOX_MAX) {
      outbox.push(text);
    }
  }
  socket.onopen = function () {
    var secret = keptSecret();
    socket.send(secret ? token + " " + secret : token);
    token = "";
    open = true;
    for (var i = 0; i < outbox.length; ++i) socket.send(outbox[i]);
    outbox = [];
  };
  socket.onmessage = function (event) {
    var text = typeof event.data === "string" ? event.data : "";
    var value;
    try {
      value = JSON.parse(text.charAt(0) === "@" ? text.slice(1) : text);
    } catch (e) {
      return;
    }
    if (text.charAt(0) === "{") {
      if (value && typeof value.secret === "string" && SECRET_FORM.test(value.secret)) keepSecret(value.secret);
      if (value && typeof value.refused === "string") {
        notice = REFUSALS[value.refused] || REFUSALS.store;
        M.setStatus(notice);
      }
      return;
    }
    if (text.charAt(0) === "@") {
      if (value && value.op === "cityPressure") {
        if (value.level === 0 || value.level === 1 || value.level === 2 || value.level === 3) window.cityPressure = value.level;
        return;
      }
      if (value && value.op === "tab") {
        if (mapTab && Array.isArray(value.request) && tabs.length < TABS_MAX) tabs.push(JSON.stringify(value.request));
        return;
      }
      if (inbox.length >= INBOX_MAX) inbox.shift();
      inbox.push(text.slice(1));
      return;
    }
    if (!Array.isArray(value) || value.length < 2 || value.length > 3 || !Array.isArray(value[1])) return;
    if (value[0] === -1 || value[0] === 0 || value[0] === 1) window.cityAudio = value[0];
    window.cityMarkers = JSON.stringify(value[1]);
    if (value.length === 3 && !entered) {
      entered = true;
      window.cityOverview = JSON.stringify(value[2]);
    }
  };
  socket.onclose = function () {
    open = false;
    window.cityAudio = -1;
    window.cityMarkers = "[]";
  };
  window.cityNextRoom = function () {
    return inbox.length ? inbox.shift() : undefined;
  };
  window.citySendRoom = function (line) {
    send(String(line));
  };
  window.cityToggle = function () {
    send("T");
  };
  if (mapTab) {
    // The map tab: the host's requests in order, and what the game reports sent on to the host.
    var report = function (op, key, text) {
      var value;
      try {
        value = JSON.parse(String(text));
      } catch (e) {
        return;
      }
      var line = { op: op };
      line[key] = value;
      send(JSON.stringify(line));
    };
    window.cityTabNext = function () {
      return tabs.length ? tabs.shift() : undefined;
    };
    window.cityTabPost = function (text) { report("tabView", "view", text); };
    window.cityPin = function (text) { report("tabPin", "tap", text); };
    window.cityStreet = function (waiting) {
      send(JSON.stringify({ op: "tabStreet", waiting: waiting === true }));
    };
  }
  window.citySetRate = function (rate) {
    if (rate !== 20 && rate !== 30 && rate !== 60) return;
    window.cityPreferredRate = rate;
    send(JSON.stringify({ op: "preferredRate", rate: rate }));
  };
})();
