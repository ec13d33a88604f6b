"""windflow: the steady-state power flow of networks into which wind farms of
fixed-speed induction generators feed, the machines' slip solved jointly with
the bus voltages, as the programs windflow-flow, windflow-limit and
windflow-series compute it (docs/python.md).

    import windflow as wf
    case = wf.read_case("case118.m")     # MATPOWER, IEEE CDF, PSS/E RAW, or windflow's own folder
    case = wf.Case.from_ppc(ppc)         # MATPOWER's arrays
    farm = wf.read_farm("windfarm.txt")  # or wf.Farm(N=50, bus=60, VN=0.69, ...)

    r = wf.flow(case, [farm], speed=17)  # r.buses, r.branches, r.farms: DataFrames; r.summary: dict
    lim = wf.limit(case, [farm], jobs=4) # lim.summary (dict), lim.curve, lim.qv (DataFrames)
    h = wf.hosting(case, farm, buses="all", jobs=4, client=None)  # hosting.csv as a DataFrame
    h1 = wf.hosting(case, farm, contingencies="all", client=client)  # with the N-1 columns, on a Dask cluster
    r1 = wf.flow(case, [farm], contingencies="list.csv")  # r1.contingencies: each outage's flow
    s = wf.series(case, [farm], wind=df_or_array)  # s.steps (DataFrame), s.summary (dict)
    year = wf.series(case, [farm], weibull=(2, 8.5))  # the expected year of a Weibull wind
    runs = wf.series_many(case, [farm], winds, client=client)  # a SeriesResult for each wind

Errors are exceptions: wf.InputError, wf.NoOperatingPoint, wf.WriteError.
What the programs write on standard error and go on is a warning:
wf.WindflowWarning (a result beyond a limit it did not hold), wf.CaseNote (a
case's note), wf.InputHint (an unlikely value).
"""

from . import memory
from ._windflow import Case, Farm, read_case, read_farm
from .errors import CaseNote, InputError, InputHint, NoOperatingPoint, WindflowWarning, WriteError
from .studies import FlowResult, LimitResult, SeriesResult, flow, hosting, limit, series, series_many

memory.keep_freed_memory()

__all__ = ["Case", "Farm", "read_case", "read_farm", "flow", "FlowResult", "limit", "LimitResult", "hosting",
           "series", "SeriesResult", "series_many", "InputError", "NoOperatingPoint", "WriteError", "WindflowWarning",
           "CaseNote", "InputHint"]
