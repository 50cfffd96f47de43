#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets into fuzz/corpus/<target>/.

Seeds are replies of the emulated camera (tools/qvcam), the examples of the
protocol descriptions and a few files, each with the settings prefix its
target takes off the front of its input (see the target's source). Run it
again after changing a target's prefix; libFuzzer keeps its own finds
elsewhere."""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


def u32(v):
    return struct.pack("<I", v & 0xFFFFFFFF)


def u8(v):
    return bytes([v & 0xFF])


def write(target, seeds):
    folder = os.path.join(HERE, "corpus", target)
    os.makedirs(folder, exist_ok=True)
    for old in os.listdir(folder):
        os.remove(os.path.join(folder, old))
    for name, data in seeds.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data if isinstance(data, bytes) else data.encode("latin-1"))


# Replies of the emulated camera, as it sends them.
RDSET = b"Ok {begin-base64\\\r\n/////////////////////w==\\\r\n==== } \r\n"
PRESET = (b'preset : {ei1 : "ei1.25 0.082 0.100 0.344 0.400 0.702 0.800", ei2 : "ei1.6 0.068 0.100 0.299 '
          b'0.400 0.460 0.600 0.622 0.800", ei3 : "ei2.0 0.056 0.100 0.120 0.200 0.258 0.400 0.403 0.600 '
          b'0.476 0.700"}\r\n')
SHUTTER = (b"SERRCV: vshutter id: 7\nSERRCV: product: QvShutter\nSERRCV: s/n: 1234\nSERRCV: rev: B\n"
           b"SERRCV: board: QSB2\nSERRCV: vshutter sw: 2.5\n\r")
ABC_BLOCK = b"begin-base64\\\r\nYWJj\\\r\n==== } \r\n"
C1 = (b'c1 : {aexpcomp : 0.0000, aexpmode : 0, cam : {membpp : 12, syncimg : 0}, decimation : 1, '
      b'edrexp : 0, exp : 990000, res : 1280 x 800, state : {STR TRG }, trigtime : {frac : 0, secs : 0}}\r\n')

write("base64", {
    "abc_room3": u32(3) + ABC_BLOCK,
    "abc_room10": u32(10) + ABC_BLOCK,
    "rdset_block": u32(16) + RDSET[4:],
    "blank_inside": u32(10) + b"begin-base64\\\r\nYW Jj====",
    "data_after_pad": u32(10) + b"begin-base64\\\r\nYQ==YQ",
    "bad_slash": u32(10) + b"begin-base64\\\r\nYWJj\\x",
    "cut_group": u32(10) + b"begin-base64\\\r\nYWJ",
})
write("flash_reply", {
    "emulator_rdset": u32(15) + RDSET,
    "abc": u32(2) + b"Ok {" + ABC_BLOCK,
    "lower_ok": u32(2) + b"ok {" + ABC_BLOCK,
    "refused": u32(15) + b"ERR: range\r\n",
})
write("discovery_reply", {
    "qv16": b'QV16 17115 16001 21001 "QvEmu"',
    "qv16_no_name": b"QV16 7115 16001 21001",
    "qv7": b"QV7 7115",
})
write("command_reply", {
    "value": u8(0) + u32(20000) + b"hwver : 16001\r\n",
    "group": u8(0) + u32(20000) + C1,
    "err_name": u8(0) + u32(20000) + b"ERR: name\r\n",
    "err_not_clean": u8(0) + u32(20000) + b"ERR: not clean: parameters changed\r\n",
    "err_busy": u8(0) + u32(20000) + b"ERR: storvex is busy\r\n",
    "err_other": u8(0) + u32(20000) + b"ERRno colon\r\n",
    "continued": u8(0) + u32(20000) + b"text : \"one\\\r\ntwo\"\r\n",
    "crlf_only": u8(0) + u32(20000) + b"\r\n",
    "lone_lf": u8(0) + u32(20000) + b"mode : 0\n",
    "over_long": u8(0) + u32(40) + b"name : " + b"x" * 80 + b"\r\n",
    "console_shutter": u8(1) + SHUTTER,
})
write("camera_vars", {
    "int": u32(100) + b"hwver : 16001\r\n",
    "hex": u32(100) + b"mdepths : 0x1000\r\n",
    "double": u32(100) + b"fstop : 4.0\r\n",
    "string": u32(260) + b'name : "QvEmu"\r\n',
    "ip": u32(260) + b'ip : "192.168.0.1"\r\n',
    "time": u32(100) + b"trigtime : {frac : 500000, secs : 100}\r\n",
    "description": u32(100) + b'comment : "line one\\nline two"\r\n',
    "group": u32(100) + C1,
    "err": u32(100) + b"ERR: name\r\n",
})


def image(reply, bits=16, fmt=1, flash=0, left=0, first=0, xmax=1280, ymax=800, cine=1, count=1, flashsize=0):
    # fmt is an index into the target's table of requested formats
    out = u8(1 if bits == 16 else 0) + u32(fmt) + u8(flash) + u8(left) + u8(first)
    out += (u8(1) if xmax == 0 else u8(0) + u32(xmax))
    out += (u8(1) if ymax == 0 else u8(0) + u32(ymax))
    return out + u32(cine) + u32(count) + u32(flashsize) + reply


write("image_reply", {
    "p10": image(b"OK! {cine : 1, res : 1280x800, fmt : 266}", fmt=3),
    "p12l": image(b"OK! {cine : 1, res : 1280x800, fmt : 524}", fmt=6),
    "plain8": image(b"OK! {cine : 1, res : 640x480, fmt : 8}", bits=8, fmt=1),
    "plain16": image(b"OK! {cine : 1, res : 640x480, fmt : 16}", fmt=2),
    "flash": image(b"OK! {fc : 2, res : 640x480, fmt : 516 : 7}", fmt=5, flash=1, flashsize=614400),
    "no_bound": image(b"OK! {cine : 0, res : 64x64}", fmt=0, xmax=0, ymax=0, count=10),
    "refused": image(b"ERR: no cine\r\n"),
})


def bmp(width, height, bits, pixels_fn, palette=True):
    stride = (width * bits + 31) // 32 * 4
    rows = abs(height)
    pal = b"".join(bytes([i, i, i, 0]) for i in range(256)) if bits == 8 and palette else b""
    offset = 14 + 40 + len(pal)
    data = b""
    for y in range(rows):
        row = b"".join(pixels_fn(x, y) for x in range(width))
        data += row + b"\0" * (stride - len(row))
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, bits, 0, len(data), 2835, 2835, 0, 0)
    head = b"BM" + struct.pack("<IHHI", offset + len(data), 0, 0, offset)
    return head + info + pal + data


def sim(frame_w, frame_h, xmax, ymax, cfa, four, file):
    return u32(frame_w - 1) + u32(frame_h - 1) + u32(xmax) + u32(ymax) + u32(cfa) + u8(four) + file


gray = bmp(8, 6, 8, lambda x, y: bytes([(x * 30 + y * 10) & 255]))
colour = bmp(5, 3, 24, lambda x, y: bytes([x * 40, y * 80, 200]))
topdown = bmp(4, -4, 24, lambda x, y: bytes([x * 60, 0, y * 60]))
write("sim_bmp", {
    "gray_centred": sim(16, 12, 32, 24, 0, 0, gray),
    "colour_bayer": sim(4, 2, 8, 8, 3, 0, colour),
    "colour_cropped": sim(2, 2, 4, 4, 1, 0, colour),
    "topdown_four_heads": sim(8, 8, 8, 8, 4, 1, topdown),
})
write("camera_list", {
    "two": b"c0a80002 c0a80003 ",
    "separators": b"7f000002,7f000003:{7f000004}\t7f000005\\",
})
write("dictionary_value", {
    "example": b"12345,3,16,7001,Model A,Lab cam",
    "emulator": b"21001,3,16,16001,Quorvan 16001,QvEmu",
    "empty_model": b"1,0,16,7001,,name",
})
write("simulated_pool", {
    "pairs": u32(63) + b"16001 21001 7001 7002 ",
    "braced": u32(2) + b"{16001:21001},{30001:5}",
})
write("port_descriptors", {
    "emulator": u32(2) + b"iodhv 0 trigger\nio 1 strobe ready",
    "six": u32(6) + b"io 1 trigin trigout NA\niod 2 memgateout fsyncin\niodhv 3 Core_strobe tcin\n"
                    b"ai 4 mstrobe\nio 5 swtrigger syncio\nio 6 NA NA",
    "features": u32(0) + b"aexp edr ramp modes genlock ports 2",
    "pulse": u32(1) + b"invert falling delay 1.500000 width 20.000000 filter 0.500000 ",
})
write("sensor_modes", {
    "emulator": u32(1) + b"Standard Binned NA",
    "tabs": u32(2) + b"\tStandard\t Binned \tna",
})
write("tone_curve", {
    "named": b"Default 0 0 0.5 0.6 1 1",
    "preset": b"0.082 0.100 0.344 0.400 0.702 0.800",
})
write("color_matrix", {
    "named": b"Daylight 1.52 -0.41 -0.11 -0.18 1.36 -0.18 0.02 -0.48 1.46",
    "off_diagonal": b"-0.41 -0.11 -0.18 -0.18 0.02 -0.48",
    "identity": b"1 0 0 0 1 0 0 0 1",
})
write("cine_states", {
    "emulator": u32(15) + b"cstats : {c0 : {DEF }, c1 : {STR TRG }, c2 : {ACT }, c3 : {INV }}\r\n",
    "many": u32(63) + b"cstats : {" + b", ".join(b"c%d : {STR }" % i for i in range(70)) + b"}\r\n",
})
write("ei_presets", {
    "emulator": u32(1000) + PRESET,
    "small_base": u32(400) + b'a : "ei1.25 x", b : "ei1.6 y", c : "ei3 z"',
})
write("shutter_info", {
    "emulator": u32(300) + SHUTTER,
    "cut": u32(20) + SHUTTER,
})
def stg(setup_bytes, hardadj_bytes, serial=21001, width=0, height=0, cut=None):
    # header: "ST" magic, the blocks' places and sizes, their 8-bit sums
    setup = bytearray(setup_bytes)
    struct.pack_into("<HH", setup, 140, 0x5453, setup_bytes)
    if setup_bytes >= 747:
        struct.pack_into("<I", setup, 743, serial)
    hardadj = bytearray(hardadj_bytes)
    struct.pack_into("<HH", hardadj, 0, 0x5248, hardadj_bytes)
    header = bytearray(88)
    header[0:4] = b"STX\0"
    struct.pack_into("<HH", header, 6, width, height)
    struct.pack_into("<II", header, 28, 88, setup_bytes)
    header[36] = sum(setup) & 0xFF
    struct.pack_into("<II", header, 40, 88 + setup_bytes, hardadj_bytes)
    header[48] = sum(hardadj) & 0xFF
    end = 88 + setup_bytes + hardadj_bytes
    struct.pack_into("<I", header, 52, end)
    struct.pack_into("<I", header, 64, end + width * height * 2)
    image = bytes(header + setup + hardadj) + bytes(width * height * 4)
    return image[:cut] if cut else image


def stg_seed(image, serial=21001, connected=1, bpp2=1, firewire=0):
    # offset bytes per pixel, connected, FireWire serial, serial, no map rooms
    return u8(bpp2) + u8(connected) + u8(firewire) + u32(serial) + u8(1) + u8(1) + image


write("stg_image", {
    "file": stg_seed(stg(10416, 940)),
    "flash": stg_seed(stg(6984, 940)),
    "short_form": stg_seed(stg(1596, 940), connected=0),
    "with_maps": stg_seed(stg(1596, 940, width=8, height=4)),
    "other_serial": stg_seed(stg(1596, 940), serial=5),
    "cut": stg_seed(stg(1596, 940, cut=1000)),
    "smallest_blocks": stg_seed(stg(144, 4)),
})
write("debug_mask", {
    "one": b"1",
    "blanks": b"0000 0001 1",
    "all": b"1" * 32,
})


def pgm(w, h, values, head=None):
    text = (head or "P5 %d %d 65535\n" % (w, h)).encode("latin-1")
    return text + b"".join(struct.pack(">H", v) for v in values)


# width, height, coefficient index, then the calibration file.
write("pgm", {
    "gains": u32(4) + u32(2) + u32(0) + pgm(4, 2, [1, 2, 3, 4, 5, 6, 7, 65535]),
    "offsets": u32(4) + u32(2) + u32(1) + pgm(4, 2, [0, 32007, 65534, 65535, 16, 17, 18, 19]),
    "blank_lines": u32(2) + u32(1) + u32(0) + pgm(2, 1, [9, 10], "P5\n\n\t2 1\r\n65535\n"),
    "header_only": u32(4) + u32(2) + u32(0) + pgm(4, 2, []),
    "eight_bit": u32(1) + u32(1) + u32(0) + pgm(1, 1, [1], "P5 1 1 255\n"),
})


def tengig(bits16, p12l, width, height, cam_width, count, size, frames):
    """An input of fuzz_tengig_frames: the header, the read, then frames of
    the camera in sequence, each (flags, image bytes)."""
    head = u8(bits16) + u8(p12l) + u8(0) + u32(width) + u8(0) + u32(height + 8)
    head += u8(0) + u32(cam_width) + u32(count) + u32(size - 1) + u32(len(frames))
    for flags, data in frames:
        head += u8(flags) + u32(len(data)) + data
    return head


write("tengig_frames", {
    "two_images": tengig(0, 0, 64, 4, 64, 2, 320, [(0, bytes(range(256)) + bytes(64))]),
    "clipped_in_two_frames": tengig(1, 0, 32, 4, 64, 1, 160, [(0, bytes(200)), (0, bytes(200))]),
    "p12l_other_source_first": tengig(0, 1, 16, 2, 16, 1, 48, [(1, bytes(48)), (0, bytes(48))]),
})
