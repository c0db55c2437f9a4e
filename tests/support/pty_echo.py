#!/usr/bin/python3
"""The far end of a serial line for the Windows tests under Wine.

Opens a pseudo-terminal, prints "pty <terminal path>" and then sends every
byte that arrives straight back. Before anyone else opens the terminal it
sets a line that is wrong in every field of it that the program under test
must change and that a pseudo-terminal keeps (19200 baud, one stop bit,
RTS/CTS and XON/XOFF flow control; Linux holds a pseudo-terminal at 8 data
bits without parity whatever is asked), and from then on prints the terminal's line each time it
changes, as "line <baud> <data bits><parity><stop bits> flow=<yes|no>", so
that the caller sees what the program set. Ends on SIGTERM.
"""
import os
import select
import signal
import sys
import termios
import tty

SPEEDS = {getattr(termios, "B%d" % b): b for b in (1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200)}
SIZES = {termios.CS5: 5, termios.CS6: 6, termios.CS7: 7, termios.CS8: 8}


def describe(attrs):
    iflag, _, cflag = attrs[0], attrs[1], attrs[2]
    speed = SPEEDS.get(attrs[5], "other")
    size = SIZES[cflag & termios.CSIZE]
    parity = "N"
    if cflag & termios.PARENB:
        parity = "O" if cflag & termios.PARODD else "E"
    stop = 2 if cflag & termios.CSTOPB else 1
    flow = bool(cflag & termios.CRTSCTS) or bool(iflag & (termios.IXON | termios.IXOFF))
    return "line %s %d%s%d flow=%s" % (speed, size, parity, stop, "yes" if flow else "no")


def main():
    master, slave = os.openpty()
    tty.setraw(slave)
    attrs = termios.tcgetattr(slave)
    attrs[0] |= termios.IXON | termios.IXOFF
    attrs[2] &= ~termios.CSTOPB
    attrs[2] |= termios.CRTSCTS
    attrs[4] = attrs[5] = termios.B19200
    termios.tcsetattr(slave, termios.TCSANOW, attrs)
    print("pty %s" % os.ttyname(slave), flush=True)

    signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
    os.set_blocking(master, False)
    last = None
    while True:
        line = describe(termios.tcgetattr(slave))
        if line != last:
            print(line, flush=True)
            last = line
        ready, _, _ = select.select([master], [], [], 0.02)
        if ready:
            try:
                data = os.read(master, 4096)
            except BlockingIOError:
                continue
            view = memoryview(data)
            while view:
                try:
                    view = view[os.write(master, view):]
                except BlockingIOError:
                    select.select([], [master], [], 0.1)


if __name__ == "__main__":
    main()
