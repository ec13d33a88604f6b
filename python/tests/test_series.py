"""wf.series against windflow-series: a wind given as a DataFrame or an array
gives the program's series.csv and summary.csv of the same wind written as
its file, their headers and every value to the last printed digit, on the
examples, a fixture of two farms and a published case, with the program's
power curve and one of one's own, with the program's options; a Weibull
wind gives the program's expected year; the wind and the curve refused as
InputError at their row; wf.series_many gives each wind's wf.series."""
import subprocess

import numpy as np
import pandas as pd
import pytest

import windflow as wf
from conftest import CASES, EXAMPLES, SOURCE, assert_frame_is_file, assert_summary_is_file, program

FIXTURES = SOURCE / "tests" / "fixtures"

# A day of every kind of step: calm, cut-in, between the listed speeds, rated,
# beyond the cut-out, figures of many digits.
SPEEDS = [0.0, 3.2, 4.999, 5.0, 6.36, 7.25, 9.8, 11.0, 12.345678901234567, 13.5, 14.2, 17.0, 19.5, 21.0, 23.0, 24.99,
          25.0, 25.01, 30.0, 8.1, 0.5, 16.0, 10.0, 2.0]


def wind_frame(farms):
    times = [f"2023-01-01 {h:02d}:00" for h in range(len(SPEEDS))]
    columns = {"time": times}
    for k in range(farms):
        columns[f"v{k + 1}"] = [v * (1 - 0.05 * k) for v in SPEEDS]
    return pd.DataFrame(columns)


def program_series(tmp_path, case_path, farm_paths, wind, extra=()):
    wind_csv = tmp_path / "wind.csv"
    wind.to_csv(wind_csv, index=False)  # Python writes each figure as its shortest text: the same doubles
    out = tmp_path / "out"
    args = [str(case_path)] if case_path.is_dir() else ["--case", str(case_path)]
    args += [a for p in farm_paths for a in ("--farm", str(p))]
    run = subprocess.run([program("windflow-series"), *args, "--wind", str(wind_csv), *extra, "--out", str(out),
                          "--gnuplot", "/nonexistent/gnuplot"], capture_output=True, text=True)
    assert run.returncode == 0, run.stderr
    return out


CURVE = pd.DataFrame({"speed_m_s": [3.0, 12.0, 25.0], "power_kW": [0.0, 2000.0, 2000.0]})

# (what, case, farm files, speed columns, the program's options, wf.series' keywords)
RUNS = [
    ("ieee14", EXAMPLES / "ieee14", [EXAMPLES / "ieee14" / "windfarm.txt"], 1, [], {}),
    ("wscc9, two-hour steps and a band", EXAMPLES / "wscc9", [EXAMPLES / "wscc9" / "windfarm.txt"], 1,
     ["--step-hours", "2", "--v-min", "0.97", "--v-max", "1.04"], {"step_hours": 2, "v_min": 0.97, "v_max": 1.04}),
    ("two farms, a speed each", FIXTURES / "two_farms", [FIXTURES / "two_farms" / "windfarm.txt",
                                                         FIXTURES / "two_farms" / "windfarm2.txt"], 2, [], {}),
    ("two farms, one speed", FIXTURES / "two_farms", [FIXTURES / "two_farms" / "windfarm.txt",
                                                      FIXTURES / "two_farms" / "windfarm2.txt"], 1, [], {}),
    ("case118, a curve of its own", CASES / "case118.m", [CASES / "case118-farm.txt"], 1,
     ["--power-curve", "CURVE"], {"power_curve": CURVE}),
    ("case300 at the reactive limits, always connected", CASES / "case300.m", [CASES / "case300-farm.txt"], 1,
     ["--q-limits", "--always-connected"], {"q_limits": True, "always_connected": True}),
]


