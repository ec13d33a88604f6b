"""wf.limit against windflow-limit: the same inputs give the program's
summary.csv, limit.csv, qv.csv and base_violations.csv, their headers and
every value to the last printed digit, on the examples, a fixture with a
second farm and published cases, with the program's options; bad arguments
are InputError, no flow at slip 0 NoOperatingPoint."""
import subprocess

import pytest

import windflow as wf
from conftest import CASES, EXAMPLES, SOURCE, assert_frame_is_file, assert_summary_is_file, loadcase, program

FIXTURES = SOURCE / "tests" / "fixtures"


def program_limit(tmp_path, case_path, farm_paths, extra=()):
    out = tmp_path / "out"
    args = [str(case_path)] if case_path.is_dir() else ["--case", str(case_path)]
    args += [a for p in farm_paths for a in ("--farm", str(p))]
    run = subprocess.run([program("windflow-limit"), *args, *extra, "--out", str(out)], capture_output=True, text=True)
    assert run.returncode == 0, run.stderr
    return out


# (what, case, farm files, the program's options, wf.limit's keywords)
RUNS = [
    ("wscc9", EXAMPLES / "wscc9", [EXAMPLES / "wscc9" / "windfarm.txt"], [], {}),
    ("ieee14, a band of its own", EXAMPLES / "ieee14", [EXAMPLES / "ieee14" / "windfarm.txt"],
     ["--v-min", "0.97", "--v-max", "1.04"], {"v_min": 0.97, "v_max": 1.04}),
    ("net20", EXAMPLES / "net20", [EXAMPLES / "net20" / "windfarm.txt"], [], {}),
    ("two farms", FIXTURES / "two_farms", [FIXTURES / "two_farms" / "windfarm.txt",
                                           FIXTURES / "two_farms" / "windfarm2.txt"], [], {}),
    ("beyond the limit", FIXTURES / "beyond_limit", [FIXTURES / "beyond_limit" / "windfarm.txt"], [], {}),
    ("case118", CASES / "case118.m", [CASES / "case118-farm.txt"], [], {}),
    ("case118 at the reactive limits, violations ignored", CASES / "case118.m", [CASES / "case118-farm.txt"],
     ["--q-limits", "--base-violations", "ignore"], {"q_limits": True, "base_violations": "ignore"}),
    ("case300", CASES / "case300.m", [CASES / "case300-farm.txt"], [], {}),
    ("ieee14 rated, rating C", FIXTURES / "ieee14_rated" / "ieee14_rated.m", [FIXTURES / "ieee14_rated" / "windfarm.txt"],
     ["--rating", "C"], {"rating": "C"}),
]


@pytest.mark.parametrize("what, case_path, farm_paths, options, keywords", RUNS, ids=[r[0] for r in RUNS])
def test_the_programs_files(tmp_path, what, case_path, farm_paths, options, keywords):
    out = program_limit(tmp_path, case_path, farm_paths, options)
    lim = wf.limit(wf.read_case(case_path), [wf.read_farm(p) for p in farm_paths], jobs=3, **keywords)
    assert_summary_is_file(lim.summary, out / "summary.csv")
    assert_frame_is_file(lim.curve, out / "limit.csv")
    assert_frame_is_file(lim.qv, out / "qv.csv")
    assert_frame_is_file(lim.base_violations, out / "base_violations.csv")
    assert lim.contingencies is None


def test_the_figures_do_not_depend_on_the_jobs(case118):
    farm = wf.read_farm(CASES / "case118-farm.txt")
    one, four = wf.limit(case118, farm, jobs=1), wf.limit(case118, farm, jobs=4)
    assert one.summary == four.summary
    assert one.curve.equals(four.curve) and one.qv.equals(four.qv)


def test_a_note_of_each_bounded_size(tmp_path):
    # The WSCC 9-bus example with 1000 turbines: neither capacitor size
    # exists, each with its note (docs/windflow-limit.md).
    folder = tmp_path / "wscc9"
    folder.mkdir()
    (folder / "windsystem.txt").write_text((EXAMPLES / "wscc9" / "windsystem.txt").read_text())
    (folder / "windfarm.txt").write_text((EXAMPLES / "wscc9" / "windfarm.txt").read_text().replace("N 30", "N 1000"))
    out = program_limit(tmp_path, folder, [folder / "windfarm.txt"])
    lim = wf.limit(wf.read_case(folder), wf.read_farm(folder))
    assert_summary_is_file(lim.summary, out / "summary.csv")
    assert lim.summary["Q_cap_max_mvar"] is None and lim.summary["note"]


@pytest.mark.parametrize("arguments, file, message", [
    ({"v_min": 1.05, "v_max": 0.95}, "v_min", "must be below v_max"),
    ({"v_min": 0.0}, "v_min", "takes a voltage above 0 in p.u., got 0"),
    ({"v_max": float("nan")}, "v_max", "takes a voltage above 0 in p.u., got nan"),
    ({"jobs": 0}, "jobs", "takes a number of jobs from 1 to 1024, got 0"),
])
def test_arguments_refused(arguments, file, message):
    with pytest.raises(wf.InputError) as raised:
        wf.limit(wf.read_case(EXAMPLES / "wscc9"), wf.read_farm(EXAMPLES / "wscc9"), **arguments)
    assert (raised.value.file, raised.value.line, raised.value.message) == (file, None, message)


def test_no_flow_at_slip_0_is_no_operating_point():
    ppc = loadcase(CASES / "case118.m")
    ppc["bus"][:, 2:4] *= 8  # every load eight times: no flow even without the farm's power
    case = wf.Case.from_ppc(ppc)
    with pytest.raises(wf.NoOperatingPoint) as raised:
        wf.limit(case, wf.read_farm(CASES / "case118-farm.txt"))
    assert str(raised.value) == "ppc: " + raised.value.reason and raised.value.lambda_max is None
