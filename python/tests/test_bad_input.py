"""Bad input raises wf.InputError, never a crash: files with the programs'
own message (the line windflow-flow prints on standard error for the same
file), arrays with the array, row and column."""
import copy
import shutil
import subprocess

import numpy as np
import pytest

import windflow as wf
from conftest import CASES, EXAMPLES, loadcase, program

PPC = loadcase(CASES / "case118.m")


def changed(change):
    ppc = copy.deepcopy(PPC)
    change(ppc)
    return ppc


def put(key, row, column, value):
    def change(ppc):
        ppc[key][row, column] = value
    return change


# (what, change of case118's arrays, file, line, message)
BAD_ARRAYS = [
    ("no array", lambda p: p.pop("branch"), "ppc", None, "the case gives no branch"),
    ("a row alone", lambda p: p.update(bus=p["bus"][0]), "ppc['bus']", None,
     "not an array of rows of at least 13 columns (MATPOWER's): its shape is (13,)"),
    ("too few columns", lambda p: p.update(gen=p["gen"][:, :9]), "ppc['gen']", None,
     "not an array of rows of at least 10 columns (MATPOWER's): its shape is (54, 9)"),
    ("a cube", lambda p: p.update(branch=p["branch"][None]), "ppc['branch']", None,
     "not an array of rows of at least 11 columns (MATPOWER's): its shape is (1, 186, 13)"),
    ("text", lambda p: p.update(bus=[["a"] * 13]), "ppc['bus']", None, "not an array of numbers"),
    ("not a dict", None, "ppc", None, "the case gives no bus"),
    ("baseMVA text", lambda p: p.update(baseMVA="MVA"), "ppc['baseMVA']", None, "not a number"),
    ("baseMVA 0", lambda p: p.update(baseMVA=0), "ppc", None, "ppc['baseMVA'] must be a number above 0"),
    ("NaN load", put("bus", 4, 2, np.nan), "ppc['bus']", 4, "column 3 (PD) of the bus is not a finite number"),
    ("infinite r", put("branch", 7, 2, np.inf), "ppc['branch']", 7, "column 3 (BR_R) of the branch is not a finite number"),
    ("NaN set point", put("gen", 2, 5, np.nan), "ppc['gen']", 2, "column 6 (VG) of the generator is not a finite number"),
    ("NaN bus number", put("bus", 0, 0, np.nan), "ppc['bus']", 0, "the bus number must be a positive whole number"),
    ("bus type 7", put("bus", 9, 1, 7), "ppc['bus']", 9, "bus type must be 1 (PQ), 2 (PV), 3 (reference) or 4"),
    ("generator at no bus", put("gen", 3, 0, 9999), "ppc['gen']", 3,
     "the generator is at bus 9999, which the case does not have"),
    ("branch to no bus", put("branch", 185, 1, 119), "ppc['branch']", 185, "the branch 76-119 ends at bus 119, which the case does not have"),
    ("branch of no impedance", lambda p: (put("branch", 10, 2, 0)(p), put("branch", 10, 3, 0)(p)), "ppc['branch']", 10,
     "the branch 5-11 has no impedance (r = x = 0)"),
    ("two reference buses", put("bus", 0, 1, 3), "ppc", None, "the case has 2 reference (slack) buses"),
]


@pytest.mark.parametrize("what, change, file, line, message", BAD_ARRAYS, ids=[row[0] for row in BAD_ARRAYS])
def test_bad_arrays(what, change, file, line, message):
    ppc = [1, 2, 3] if change is None else changed(change)
    with pytest.raises(wf.InputError) as raised:
        wf.Case.from_ppc(ppc)
    error = raised.value
    assert (error.file, error.line) == (file, line), str(error)
    assert error.message.startswith(message), error.message
    assert str(error) == file + ("" if line is None else f":{line}") + ": " + error.message


def the_folder(tmp_path, farm=None, network=None):
    folder = tmp_path / "case"
    shutil.copytree(EXAMPLES / "wscc9", folder)
    if farm:
        (folder / "windfarm.txt").write_text(farm)
    if network:
        (folder / "windsystem.txt").write_text(network)
    return folder


WSCC9_NETWORK = (EXAMPLES / "wscc9" / "windsystem.txt").read_text()
WSCC9_FARM = (EXAMPLES / "wscc9" / "windfarm.txt").read_text()
CASE118 = (CASES / "case118.m").read_text()

# (what, the case file's text or None, the folder's farm, the folder's network)
BAD_FILES = [
    ("a case of no format", "hello\n", None, None),
    ("a case's generator at no bus", CASE118.replace("\t4\t0\t0\t300\t-300", "\t9999\t0\t0\t300\t-300", 1), None, None),
    ("a case cut short", CASE118[: len(CASE118) // 2], None, None),
    ("a farm value refused", None, WSCC9_FARM.replace("Xm 2.69", "Xm -2.69"), None),
    ("a farm at a PV bus", None, WSCC9_FARM.replace("bus 1", "bus 7"), None),
    ("a bus type refused", None, None, WSCC9_NETWORK.replace("4 0 0 0 0 0 0 0", "4 5 0 0 0 0 0 0")),
    ("the slack bus not last", None, None, WSCC9_NETWORK.replace("9 3 0", "9 2 0")),
]


@pytest.mark.parametrize("what, case_text, farm, network", BAD_FILES, ids=[row[0] for row in BAD_FILES])
def test_bad_files_raise_the_programs_message(tmp_path, what, case_text, farm, network):
    if case_text is not None:
        path = tmp_path / "bad.m"
        path.write_text(case_text)
        args = ["--case", str(path), "--farm", str(EXAMPLES / "wscc9" / "windfarm.txt")]
    else:
        path = the_folder(tmp_path, farm, network)
        args = [str(path)]
    run = subprocess.run([program("windflow-flow"), *args, "--out", str(tmp_path / "out")], capture_output=True,
                         text=True)
    assert run.returncode == 2
    with pytest.raises(wf.InputError) as raised:
        wf.read_case(path)
    assert str(raised.value) + "\n" == run.stderr
    assert raised.value.file is not None and raised.value.line is not None


def test_a_missing_file_names_it(tmp_path):
    for read in (wf.read_case, wf.read_farm):
        with pytest.raises(wf.InputError) as raised:
            read(tmp_path / "missing.m")
        assert raised.value.file == str(tmp_path / "missing.m") and raised.value.line is None
