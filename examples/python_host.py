#!/usr/bin/env python3
"""An example host in Python, with nothing but ctypes from the standard library.

It does what c_host.c does: loads liblumbra.so, checks that its own
declaration of the record (below, the layout of include/lumbra.h) matches
the library's, draws its own progress bar from the progress callback, scans
a thumbnail of the film holder and aborts a frame scan from the callback.

    python_host.py [--library PATH] [--console-progress] [--silent] [--layout]

The library is PATH, else $LUMBRA_LIBRARY, else liblumbra.so.0 on the loader
path. --console-progress leaves the library's own in-place progress lines on;
--silent gives the library a null output handle; --layout prints the offset
of every field of the record and exits.

The host writes its own lines to standard error ("host: ..." results,
"== title: text" stages, the bar, "-- title ended (101)"); the library's
messages go to its output handle, standard output unless --silent.
Exit code 0 when every step went as expected.
"""
import ctypes
import os
import sys

GLOBALS_SIZE = 229484


class LumbraProgress(ctypes.Structure):
    _layout_ = "ms"  # packed below; the same on every platform
    _pack_ = 1
    _fields_ = [
        ("title", ctypes.c_char * 32),
        ("text", ctypes.c_char * 64),
        ("value", ctypes.c_int32),  # -1 new stage, 0..100 percent, 101/102 ended
        ("callback", ctypes.c_uint32),  # non-zero while a callback is set
    ]


class LumbraGlobals(ctypes.Structure):
    """The record, little-endian and packed; handle and pointer fields are
    32-bit slots on every build (see include/lumbra.h)."""

    _layout_ = "ms"
    _pack_ = 1
    _fields_ = [
        ("size", ctypes.c_uint32),
        ("show_progress", ctypes.c_int32),
        ("step", ctypes.c_int32),
        ("testing", ctypes.c_int32),
        ("neg_mode", ctypes.c_int32),
        ("ae", ctypes.c_int32),
        ("raw", ctypes.c_int32),
        ("tif", ctypes.c_int32),
        ("export_", ctypes.c_int32),
        ("dark", ctypes.c_int32),
        ("film_status", ctypes.c_uint8 * 28),
        ("lamp", ctypes.c_uint8 * 10),
        ("scan_mode", ctypes.c_uint8 * 38),
        ("window", ctypes.c_uint8 * 72),
        ("max_transfer", ctypes.c_uint32),
        ("data_event", ctypes.c_int32),
        ("gain", ctypes.c_int32 * 3),
        ("offset", ctypes.c_int32 * 3),
        ("shutter", ctypes.c_int32 * 3),
        ("in_bits", ctypes.c_int32),
        ("boost", ctypes.c_int32 * 3),
        ("speed", ctypes.c_int32),
        ("frame_setting", ctypes.c_int32),
        ("debug_stack", ctypes.c_int32),
        ("max_shutter", ctypes.c_int32),
        ("ae_speed", ctypes.c_int32),
        ("first_sample", ctypes.c_int32),
        ("scan_record", ctypes.c_uint8 * 48),
        ("pixel_cal", (ctypes.c_int32 * 2) * 12120),  # {offset, multiplier}
        ("out8", ctypes.c_uint8 * 65536),
        ("out8i", ctypes.c_uint8 * 65536),
        ("out_table", ctypes.c_uint32),
        ("current_dir", ctypes.c_char * 256),
        ("raw_name", ctypes.c_char * 256),
        ("scan_name", ctypes.c_char * 256),
        ("thumb_name", ctypes.c_char * 256),
        ("progress", LumbraProgress),
    ]


ProgressCallback = ctypes.CFUNCTYPE(None, ctypes.c_void_p)


def layout():
    """Every field's offset, as "name offset" lines (nested ones dotted)."""
    lines = []
    for name, _ in LumbraGlobals._fields_:
        lines.append(f"{name} {getattr(LumbraGlobals, name).offset}")
    base = LumbraGlobals.progress.offset
    for name, _ in LumbraProgress._fields_:
        lines.append(f"progress.{name} {base + getattr(LumbraProgress, name).offset}")
    lines.append(f"sizeof {ctypes.sizeof(LumbraGlobals)}")
    return lines


def say(text):
    sys.stderr.write(text)
    sys.stderr.flush()


class Host:
    BAR_WIDTH = 40

    def __init__(self, lib):
        self.lib = lib
        self.bar_open = False
        self.frame_seen = False
        self.abort_sent = False
        # ctypes frees a callback object that nobody holds: keep it here.
        self.callback = ProgressCallback(self.on_progress)

    def end_bar(self):
        if self.bar_open:
            say("\n")
        self.bar_open = False

    def on_progress(self, address):
        """Runs on the library's working thread; the operation waits."""
        p = LumbraProgress.from_address(address)
        title = p.title.decode("latin-1")
        if p.value == -1:
            # Stage texts may carry their own line end ("\r", "\r\n").
            text = p.text.decode("latin-1").rstrip("\r\n ")
            self.end_bar()
            say(f"== {title}: {text}\n" if text else f"== {title}\n")
        elif 0 <= p.value <= 100:
            done = p.value * self.BAR_WIDTH // 100
            say(f"\r  [{'#' * done}{' ' * (self.BAR_WIDTH - done)}] {p.value:3d}%")
            self.bar_open = True
        else:
            self.end_bar()
            say(f"-- {title} ended ({p.value})\n")

        if title.startswith("Scan frame"):
            self.frame_seen = True
            # The first percentage of the frame scan: enough, stop it.
            if not self.abort_sent and 0 <= p.value <= 100:
                self.lib.LUM_SetAbort()
                self.abort_sent = True
                self.end_bar()
                say(f"host: abort requested at {p.value}%\n")


