// Installed by the shell at document creation, in the main frame of the app origin only, after
// qwebchannel.js. Builds window.__SHELL__: invoke(name, args) and listen(name, handler).
(function () {
  'use strict';
  if (window.__SHELL__ || window.top !== window || location.protocol !== 'app:' || location.host !== 'localhost') return;
  if (typeof QWebChannel === 'undefined') return;

  /**
   * The object the channel publishes: the calls the page makes, and the signals it is answered by.
   * @typedef {object} NativeShell
   * @property {(id: string, name: string, args: string | undefined) => void} call
   * @property {(id: string, index: number, text: string) => void} put_text
   * @property {(id: string, index: number, key: string, total: number, base64: string) => void} put_bytes
   * @property {(id: string, pieces: number, name: string, last: string) => void} call_joined
   * @property {{ connect: (handler: (id: string, ok: boolean, json: string) => void) => void }} answered
   * @property {{ connect: (handler: (id: string, ok: boolean, path: string, ascii: boolean) => void) => void }} handed_over
   * @property {{ connect: (handler: (batch: string) => void) => void }} events
   */
  /** @typedef {{ resolve: (value: unknown) => void, reject: (reason: string) => void }} Pending */
  /** @typedef {(payload: unknown) => void} Listener */
  /** @typedef {{ text: (string | undefined)[], large: (string | unknown[])[] }} Parts */

  var seq = 0;
  /** @type {Map<string, Pending>} */
  var pending = new Map();
  /** @type {Map<string, Set<Listener>>} */
  var listeners = new Map();
  /** @type {(shell: NativeShell) => void} */
  var resolveReady;
  /** @type {Promise<NativeShell>} */
  var ready = new Promise(function (r) {
    resolveReady = r;
  });

  var LOST_ANSWER = 'the answer could not be read';
  // Large arguments travel in pieces, each its own message sent from a task of its own, which the
  // native side joins before it runs the call: one message of several megabytes holds the page's
  // thread (and a key pressed meanwhile) for as long as the channel takes to write and send it.
  // Byte arrays at least LARGE_BYTES long travel beside the arguments' text, in base64 pieces of
  // BYTE_PIECE bytes (a multiple of 3, so each piece encodes on its own); strings at least
  // LARGE_TEXT long are written into the text a stretch at a time, and arrays of LONG_ARRAY items
  // or more an item at a time; text goes in pieces of about TEXT_PIECE characters. One task does
  // about TASK_WORK characters' or bytes' worth of this.
  var LARGE_BYTES = 64 * 1024;
  var BYTE_PIECE = 384 * 1024;
  var LARGE_TEXT = 128 * 1024;
  var TEXT_PIECE = 256 * 1024;
  var TASK_WORK = 256 * 1024;

  /** @param {string} id */
  function take(id) {
    var p = pending.get(id);
    if (p) pending.delete(id);
    return p;
  }
  /**
   * @param {Pending} p
   * @param {boolean} ok
   * @param {string} json
   */
  function settle(p, ok, json) {
    var value;
    try {
      value = JSON.parse(json);
    } catch {
      value = json;
    }
    if (ok) p.resolve(value);
    else p.reject(typeof value === 'string' ? value : String(value));
  }

  /** @param {unknown} b */
  function isByte(b) {
    return typeof b === 'number' && (b & 255) === b;
  }
  // Base64 of list[start, end), written as character codes into one byte array and decoded once:
  // about twice as fast here as building a binary string for btoa from slices.
  var BASE64 = 'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/';
  var base64Codes = new Uint8Array(64);
  for (var c = 0; c < 64; c++) base64Codes[c] = BASE64.charCodeAt(c);
  var asciiText = new TextDecoder();
  var PAD = 61; // '='
  /**
   * @param {number[]} list
   * @param {number} start
   * @param {number} end
   */
  function base64Of(list, start, end) {
    var out = new Uint8Array(Math.ceil((end - start) / 3) * 4);
    var o = 0,
      i = start,
      v;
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
  // The top-level keys of a command's arguments that may hold large byte arrays: long enough
  // arrays, whose values are looked at later, a stretch per task.
  /**
   * @param {string} name
   * @param {Record<string, unknown>} args
   * @returns {string[]}
   */
  function byteCandidates(name, args) {
    if (name.indexOf('|') >= 0 || Object.prototype.toString.call(args) !== '[object Object]') return [];
    return Object.keys(args).filter(function (k) {
      return Array.isArray(args[k]) && args[k].length >= LARGE_BYTES;
    });
  }

  // Stands in the text for each large string, which is then written a stretch at a time, and for
  // each long array, whose items are then written one at a time. JSON text escapes its lone
  // surrogates, and a quote inside a string, so MARK_TEXT shows up only where a whole string or
  // key is this very value: a count of the stand-ins tells that apart.
  var MARK = '\ud800' + Math.random().toString(36).slice(2) + Date.now().toString(36) + '\ud800';
  var MARK_TEXT = JSON.stringify(MARK);
  var LONG_ARRAY = 64;

  // The JSON text of `value`, exactly as JSON.stringify writes it, as a list of parts: text, and
  // in between the large strings and long arrays that belong there, not written yet. `omit` names
  // top-level keys written as an empty array; `open` holds the long arrays being written, inside
  // which they must not come again.
  /**
   * @param {Record<string, unknown>} value
   * @param {string[]} omit
   * @param {unknown[][] | null} open
   * @returns {Parts}
   */
  function textParts(value, omit, open) {
    var sent = value;
    if (omit.length) {
      sent = {};
      Object.keys(value).forEach(function (k) {
        sent[k] = omit.indexOf(k) >= 0 ? [] : value[k];
      });
    }
    /** @type {(string | unknown[])[]} */
    var large = [];
    var text = JSON.stringify(sent, function (_key, v) {
      if (typeof v === 'string' ? v.length < LARGE_TEXT : !Array.isArray(v) || v.length < LONG_ARRAY) return v;
      if (open && open.indexOf(v) >= 0) throw new TypeError('Converting circular structure to JSON');
      large.push(v);
      return MARK;
    });
    if (text === undefined) return { text: [undefined], large: [] };
    var cut = large.length ? text.split(MARK_TEXT) : [text];
    // Some value of the arguments was the stand-in itself: the text is written whole instead.
    if (cut.length !== large.length + 1) return { text: [JSON.stringify(sent)], large: [] };
    return { text: cut, large: large };
  }

  // The parts of item `i` of a long array, as the array's own text writes it (toJSON and the
  // replacer see the item's index as its key); null where that text has null.
  /**
   * @param {unknown[]} list
   * @param {number} i
   * @param {unknown[][]} open
   */
  function itemParts(list, i, open) {
    /** @type {Record<string, unknown>} */
    var holder = {};
    holder[i] = list[i];
    var parts = textParts(holder, [], open);
    var text = parts.text;
    if (text[0] === '{}') return null;
    text[0] = /** @type {string} */ (text[0]).slice(JSON.stringify(String(i)).length + 2);
    text[text.length - 1] = /** @type {string} */ (text[text.length - 1]).slice(0, -1);
    return parts;
  }

  // Where a stretch of `s` from `at` may end at most `size` code units on: never between the two
  // halves of a surrogate pair, each of which would be taken for a lone one.
  /**
   * @param {string} s
   * @param {number} at
   * @param {number} size
   */
  function cutAt(s, at, size) {
    var end = Math.min(at + size, s.length);
    if (end < s.length && end > at + 1) {
      var c = s.charCodeAt(end - 1);
      if (c >= 0xd800 && c <= 0xdbff) end -= 1;
    }
    return end;
  }

  // Calls go out in the order they were made: one whose pieces are still going out holds back
  // the calls made after it, so that no later call overtakes it. Each call is a generator that
  // sends its pieces, yielding the work each took; a task runs them until it did TASK_WORK.
  /** @type {{ id: string, steps: Generator<number, void, unknown> }[]} */
  var outbox = [];
  var scheduled = false;
  var nextTask = new MessageChannel();
  nextTask.port1.onmessage = function () {
    scheduled = false;
    pump();
  };
  function pump() {
    var work = 0;
    while (outbox.length && work < TASK_WORK) {
      var job = outbox[0];
      /** @type {IteratorResult<number, void>} */
      var step;
      try {
        step = job.steps.next();
      } catch (e) {
        step = /** @type {IteratorReturnResult<void>} */ ({ done: true });
        var p = take(job.id);
        if (p) p.reject(String(e));
      }
      if (step.done) outbox.shift();
      else work += /** @type {number} */ (step.value);
    }
    // A message, not a timer: timers of a window in the background are held to one a second.
    if (outbox.length && !scheduled) {
      scheduled = true;
      nextTask.port2.postMessage(0);
    }
  }
  /**
   * @param {string} id
   * @param {Generator<number, void, unknown>} steps
   */
  function send(id, steps) {
    outbox.push({ id: id, steps: steps });
    if (!scheduled) pump();
  }

  // Sends call `id`: at once when its arguments are short, else in pieces. Its text was written
  // when the call was made; its large byte arrays are read as they go out (callers hand over
  // arrays they no longer change).
  /**
   * @param {NativeShell} shell
   * @param {string} id
   * @param {string} name
   * @param {Record<string, unknown>} args
   * @param {Parts} parts
   * @param {string[]} candidates
   * @returns {Generator<number, void, unknown>}
   */
  function* sendCall(shell, id, name, args, parts, candidates) {
    /** @type {string[]} */
    var bytes = [];
    if (candidates.length) {
      // Arrays that are not all bytes stay in the text as they are.
      /** @type {string[]} */
      var refused = [];
      for (var k = 0; k < candidates.length; k++) {
        var list = /** @type {unknown[]} */ (args[candidates[k]]);
        var whole = true;
        for (var at = 0; at < list.length && whole; at += TASK_WORK * 4) {
          for (var i = at, end = Math.min(at + TASK_WORK * 4, list.length); i < end; i++) {
            if (!isByte(list[i])) {
              whole = false;
              break;
            }
          }
          yield (end - at) / 4;
        }
        if (whole) bytes.push(candidates[k]);
        else refused.push(candidates[k]);
      }
      if (refused.length) parts = textParts(args, bytes, null);
    }
    var first = parts.text[0];
    if (!bytes.length && !parts.large.length && (first === undefined || first.length < TEXT_PIECE)) {
      shell.call(id, name, first);
      return;
    }
    var index = 0;
    for (var b = 0; b < bytes.length; b++) {
      var values = /** @type {number[]} */ (args[bytes[b]]);
      for (var from = 0; from < values.length; from += BYTE_PIECE) {
        var to = Math.min(from + BYTE_PIECE, values.length);
        shell.put_bytes(id, index++, bytes[b], values.length, base64Of(values, from, to));
        yield to - from;
      }
    }
    var out = '';
    /** @type {unknown[][]} */
    var open = [];
    /**
     * @param {string} s
     * @param {boolean} quote
     * @returns {Generator<number, void, unknown>}
     */
    function* write(s, quote) {
      for (var at = 0; at < s.length;) {
        var end = cutAt(s, at, TEXT_PIECE);
        out += quote ? JSON.stringify(s.slice(at, end)).slice(1, -1) : s.slice(at, end);
        if (out.length >= TEXT_PIECE) {
          shell.put_text(id, index++, out);
          out = '';
        }
        yield end - at;
        at = end;
      }
    }
    /**
     * @param {Parts} p
     * @returns {Generator<number, void, unknown>}
     */
    function* writeParts(p) {
      for (var t = 0; t < p.text.length; t++) {
        yield* write(/** @type {string} */ (p.text[t]), false);
        if (t < p.large.length) yield* writeLarge(p.large[t]);
      }
    }
    /**
     * @param {string | unknown[]} v
     * @returns {Generator<number, void, unknown>}
     */
    function* writeLarge(v) {
      if (typeof v === 'string') {
        out += '"';
        yield* write(v, true);
        out += '"';
        return;
      }
      open.push(v);
      out += '[';
      for (var i = 0; i < v.length; i++) {
        if (i) out += ',';
        var item = itemParts(v, i, open);
        if (item) yield* writeParts(item);
        else out += 'null';
      }
      out += ']';
      open.pop();
    }
    yield* writeParts(parts);
    // Short after all (a long array of short items): one message, as any short call.
    if (index === 0) shell.call(id, name, out);
    else shell.call_joined(id, index, name, out);
  }
  // The transport may appear a little after document creation: connect as soon as it is there.
  function connect() {
    if (!window.qt || !qt.webChannelTransport) {
      setTimeout(connect, 0);
      return;
    }
    new QWebChannel(qt.webChannelTransport, onChannel);
  }
  /** @param {{ objects: { shell: NativeShell } }} channel */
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
        if (xhr.status !== 200 && xhr.status !== 0) /** @type {Pending} */ (p).reject(LOST_ANSWER);
        else if (!ascii) settle(/** @type {Pending} */ (p), ok, xhr.responseText);
        else
          /** @type {Blob} */ (xhr.response).text().then(
            function (text) {
              settle(/** @type {Pending} */ (p), ok, text);
            },
            function () {
              /** @type {Pending} */ (p).reject(LOST_ANSWER);
            },
          );
      };
      xhr.onerror = function () {
        /** @type {Pending} */ (p).reject(LOST_ANSWER);
      };
      xhr.send();
    });
    shell.events.connect(function (batch) {
      /** @type {[string, unknown][]} */
      var list;
      try {
        list = JSON.parse(batch);
      } catch {
        return;
      }
      for (var i = 0; i < list.length; i++) {
        var set = listeners.get(list[i][0]);
        if (!set) continue;
        set.forEach(function (handler) {
          try {
            handler(list[i][1]);
          } catch (e) {
            setTimeout(function () {
              throw e;
            });
          }
        });
      }
    });
    resolveReady(shell);
  }
  connect();

  /**
   * @param {string} name
   * @param {Record<string, unknown>} [args]
   */
  function invoke(name, args) {
    name = String(name);
    if (args == null) args = {};
    /** @type {string[]} */
    var candidates;
    /** @type {Parts} */
    var parts;
    try {
      candidates = byteCandidates(name, args);
      parts = textParts(args, candidates, null);
    } catch (e) {
      return Promise.reject(String(e));
    }
    return ready.then(function (shell) {
      return new Promise(function (resolve, reject) {
        var id = String(++seq);
        pending.set(id, { resolve: resolve, reject: reject });
        send(id, sendCall(shell, id, name, args, parts, candidates));
      });
    });
  }

  /**
   * @param {string} name
   * @param {Listener} handler
   */
  function listen(name, handler) {
    if (!listeners.has(name)) listeners.set(name, new Set());
    /** @type {Listener} */
    var entry = function (payload) {
      handler(payload);
    };
    /** @type {Set<Listener>} */ (listeners.get(name)).add(entry);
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
  window.alert = function (message) {
    invoke('dialog|message', { message: String(message), kind: 'info' });
  };
  window.confirm = function () {
    return false;
  };

  // Links opened in a new window, or clicked with Ctrl or Shift, go to the system handler, unless
  // a handler of the page already took the click.
  window.addEventListener('click', function (e) {
    if (e.defaultPrevented || e.button !== 0 || e.altKey || e.metaKey) return;
    var el = /** @type {Element | null} */ (e.target);
    var a = el && el.closest ? /** @type {HTMLAnchorElement | null} */ (el.closest('a[href]')) : null;
    if (!a) return;
    if (a.target !== '_blank' && !e.ctrlKey && !e.shiftKey) return;
    var url = a.href;
    if (!/^(https?|mailto|tel):/i.test(url)) return;
    e.preventDefault();
    invoke('opener|open_url', { url: url }).catch(function () {});
  });

  // The window drag region: an element marked data-drag-region (its whole subtree when "deep"),
  // except on controls and inside elements marked "false".
  var CONTROL =
    'button, a, input, textarea, select, label, [contenteditable="true"], [role="button"], [role="tab"], ' +
    '[role="menuitem"], [role="checkbox"], [role="switch"], [role="radio"], [role="slider"], [role="option"], [role="link"]';
  /** @param {Element | null} target */
  function inDragRegion(target) {
    if (!target || !target.closest) return false;
    var region = target.closest('[data-drag-region]');
    if (!region || region.getAttribute('data-drag-region') === 'false') return false;
    if (region !== target && region.getAttribute('data-drag-region') !== 'deep') return false;
    var control = target.closest(CONTROL);
    return !(control && region.contains(control));
  }
  document.addEventListener('mousedown', function (e) {
    if (e.button !== 0 || !inDragRegion(/** @type {Element | null} */ (e.target))) return;
    if (e.detail === 2) invoke('window|toggle_maximize', {}).catch(function () {});
    else if (e.detail === 1) invoke('window|start_dragging', {}).catch(function () {});
  });
})();
