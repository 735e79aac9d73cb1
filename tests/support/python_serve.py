"""Runs reference scripts one after another in this one interpreter, for python_session.h.

Starting Python with numpy and Pillow costs a quarter of a CPU-second, more than a small check
does. Each request is a script run as `python3 SCRIPT ARGS...` would run it: as __main__, with
its own globals and sys.argv, its standard output and error captured, and its exit status
(SystemExit's code, 1 with the traceback for any other exception). Modules it imports stay
loaded between runs, so a script given here must keep no state in them.

Request on stdin: the word count as a decimal line, then each word ended by a NUL byte.
Answer on stdout: the length of the output as a decimal line, the output, then the status line.
"""
import contextlib
import io
import os
import runpy
import sys
import traceback


def read_request(stream):
    count = stream.readline()
    if not count:
        return None
    words = []
    for _ in range(int(count)):
        word = bytearray()
        while (c := stream.read(1)) != b"\0":
            if not c:
                return None
            word += c
        words.append(word.decode())
    return words


def run(words):
    out = io.StringIO()
    status = 0
    saved_argv, saved_path = sys.argv, list(sys.path)
    sys.argv = words
    sys.path.insert(0, os.path.dirname(os.path.realpath(words[0])))
    try:
        with contextlib.redirect_stdout(out), contextlib.redirect_stderr(out):
            try:
                runpy.run_path(words[0], run_name="__main__")
            except SystemExit as done:
                if done.code is None:
                    status = 0
                elif isinstance(done.code, int):
                    status = done.code
                else:
                    print(done.code, file=sys.stderr)
                    status = 1
            except BaseException:
                traceback.print_exc()
                status = 1
    finally:
        sys.argv, sys.path[:] = saved_argv, saved_path
    return out.getvalue(), status


def main():
    requests, answers = sys.stdin.buffer, sys.stdout.buffer
    while (words := read_request(requests)) is not None:
        text, status = run(words)
        data = text.encode()
        answers.write(b"%d\n" % len(data) + data + b"%d\n" % status)
        answers.flush()


main()
