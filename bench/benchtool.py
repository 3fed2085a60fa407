#!/usr/bin/env python3
"""Helpers of the transfer benchmarks (bench/*.sh), each one command:

  benchtool.py data PATH SIZE NAME
      Writes SIZE bytes to PATH, the same bytes for the same NAME and SIZE on
      every run and machine. The file is immune to the program's type
      detection, which renames a received file whose leading bytes look like
      another type: random bytes that happen to begin with "MZ" (one file in
      65,536) were saved as .exe, and the benchmark then missed the file it
      compares. The file begins with a zero byte (no signature the detection
      knows does), and its 128th byte from the end is never the "T" of an MP3
      tag; a body of random bytes holds no web page's words.

  benchtool.py timed OUTPUT COMMAND [ARGUMENT...]
      Runs the command (its output passes through) and writes to OUTPUT its
      wall-clock seconds and the processor seconds (user and system) of its
      own process, as the system accounts them to it when it ends. Exits with
      the command's status.

  benchtool.py busy
      Spins on the processor until killed: one busy program beside the
      measurement (BENCH_BUSY=n starts n of them).
"""
import hashlib
import os
import sys
import time

BLOCK = 1 << 20


def write_data(path, size, name):
    with open(path, "wb") as out:
        written = 0
        index = 0
        while written < size:
            block = hashlib.shake_128(f"{name}:{index}".encode()).digest(min(BLOCK, size - written))
            out.write(block)
            written += len(block)
            index += 1
        # Only the first byte and the one the MP3 test reads are set apart.
        out.seek(0)
        out.write(b"\0")
        if size > 128:
            out.seek(size - 128)
            out.write(b"\0")


def timed(output, command):
    start = time.monotonic()
    pid = os.fork()
    if pid == 0:
        try:
            os.execvp(command[0], command)
        finally:
            os._exit(127)
    _, status, usage = os.wait4(pid, 0)
    wall = time.monotonic() - start
    with open(output, "w") as out:
        out.write(f"{wall:.3f} {usage.ru_utime + usage.ru_stime:.3f}\n")
    return os.waitstatus_to_exitcode(status)


def busy():
    while True:
        pass


def main(argv):
    if len(argv) == 5 and argv[1] == "data":
        write_data(argv[2], int(argv[3]), argv[4])
        return 0
    if len(argv) >= 4 and argv[1] == "timed":
        return timed(argv[2], argv[3:])
    if len(argv) == 2 and argv[1] == "busy":
        busy()
    sys.stderr.write(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
