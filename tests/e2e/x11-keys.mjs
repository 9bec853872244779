// The application's native boxes and dialogs lie outside the page: tests find and answer them
// through the X server, with the X and XTEST libraries the application itself links.
import { execFileSync } from 'node:child_process';

const XTEST = `
import ctypes, sys
from ctypes import c_void_p, c_ulong, c_int, c_char_p, POINTER, byref
x = ctypes.CDLL('libX11.so.6'); xt = ctypes.CDLL('libXtst.so.6')
x.XOpenDisplay.restype = c_void_p; x.XOpenDisplay.argtypes = [c_char_p]
x.XGetInputFocus.argtypes = [c_void_p, POINTER(c_ulong), POINTER(c_int)]
x.XStringToKeysym.restype = c_ulong; x.XStringToKeysym.argtypes = [c_char_p]
x.XKeysymToKeycode.restype = ctypes.c_ubyte; x.XKeysymToKeycode.argtypes = [c_void_p, c_ulong]
xt.XTestFakeKeyEvent.argtypes = [c_void_p, ctypes.c_uint, c_int, c_ulong]
x.XSync.argtypes = [c_void_p, c_int]
d = x.XOpenDisplay(None)
if not d: sys.exit('no X display')
code = lambda name: x.XKeysymToKeycode(d, x.XStringToKeysym(name.encode()))
if sys.argv[1] == 'focus':
    w = c_ulong(); r = c_int(); x.XGetInputFocus(d, byref(w), byref(r)); print(w.value)
else:
    # "Control_L+a" holds the modifier around the key.
    for combo in sys.argv[2:]:
        keys = [code(k) for k in combo.split('+')]
        for k in keys: xt.XTestFakeKeyEvent(d, k, 1, 0)
        for k in reversed(keys): xt.XTestFakeKeyEvent(d, k, 0, 0)
        x.XSync(d, 0)
`;

/**
 * @param {string} display
 * @param {string[]} args
 */
const run = (display, ...args) =>
  execFileSync('python3', ['-c', XTEST, ...args], { env: { ...process.env, DISPLAY: display } })
    .toString()
    .trim();

/** The X window that holds the keyboard focus on the app's display. */
export const xFocus = (/** @type {{ display: string }} */ app) => run(app.display, 'focus');

/** Presses keys (X keysym names, "Control_L+a" for combinations) on the app's display. */
export const xKeys = (/** @type {{ display: string }} */ app, /** @type {string[]} */ ...keys) =>
  run(app.display, 'keys', ...keys);
