#!/usr/bin/env python3
"""Writes what the X screen shows now to ARGV[1] as a PPM picture (24-bit): the whole root window, or the
rectangle ARGV[2..5] (x, y, width, height) of it."""
import ctypes
import ctypes.util
import sys

x11 = ctypes.CDLL(ctypes.util.find_library("X11"))


class XImage(ctypes.Structure):
    # The leading fields of Xlib's XImage, as far as the pixels need.
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int), ("format", ctypes.c_int),
                ("data", ctypes.POINTER(ctypes.c_ubyte)), ("byte_order", ctypes.c_int), ("bitmap_unit", ctypes.c_int),
                ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int), ("depth", ctypes.c_int),
                ("bytes_per_line", ctypes.c_int), ("bits_per_pixel", ctypes.c_int)]


x11.XOpenDisplay.restype = ctypes.c_void_p
x11.XDefaultRootWindow.restype = ctypes.c_ulong
x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
x11.XDefaultScreen.argtypes = [ctypes.c_void_p]
x11.XDisplayWidth.argtypes = [ctypes.c_void_p, ctypes.c_int]
x11.XDisplayHeight.argtypes = [ctypes.c_void_p, ctypes.c_int]
x11.XGetImage.restype = ctypes.POINTER(XImage)
x11.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint, ctypes.c_uint,
                          ctypes.c_ulong, ctypes.c_int]

display = x11.XOpenDisplay(None)
if not display:
    sys.exit("no display")
screen = x11.XDefaultScreen(display)
left, top = 0, 0
width, height = x11.XDisplayWidth(display, screen), x11.XDisplayHeight(display, screen)
if len(sys.argv) == 6:
    left, top, width, height = (int(a) for a in sys.argv[2:6])
ZPIXMAP = 2
image = x11.XGetImage(display, x11.XDefaultRootWindow(display), left, top, width, height, 0xFFFFFFFF, ZPIXMAP)
if not image:
    sys.exit("the screen could not be read")
frame = image.contents
if frame.bits_per_pixel != 32:
    sys.exit(f"{frame.bits_per_pixel} bits a pixel: only 32 are read")
raw = ctypes.string_at(frame.data, frame.bytes_per_line * height)
pixels = bytearray(width * height * 3)
for y in range(height):
    row = raw[y * frame.bytes_per_line: y * frame.bytes_per_line + width * 4]
    # Little-endian 32-bit pixels hold blue, green, red, padding.
    pixels[y * width * 3: (y + 1) * width * 3: 3] = row[2::4]
    pixels[y * width * 3 + 1: (y + 1) * width * 3: 3] = row[1::4]
    pixels[y * width * 3 + 2: (y + 1) * width * 3: 3] = row[0::4]
with open(sys.argv[1], "wb") as out:
    out.write(b"P6\n%d %d\n255\n" % (width, height))
    out.write(pixels)