@pytest.mark.parametrize("what, case_path, farm_paths, columns, options, keywords", RUNS, ids=[r[0] for r in RUNS])
def test_the_programs_files(tmp_path, what, case_path, farm_paths, columns, options, keywords):
    if "CURVE" in options:
        CURVE.to_csv(tmp_path / "curve.csv", index=False)
        options = [str(tmp_path / "curve.csv") if o == "CURVE" else o for o in options]
    wind = wind_frame(columns)
    out = program_series(tmp_path, case_path, farm_paths, wind, options)
    s = wf.series(wf.read_case(case_path), [wf.read_farm(p) for p in farm_paths], wind=wind, **keywords)
    assert_frame_is_file(s.steps, out / "series.csv")
    assert_summary_is_file(s.summary, out / "summary.csv")


# (what, case, farm files, K,C, the program's options, wf.series' keywords)
WEIBULL_RUNS = [
    ("ieee14", EXAMPLES / "ieee14", [EXAMPLES / "ieee14" / "windfarm.txt"], (2.0, 8.5), [], {}),
    ("two farms, a curve and a band", FIXTURES / "two_farms", [FIXTURES / "two_farms" / "windfarm.txt",
                                                               FIXTURES / "two_farms" / "windfarm2.txt"], (1.7, 6.25),
     ["--power-curve", "CURVE", "--v-min", "0.97"], {"power_curve": CURVE, "v_min": 0.97}),
    ("case300 at the reactive limits", CASES / "case300.m", [CASES / "case300-farm.txt"], (2.2, 9.0),
     ["--q-limits"], {"q_limits": True}),
]


@pytest.mark.parametrize("what, case_path, farm_paths, weibull, options, keywords", WEIBULL_RUNS,
                         ids=[r[0] for r in WEIBULL_RUNS])
def test_a_weibull_wind_is_the_programs_year(tmp_path, what, case_path, farm_paths, weibull, options, keywords):
    if "CURVE" in options:
        CURVE.to_csv(tmp_path / "curve.csv", index=False)
        options = [str(tmp_path / "curve.csv") if o == "CURVE" else o for o in options]
    out = tmp_path / "out"
    args = [str(case_path)] if case_path.is_dir() else ["--case", str(case_path)]
    args += [a for p in farm_paths for a in ("--farm", str(p))]
    run = subprocess.run([program("windflow-series"), *args, "--weibull", f"{weibull[0]!r},{weibull[1]!r}", *options,
                          "--out", str(out)], capture_output=True, text=True)
    assert run.returncode == 0, run.stderr
    s = wf.series(wf.read_case(case_path), [wf.read_farm(p) for p in farm_paths], weibull=weibull, **keywords)
    assert s.steps is None
    assert_summary_is_file(s.summary, out / "summary.csv")


def test_an_array_is_the_speeds_alone(tmp_path):
    case, farms = wf.read_case(FIXTURES / "two_farms"), [wf.read_farm(FIXTURES / "two_farms" / f)
                                                         for f in ("windfarm.txt", "windfarm2.txt")]
    wind = wind_frame(2)
    framed = wf.series(case, farms, wind)
    speeds = wind[["v1", "v2"]].to_numpy()
    arrayed = wf.series(case, farms, speeds)
    assert list(arrayed.steps["time"]) == [str(k) for k in range(len(SPEEDS))]
    pd.testing.assert_frame_equal(arrayed.steps.drop(columns="time"), framed.steps.drop(columns="time"),
                                  check_exact=True)
    assert arrayed.summary == framed.summary
    one_for_all = wf.series(case, farms, np.array(SPEEDS))
    assert one_for_all.summary == wf.series(case, farms, wind_frame(1)).summary
    as_list = wf.series(case, farms, [[v, v] for v in SPEEDS])
    assert as_list.summary == one_for_all.summary


