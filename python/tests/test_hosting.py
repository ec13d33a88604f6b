"""wf.hosting against windflow-limit --buses: hosting.csv's header, rows and
values to the last printed digit, on published cases and a fixture with a
second farm held at its bus, with the program's options; buses refused as
InputError.  Under outages: test_n1.py."""
import subprocess

import pandas as pd
import pytest

import windflow as wf
from conftest import CASES, SOURCE, assert_frame_is_file, program

FIXTURES = SOURCE / "tests" / "fixtures"


def program_hosting(tmp_path, case_args, farm_paths, buses, options):
    out = tmp_path / "out"
    args = [program("windflow-limit"), *case_args, *[a for p in farm_paths for a in ("--farm", str(p))],
            "--buses", buses, *options, "--jobs", "4", "--out", str(out)]
    run = subprocess.run(args, capture_output=True, text=True)
    assert run.returncode == 0, run.stderr
    return out / "hosting.csv"


# (what, case, farm files, --buses, the program's options, wf.hosting's keywords)
MAPS = [
    ("case300, every PQ bus", CASES / "case300.m", [CASES / "case300-farm.txt"], "all", [], {}),
    ("a second farm held", FIXTURES / "two_farms", [FIXTURES / "two_farms" / "windfarm.txt",
                                                    FIXTURES / "two_farms" / "windfarm2.txt"], "all", [], {}),
    ("case118, a list", CASES / "case118.m", [CASES / "case118-farm.txt"], "3,20,21,117,2", [], {}),
    ("case118 at the reactive limits, violations ignored", CASES / "case118.m", [CASES / "case118-farm.txt"], "all",
     ["--q-limits", "--base-violations", "ignore"], {"q_limits": True, "base_violations": "ignore"}),
    ("ieee14 rated, rating B, a band", FIXTURES / "ieee14_rated" / "ieee14_rated.m",
     [FIXTURES / "ieee14_rated" / "windfarm.txt"], "all", ["--rating", "B", "--v-min", "0.9", "--v-max", "1.1"],
     {"rating": "B", "v_min": 0.9, "v_max": 1.1}),
]


@pytest.mark.parametrize("what, case_path, farm_paths, buses, options, keywords", MAPS, ids=[m[0] for m in MAPS])
def test_the_programs_map(tmp_path, what, case_path, farm_paths, buses, options, keywords):
    case_args = [str(case_path)] if case_path.is_dir() else ["--case", str(case_path)]
    hosting_csv = program_hosting(tmp_path, case_args, farm_paths, buses, options)
    case = wf.read_case(case_path)
    farms = [wf.read_farm(p) for p in farm_paths]
    got = wf.hosting(case, farms, buses="all" if buses == "all" else [int(b) for b in buses.split(",")], jobs=3,
                     **keywords)
    assert_frame_is_file(got, hosting_csv)
    one_farm = wf.hosting(case, farms[0] if len(farms) == 1 else farms, buses=list(got["bus"][:3]), jobs=1,
                          **keywords)
    pd.testing.assert_frame_equal(one_farm, got[:3], check_exact=True)


@pytest.mark.parametrize("buses, file, line, message", [
    ([3, 999], "buses", 1, "bus 999 is not a bus of"),
    ([69], "buses", 0, "bus 69 is not a PQ bus; a farm can only feed a PQ bus"),
    ("some", "buses", None, 'takes "all" or a sequence of bus numbers'),
])
def test_buses_refused(buses, file, line, message):
    case = wf.read_case(CASES / "case118.m")
    with pytest.raises(wf.InputError) as raised:
        wf.hosting(case, wf.read_farm(CASES / "case118-farm.txt"), buses=buses)
    assert (raised.value.file, raised.value.line) == (file, line)
    assert raised.value.message.startswith(message), raised.value.message

