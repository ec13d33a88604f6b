"""What the package's tests share: where the sources and the built programs
are (CTest gives WINDFLOW_SOURCE_DIR and WINDFLOW_BUILD_DIR), the published
cases, and MATPOWER's case files read into the loadcase form by a reader of
the tests' own."""
import os
import pathlib
import re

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


@pytest.fixture(scope="session")
def case118():
    import windflow as wf
    return wf.read_case(CASES / "case118.m")
