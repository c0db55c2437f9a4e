"""Prints the sizes of the images of the program's icon (icon group 1) in a
compiled resource file (.res, as windres writes it from a program), smallest
first: each size read from the image itself (a PNG's header, or a bitmap's
header), so that a directory entry that lies is not believed.

usage: icon_sizes.py <resources.res>
"""
import struct
import sys

RT_ICON = 3
RT_GROUP_ICON = 14


def read_id(data, at):
    """A type or name: an ordinal (0xFFFF, number) or a NUL-ended UTF-16 string."""
    if struct.unpack_from("<H", data, at)[0] == 0xFFFF:
        return struct.unpack_from("<H", data, at + 2)[0], at + 4
    end = at
    while struct.unpack_from("<H", data, end)[0] != 0:
        end += 2
    return data[at:end].decode("utf-16-le"), end + 2


def resources(data):
    """(type, name, bytes) of each resource of a .res file."""
    at = 0
    while at + 8 <= len(data):
        size, header = struct.unpack_from("<II", data, at)
        kind, after = read_id(data, at + 8)
        name, _ = read_id(data, after)
        body = at + header
        yield kind, name, data[body:body + size]
        at = (body + size + 3) & ~3


def image_size(image):
    if image[:8] == b"\x89PNG\r\n\x1a\n" and image[12:16] == b"IHDR":
        return struct.unpack(">II", image[16:24])[0]
    # A bitmap image: its header, with the height of colour and mask together.
    return struct.unpack_from("<i", image, 4)[0]


def main():
    with open(sys.argv[1], "rb") as f:
        data = f.read()
    icons = {}
    group = None
    for kind, name, body in resources(data):
        if kind == RT_ICON:
            icons[name] = body
        elif kind == RT_GROUP_ICON and name == 1:
            group = body
    if group is None:
        raise SystemExit("no icon group 1")
    count = struct.unpack_from("<H", group, 4)[0]
    sizes = []
    for i in range(count):
        icon_id = struct.unpack_from("<H", group, 6 + 14 * i + 12)[0]
        if icon_id not in icons:
            raise SystemExit("icon group 1 names image %d, which is missing" % icon_id)
        sizes.append(image_size(icons[icon_id]))
    print(" ".join(str(size) for size in sorted(sizes)))


main()
