#!/usr/bin/env python3
"""Moves the X window ARGV[1] (its id) to ARGV[2], ARGV[3] of the screen, as a window manager would place it."""
import ctypes
import ctypes.util
import sys

x11 = ctypes.CDLL(ctypes.util.find_library("X11"))
x11.XOpenDisplay.restype = ctypes.c_void_p
x11.XMoveWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int]
x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]

display = x11.XOpenDisplay(None)
if not display:
    sys.exit("no display")
x11.XMoveWindow(display, int(sys.argv[1], 0), int(sys.argv[2]), int(sys.argv[3]))
x11.XSync(display, 0)
