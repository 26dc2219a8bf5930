#!/usr/bin/env python3
"""Pointer input at given moments of the wall clock, through the XTest
extension of $DISPLAY: for input timed around another program's own moments
(a timer's tick), which an xdotool run started per request cannot hit to the
millisecond. Run by scripts/input-bridge.js.

Standard input: one JSON object {"steps": [...], "watch": {...}}, each step
  {"at": <ms since the epoch>, "op": "move", "x": <root x>, "y": <root y>}
  {"at": <ms since the epoch>, "op": "down" | "up", "button": 1..5}
in order of time. Each step is sent (and flushed) at its moment, or at once
when that has passed. Standard output: a JSON array of the moments (ms since
the epoch, fractional) each step was sent.

With "watch", the screen is read between the steps as well:
  {"points": [{"step": <index>, "x": <root x>, "y": <root y>,
               "color": "rrggbb", "tolerance": <per channel>}, ...],
   "timeout": <ms after the last step>}
Each point is looked at from the moment its step was sent on, until the
pixel there shows its color, read alone (XGetSubImage of one pixel) as often
as the steps leave time for. Standard output is then {"sent": [...], "seen":
[<ms since the epoch, or null>, ...]}, "seen" in the order of the points:
the moment right after the first reading that showed it.
"""
import ctypes
import json
import sys
import time

x11 = ctypes.CDLL('libX11.so.6')
xtst = ctypes.CDLL('libXtst.so.6')


class XImage(ctypes.Structure):
    # The leading fields of Xlib's XImage, up to the colour masks.
    _fields_ = [
        ('width', ctypes.c_int), ('height', ctypes.c_int), ('xoffset', ctypes.c_int),
        ('format', ctypes.c_int), ('data', ctypes.POINTER(ctypes.c_ubyte)),
        ('byte_order', ctypes.c_int), ('bitmap_unit', ctypes.c_int),
        ('bitmap_bit_order', ctypes.c_int), ('bitmap_pad', ctypes.c_int),
        ('depth', ctypes.c_int), ('bytes_per_line', ctypes.c_int),
        ('bits_per_pixel', ctypes.c_int), ('red_mask', ctypes.c_ulong),
        ('green_mask', ctypes.c_ulong), ('blue_mask', ctypes.c_ulong),
    ]


x11.XOpenDisplay.restype = ctypes.c_void_p
x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
x11.XFlush.argtypes = [ctypes.c_void_p]
x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
x11.XDefaultRootWindow.restype = ctypes.c_ulong
x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
x11.XGetImage.restype = ctypes.POINTER(XImage)
x11.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                          ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
x11.XGetSubImage.restype = ctypes.POINTER(XImage)
x11.XGetSubImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                             ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int,
                             ctypes.POINTER(XImage), ctypes.c_int, ctypes.c_int]
x11.XFree.argtypes = [ctypes.c_void_p]
xtst.XTestFakeMotionEvent.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int, ctypes.c_int, ctypes.c_ulong]
xtst.XTestFakeButtonEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]

ALL_PLANES = 0xFFFFFFFF
Z_PIXMAP = 2


def now_ms():
    return time.time() * 1000.0


def wait_until(at):
    # Sleep to within 2 ms of the moment, then spin: a sleep alone wakes late
    # by a scheduler's slice on a loaded machine.
    while True:
        left = at - now_ms()
        if left <= 0:
            return
        if left > 2:
            time.sleep((left - 2) / 1000.0)


def send(display, step):
    op = step['op']
    if op == 'move':
        xtst.XTestFakeMotionEvent(display, -1, int(step['x']), int(step['y']), 0)
    elif op in ('down', 'up'):
        xtst.XTestFakeButtonEvent(display, int(step['button']), 1 if op == 'down' else 0, 0)
    else:
        sys.exit('timed-input: unknown step %r' % op)
    x11.XFlush(display)


def shift_of(mask):
    shift = 0
    while mask and not mask & 1:
        mask >>= 1
        shift += 1
    return shift


class Watcher:
    """Reads single pixels of the root window and tells whether they show a
    colour."""

    def __init__(self, display):
        self.display = display
        self.root = x11.XDefaultRootWindow(display)
        self.image = x11.XGetImage(display, self.root, 0, 0, 1, 1, ALL_PLANES, Z_PIXMAP)
        if not self.image:
            sys.exit('timed-input: XGetImage failed')
        image = self.image.contents
        if image.bits_per_pixel != 32:
            sys.exit('timed-input: %d bits a pixel' % image.bits_per_pixel)
        self.masks = [(image.red_mask, shift_of(image.red_mask)),
                      (image.green_mask, shift_of(image.green_mask)),
                      (image.blue_mask, shift_of(image.blue_mask))]

    def shows(self, point):
        x11.XGetSubImage(self.display, self.root, point['x'], point['y'], 1, 1,
                         ALL_PLANES, Z_PIXMAP, self.image, 0, 0)
        data = self.image.contents.data
        value = data[0] | data[1] << 8 | data[2] << 16 | data[3] << 24
        want = int(point['color'], 16)
        tolerance = int(point.get('tolerance', 0))
        for i, (mask, shift) in enumerate(self.masks):
            channel = (value & mask) >> shift
            wanted = (want >> (16 - 8 * i)) & 0xFF
            if abs(channel - wanted) > tolerance:
                return False
        return True

    def close(self):
        # The data and the structure, as XDestroyImage frees them for an
        # image that XGetImage made.
        x11.XFree(ctypes.cast(self.image.contents.data, ctypes.c_void_p))
        x11.XFree(ctypes.cast(self.image, ctypes.c_void_p))


def main():
    request = json.load(sys.stdin)
    steps = request['steps']
    watch = request.get('watch')
    display = x11.XOpenDisplay(None)
    if not display:
        sys.exit('timed-input: cannot open the display')
    sent = []
    if not watch:
        for step in steps:
            wait_until(float(step['at']))
            send(display, step)
            sent.append(now_ms())
        x11.XSync(display, 0)
        x11.XCloseDisplay(display)
        json.dump(sent, sys.stdout)
        return
    points = watch['points']
    watcher = Watcher(display)
    seen = [None] * len(points)
    deadline = None
    while True:
        if len(sent) < len(steps) and now_ms() >= float(steps[len(sent)]['at']):
            send(display, steps[len(sent)])
            sent.append(now_ms())
            if len(sent) == len(steps):
                deadline = sent[-1] + float(watch.get('timeout', 1000))
            continue
        # Only the points whose step has gone and that have not shown yet.
        for i, point in enumerate(points):
            if seen[i] is None and point['step'] < len(sent) and watcher.shows(point):
                seen[i] = now_ms()
        moment = now_ms()
        if deadline is not None and (moment > deadline or all(s is not None for s in seen)):
            break
    watcher.close()
    x11.XSync(display, 0)
    x11.XCloseDisplay(display)
    json.dump({'sent': sent, 'seen': seen}, sys.stdout)


main()
