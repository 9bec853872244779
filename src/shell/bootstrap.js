// Installed by the shell at document creation, in the main frame of the app origin only, after
// qwebchannel.js. Builds window.__SHELL__: invoke(name, args) and listen(name, handler).
(function () {
  'use strict';
  if (window.__SHELL__ || window.top !== window || location.protocol !== 'app:' || location.host !== 'localhost') return;
  if (typeof QWebChannel === 'undefined') return;

  var seq = 0;
  var pending = new Map();
  var listeners = new Map();
  var resolveReady;
  var ready = new Promise(function (r) { resolveReady = r; });

  var LOST_ANSWER = 'the answer could not be read';
  // Byte arrays at least this long travel beside the arguments' text, in base64 pieces of
  // PIECE bytes (a multiple of 3, so each piece encodes on its own).
  var LARGE_BYTES = 64 * 1024;
  var PIECE = 3 * 1024 * 1024;

  function take(id) {
    var p = pending.get(id);
    if (p) pending.delete(id);
    return p;
  }
  function settle(p, ok, json) {
    var value;
    try { value = JSON.parse(json); } catch (e) { value = json; }
    if (ok) p.resolve(value); else p.reject(typeof value === 'string' ? value : String(value));
  }

  function isLargeByteList(v) {
    if (!Array.isArray(v) || v.length < LARGE_BYTES) return false;
    for (var i = 0; i < v.length; i++) {
      var b = v[i];
      if (typeof b !== 'number' || (b & 255) !== b) return false;
    }
    return true;
  }
  // Base64 of list[start, end), written as character codes into one byte array and decoded once:
  // about twice as fast here as building a binary string for btoa from slices.
  var BASE64 = 'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/';
  var base64Codes = new Uint8Array(64);
  for (var c = 0; c < 64; c++) base64Codes[c] = BASE64.charCodeAt(c);
  var asciiText = new TextDecoder();
  var PAD = 61; // '='
  function base64Of(list, start, end) {
    var out = new Uint8Array(Math.ceil((end - start) / 3) * 4);
    var o = 0, i = start, v;
    for (; i + 3 <= end; i += 3, o += 4) {
      v = (list[i] << 16) | (list[i + 1] << 8) | list[i + 2];
      out[o] = base64Codes[v >>> 18];
      out[o + 1] = base64Codes[(v >>> 12) & 63];
      out[o + 2] = base64Codes[(v >>> 6) & 63];
      out[o + 3] = base64Codes[v & 63];
    }
    if (i < end) {
      var two = i + 1 < end;
      v = (list[i] << 16) | (two ? list[i + 1] << 8 : 0);
      out[o] = base64Codes[v >>> 18];
      out[o + 1] = base64Codes[(v >>> 12) & 63];
      out[o + 2] = two ? base64Codes[(v >>> 6) & 63] : PAD;
      out[o + 3] = PAD;
    }
    return asciiText.decode(out);
  }
  // The top-level keys of a command's arguments that hold large byte arrays; null when none.
  function largeByteKeys(name, args) {
    if (name.indexOf('|') >= 0 || Object.prototype.toString.call(args) !== '[object Object]') return null;
    var keys = Object.keys(args).filter(function (k) { return isLargeByteList(args[k]); });
    return keys.length ? keys : null;
  }

  // The transport may appear a little after document creation: connect as soon as it is there.
  function connect() {
    if (!window.qt || !qt.webChannelTransport) {
      setTimeout(connect, 0);
      return;
    }
    new QWebChannel(qt.webChannelTransport, onChannel);
  }
  function onChannel(channel) {
    var shell = channel.objects.shell;
    shell.answered.connect(function (id, ok, json) {
      var p = take(id);
      if (p) settle(p, ok, json);
    });
    // A large answer waits on the native side, written while it is read; it is read once and
    // parsed once. UTF-8 text is read as text, decoded piece by piece as it arrives. ASCII text is
    // gathered whole on the native side of the engine (which drains the reply far faster than the
    // page's own reading would) and taken in at once, one byte per character.
    shell.handed_over.connect(function (id, ok, path, ascii) {
      var p = take(id);
      if (!p) return;
      var xhr = new XMLHttpRequest();
      xhr.open('GET', path);
      if (ascii) xhr.responseType = 'blob';
      else xhr.overrideMimeType('text/plain; charset=utf-8');
      xhr.onload = function () {
        if (xhr.status !== 200 && xhr.status !== 0) p.reject(LOST_ANSWER);
        else if (!ascii) settle(p, ok, xhr.responseText);
        else xhr.response.text().then(function (text) { settle(p, ok, text); }, function () { p.reject(LOST_ANSWER); });
      };
      xhr.onerror = function () { p.reject(LOST_ANSWER); };
      xhr.send();
    });
    shell.events.connect(function (batch) {
      var list;
      try { list = JSON.parse(batch); } catch (e) { return; }
      for (var i = 0; i < list.length; i++) {
        var set = listeners.get(list[i][0]);
        if (!set) continue;
        set.forEach(function (handler) {
          try { handler(list[i][1]); } catch (e) { setTimeout(function () { throw e; }); }
        });
      }
    });
    resolveReady(shell);
  }
  connect();

  function invoke(name, args) {
    name = String(name);
    if (args == null) args = {};
    var text, pieces = [];
    try {
      var byteKeys = largeByteKeys(name, args);
      var sent = args;
      if (byteKeys) {
        // The text keeps the keys in their places, each large byte array as an empty one.
        sent = {};
        Object.keys(args).forEach(function (k) { sent[k] = byteKeys.indexOf(k) >= 0 ? [] : args[k]; });
        byteKeys.forEach(function (k) {
          var list = args[k];
          for (var at = 0; at < list.length; at += PIECE) {
            pieces.push([k, list.length, base64Of(list, at, Math.min(at + PIECE, list.length))]);
          }
        });
      }
      text = JSON.stringify(sent);
    } catch (e) {
      return Promise.reject(String(e));
    }
    return ready.then(function (shell) {
      return new Promise(function (resolve, reject) {
        var id = String(++seq);
        pending.set(id, { resolve: resolve, reject: reject });
        pieces.forEach(function (piece) { shell.put_bytes(id, piece[0], piece[1], piece[2]); });
        shell.call(id, name, text);
      });
    });
  }

  function listen(name, handler) {
    if (!listeners.has(name)) listeners.set(name, new Set());
    var entry = function (payload) { handler(payload); };
    listeners.get(name).add(entry);
    return ready.then(function () {
      return function () {
        var set = listeners.get(name);
        if (set) set.delete(entry);
      };
    });
  }

  Object.defineProperty(window, '__SHELL__', {
    value: Object.freeze({ invoke: invoke, listen: listen }),
    writable: false,
    configurable: false,
  });

  // alert() goes to a native box; the page asks its questions through its own dialogs, so
  // confirm() is never a yes.
  window.alert = function (message) { invoke('dialog|message', { message: String(message), kind: 'info' }); };
  window.confirm = function () { return false; };

  // Links opened in a new window, or clicked with Ctrl or Shift, go to the system handler, unless
  // a handler of the page already took the click.
  window.addEventListener('click', function (e) {
    if (e.defaultPrevented || e.button !== 0 || e.altKey || e.metaKey) return;
    var a = e.target && e.target.closest ? e.target.closest('a[href]') : null;
    if (!a) return;
    if (a.target !== '_blank' && !e.ctrlKey && !e.shiftKey) return;
    var url = a.href;
    if (!/^(https?|mailto|tel):/i.test(url)) return;
    e.preventDefault();
    invoke('opener|open_url', { url: url }).catch(function () {});
  });

  // The window drag region: an element marked data-drag-region (its whole subtree when "deep"),
  // except on controls and inside elements marked "false".
  var CONTROL = 'button, a, input, textarea, select, label, [contenteditable="true"], [role="button"], [role="tab"], ' +
    '[role="menuitem"], [role="checkbox"], [role="switch"], [role="radio"], [role="slider"], [role="option"], [role="link"]';
  function inDragRegion(target) {
    if (!target || !target.closest) return false;
    var region = target.closest('[data-drag-region]');
    if (!region || region.getAttribute('data-drag-region') === 'false') return false;
    if (region !== target && region.getAttribute('data-drag-region') !== 'deep') return false;
    var control = target.closest(CONTROL);
    return !(control && region.contains(control));
  }
  document.addEventListener('mousedown', function (e) {
    if (e.button !== 0 || !inDragRegion(e.target)) return;
    if (e.detail === 2) invoke('window|toggle_maximize', {}).catch(function () {});
    else if (e.detail === 1) invoke('window|start_dragging', {}).catch(function () {});
  });
})();
