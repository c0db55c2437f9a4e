"""Writes the pixels of a PNG image as a C++ array of 0xAARRGGBB values, row
after row, so that a program can take its icon as it is rather than decode
it at each start.

Reads the images that our icons are: 8 bits per channel, RGBA, not
interlaced. Anything else is refused rather than guessed at.

usage: png_pixels.py <image.png> <output.cpp> <symbol> <header>
"""
import struct
import sys
import zlib

SIGNATURE = b"\x89PNG\r\n\x1a\n"
RGBA = 6
CHANNELS = 4


def chunks(data):
    offset = len(SIGNATURE)
    while offset < len(data):
        (length,) = struct.unpack(">I", data[offset:offset + 4])
        kind = data[offset + 4:offset + 8]
        body = data[offset + 8:offset + 8 + length]
        (crc,) = struct.unpack(">I", data[offset + 8 + length:offset + 12 + length])
        if zlib.crc32(kind + body) != crc:
            raise SystemExit("damaged PNG chunk " + kind.decode("latin-1"))
        yield kind, body
        offset += 12 + length


def paeth(left, up, up_left):
    estimate = left + up - up_left
    distances = (abs(estimate - left), abs(estimate - up), abs(estimate - up_left))
    if distances[0] <= distances[1] and distances[0] <= distances[2]:
        return left
    return up if distances[1] <= distances[2] else up_left


def unfilter(raw, width, height):
    stride = width * CHANNELS
    rows = []
    previous = bytearray(stride)
    offset = 0
    for _ in range(height):
        kind = raw[offset]
        row = bytearray(raw[offset + 1:offset + 1 + stride])
        offset += 1 + stride
        for i in range(stride):
            left = row[i - CHANNELS] if i >= CHANNELS else 0
            up = previous[i]
            up_left = previous[i - CHANNELS] if i >= CHANNELS else 0
            if kind == 1:
                row[i] = (row[i] + left) & 0xFF
            elif kind == 2:
                row[i] = (row[i] + up) & 0xFF
            elif kind == 3:
                row[i] = (row[i] + (left + up) // 2) & 0xFF
            elif kind == 4:
                row[i] = (row[i] + paeth(left, up, up_left)) & 0xFF
            elif kind != 0:
                raise SystemExit("unknown PNG filter %d" % kind)
        rows.append(row)
        previous = row
    return rows


def decode(data):
    if data[:8] != SIGNATURE:
        raise SystemExit("not a PNG file")
    header = None
    compressed = b""
    for kind, body in chunks(data):
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            compressed += body
        elif kind == b"IEND":
            break
    if header is None:
        raise SystemExit("a PNG file without its header")
    width, height, depth, colour, _, _, interlace = header
    if depth != 8 or colour != RGBA or interlace != 0:
        raise SystemExit("only 8-bit RGBA PNG images, not interlaced, are taken")
    return width, height, unfilter(zlib.decompress(compressed), width, height)


def main():
    source, output, symbol, include = sys.argv[1:5]
    with open(source, "rb") as f:
        width, height, rows = decode(f.read())
    values = []
    for row in rows:
        for x in range(width):
            r, g, b, a = row[x * CHANNELS:(x + 1) * CHANNELS]
            values.append("0x%02x%02x%02x%02xu," % (a, r, g, b))
    lines = [" ".join(values[i:i + 8]) for i in range(0, len(values), 8)]
    namespace, _, name = symbol.rpartition("::")
    with open(output, "w") as f:
        f.write("// Generated from %s; do not edit.\n" % source)
        f.write('#include "%s"\n\n' % include)
        f.write("namespace %s {\n\n" % namespace)
        f.write("const int %sWidth = %d;\n" % (name, width))
        f.write("const int %sHeight = %d;\n" % (name, height))
        f.write("const std::uint32_t %s[] = {\n    " % name)
        f.write("\n    ".join(lines))
        f.write("\n};\n\n}  // namespace %s\n" % namespace)


if __name__ == "__main__":
    main()