def declare(lib):
    """Argument and result types of the entry points this host uses."""
    c_int, c_char_p, c_void_p = ctypes.c_int, ctypes.c_char_p, ctypes.c_void_p
    p_int = ctypes.POINTER(c_int)
    signatures = {
        "LUM_BOJ": (c_int, []),
        "LUM_EOJ": (c_int, []),
        "LUM_ProcessWord": (c_int, [c_char_p]),
        "LUM_Thumbnail": (c_int, [c_char_p]),
        "LUM_GetHandles": (None, [p_int, p_int, p_int]),
        "LUM_SetHandles": (None, [c_int, c_int, c_int]),
        "LUM_GlobalsLoc": (c_void_p, []),
        "LUM_SetCallback": (c_void_p, [ProgressCallback]),
        "LUM_SetAbort": (None, []),
    }
    for name, (restype, argtypes) in signatures.items():
        function = getattr(lib, name)  # AttributeError when it is missing
        function.restype = restype
        function.argtypes = argtypes
    try:
        lib.LUM_Scan.restype = c_int
        lib.LUM_Scan.argtypes = [c_char_p, c_int, c_int]
        return True
    except AttributeError:
        return False


def main(argv):
    path = os.environ.get("LUMBRA_LIBRARY") or "liblumbra.so.0"
    console_progress = silent = False
    args = iter(argv[1:])
    for arg in args:
        if arg == "--library":
            path = next(args, path)
        elif arg == "--console-progress":
            console_progress = True
        elif arg == "--silent":
            silent = True
        elif arg == "--layout":
            print("\n".join(layout()))
            return 0
        else:
            say(f"usage: {argv[0]} [--library PATH] [--console-progress] [--silent] [--layout]\n")
            return 2

    try:
        lib = ctypes.CDLL(path)
    except OSError as error:
        say(f"host: cannot load {path}: {error}\n")
        return 1
    say(f"host: library {path}\n")
    try:
        has_scan = declare(lib)
    except AttributeError as error:
        say(f"host: the library lacks an entry point: {error}\n")
        return 1
    if not has_scan:
        say("host: LUM_Scan not exported\n")

    # Keep standard input, keep (or drop) the output, and drop the console:
    # this host stops operations itself, and the library would otherwise poll
    # the terminal for Esc. The console descriptor is no longer used.
    handles = [ctypes.c_int(), ctypes.c_int(), ctypes.c_int()]
    lib.LUM_GetHandles(*(ctypes.byref(h) for h in handles))
    given_input, console, output = (h.value for h in handles)
    lib.LUM_SetHandles(given_input, -1, -1 if silent else output)
    if console >= 0:
        os.close(console)

    r = lib.LUM_BOJ()
    say(f"host: LUM_BOJ {r}\n")
    if r != 0:
        lib.LUM_EOJ()
        return 1

    host = Host(lib)
    address = lib.LUM_GlobalsLoc()
    same = lib.LUM_SetCallback(host.callback)  # after BOJ, which clears it
    say(f"host: LUM_GlobalsLoc {address:#x}\nhost: LUM_SetCallback {same:#x}\n")
    g = LumbraGlobals.from_address(address)
    say(f"host: size {g.size}\n")
    if address != same or g.size != GLOBALS_SIZE or ctypes.sizeof(LumbraGlobals) != GLOBALS_SIZE:
        say("host: the record does not match this host's declaration\n")
        lib.LUM_EOJ()
        return 1
    # The bar is ours; the library's console lines would only repeat it.
    if not console_progress:
        g.show_progress = 0

    g.thumb_name = b"host-thumb00+.tif"
    thumb = lib.LUM_Thumbnail(g.thumb_name)
    host.end_bar()
    say(f"host: LUM_Thumbnail {thumb}\n")

    scan = -1
    if has_scan:
        scan = lib.LUM_Scan(g.scan_name, 0, 0)
        host.end_bar()
        say(f"host: LUM_Scan {scan}\n")

    # Operations called directly never clear an abort; any word does. This
    # one is outside the vocabulary and does nothing else.
    word = lib.LUM_ProcessWord(b"continue")
    say(f"host: LUM_ProcessWord {word}\n")

    lib.LUM_SetCallback(ProgressCallback())  # null: no callback
    say(f"host: LUM_EOJ {lib.LUM_EOJ()}\n")

    ok = thumb == 0 and word == 0 and (not has_scan or (scan == 1 and host.abort_sent))
    if has_scan and not host.frame_seen:
        say("host: the frame scan reported no stage\n")
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv))