@pytest.mark.parametrize("wind, curve, file, line, message", [
    (np.array([7.0, 8.0, np.nan, 9.0]), None, "wind", 2, 'the wind speed in column 2 ("speed_m_s") is not a number: "nan"'),
    (np.array([7.0, -0.5]), None, "wind", 1, 'the wind speed in column 2 ("speed_m_s") is negative: "-0.5"'),
    (pd.DataFrame({"t": ["a", "b"], "v": ["7", "x7"]}), None, "wind", 1,
     'the wind speed in column 2 ("v") is not a number: "x7"'),
    (np.ones((3, 3)), None, "wind", None, "the header has 4 columns; a series for 1 farm has 2 (the time and the wind speed)"),
    (np.ones((2, 2, 2)), None, "wind", None, "takes a DataFrame or an array of 1 or 2 dimensions, got one of shape (2, 2, 2)"),
    (np.array([]), None, "wind", None, "no steps: the header is followed by no row"),
    (np.array([7.0]), pd.DataFrame({"s": [3.0, 12.0, 12.0], "p": [0, 1, 2]}), "power_curve", 2,
     'the speed "12" is not above the row before\'s'),
    (np.array([7.0]), np.array([[3.0, np.inf], [12.0, 2.0]]), "power_curve", 0, 'the power is not a number: "inf"'),
    (np.array([7.0]), np.array([3.0, 12.0]), "power_curve", None, "takes two columns, speed_m_s and power_kW, got 1"),
])
def test_wind_and_curve_refused(wind, curve, file, line, message):
    with pytest.raises(wf.InputError) as raised:
        wf.series(wf.read_case(EXAMPLES / "ieee14"), wf.read_farm(EXAMPLES / "ieee14"), wind, power_curve=curve)
    assert (raised.value.file, raised.value.line, raised.value.message) == (file, line, message)
    assert str(raised.value) == (f"{file}:{line}: {message}" if line is not None else f"{file}: {message}")


@pytest.mark.parametrize("keywords, file, message", [
    ({"step_hours": 0}, "step_hours", "takes a number of hours above 0, got 0"),
    ({"v_min": 1.1}, "v_min", "must be below v_max"),
    ({"wind": None, "weibull": (0, 8)}, "weibull", "takes the shape K and the scale C in m/s, both above 0: the shape "
                                                   "K is 0"),
    ({"wind": None, "weibull": (2, -8)}, "weibull", "takes the shape K and the scale C in m/s, both above 0: the "
                                                    "scale C is -8"),
    ({"wind": None, "weibull": (2,)}, "weibull", "takes the shape K and the scale C in m/s, (K, C), got (2,)"),
    ({"wind": None, "weibull": (2, 8), "step_hours": 1}, "step_hours",
     "is for a wind series; a Weibull wind gives a year"),
    ({"weibull": (2, 8)}, "wind", "give either a wind series or weibull=(K, C)"),
    ({"wind": None}, "wind", "give either a wind series or weibull=(K, C)"),
])
def test_arguments_refused(keywords, file, message):
    keywords = {"wind": np.array([7.0]), **keywords}
    with pytest.raises(wf.InputError) as raised:
        wf.series(wf.read_case(EXAMPLES / "ieee14"), wf.read_farm(EXAMPLES / "ieee14"), **keywords)
    assert (raised.value.file, raised.value.message) == (file, message)


def test_many_winds_are_each_winds_series():
    case, farm = wf.read_case(CASES / "case118.m"), wf.read_farm(CASES / "case118-farm.txt")
    winds = [wind_frame(1), np.array(SPEEDS[::-1]), np.array(SPEEDS) * 0.8]
    alone = [wf.series(case, farm, w) for w in winds]
    for jobs in (1, 3):
        many = wf.series_many(case, farm, winds, jobs=jobs)
        for a, b in zip(alone, many):
            pd.testing.assert_frame_equal(b.steps, a.steps, check_exact=True)
            assert b.summary == a.summary
    with pytest.raises(wf.InputError) as raised:
        wf.series_many(case, farm, [np.array([7.0]), np.array([7.0, np.nan])])
    assert (raised.value.file, raised.value.line) == ("winds[1]", 1)
    assert str(raised.value).startswith("winds[1]:1: the wind speed in column 2")
