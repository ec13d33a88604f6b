"""wf.read_case, wf.Case.from_ppc and to_ppc: the case the programs read,
from a file of any format, from MATPOWER's arrays, and back; pickled whole."""
import pickle

import numpy as np
import pytest

import windflow as wf
from conftest import CASES, EXAMPLES, IMPORT_CASES, loadcase


@pytest.mark.parametrize("name", ["case118.m", "case300.m", "case2383wp.m"])
def test_the_loadcase_form_is_the_case_of_its_file(name):
    from_file = wf.read_case(CASES / name)
    from_arrays = wf.Case.from_ppc(loadcase(CASES / name))
    assert from_arrays == from_file
    assert from_arrays.format == "MATPOWER" and from_arrays.source == "ppc"
    assert list(from_arrays.bus_numbers) == list(loadcase(CASES / name)["bus"][:, 0].astype(int))


@pytest.mark.parametrize("path", [CASES / "case300.m", IMPORT_CASES / "ieee14.cdf", IMPORT_CASES / "ieee14_v33.raw",
                                  IMPORT_CASES / "ieee14_v35.raw", IMPORT_CASES / "feeder5.m"])
def test_to_ppc_and_back_is_the_same_case(path):
    case = wf.read_case(path)
    ppc = case.to_ppc()
    assert ppc["bus"].shape[1] == 13 and ppc["gen"].shape[1] == 21 and ppc["branch"].shape[1] == 13
    again = wf.Case.from_ppc(ppc)
    assert again == case
    # Twice round: the arrays themselves come back (per unit and back to MW
    # at most a rounding apart the first time, none the second).
    twice = again.to_ppc()
    for key in ("bus", "gen", "branch"):
        np.testing.assert_array_max_ulp(twice[key], ppc[key], maxulp=1)
    assert wf.Case.from_ppc(twice).to_ppc()["bus"].tobytes() == twice["bus"].tobytes()
    assert twice.get("bus_name") == ppc.get("bus_name")


def test_to_ppc_keeps_the_columns_read():
    ppc = loadcase(CASES / "case118.m")
    back = wf.Case.from_ppc(ppc).to_ppc()
    assert back["baseMVA"] == ppc["baseMVA"]
    for key, columns in (("bus", range(0, 6)), ("bus", range(7, 10)), ("gen", range(0, 6)), ("gen", range(7, 10)),
                         ("branch", range(0, 6)), ("branch", range(8, 11))):
        np.testing.assert_array_max_ulp(back[key][:, columns], ppc[key][:, columns], maxulp=1)


def test_a_folder_is_its_windsystem_txt():
    case = wf.read_case(EXAMPLES / "wscc9")
    assert case.format == "windsystem.txt" and len(case) == 9
    assert case == wf.read_case(EXAMPLES / "wscc9" / "windsystem.txt")
    with pytest.raises(ValueError, match="windflow's own format"):
        case.to_ppc()


@pytest.mark.parametrize("path", [CASES / "case118.m", IMPORT_CASES / "ieee14_v34.raw", EXAMPLES / "ieee14"])
def test_a_case_pickles_whole(path):
    case = wf.read_case(path)
    again = pickle.loads(pickle.dumps(case))
    assert again == case
    assert (again.source, again.format, again.notes, again.bus_names) == (case.source, case.format, case.notes,
                                                                       case.bus_names)
    if case.format != "windsystem.txt":
        for key in ("bus", "gen", "branch"):
            assert again.to_ppc()[key].tobytes() == case.to_ppc()[key].tobytes()


def test_a_state_of_something_else_is_refused():
    with pytest.raises(ValueError, match="not the state of a windflow object"):
        pickle.loads(pickle.dumps(wf.read_farm(EXAMPLES / "wscc9")).replace(b"windflow.Farm", b"windflow.Case"))


@pytest.mark.parametrize("setting, calls", [(None, [(-1, 64 << 20), (-3, 32 << 20)]), ("0", [])])
def test_the_import_sets_the_allocator_unless_the_environment_says_no(monkeypatch, setting, calls):
    import ctypes
    import importlib
    import windflow.memory as memory

    made = []

    class Mallopt:
        argtypes = None

        def __call__(self, option, value):
            made.append((option, value))

    class Libc:
        mallopt = Mallopt()

    monkeypatch.setattr(ctypes, "CDLL", lambda name: Libc())
    if setting is None:
        monkeypatch.delenv("WINDFLOW_KEEP_FREED_MEMORY", raising=False)
    else:
        monkeypatch.setenv("WINDFLOW_KEEP_FREED_MEMORY", setting)
    importlib.reload(memory).keep_freed_memory()
    assert made == calls
