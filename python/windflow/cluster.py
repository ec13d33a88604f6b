"""The studies of many independent parts on a Dask cluster (distributed's
Client): the hosting map's buses, the years or scenarios of wind.  The case
and the farms are scattered to every worker once; each task is a part, whose
result is the one the local study gives of it, so the parts put together in
their order give the local result, row for row and bit for bit.  A worker
lost during the run costs only its tasks, which the scheduler runs again."""
import math

from . import _windflow

# Tasks for each worker: enough to balance the parts' unequal work and to
# lose little with a worker, few enough that a task's overhead stays small.
TASKS_PER_WORKER = 8


def _host_buses(numbers, case, farms):
    """One task of the hosting map: hosting.csv of its buses, on one thread."""
    return _windflow._hosting(case, farms, numbers, 1)


def _workers(client):
    return max(1, len(client.scheduler_info().get("workers", {})))


def scatter(client, *objects):
    """Each object on every worker of the client, sent once: its futures."""
    return [client.scatter(obj, broadcast=True, hash=False) for obj in objects]


def hosting_text(client, case, farms, numbers):
    """hosting.csv of the buses, split into tasks on the client's cluster."""
    if not numbers:
        return _windflow._hosting(case, farms, [], 1)
    size = max(1, math.ceil(len(numbers) / (TASKS_PER_WORKER * _workers(client))))
    parts = [numbers[k:k + size] for k in range(0, len(numbers), size)]
    case_f, farms_f = scatter(client, case, farms)
    futures = client.map(_host_buses, parts, case=case_f, farms=farms_f, pure=False)
    texts = client.gather(futures)
    header, _, _ = texts[0].partition("\n")
    return header + "\n" + "".join(text.partition("\n")[2] for text in texts)
