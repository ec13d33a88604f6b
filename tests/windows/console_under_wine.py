#!/usr/bin/env python3
"""Runs the Windows programs in a console of Wine's, on a pseudo-terminal.

Usage: console_under_wine.py WINDOWS_BUILD

Wine gives a program started from a terminal a console, shown on that
terminal in the locale's encoding (UTF-8 here): what the programs write
through WriteConsoleW arrives as the characters they mean, where GBK bytes
written as they are would be read in the console's code page and come out
garbled.  That console has the program alone in it, as after a double click
on Windows, but it is the shell's terminal, which stays when the program
ends; Wine gives it no title, where Windows titles the console it opens for
a program started from Explorer with the program's file.  So the program
ends at once, asking for no Enter, as it does from a command prompt
(cmd /c), which shares the console.  Exits 1 on the first case that does not
behave so.
"""
import os
import re
import select
import shutil
import subprocess
import sys
import tempfile
import time
import tty

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
WINE = shutil.which("wine64") or "/usr/lib/wine/wine64"
START_LIMIT = 60.0  # a new prefix's first start takes a while
VT_SEQUENCE = re.compile(rb"\x1b\[[?0-9;]*[A-Za-z]|\x1b[()][A-Z0-9]|\x1b[=>]")

BANNER = "欢迎使用含风电场的潮流计算程序!"
PROMPT = "请输入风速v在：5,7,9,11,13,14,15,17,19,21或者额定风速（0）中一种风速"
CLOSE_WINDFLOW = "按回车键关闭窗口。"
CLOSE_COMPANION = "PressEntertoclosethiswindow."


class Console:
    """A program on a pseudo-terminal: what it shows, as text without the
    console's cursor movements, blanks and line ends."""

    def __init__(self, command, folder):
        self.master, slave = os.openpty()
        tty.setraw(slave)  # the keys as typed: Enter is CR, nothing echoed but by the console
        env = dict(os.environ, LC_ALL="C.UTF-8", LANG="C.UTF-8")
        self.process = subprocess.Popen(command, cwd=folder, stdin=slave, stdout=slave, stderr=slave, env=env,
                                        close_fds=True)
        os.close(slave)
        self.shown = b""

    def text(self):
        plain = VT_SEQUENCE.sub(b"", self.shown)
        return re.sub(rb"[\s]", b"", plain).decode("utf-8", errors="replace")

    def _read(self, seconds):
        r, _, _ = select.select([self.master], [], [], seconds)
        if not r:
            return True
        try:
            data = os.read(self.master, 65536)
        except OSError:
            return False
        self.shown += data
        return bool(data)

    def wait_for(self, text, limit=START_LIMIT):
        end = time.time() + limit
        while time.time() < end and text not in self.text():
            if not self._read(0.2):
                break
        return text in self.text()

    def type(self, keys):
        os.write(self.master, keys)

    def end(self, limit=30.0):
        end = time.time() + limit
        while time.time() < end and self.process.poll() is None:
            self._read(0.2)
        while self._read(0.1):
            pass
        if self.process.poll() is None:
            self.process.kill()
        os.close(self.master)
        return self.process.wait()


def check(name, ok, console):
    print("%-60s %s" % (name, "yes" if ok else "NO; the console showed: " + console.text()[-300:]))
    return ok


def main():
    build = os.path.abspath(sys.argv[1])
    work = tempfile.mkdtemp(prefix="windflow-console-")
    os.environ.setdefault("WINEDEBUG", "-all")
    os.environ.setdefault("WINEPREFIX", os.path.join(work, "prefix"))
    subprocess.run([WINE, "wineboot", "--init"], capture_output=True, timeout=600)
    example = os.path.join(work, "wscc9")
    shutil.copytree(os.path.join(ROOT, "examples", "wscc9"), example)
    empty = os.path.join(work, "empty")
    os.makedirs(empty)
    ok = True
    try:
        # Started from a shell: alone in the console, which is the shell's terminal.
        c = Console([WINE, os.path.join(build, "windflow.exe")], example)
        ok &= check("windflow.exe: the banner and the prompt readable", c.wait_for(PROMPT) and BANNER in c.text(), c)
        c.type(b"11\r")
        status = c.end(limit=10.0)
        ok &= check("windflow.exe: the report, then it ends by itself, status 0",
                    status == 0 and "Qloss=" in c.text() and CLOSE_WINDFLOW not in c.text(), c)

        # A message on standard error, GBK, and a companion's, in English.
        c = Console([WINE, os.path.join(build, "windflow.exe"), "11"], empty)
        ok &= check("windflow.exe: its error message readable, status 2", c.end(limit=10.0) == 2
                    and "windfarm.txt:无法打开文件" in c.text() and CLOSE_WINDFLOW not in c.text(), c)
        c = Console([WINE, os.path.join(build, "windflow-sweep.exe")], empty)
        ok &= check("windflow-sweep.exe: its error message readable, status 2", c.end(limit=10.0) == 2
                    and "windfarm.txt:cannotopenthefile" in c.text() and CLOSE_COMPANION not in c.text(), c)

        # From a command prompt, in either code page: readable, and no question at the end.
        for code_page in ("936", "65001", "437"):
            program = "chcp %s >NUL & Z:%s 11" % (code_page, os.path.join(build, "windflow.exe").replace("/", "\\"))
            c = Console([WINE, "cmd", "/c", program], example)
            shown = c.wait_for("Qloss=") and PROMPT in c.text()
            status = c.end(limit=10.0)
            ok &= check("cmd, code page %s: readable, ends by itself" % code_page,
                        shown and status == 0 and CLOSE_WINDFLOW not in c.text(), c)
    finally:
        server = shutil.which("wineserver") or "/usr/lib/wine/wineserver64"
        if os.path.exists(server):
            subprocess.run([server, "-k"], capture_output=True)
        shutil.rmtree(work, ignore_errors=True)
    print("Windows console: " + ("readable, and no wait for Enter from a shell or a prompt" if ok else "PROBLEMS"))
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
