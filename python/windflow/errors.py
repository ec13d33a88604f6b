"""The exceptions of the package: what the programs end with a message and an
exit status, a function of the package raises.

    InputError        bad input (status 2 of the programs): a file, an array,
                      an argument the engine cannot take
    NoOperatingPoint  no operating point (status 3): the farms' power cannot
                      be reached on their stable branch
    WriteError        a file that cannot be written (status 2)

Each exception's text is the one line the programs print on standard error.
"""

__all__ = ["InputError", "NoOperatingPoint", "WriteError"]


class InputError(ValueError):
    """Bad input: the programs' message, where it stands and what is wrong.

    Attributes:
        file: the file the message names (for a case of arrays, the array:
            "ppc['gen']"; for wf.Farm's keywords, "wf.Farm"), or None.
        line: the file's line (counted from 1), the array's row (counted
            from 0, as numpy does), or None where the place has no line.
        message: what is wrong, without the place.

    str(error) is the programs' message, "file:line: message".
    """

    def __init__(self, text, file=None, line=None, message=None):
        super().__init__(text)
        self.file = file
        self.line = line
        self.message = text if message is None else message


class NoOperatingPoint(RuntimeError):
    """No operating point on the farms' stable branch.

    Attributes:
        lambda_max: how far the farms' power can rise, as a fraction of their
            power at the wind asked for (the branch's end), or None where the
            study does not say.
        reason: why there is none, in the programs' words (str(error) is the
            whole message, naming the network).
    """

    def __init__(self, text, reason=None, lambda_max=None):
        super().__init__(text)
        self.reason = text if reason is None else reason
        self.lambda_max = lambda_max


class WriteError(OSError):
    """A file that cannot be written: "path not written: why".

    Attributes:
        path: the file or folder (None where the message names none).
        reason: why, as the system or the program says it.
    """

    def __init__(self, text):
        super().__init__(text)
        path, sep, reason = text.partition(" not written: ")
        if not sep:
            path, sep, reason = text.partition(": ")
        self.path = path if sep else None
        self.reason = reason if sep else text

    def __str__(self):
        return self.args[0]


# The engine's module raises these through the factories below.
def _input_error(text, file, line, message):
    return InputError(text, file, line, message)


def _no_operating_point(text, reason, lambda_max):
    return NoOperatingPoint(text, reason, lambda_max)


def _write_error(text):
    return WriteError(text)
