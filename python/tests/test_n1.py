"""The studies under single outages against the programs' own files:
wf.limit and wf.hosting with contingencies= against windflow-limit
--contingencies (summary.csv, contingencies.csv, hosting.csv,
base_violations.csv), wf.flow with contingencies= against windflow-flow
--contingencies, with the options they share; a list given in Python is the
file it would be, and a bad row is the file's message at the row."""
import subprocess

import pandas as pd
import pytest

import windflow as wf
from conftest import CASES, SOURCE, assert_frame_is_file, assert_summary_is_file, program, program_csv

FIXTURES = SOURCE / "tests" / "fixtures"
IEEE14 = (FIXTURES / "ieee14_rated" / "ieee14_rated.m", FIXTURES / "ieee14_rated" / "windfarm.txt")
N1_20 = (FIXTURES / "n1_20" / "n1_20.m", FIXTURES / "n1_20" / "windfarm.txt")
CASE118 = (CASES / "case118.m", CASES / "case118-farm.txt")

# n1_20's outages of each kind: a generator of bus 2's two, the double
# circuit to bus 11 (no operating point without the farm), the chain cut
# off, the feeder of the farm (radial), 5-8 (binds).
N1_20_LIST = "kind,from,to,circuit\ngen,2,,2\nBRANCH,11,8,2\nbranch,14,15,1\nbranch,18,19\nbranch,5,8,1\ngen,3,,\n"


def run(name, args, tmp_path):
    out = tmp_path / name
    done = subprocess.run([program(name), *args, "--out", str(out)], capture_output=True, text=True)
    assert done.returncode == 0, done.stderr
    return out


def keywords(args):
    """The programs' options as the package's keywords (--v-min-n1 0.92 is
    v_min_n1=0.92; a flag True)."""
    given = {}
    k = 0
    while k < len(args):
        key = args[k][2:].replace("-", "_")
        if k + 1 < len(args) and not args[k + 1].startswith("--"):
            value = args[k + 1]
            given[key] = value if key in ("rating", "rating_n1", "base_violations") else float(value)
            k += 2
        else:
            given[key] = True
            k += 1
    return given


# (what, case and farm, contingencies: "all" or the text of a file, the
# programs' options of the intact network, of the network after an outage)
LIMIT_RUNS = [
    ("ieee14 rated, every branch", IEEE14, "all", [], []),
    ("ieee14 rated, B and the reactive limits", IEEE14, "all", ["--rating", "B", "--q-limits"],
     ["--v-min-n1", "0.92", "--v-max-n1", "1.08", "--rating-n1", "C"]),
    ("n1_20, a list of each kind", N1_20, N1_20_LIST, ["--base-violations", "ignore"], []),
    ("case118, every branch", CASE118, "all", [], ["--rating-n1", "A"]),
]


@pytest.mark.parametrize("what, inputs, contingencies, intact, after", LIMIT_RUNS, ids=[r[0] for r in LIMIT_RUNS])
def test_limit_and_hosting_under_outages_are_the_programs(tmp_path, what, inputs, contingencies, intact, after):
    case_path, farm_path = inputs
    if contingencies != "all":
        (tmp_path / "list.csv").write_text(contingencies)
        contingencies = tmp_path / "list.csv"
    args = ["--case", str(case_path), "--farm", str(farm_path), "--contingencies", str(contingencies), *intact, *after]
    farm_only = run("windflow-limit", args, tmp_path)
    mapped = run("windflow-limit", [*args, "--buses", "all", "--jobs", "4"], tmp_path / "map")
    case, farm = wf.read_case(case_path), wf.read_farm(farm_path)
    lim = wf.limit(case, farm, contingencies=contingencies, jobs=3, **keywords(intact + after))
    assert_summary_is_file(lim.summary, farm_only / "summary.csv")
    assert_frame_is_file(lim.contingencies, farm_only / "contingencies.csv")
    # A column of texts holds texts, None where empty, even where every row
    # is empty (case118's outages, all screened, have no limit).
    for column in ("contingency", "kind", "status", "limited_by", "element", "note"):
        assert all(v is None or isinstance(v, str) for v in lim.contingencies[column]), column
    assert_frame_is_file(lim.base_violations, farm_only / "base_violations.csv")
    assert_frame_is_file(lim.curve, farm_only / "limit.csv")
    h = wf.hosting(case, farm, contingencies=contingencies, jobs=3, **keywords(intact + after))
    assert_frame_is_file(h, mapped / "hosting.csv")
    # Its first columns are the map of the intact network.
    without = wf.hosting(case, farm, jobs=3, **keywords(intact))
    pd.testing.assert_frame_equal(h[list(without.columns)], without, check_exact=True)


