#!/usr/bin/env python3
"""Pointer input at given moments of the wall clock, through the XTest
extension of $DISPLAY: for input timed around another program's own moments
(a timer's tick), which an xdotool run started per request cannot hit to the
millisecond. Run by scripts/input-bridge.js.

Standard input: one JSON object {"steps": [...]}, each step
  {"at": <ms since the epoch>, "op": "move", "x": <root x>, "y": <root y>}
  {"at": <ms since the epoch>, "op": "down" | "up", "button": 1..5}
in order of time. Each step is sent (and flushed) at its moment, or at once
when that has passed. Standard output: a JSON array of the moments (ms since
the epoch, fractional) each step was sent.
"""
import ctypes
import json
import sys
import time

x11 = ctypes.CDLL('libX11.so.6')
xtst = ctypes.CDLL('libXtst.so.6')
x11.XOpenDisplay.restype = ctypes.c_void_p
x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
x11.XFlush.argtypes = [ctypes.c_void_p]
x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
xtst.XTestFakeMotionEvent.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int, ctypes.c_int, ctypes.c_ulong]
xtst.XTestFakeButtonEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]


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


def main():
    request = json.load(sys.stdin)
    steps = request['steps']
    display = x11.XOpenDisplay(None)
    if not display:
        sys.exit('timed-input: cannot open the display')
    sent = []
    for step in steps:
        wait_until(float(step['at']))
        op = step['op']
        if op == 'move':
            xtst.XTestFakeMotionEvent(display, -1, int(step['x']), int(step['y']), 0)
        elif op in ('down', 'up'):
            xtst.XTestFakeButtonEvent(display, int(step['button']), 1 if op == 'down' else 0, 0)
        else:
            sys.exit('timed-input: unknown step %r' % op)
        x11.XFlush(display)
        sent.append(now_ms())
    x11.XSync(display, 0)
    x11.XCloseDisplay(display)
    json.dump(sent, sys.stdout)


main()
