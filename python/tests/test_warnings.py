"""What the programs write on standard error and go on (the case's notes,
the hints of unlikely input, the warning of generators left beyond their
reactive limits without q_limits), each function raises as a warning of the
package's categories: the program's lines for the same inputs, in their
order, placed at the caller; none where q_limits holds the limits; errors
under warnings.simplefilter("error")."""
import subprocess
import warnings

import numpy as np
import pytest

import windflow as wf
from conftest import CASES, EXAMPLES, IMPORT_CASES, SOURCE, program, warned

FIXTURES = SOURCE / "tests" / "fixtures"
CASE118 = CASES / "case118.m"
IEEE14 = EXAMPLES / "ieee14"
RATED14 = FIXTURES / "ieee14_rated"
NO_PLOT = ["--gnuplot", "/nonexistent/gnuplot"]  # the plots drawn by no one: no time spent on them


def farm_file(tmp_path, name, source, old, new):
    path = tmp_path / name
    path.write_text(source.read_text().replace(old, new))
    return path


def program_lines(tmp_path, name, args, status=0):
    """The lines a program writes on standard error for the arguments."""
    run = subprocess.run([program(name), *args, "--out", str(tmp_path / "out")], capture_output=True, text=True)
    assert run.returncode == status, run.stderr
    return run.stderr.splitlines()


def case_args(path):
    return [str(path)] if path.is_dir() else ["--case", str(path)]


# (what, program, its arguments past the case and farms, its status, wf's
# call of (case, farms), the categories of the lines); the farm files are
# made by name in tmp_path: "farm95" case118's farm at bus 95, "vn690" the
# ieee14 farm's VN typed in volts, "farm5" case118's farm at remote5's bus 5.
RUNS = [
    ("flow, six PV buses beyond", "windflow-flow", CASE118, ["farm95"], [], 0,
     lambda c, f: wf.flow(c, f), [wf.WindflowWarning]),
    ("flow under outages", "windflow-flow", CASE118, ["farm95"], ["--contingencies", "all"], 0,
     lambda c, f: wf.flow(c, f, contingencies="all"), [wf.WindflowWarning] * 2),
    ("flow at the limits", "windflow-flow", CASE118, ["farm95"], ["--q-limits"], 0,
     lambda c, f: wf.flow(c, f, q_limits=True), []),
    ("flow, VN in volts", "windflow-flow", IEEE14, ["vn690"], [], 3,
     lambda c, f: wf.flow(c, f), [wf.InputHint]),
    ("flow, a case's note", "windflow-flow", IMPORT_CASES / "remote5.raw", ["farm5"], [], 0,
     lambda c, f: wf.flow(c, f), [wf.CaseNote]),
    ("limit", "windflow-limit", CASE118, ["farm95"], NO_PLOT, 0,
     lambda c, f: wf.limit(c, f), [wf.WindflowWarning]),
    ("limit under outages", "windflow-limit", RATED14 / "ieee14_rated.m", [RATED14 / "windfarm.txt"],
     ["--contingencies", "all", *NO_PLOT], 0,
     lambda c, f: wf.limit(c, f, contingencies="all"), [wf.WindflowWarning] * 2),
    ("limit at the limits", "windflow-limit", CASE118, ["farm95"], ["--q-limits", *NO_PLOT], 0,
     lambda c, f: wf.limit(c, f, q_limits=True), []),
    ("series, a calm wind", "windflow-series", IEEE14, [IEEE14 / "windfarm.txt"], ["--wind", "calm", *NO_PLOT], 0,
     lambda c, f: wf.series(c, f, np.array([0.0, 2.5, 4.0])), [wf.InputHint]),
    ("series beyond the limits", "windflow-series", CASE118, ["farm95"], ["--wind", "windy", *NO_PLOT], 0,
     lambda c, f: wf.series(c, f, np.array([9.0, 17.0, 3.0])), [wf.WindflowWarning]),
    ("series at the limits", "windflow-series", CASE118, ["farm95"], ["--wind", "windy", "--q-limits", *NO_PLOT], 0,
     lambda c, f: wf.series(c, f, np.array([9.0, 17.0, 3.0]), q_limits=True), []),
    ("Weibull, K and C swapped", "windflow-series", IEEE14, [IEEE14 / "windfarm.txt"], ["--weibull", "8,2"], 0,
     lambda c, f: wf.series(c, f, weibull=(8, 2)), [wf.InputHint] * 2),
]


