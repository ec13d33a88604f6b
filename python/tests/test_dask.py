"""The studies on a Dask cluster: a LocalCluster of four worker processes on
the loopback gives the local hosting map (intact, and under outages split
into buses times groups of them) and the local series of many winds bit for
bit, and a worker killed during a map leaves it unchanged (the scheduler
runs its tasks again)."""
import os
import signal
import threading
import time

import numpy as np
import pandas as pd
import pytest

import windflow as wf
from conftest import CASES, SOURCE, warned

distributed = pytest.importorskip("distributed")


@pytest.fixture(scope="module")
def client():
    cluster = distributed.LocalCluster(n_workers=4, threads_per_worker=1, processes=True, host="127.0.0.1",
                                       dashboard_address=None, silence_logs=40)
    with distributed.Client(cluster) as c:
        yield c
    cluster.close()


def test_the_cluster_gives_the_local_map(client):
    for case_name in ("case300", "case118"):
        case = wf.read_case(CASES / f"{case_name}.m")
        farm = wf.read_farm(CASES / f"{case_name}-farm.txt")
        local, local_warnings = warned(lambda: wf.hosting(case, farm, jobs=2))
        on_cluster, cluster_warnings = warned(lambda: wf.hosting(case, farm, client=client))
        pd.testing.assert_frame_equal(on_cluster, local, check_exact=True)
        assert cluster_warnings == local_warnings
        assert list(on_cluster["bus"]) == list(wf.studies._windflow._hosting_buses(case, [farm], None))


FIXTURES = SOURCE / "tests" / "fixtures"


# (what, case, farm, buses, contingencies, options): the tasks groups of the
# outages (31 of 6 over all the buses, over three buses; 8 of one over one
# bus), or runs of buses times groups where the outages are few (2 x 10),
# a run's intact map shared by the tasks of its groups on a worker.
N1_MAPS = [
    ("case118, every bus", CASES / "case118.m", CASES / "case118-farm.txt", "all", "all", {}),
    ("case118, three buses", CASES / "case118.m", CASES / "case118-farm.txt", [3, 44, 117], "all",
     {"base_violations": "ignore"}),
    ("ieee14 rated, four buses at their limits", FIXTURES / "ieee14_rated" / "ieee14_rated.m",
     FIXTURES / "ieee14_rated" / "windfarm.txt", [4, 5, 9, 14], "all",
     {"rating": "B", "q_limits": True, "rating_n1": "C", "v_min_n1": 0.92}),
    ("n1_20, the farm's bus under generators and branches", FIXTURES / "n1_20" / "n1_20.m",
     FIXTURES / "n1_20" / "windfarm.txt", [20],
     [("gen", 2, None, 2), ("gen", 3, None, 1)] + [("branch", a, b, 1) for a, b in
                                                   ((1, 2), (5, 8), (14, 15), (18, 19), (7, 8), (9, 12))],
     {}),
]


@pytest.mark.parametrize("what, case_path, farm_path, buses, contingencies, options", N1_MAPS,
                         ids=[m[0] for m in N1_MAPS])
def test_the_cluster_gives_the_local_n1_map(client, what, case_path, farm_path, buses, contingencies, options):
    case, farm = wf.read_case(case_path), wf.read_farm(farm_path)
    local, local_warnings = warned(lambda: wf.hosting(case, farm, buses=buses, contingencies=contingencies, jobs=3,
                                                      **options))
    on_cluster, cluster_warnings = warned(lambda: wf.hosting(case, farm, buses=buses, contingencies=contingencies,
                                                             client=client, **options))
    pd.testing.assert_frame_equal(on_cluster, local, check_exact=True)
    assert cluster_warnings == local_warnings


def test_the_cluster_gives_the_local_series_of_many_winds(client):
    case = wf.read_case(CASES / "case118.m")
    farm = wf.read_farm(CASES / "case118-farm.txt")
    rng = np.random.default_rng(31)
    winds = [rng.weibull(2.0, 200) * scale for scale in (6.0, 7.5, 9.0, 10.5, 12.0, 8.0)]
    winds.append(pd.DataFrame({"time": [f"h{k}" for k in range(50)], "v": winds[0][:50]}))
    curve = pd.DataFrame({"speed_m_s": [3.0, 12.0, 25.0], "power_kW": [0.0, 2000.0, 2000.0]})
    for power_curve in (None, curve):
        local, local_warnings = warned(lambda: wf.series_many(case, farm, winds, power_curve=power_curve))
        on_cluster, cluster_warnings = warned(lambda: wf.series_many(case, farm, winds, power_curve=power_curve,
                                                                     client=client))
        assert cluster_warnings == local_warnings and len(local_warnings) == len(winds)
        assert len(on_cluster) == len(winds)
        for a, b in zip(local, on_cluster):
            pd.testing.assert_frame_equal(b.steps, a.steps, check_exact=True)
            assert b.summary == a.summary
    assert wf.series_many(case, farm, [], client=client) == []


def scheduler_state(dask_scheduler):
    done = sum(1 for ts in dask_scheduler.tasks.values() if ts.state == "memory" and "_host_buses" in str(ts.key))
    busy = {address: len(ws.processing) for address, ws in dask_scheduler.workers.items()}
    return done, busy


def map_to_kill_a_worker_in(kind):
    """A map long enough to kill a worker in, in some 32 tasks: 320 buses of
    case2383wp of 40 ms each; case118's 64 buses under its 186 outages,
    held to no base violation, some 4 s on one core."""
    if kind == "intact":
        case = wf.read_case(CASES / "case2383wp.m")
        farm = wf.read_farm(CASES / "case2383wp-farm.txt")
        buses = list(wf.studies._windflow._hosting_buses(case, [farm], None))[:320]
        return lambda **k: wf.hosting(case, farm, buses=buses, **k)
    case, farm = wf.read_case(CASES / "case118.m"), wf.read_farm(CASES / "case118-farm.txt")
    return lambda **k: wf.hosting(case, farm, contingencies="all", base_violations="ignore", **k)


@pytest.mark.parametrize("kind", ["intact", "n1"])
def test_a_worker_killed_during_the_map_leaves_it_unchanged(client, kind):
    hosting = map_to_kill_a_worker_in(kind)
    local = hosting(jobs=8)
    pids = client.run(os.getpid)
    result = {}
    mapping = threading.Thread(target=lambda: result.update(map=hosting(client=client)))
    mapping.start()
    killed = None
    deadline = time.monotonic() + 120
    while killed is None and mapping.is_alive() and time.monotonic() < deadline:
        done, busy = client.run_on_scheduler(scheduler_state)
        working = [address for address, tasks in busy.items() if tasks and address in pids]
        if done >= 2 and working:
            killed = working[0]
            os.kill(pids[killed], signal.SIGKILL)
        time.sleep(0.02)
    assert killed is not None and mapping.is_alive(), "the map ended before a worker could be killed"
    mapping.join(timeout=300)
    assert not mapping.is_alive()
    assert killed not in client.run(os.getpid)  # the worker was lost, its tasks run again elsewhere
    pd.testing.assert_frame_equal(result["map"], local, check_exact=True)
