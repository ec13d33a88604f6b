"""The studies of many independent parts on a Dask cluster (distributed's
Client): the hosting map's buses (and with outages, buses times groups of
the outages), the years or scenarios of wind.  The case and the farms are
scattered to every worker once; each task is a part, whose result is the
table the local study gives of it, so the parts' tables joined in their
order give the local result, row for row and bit for bit.  A worker lost
during the run costs only its tasks, which the scheduler runs again."""
import math
import threading
import uuid

from . import _windflow, tables

# Tasks for each worker: enough to balance the parts' unequal work and to
# lose little with a worker, few enough that a task's overhead stays small.
TASKS_PER_WORKER = 8


def _host_buses(numbers, case, farms, options):
    """One task of the hosting map: hosting.csv's table of its buses, on one
    thread, and the PV buses beyond their reactive limits at its rows."""
    return _windflow._hosting(case, farms, numbers, **options, jobs=1)


# The intact part of the N-1 map of a run of buses, kept in each worker for
# the tasks of the run's groups of outages: (the map's map_id, the run) -> it.
# Only the latest map's are kept.
_intact_maps = {}
_intact_lock = threading.Lock()


def _intact_map(map_id, run, numbers, case, farms, options):
    with _intact_lock:
        if not any(key[0] == map_id for key in _intact_maps):
            _intact_maps.clear()
        if (map_id, run) not in _intact_maps:
            _intact_maps[map_id, run] = _windflow._hosting_n1_intact(case, farms, numbers, **options)
        return _intact_maps[map_id, run]


def _host_buses_n1(part, case, farms, contingencies, options, map_id):
    """One task of the N-1 map: its run of buses under its group of the
    outages (first, count), on one thread: hosting.csv's table with the N-1
    columns, what decides each row among the groups, and the PV buses beyond
    their reactive limits at its intact rows and at its outages that bind.
    The run's intact map is found once in each worker, whatever the tasks of
    its groups that the worker runs."""
    run, numbers, first, count = part
    intact = _intact_map(map_id, run, numbers, case, farms, options)
    return _windflow._hosting_n1(case, farms, numbers, contingencies, first, count, **options, jobs=1, intact=intact)


def _series(wind, case, farms, curve, options):
    """One task of many series: a wind's series.csv and summary.csv tables,
    and the lines the program writes after them."""
    names, times, speeds = wind
    return _windflow._series(case, farms, names, times, speeds, curve, **options)


def _workers(client):
    return max(1, len(client.scheduler_info().get("workers", {})))


def scatter(client, *objects):
    """Each object on every worker of the client, sent once: its futures."""
    return [client.scatter(obj, broadcast=True, hash=False) for obj in objects]


def _split(items, parts):
    """The items in at most `parts` runs of consecutive ones, as even as can be."""
    size = max(1, math.ceil(len(items) / max(1, parts)))
    return [items[k:k + size] for k in range(0, len(items), size)]


def hosting_table(client, case, farms, numbers, options):
    """hosting.csv's table of the buses, split into tasks on the client's
    cluster, and the PV buses beyond their reactive limits at any row."""
    if not numbers:
        return _windflow._hosting(case, farms, [], **options, jobs=1)
    parts = _split(numbers, TASKS_PER_WORKER * _workers(client))
    case_f, farms_f = scatter(client, case, farms)
    futures = client.map(_host_buses, parts, case=case_f, farms=farms_f, options=options, pure=False)
    results = client.gather(futures)
    return tables.joined([t for t, _ in results]), sorted({b for _, beyond in results for b in beyond})


def hosting_n1_table(client, case, farms, numbers, contingencies, options):
    """hosting.csv's table with the N-1 columns, the outages split into
    groups (and, where there are fewer outages than tasks the cluster wants,
    the buses into runs): a task for each run and group.  Each task gives
    its buses under its outages alone; a bus's row is that of the group
    whose outage binds it (the smallest N_host_n1; at the same, the intact
    network, else the outage first in the list), as the whole list gives it.
    The groups split the outages, not the buses, as the local map's jobs do:
    each outage's network is solved and factorised once for the run, and
    the run's intact map once in each worker.  With the table, the PV buses
    beyond their reactive limits at any intact row, and at any outage that
    binds."""
    if not numbers or not len(contingencies):
        table, _, beyond, beyond_n1 = _windflow._hosting_n1(case, farms, numbers, contingencies, 0,
                                                            len(contingencies), **options, jobs=1)
        return table, beyond, beyond_n1
    tasks = TASKS_PER_WORKER * _workers(client)
    runs = _split(numbers, math.ceil(tasks / len(contingencies)))
    groups = [(g[0], len(g)) for g in _split(range(len(contingencies)), math.ceil(tasks / len(runs)))]
    parts = [(r, run, first, count) for r, run in enumerate(runs) for first, count in groups]
    case_f, farms_f, outages_f = scatter(client, case, farms, contingencies)
    results = client.gather(client.map(_host_buses_n1, parts, case=case_f, farms=farms_f, contingencies=outages_f,
                                       options=options, map_id=uuid.uuid4().hex, pure=False))
    picked = []
    for r in range(len(runs)):
        of_run = results[r * len(groups):(r + 1) * len(groups)]
        keys = [k for _, k, _, _ in of_run]
        # A bus without an operating point (key None) has the same row in every group.
        choice = [0 if keys[0][row] is None else min(range(len(groups)), key=lambda g: keys[g][row])
                  for row in range(len(keys[0]))]
        picked.append(_windflow._pick_rows([t for t, _, _, _ in of_run], choice))
    beyond = sorted({b for _, _, part, _ in results for b in part})
    beyond_n1 = sorted({b for _, _, _, part in results for b in part})
    return tables.joined(picked), beyond, beyond_n1


def series_tables(client, case, farms, winds, curve, options):
    """Each wind's (series.csv, summary.csv) tables, a task each on the
    client's cluster, in the winds' order."""
    if not winds:
        return []
    case_f, farms_f, curve_f = scatter(client, case, farms, curve)
    futures = client.map(_series, winds, case=case_f, farms=farms_f, curve=curve_f, options=options, pure=False)
    return client.gather(futures)
