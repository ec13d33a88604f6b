"""The exceptions of the package: what the programs end with a message and an
exit status, a function of the package raises.

    InputError        bad input (status 2 of the programs): a file, an array,
                      an argument the engine cannot take
    NoOperatingPoint  no operating point (status 3): the farms' power cannot
                      be reached on their stable branch
    WriteError        a file that cannot be written (status 2)

Each exception's text is the one line the programs print on standard error.

What the programs write on standard error and go on, a function of the
package raises as a warning (the warnings module), the program's line its
text, at the point the program writes it:

    WindflowWarning   a result beyond a limit the study did not hold (the
                      generators beyond their reactive limits without
                      q_limits); the others' base class
    CaseNote          what reading the case assumed ("note: ...")
    InputHint         a value that reads but is unlikely ("hint: ...")
"""
import warnings

__all__ = ["InputError", "NoOperatingPoint", "WriteError", "WindflowWarning", "CaseNote", "InputHint"]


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


class WindflowWarning(UserWarning):
    """A line the programs write on standard error beside their results:
    the base class of the package's warnings, and the warning of a result
    beyond a limit the study did not hold ("warning: 6 PV buses' generators
    are beyond their reactive limits at the operating point (buses 19, 32,
    34, 92, 103 and 1 more); --q-limits holds them there": q_limits=True
    holds them)."""


class CaseNote(WindflowWarning):
    """What reading the case assumed, as the programs note it ("note: ...")."""


class InputHint(WindflowWarning):
    """A value of the input that reads but is unlikely, and what it most
    likely means ("...: hint: the machines' rated voltage VN is 690 kV ...")."""


def _category(line):
    if line.startswith("note: "):
        return CaseNote
    if "hint: " in line:
        return InputHint
    return WindflowWarning


def _warn(lines, stacklevel=3):
    """Each of the programs' lines as a warning of its category, placed at
    the caller of the package's function (which calls this)."""
    for line in lines:
        warnings.warn(line, _category(line), stacklevel=stacklevel)


# The engine's module raises these through the factories below.
def _input_error(text, file, line, message):
    return InputError(text, file, line, message)


def _no_operating_point(text, reason, lambda_max):
    return NoOperatingPoint(text, reason, lambda_max)


def _write_error(text):
    return WriteError(text)