FLOW_RUNS = [
    ("ieee14 rated, every branch, rating B", IEEE14, "all", ["--rating", "B"]),
    ("n1_20, a list of each kind", N1_20, N1_20_LIST, ["--q-limits", "--v-min-n1", "0.93", "--rating-n1", "C"]),
    ("case118, every branch", CASE118, "all", []),
]


@pytest.mark.parametrize("what, inputs, contingencies, options", FLOW_RUNS, ids=[r[0] for r in FLOW_RUNS])
def test_flow_under_outages_is_the_programs(tmp_path, what, inputs, contingencies, options):
    case_path, farm_path = inputs
    if contingencies != "all":
        (tmp_path / "list.csv").write_text(contingencies)
        contingencies = tmp_path / "list.csv"
    out = run("windflow-flow", ["--case", str(case_path), "--farm", str(farm_path), "--contingencies",
                                str(contingencies), "--jobs", "3", *options], tmp_path)
    r = wf.flow(wf.read_case(case_path), wf.read_farm(farm_path), contingencies=contingencies, jobs=2,
                **keywords(options))
    assert_frame_is_file(r.contingencies, out / "contingencies.csv")
    assert_frame_is_file(r.branches, out / "branches.csv")
    assert_summary_is_file(r.summary, out / "summary.csv")


def test_rows_in_python_are_the_file(tmp_path):
    case, farm = wf.read_case(N1_20[0]), wf.read_farm(N1_20[1])
    path = tmp_path / "list.csv"
    path.write_text(N1_20_LIST)
    from_file = wf.flow(case, farm, contingencies=path).contingencies
    rows = [("gen", 2, None, 2), ["BRANCH", "11", 8, 2.0], ("branch", 14, 15, 1), ("branch", 18, 19),
            ("branch", 5, 8, 1), ("gen", 3, float("nan"), None)]
    frame = pd.DataFrame(rows, columns=["kind", "from", "to", "circuit"])
    # contingencies.csv read back: its columns kind, from, to, circuit among others.
    read_back = pd.read_csv(run("windflow-flow", ["--case", str(N1_20[0]), "--farm", str(N1_20[1]),
                                                  "--contingencies", str(path)], tmp_path) / "contingencies.csv")
    for given in (rows, frame, read_back, str(path)):
        pd.testing.assert_frame_equal(wf.flow(case, farm, contingencies=given).contingencies, from_file,
                                      check_exact=True)
    h = wf.hosting(case, farm, buses=[20, 13, 7], contingencies=rows)
    pd.testing.assert_frame_equal(h, wf.hosting(case, farm, buses=[20, 13, 7], contingencies=path), check_exact=True)


# (rows, the row refused, the file's line of the same row); the message is
# the program's for the same file.
BAD_ROWS = [
    ([("branch", 5, 8, 1), ("line", 5, 8, 1)], 1),
    ([("branch", "x", 8, 1)], 0),
    ([("branch", 5, 999, 1)], 0),
    ([("branch", 5, 8, 1), ("branch", 5, 12, 1)], 1),
    ([("branch", 8, 11, 3)], 0),
    ([("branch", 5, 8, 1.5)], 0),
    ([("gen", 2, 3, 1)], 0),
    ([("gen", 1, None, 1)], 0),
    ([("gen", 2, None, 1), ("branch", 5, 8), ("gen", 2, None, 1)], 2),
    ([("branch", 5, 8, 1, "extra")], 0),
    ([("branch",)], 0),
    ([], None),
]


