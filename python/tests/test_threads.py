"""Threads share cases and farms for reading: four threads each solving
flows (the interpreter's lock released inside each solve) give the results
of the same flows solved one after the other, bit for bit."""
import threading

import pandas as pd

import windflow as wf
from conftest import CASES, EXAMPLES


def test_four_threads_give_the_flows_of_one_after_the_other():
    case = wf.read_case(CASES / "case2383wp.m")  # one case, one farm, shared by every thread
    farm = wf.read_farm(CASES / "case2383wp-farm.txt")
    ieee14 = wf.read_case(EXAMPLES / "ieee14")
    ieee14_farm = wf.read_farm(EXAMPLES / "ieee14")
    work = [(case, farm, speed) for speed in (9, 11, 13, 15, 17, 19, 21, 0)] + \
           [(ieee14, ieee14_farm, speed) for speed in (11, 17)]
    alone = [wf.flow(c, f, speed=s) for c, f, s in work]
    together = [None] * len(work)
    failures = []

    def solve(thread):
        try:
            for round_ in range(3):
                for k in range(thread, len(work), 4):
                    c, f, s = work[k]
                    together[k] = wf.flow(c, f, speed=s)
        except Exception as error:  # noqa: BLE001 - told by the assertion below
            failures.append(error)

    threads = [threading.Thread(target=solve, args=(t,)) for t in range(4)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert not failures
    for a, b in zip(alone, together):
        for name in ("buses", "branches", "farms"):
            pd.testing.assert_frame_equal(getattr(b, name), getattr(a, name), check_exact=True)
        assert {k: v for k, v in b.summary.items() if k != "solve_ms"} == \
               {k: v for k, v in a.summary.items() if k != "solve_ms"}
