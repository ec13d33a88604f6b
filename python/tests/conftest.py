"""What the package's tests share: where the sources and the built programs
are (CTest gives WINDFLOW_SOURCE_DIR and WINDFLOW_BUILD_DIR), the published
cases, MATPOWER's case files read into the loadcase form by a reader of the
tests' own, and the comparison of the package's DataFrames and dicts with
the files the programs write (their header, their printed digits)."""
import csv
import math
import os
import pathlib
import re
import warnings

import numpy as np
import pytest

SOURCE = pathlib.Path(os.environ.get("WINDFLOW_SOURCE_DIR", pathlib.Path(__file__).resolve().parents[2]))
BUILD = pathlib.Path(os.environ.get("WINDFLOW_BUILD_DIR", SOURCE / "build"))
EXAMPLES = SOURCE / "examples"
CASES = SOURCE / "bench" / "cases"
IMPORT_CASES = SOURCE / "tests" / "import" / "cases"


def program(name):
    return str(BUILD / name)


def loadcase(path):
    """A MATPOWER case file of literal matrices as MATPOWER's loadcase gives
    it: a dict of baseMVA and the bus, gen and branch arrays (a reader apart
    from windflow's, for the published cases' plain form)."""
    text = pathlib.Path(path).read_text()
    text = re.sub(r"%.*", "", text)  # no case here has a % inside a name
    ppc = {"baseMVA": float(re.search(r"mpc\.baseMVA\s*=\s*([^;]+);", text).group(1))}
    for key in ("bus", "gen", "branch"):
        body = re.search(r"mpc\." + key + r"\s*=\s*\[(.*?)\];", text, re.S).group(1)
        rows = [[float(x) for x in row.replace(",", " ").split()] for row in re.split(r";|\n", body)]
        ppc[key] = np.array([row for row in rows if row])
    names = re.search(r"mpc\.bus_name\s*=\s*\{(.*?)\};", text, re.S)
    if names:
        ppc["bus_name"] = re.findall(r"'([^']*)'", names.group(1))
    return ppc


def warned(call):
    """call()'s result and the warnings it raised, each (category, text),
    every one of them recorded (none shown once only)."""
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        result = call()
    return result, [(w.category, str(w.message)) for w in caught]


@pytest.fixture(scope="session")
def case118():
    import windflow as wf
    return wf.read_case(CASES / "case118.m")


def program_csv(path):
    """A CSV file a program wrote: its header and its rows, each field the
    text the program printed (RFC 4180 quotes taken off)."""
    with open(path, newline="", encoding="utf-8") as f:
        rows = list(csv.reader(f))
    return rows[0], rows[1:]


def _unsigned_zero(text):
    return text[1:] if text.startswith("-") and float(text) == 0 else text


def _significant_digits(text):
    mantissa = re.split(r"[eE]", text.lstrip("+-"))[0].replace(".", "").lstrip("0")
    return max(1, len(mantissa))


def assert_value_is_field(value, field, where):
    """A value of the package is the program's field to its last printed
    digit: a figure prints as the field does (12 significant digits, the
    files' own; a field of fewer digits, the options', read back as the value
    rounded to them), an integer or a text is the field, an empty field None
    or NaN (never "": docs/python.md's empty field, whatever the cell)."""
    if field == "":  # an empty text, or no value
        assert value is None or (isinstance(value, float) and math.isnan(value)), f"{where}: {value!r} for ''"
        return
    if isinstance(value, str):
        assert value == field, f"{where}: {value!r} for {field!r}"
        return
    if isinstance(value, (int, np.integer)) and not isinstance(value, bool):
        assert str(int(value)) == field, f"{where}: {value!r} for {field!r}"
        return
    value = float(value)
    if _unsigned_zero(f"{value:.12g}") == field:
        return
    digits = _significant_digits(field)
    assert digits < 12 and float(f"{value:.{digits}g}") == float(field), f"{where}: {value!r} for {field!r}"


def assert_frame_is_file(frame, path):
    """A DataFrame of the package is the CSV file the program wrote: the
    columns of the file's header in its order, a row for each of its rows,
    every value its field to the last printed digit."""
    header, rows = program_csv(path)
    assert list(frame.columns) == header, f"{path.name}: columns"
    assert len(frame) == len(rows), f"{path.name}: rows"
    for c, name in enumerate(header):
        for r, value in enumerate(frame[name].tolist()):
            assert_value_is_field(value, rows[r][c], f"{path.name}[{r}, {name}]")


def assert_summary_is_file(summary, path, skip=("solve_ms",)):
    """A summary dict of the package is summary.csv: its quantities in their
    order (a quantity of several rows, a list of them), each value the
    field to the last printed digit; `skip` the timings."""
    header, rows = program_csv(path)
    assert header == ["quantity", "value"]
    quantities = list(dict.fromkeys(quantity for quantity, _ in rows))
    assert list(summary) == quantities, f"{path}: quantities"
    repeated = {q for q in quantities if sum(1 for r in rows if r[0] == q) > 1}
    seen = {}
    for quantity, field in rows:
        if quantity in skip:
            continue
        value = summary[quantity]
        if quantity in repeated:
            value = value[seen.setdefault(quantity, 0)]
            seen[quantity] += 1
        assert_value_is_field(value, field, f"{path.name}: {quantity}")
