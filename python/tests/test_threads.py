"""Threads share cases and farms for reading: four threads each solving
flows, limits and series (the interpreter's lock released inside each solve)
give the results of the same studies solved one after the other, bit for
bit."""
import threading

import numpy as np
import pandas as pd

import windflow as wf
from conftest import CASES, EXAMPLES, SOURCE

FIXTURES = SOURCE / "tests" / "fixtures"


def in_four_threads(study, count, rounds=1):
    """study(k) for k in range(count), thread t taking k = t, t + 4, ...,
    each `rounds` times: the last results, in k's order."""
    together = [None] * count
    failures = []

    def solve(thread):
        try:
            for _ in range(rounds):
                for k in range(thread, count, 4):
                    together[k] = study(k)
        except Exception as error:  # noqa: BLE001 - told by the assertion below
            failures.append(error)

    threads = [threading.Thread(target=solve, args=(t,)) for t in range(4)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert not failures
    return together


def test_four_threads_give_the_flows_of_one_after_the_other():
    case = wf.read_case(CASES / "case2383wp.m")  # one case, one farm, shared by every thread
    farm = wf.read_farm(CASES / "case2383wp-farm.txt")
    ieee14 = wf.read_case(EXAMPLES / "ieee14")
    ieee14_farm = wf.read_farm(EXAMPLES / "ieee14")
    work = [(case, farm, speed) for speed in (9, 11, 13, 15, 17, 19, 21, 0)] + \
           [(ieee14, ieee14_farm, speed) for speed in (11, 17)]

    def study(k):
        c, f, s = work[k]
        return wf.flow(c, f, speed=s)

    alone = [study(k) for k in range(len(work))]
    together = in_four_threads(study, len(work), rounds=3)
    for a, b in zip(alone, together):
        for name in ("buses", "branches", "farms"):
            pd.testing.assert_frame_equal(getattr(b, name), getattr(a, name), check_exact=True)
        assert {k: v for k, v in b.summary.items() if k != "solve_ms"} == \
               {k: v for k, v in a.summary.items() if k != "solve_ms"}


def test_four_threads_give_the_limits_and_series_of_one_after_the_other():
    case = wf.read_case(CASES / "case118.m")
    farm = wf.read_farm(CASES / "case118-farm.txt")
    speeds = np.linspace(0.0, 26.0, 120)
    work = [("limit", {"v_min": v}) for v in (0.93, 0.95, 0.97, 0.99)] + \
           [("series", {"wind": speeds * f}) for f in (0.5, 0.8, 1.0, 1.2)]

    def study(k):
        kind, keywords = work[k]
        return wf.limit(case, farm, jobs=1, **keywords) if kind == "limit" else wf.series(case, farm, **keywords)

    alone = [study(k) for k in range(len(work))]
    together = in_four_threads(study, len(work))
    for (kind, _), a, b in zip(work, alone, together):
        assert b.summary == a.summary
        for name in ("curve", "qv") if kind == "limit" else ("steps",):
            pd.testing.assert_frame_equal(getattr(b, name), getattr(a, name), check_exact=True)


def test_a_shared_case_gives_each_study_its_own_farms_rating_and_limits():
    # A case keeps the plant of its last study for the next of the same farms,
    # rating and limits: studies of others, alternating in four threads on
    # two shared cases, give what each gives on a case read afresh.
    paths = {"case300": CASES / "case300.m", "ieee14_rated": FIXTURES / "ieee14_rated" / "ieee14_rated.m"}
    shared = {name: wf.read_case(path) for name, path in paths.items()}
    machines = dict(VN=0.69, R1=0.0053, X1=0.0796, R2=0.0064, X2=0.0892, Xm=2.69)
    at_3, at_7 = wf.Farm(N=30, bus=3, **machines), wf.Farm(N=60, bus=7, **machines)
    at_14 = wf.read_farm(FIXTURES / "ieee14_rated" / "windfarm.txt")
    work = [("case300", [at_3], "A", False), ("case300", [at_7], "A", False), ("case300", [at_3, at_7], "A", False),
            ("case300", [at_3], "A", True), ("ieee14_rated", [at_14], "A", False),
            ("ieee14_rated", [at_14], "B", False), ("ieee14_rated", [at_14], "C", False)]

    def study(k, cases=shared):
        name, farms, rating, q_limits = work[k % len(work)]
        return wf.flow(cases[name], farms, rating=rating, q_limits=q_limits)

    alone = [study(k, {name: wf.read_case(path) for name, path in paths.items()}) for k in range(len(work))]
    for k in range(1, len(work)):  # each study differs from the one before it
        assert not alone[k].branches.equals(alone[k - 1].branches) or not alone[k].buses.equals(alone[k - 1].buses)
    together = in_four_threads(study, 4 * len(work), rounds=2)
    for k, b in enumerate(together):
        a = alone[k % len(work)]
        for name in ("buses", "branches", "farms"):
            pd.testing.assert_frame_equal(getattr(b, name), getattr(a, name), check_exact=True)
        assert {q: v for q, v in b.summary.items() if q != "solve_ms"} == \
               {q: v for q, v in a.summary.items() if q != "solve_ms"}
