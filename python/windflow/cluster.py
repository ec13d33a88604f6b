"""The studies of many independent parts on a Dask cluster (distributed's
Client): the hosting map's buses, the years or scenarios of wind.  The case
and the farms are scattered to every worker once; each task is a part, whose
result is the table the local study gives of it, so the parts' tables joined
in their order give the local result, row for row and bit for bit.  A worker
lost during the run costs only its tasks, which the scheduler runs again."""
import math

from . import _windflow, tables

# Tasks for each worker: enough to balance the parts' unequal work and to
# lose little with a worker, few enough that a task's overhead stays small.
TASKS_PER_WORKER = 8


def _host_buses(numbers, case, farms, band):
    """One task of the hosting map: hosting.csv's table of its buses, on one thread."""
    return _windflow._hosting(case, farms, numbers, *band, 1)


def _series(wind, case, farms, curve, band, step_hours):
    """One task of many series: a wind's series.csv and summary.csv tables."""
    names, times, speeds = wind
    return _windflow._series(case, farms, names, times, speeds, curve, *band, step_hours)


def _workers(client):
    return max(1, len(client.scheduler_info().get("workers", {})))


def scatter(client, *objects):
    """Each object on every worker of the client, sent once: its futures."""
    return [client.scatter(obj, broadcast=True, hash=False) for obj in objects]


def hosting_table(client, case, farms, numbers, band):
    """hosting.csv's table of the buses, split into tasks on the client's cluster."""
    if not numbers:
        return _windflow._hosting(case, farms, [], *band, 1)
    size = max(1, math.ceil(len(numbers) / (TASKS_PER_WORKER * _workers(client))))
    parts = [numbers[k:k + size] for k in range(0, len(numbers), size)]
    case_f, farms_f = scatter(client, case, farms)
    futures = client.map(_host_buses, parts, case=case_f, farms=farms_f, band=band, pure=False)
    return tables.joined(client.gather(futures))


def series_tables(client, case, farms, winds, curve, band, step_hours):
    """Each wind's (series.csv, summary.csv) tables, a task each on the
    client's cluster, in the winds' order."""
    if not winds:
        return []
    case_f, farms_f, curve_f = scatter(client, case, farms, curve)
    futures = client.map(_series, winds, case=case_f, farms=farms_f, curve=curve_f, band=band,
                         step_hours=step_hours, pure=False)
    return client.gather(futures)