def program_message(tmp_path, rows):
    """windflow-flow's one line for the rows as a file, without its place."""
    path = tmp_path / "bad.csv"
    path.write_text("kind,from,to,circuit\n" + "".join(
        ",".join("" if v is None else str(v) for v in row) + "\n" for row in rows))
    done = subprocess.run([program("windflow-flow"), "--case", str(N1_20[0]), "--farm", str(N1_20[1]),
                           "--contingencies", str(path), "--out", str(tmp_path / "out")], capture_output=True,
                          text=True)
    assert done.returncode == 2
    line = done.stderr.strip().splitlines()[-1]
    assert line.startswith(f"{path}:")
    return line.split(": ", 1)[1]


@pytest.mark.parametrize("rows, bad_row", BAD_ROWS, ids=[str(r[0][-1]) if r[0] else "none" for r in BAD_ROWS])
def test_a_bad_row_is_the_files_message_at_the_row(tmp_path, rows, bad_row):
    case, farm = wf.read_case(N1_20[0]), wf.read_farm(N1_20[1])
    message = program_message(tmp_path, rows)
    for study in (lambda: wf.flow(case, farm, contingencies=rows), lambda: wf.limit(case, farm, contingencies=rows),
                  lambda: wf.hosting(case, farm, buses=[20], contingencies=rows)):
        with pytest.raises(wf.InputError) as raised:
            study()
        assert (raised.value.file, raised.value.line, raised.value.message) == ("contingencies", bad_row, message)
        assert str(raised.value) == ("contingencies" if bad_row is None else f"contingencies:{bad_row}") + ": " + message


def test_a_bad_file_names_its_line_and_other_inputs_are_refused(tmp_path):
    case, farm = wf.read_case(N1_20[0]), wf.read_farm(N1_20[1])
    path = tmp_path / "list.csv"
    path.write_text("kind,from,to,circuit\nbranch,5,8,1\nbranch,5,8,7\n")
    with pytest.raises(wf.InputError) as raised:
        wf.hosting(case, farm, contingencies=path)
    assert (raised.value.file, raised.value.line) == (str(path), 3)
    with pytest.raises(wf.InputError) as raised:
        wf.flow(case, farm, contingencies=tmp_path / "none.csv")
    assert raised.value.file == str(tmp_path / "none.csv") and raised.value.line is None
    for given, line in ((["branch,5,8,1"], 0), (pd.DataFrame({"from": [5], "to": [8]}), None)):
        with pytest.raises(wf.InputError) as raised:
            wf.flow(case, farm, contingencies=given)
        assert (raised.value.file, raised.value.line) == ("contingencies", line)


@pytest.mark.parametrize("keyword, value, message", [
    ("rating", "D", "takes A, B or C, got 'D'"),
    ("rating_n1", "b", "takes A, B or C, got 'b'"),
    ("base_violations", "worse", "takes no-worse or ignore, got 'worse'"),
    ("v_min_n1", 1.2, "must be below v_max_n1"),
    ("v_max_n1", 0.0, "takes a voltage above 0 in p.u., got 0"),
])
def test_options_refused(keyword, value, message):
    case, farm = wf.read_case(IEEE14[0]), wf.read_farm(IEEE14[1])
    studies = [lambda **k: wf.limit(case, farm, contingencies="all", **k),
               lambda **k: wf.hosting(case, farm, contingencies="all", **k)]
    if keyword != "base_violations":
        studies.append(lambda **k: wf.flow(case, farm, contingencies="all", **k))
    for study in studies:
        with pytest.raises(wf.InputError) as raised:
            study(**{keyword: value})
        assert (raised.value.file, raised.value.line, raised.value.message) == (keyword, None, message)