@pytest.mark.parametrize("what, name, case_path, farms, args, status, call, categories", RUNS,
                         ids=[r[0] for r in RUNS])
def test_the_programs_lines(tmp_path, what, name, case_path, farms, args, status, call, categories):
    made = {"farm95": (CASES / "case118-farm.txt", "bus 3", "bus 95"),
            "vn690": (IEEE14 / "windfarm.txt", "VN 0.69", "VN 690"),
            "farm5": (CASES / "case118-farm.txt", "bus 3", "bus 5")}
    farms = [farm_file(tmp_path, f"{f}.txt", *made[f]) if f in made else f for f in farms]
    winds = {"calm": "0,0\n1,2.5\n2,4\n", "windy": "0,9\n1,17\n2,3\n"}
    args = list(args)
    if "--wind" in args:
        k = args.index("--wind") + 1
        (tmp_path / "wind.csv").write_text("time,speed_m_s\n" + winds[args[k]])
        args[k] = str(tmp_path / "wind.csv")
    lines = program_lines(tmp_path, name, [*case_args(case_path), *[a for f in farms for a in ("--farm", str(f))], *args],
                          status)
    if status:
        lines = lines[:-1]  # the program's error, which wf raises
    case = wf.read_case(case_path)
    farm_list = [wf.read_farm(f) for f in farms]
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        try:
            call(case, farm_list)
        except wf.NoOperatingPoint:
            assert status == 3
    assert [str(w.message) for w in caught] == lines
    assert [w.category for w in caught] == categories
    assert all(w.filename == __file__ for w in caught), [w.filename for w in caught]  # at the caller's line


def test_the_hosting_map_warns_of_the_flows_at_its_buses_n_host(tmp_path):
    """The buses a map names beyond their limits are those windflow-flow
    finds beyond them with each bus's N_host turbines at it (a separate run
    of the program at the figure); with q_limits, none."""
    case, farm = wf.read_case(CASE118), wf.read_farm(farm_file(tmp_path, "farm95.txt", CASES / "case118-farm.txt",
                                                                "bus 3", "bus 95"))
    table, caught = warned(lambda: wf.hosting(case, farm, buses=[95]))
    n_host = int(table["N_host"][0])
    at_n_host = farm_file(tmp_path, "host.txt", tmp_path / "farm95.txt", "N 30", f"N {n_host}")
    lines = program_lines(tmp_path, "windflow-flow", ["--case", str(CASE118), "--farm", str(at_n_host)])
    assert len(lines) == 1 and "at the operating point" in lines[0]
    assert caught == [(wf.WindflowWarning, lines[0].replace("at the operating point", "at an N_host"))]
    assert warned(lambda: wf.hosting(case, farm, buses=[95], q_limits=True))[1] == []


def test_a_farm_of_keywords_has_the_hint_without_a_place(tmp_path):
    lines = program_lines(tmp_path, "windflow-flow",
                          [str(IEEE14), "--farm", str(farm_file(tmp_path, "vn690.txt", IEEE14 / "windfarm.txt",
                                                                "VN 0.69", "VN 690"))], status=3)
    place = str(tmp_path / "vn690.txt") + ":5: "
    assert lines[0].startswith(place)
    farm = wf.Farm(N=30, bus=3, VN=690, R1=0.0053, X1=0.0796, R2=0.0064, X2=0.0892, Xm=2.69)
    with pytest.warns(wf.InputHint) as caught:
        with pytest.raises(wf.NoOperatingPoint):
            wf.flow(wf.read_case(IEEE14), farm)
    assert [str(w.message) for w in caught] == [lines[0][len(place):]]


def test_warnings_as_errors_stop_the_call():
    """The categories are the package's own, UserWarnings; a filter of
    "error" raises the warning as an exception from the call."""
    assert issubclass(wf.CaseNote, wf.WindflowWarning) and issubclass(wf.InputHint, wf.WindflowWarning)
    assert issubclass(wf.WindflowWarning, UserWarning)
    case, farm = wf.read_case(CASE118), wf.read_farm(CASES / "case118-farm.txt")
    with warnings.catch_warnings():
        warnings.simplefilter("error", wf.WindflowWarning)
        with pytest.raises(wf.WindflowWarning, match=r"^warning: 6 PV buses' generators are beyond"):
            wf.flow(case, farm)
        wf.flow(case, farm, q_limits=True)
