"""The studies on a Dask cluster: a LocalCluster of four worker processes on
the loopback gives the local hosting map and the local series of many winds
bit for bit, and a worker killed during the map leaves it unchanged (the
scheduler runs its tasks again)."""
import os
import signal
import threading
import time

import numpy as np
import pandas as pd
import pytest

import windflow as wf
from conftest import CASES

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
        local = wf.hosting(case, farm, jobs=2)
        on_cluster = wf.hosting(case, farm, client=client)
        pd.testing.assert_frame_equal(on_cluster, local, check_exact=True)
        assert list(on_cluster["bus"]) == list(wf.studies._windflow._hosting_buses(case, [farm], None))


def test_the_cluster_gives_the_local_series_of_many_winds(client):
    case = wf.read_case(CASES / "case118.m")
    farm = wf.read_farm(CASES / "case118-farm.txt")
    rng = np.random.default_rng(31)
    winds = [rng.weibull(2.0, 200) * scale for scale in (6.0, 7.5, 9.0, 10.5, 12.0, 8.0)]
    winds.append(pd.DataFrame({"time": [f"h{k}" for k in range(50)], "v": winds[0][:50]}))
    curve = pd.DataFrame({"speed_m_s": [3.0, 12.0, 25.0], "power_kW": [0.0, 2000.0, 2000.0]})
    for power_curve in (None, curve):
        local = wf.series_many(case, farm, winds, power_curve=power_curve)
        on_cluster = wf.series_many(case, farm, winds, power_curve=power_curve, client=client)
        assert len(on_cluster) == len(winds)
        for a, b in zip(local, on_cluster):
            pd.testing.assert_frame_equal(b.steps, a.steps, check_exact=True)
            assert b.summary == a.summary
    assert wf.series_many(case, farm, [], client=client) == []


def scheduler_state(dask_scheduler):
    done = sum(1 for ts in dask_scheduler.tasks.values() if ts.state == "memory" and "_host_buses" in str(ts.key))
    busy = {address: len(ws.processing) for address, ws in dask_scheduler.workers.items()}
    return done, busy


def test_a_worker_killed_during_the_map_leaves_it_unchanged(client):
    case = wf.read_case(CASES / "case2383wp.m")
    farm = wf.read_farm(CASES / "case2383wp-farm.txt")
    # A part of the map long enough to kill a worker in: some 320 buses of
    # 40 ms each, 32 tasks.
    buses = list(wf.studies._windflow._hosting_buses(case, [farm], None))[:320]
    local = wf.hosting(case, farm, buses=buses, jobs=8)
    pids = client.run(os.getpid)
    result = {}
    mapping = threading.Thread(target=lambda: result.update(map=wf.hosting(case, farm, buses=buses, client=client)))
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
