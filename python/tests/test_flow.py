"""wf.flow against windflow-flow: the same inputs give the program's four
files, the columns of their headers and every value to the last printed
digit, on the examples, the fixtures and published cases; no operating point
is NoOperatingPoint with the program's message."""
import subprocess

import pandas as pd
import pytest

import windflow as wf
from conftest import (CASES, EXAMPLES, IMPORT_CASES, SOURCE, assert_frame_is_file, assert_summary_is_file, loadcase,
                      program)

FIXTURES = SOURCE / "tests" / "fixtures"


def program_flow(tmp_path, args):
    """windflow-flow's folder of files for the arguments."""
    out = tmp_path / "out"
    run = subprocess.run([program("windflow-flow"), *args, "--out", str(out)], capture_output=True, text=True)
    assert run.returncode == 0, run.stderr
    return out


def assert_same_files(result, out):
    for name in ("buses", "branches", "farms"):
        assert_frame_is_file(getattr(result, name), out / f"{name}.csv")
    assert_summary_is_file(result.summary, out / "summary.csv")


# (what, case, farm files, speed, q_limits, rating)
RUNS = [
    ("wscc9", EXAMPLES / "wscc9", [EXAMPLES / "wscc9" / "windfarm.txt"], 17, False, "A"),
    ("ieee14 at 11 m/s", EXAMPLES / "ieee14", [EXAMPLES / "ieee14" / "windfarm.txt"], 11, False, "A"),
    ("net20 rated", EXAMPLES / "net20", [EXAMPLES / "net20" / "windfarm.txt"], 0, False, "A"),
    ("two farms", FIXTURES / "two_farms", [FIXTURES / "two_farms" / "windfarm.txt",
                                           FIXTURES / "two_farms" / "windfarm2.txt"], 17, False, "A"),
    ("case118", CASES / "case118.m", [CASES / "case118-farm.txt"], 17, False, "A"),
    ("case300 at the limits", CASES / "case300.m", [CASES / "case300-farm.txt"], 17, True, "A"),
    ("case2383wp", CASES / "case2383wp.m", [CASES / "case2383wp-farm.txt"], 13, False, "A"),
    ("RAW", IMPORT_CASES / "ieee14_v33.raw", ["bus 7"], 17, True, "A"),
    ("ieee14 rated, rating C", FIXTURES / "ieee14_rated" / "ieee14_rated.m",
     [FIXTURES / "ieee14_rated" / "windfarm.txt"], 17, False, "C"),
]


@pytest.mark.parametrize("what, case_path, farm_paths, speed, q_limits, rating", RUNS, ids=[r[0] for r in RUNS])
def test_the_programs_files(tmp_path, what, case_path, farm_paths, speed, q_limits, rating):
    if farm_paths == ["bus 7"]:  # ieee14's farm at its bus in the case's numbering
        farm_paths = [tmp_path / "farm7.txt"]
        farm_paths[0].write_text((EXAMPLES / "ieee14" / "windfarm.txt").read_text().replace("bus 3", "bus 7"))
    args = ([str(case_path)] if case_path.is_dir() else ["--case", str(case_path)])
    args += [arg for path in farm_paths for arg in ("--farm", str(path))]
    args += ["--speed", str(speed), "--rating", rating] + (["--q-limits"] if q_limits else [])
    out = program_flow(tmp_path, args)
    result = wf.flow(wf.read_case(case_path), [wf.read_farm(p) for p in farm_paths], speed=speed, q_limits=q_limits,
                     rating=rating)
    assert_same_files(result, out)
    assert result.contingencies is None


def test_a_case_of_arrays_flows_as_its_file():
    farm = wf.read_farm(CASES / "case300-farm.txt")
    from_file = wf.flow(wf.read_case(CASES / "case300.m"), farm)
    from_arrays = wf.flow(wf.Case.from_ppc(loadcase(CASES / "case300.m")), farm)
    for name in ("buses", "branches", "farms"):
        pd.testing.assert_frame_equal(getattr(from_arrays, name), getattr(from_file, name), check_exact=True)


def test_no_operating_point_is_the_programs_message(tmp_path):
    folder = tmp_path / "ieee14"
    folder.mkdir()
    (folder / "windsystem.txt").write_text((EXAMPLES / "ieee14" / "windsystem.txt").read_text())
    (folder / "windfarm.txt").write_text((EXAMPLES / "ieee14" / "windfarm.txt").read_text().replace("N 30", "N 600"))
    run = subprocess.run([program("windflow-flow"), str(folder), "--out", str(tmp_path / "out")], capture_output=True,
                         text=True)
    assert run.returncode == 3
    with pytest.raises(wf.NoOperatingPoint) as raised:
        wf.flow(wf.read_case(folder), wf.read_farm(folder))
    error = raised.value
    assert isinstance(error, RuntimeError)
    assert str(error) + "\n" == run.stderr
    assert 0.9 < error.lambda_max < 0.92 and error.reason.startswith("the farms' stable branch ends at lambda = 0.91")
    assert f"lambda = {error.lambda_max:.11g}" in error.reason


@pytest.mark.parametrize("farms, speed, message", [
    ([], 17, "farms: a study needs at least one farm"),
    ([wf.Farm(N=30, bus=7, VN=0.69, R1=0.0053, X1=0.0796, R2=0.0064, X2=0.0892, Xm=2.69)], 17,
     "wf.Farm: the farm's bus 7 is a PV bus of"),
    ([wf.Farm(N=30, bus=99, VN=0.69, R1=0.0053, X1=0.0796, R2=0.0064, X2=0.0892, Xm=2.69)], 17,
     "wf.Farm: the farm's bus 99 is not a bus of"),
    (None, 12, "speed: takes a listed wind speed in m/s (0, 5, 7, 9, 11, 13, 14, 15, 17, 19, 21; 0 or 13.5 the rated speed), got '12'"),
])
def test_arguments_refused(farms, speed, message):
    case = wf.read_case(EXAMPLES / "wscc9")
    farms = [wf.read_farm(EXAMPLES / "wscc9")] if farms is None else farms
    with pytest.raises(wf.InputError) as raised:
        wf.flow(case, farms, speed=speed)
    assert str(raised.value).startswith(message), str(raised.value)
    with pytest.raises(TypeError):
        wf.flow(case, ["windfarm.txt"])


def test_the_reactive_limits_are_checked_each_time_they_are_asked_for():
    # The case keeps the plant of its last study: one made without the limits
    # must not stand in for one that checks them.
    ppc = loadcase(CASES / "case118.m")
    ppc["gen"][0, 3], ppc["gen"][0, 4] = -10.0, 10.0  # QMAX below QMIN
    case, farm = wf.Case.from_ppc(ppc), wf.read_farm(CASES / "case118-farm.txt")
    for _ in range(2):
        assert wf.flow(case, farm).summary["buses"] == 118
        with pytest.raises(wf.InputError, match="the generator's Qmax is below its Qmin"):
            wf.flow(case, farm, q_limits=True)
