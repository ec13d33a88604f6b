"""The studies of the companion programs, on a wf.Case and its wf.Farms.
Each calls the study function its program calls (the interpreter's lock
released while it solves, so that threads solve at once) and returns what
the program writes, as DataFrames with the columns of its CSV files and
dicts of its summary.csv (docs/python.md)."""
import concurrent.futures
import math
import numbers
import os

import numpy as np
import pandas as pd

from . import _windflow, cluster, tables
from ._windflow import Farm
from .errors import InputError, _warn

__all__ = ["FlowResult", "LimitResult", "SeriesResult", "flow", "limit", "hosting", "series", "series_many"]


def _farms(farms):
    """One farm or a sequence of them, as a list."""
    if isinstance(farms, Farm):
        return [farms]
    farms = list(farms)
    for farm in farms:
        if not isinstance(farm, Farm):
            raise TypeError(f"a farm must be a wf.Farm, not {type(farm).__name__}")
    return farms


def _field(value):
    """A field of a contingency's row as the file would hold it: an empty
    field for None or NaN, an integer's digits, anything else its text (the
    reader judges it)."""
    if value is None or (isinstance(value, float) and math.isnan(value)) or value is pd.NA:
        return ""
    if isinstance(value, (bool, np.bool_)):
        return str(value)
    if isinstance(value, numbers.Integral):
        return str(int(value))
    if isinstance(value, numbers.Real) and float(value).is_integer():
        return str(int(value))
    return str(value)


_CONTINGENCY_COLUMNS = ("kind", "from", "to", "circuit")


def _contingencies(case, farms, contingencies):
    """The plant's contingencies as the module holds them, or None: "all"
    every branch; a path a file of rows kind,from,to,circuit; a DataFrame of
    those columns (circuit may be left out) or a sequence of such rows,
    written as the file's text and read by the file's reader."""
    if contingencies is None or isinstance(contingencies, _windflow.Contingencies):
        return contingencies
    if isinstance(contingencies, str) and contingencies == "all":
        return _windflow._contingencies(case, farms, None, None)
    if isinstance(contingencies, (str, os.PathLike)):
        return _windflow._contingencies(case, farms, os.fspath(contingencies), None)
    if isinstance(contingencies, pd.DataFrame):
        names = [c for c in _CONTINGENCY_COLUMNS if c in contingencies.columns]
        if names[:3] != list(_CONTINGENCY_COLUMNS[:3]):
            raise _input_error("contingencies", "a DataFrame of contingencies has the columns kind, from, to and "
                               f"circuit; it has {', '.join(map(str, contingencies.columns)) or 'none'}")
        rows = [[_field(v) for v in row] for row in contingencies[names].itertuples(index=False, name=None)]
    else:
        rows = []
        for k, row in enumerate(contingencies):
            if isinstance(row, (str, bytes)) or not hasattr(row, "__iter__"):
                raise _input_error("contingencies", f"a contingency is a row of kind, from, to, circuit, got {row!r}", k)
            rows.append([_field(v) for v in row])
    return _windflow._contingencies(case, farms, None, rows)


def _n1_limits(v_min_n1, v_max_n1, rating_n1):
    return {"v_min_n1": float(v_min_n1), "v_max_n1": float(v_max_n1), "rating_n1": str(rating_n1)}


class FlowResult:
    """The power flow of wf.flow: windflow-flow's four files.

    Attributes:
        buses: buses.csv, a row per bus in the case's order:
            bus, name, type (PQ, PV, slack or PV_at_Q_limit), V_pu,
            theta_deg, P_load_MW, Q_load_Mvar, P_gen_MW, Q_gen_Mvar
            (a farm's bus shows the farms' powers as its generation).
        branches: branches.csv, a row per branch: from, to, P_from_MW,
            Q_from_Mvar, P_to_MW, Q_to_Mvar, P_loss_MW, Q_loss_Mvar,
            rating_MVA, loading_pct (the larger end's apparent power against
            the rating held to; NaN where the branch has none).
        farms: farms.csv, a row per farm in the order given: farm, bus, N,
            speed_m_s, Pm_MW, P_MW, Q_Mvar, slip, critical_slip, V_pu.
        summary: summary.csv as a dict: buses, farms, iterations,
            largest_mismatch_pu, P_loss_MW, Q_loss_Mvar, slack_P_MW,
            slack_Q_Mvar, V_min_pu, V_min_bus, V_max_pu, V_max_bus,
            lambda_max (1: the farms' full power reached), buses_at_Q_limit,
            solve_ms.
        contingencies: with contingencies=, contingencies.csv, a row per
            outage in the list's order: contingency, kind, from, to, circuit,
            status (solved, radial, no_point or base_infeasible), lambda_max,
            V_min_pu, V_min_bus, V_max_pu, V_max_bus, buses_outside_band,
            max_loading_branch, max_loading_MVA, max_loading_rating_MVA,
            max_loading_pct, branches_over_rating, note; else None.
    """

    def __init__(self, buses, branches, farms, summary, contingencies=None):
        self.buses = buses
        self.branches = branches
        self.farms = farms
        self.summary = summary
        self.contingencies = contingencies

    def __repr__(self):
        s = self.summary
        return (f"<windflow.FlowResult: {s['buses']} buses, {s['farms']} farm(s), "
                f"losses {s['P_loss_MW']:.3f} MW, V {s['V_min_pu']:.4f}..{s['V_max_pu']:.4f} p.u.>")


def flow(case, farms, speed=17, q_limits=False, rating="A", contingencies=None, v_min_n1=0.90, v_max_n1=1.10,
         rating_n1="B", jobs=4):
    """The power flow of the case with its farms on their stable branch, as
    windflow-flow solves it (docs/windflow-flow.md).

    Every farm's slip is solved with the bus voltages by the exact Newton
    method; the operating point is the one reached continuously from the
    network with its farms at zero power as their power rises to its value.

    Args:
        case: a wf.Case.
        farms: a wf.Farm or a sequence of them, each at a PQ bus of the case
            (by its number in the case).
        speed: a listed wind speed in m/s for every farm, 0 the rated speed
            (17, the strongest, by default).
        q_limits: PV buses beyond their generators' reactive limits (those a
            case gives) become PQ at the limit, and the flow is solved again.
        rating: the branches' rating the network is held to, "A" (the
            case's long-term rating), "B" or "C" (B where a branch has no C,
            A where it has no B), as --rating.
        contingencies: the same flow under each single outage, the network
            held to the emergency limits (.contingencies), as windflow-flow
            --contingencies: "all" (every branch), a file of rows
            kind,from,to,circuit (a path), or those rows in Python (a
            DataFrame of those columns, or a sequence of rows such as
            ("branch", 5, 6, 1) and ("gen", 2, None, 1)); None: none.
        v_min_n1, v_max_n1, rating_n1: the emergency limits after an outage
            (--v-min-n1, --v-max-n1, --rating-n1): the band in p.u. and the
            rating (B by default, A where a branch has no B).
        jobs: outages solved at once (threads); the results do not depend
            on it.

    Returns:
        a FlowResult: .buses, .branches, .farms (DataFrames), .summary and
        .contingencies (a DataFrame, or None).

    Raises:
        wf.InputError: a farm at a bus that is not a PQ bus of the case, a
            speed that is not listed, a case whose reactive limits are not
            numbers (with q_limits), an option refused, a contingency
            refused (.file the path or "contingencies", .line the file's
            line or the row from 0).
        wf.NoOperatingPoint: the farms' stable branch ends before their
            power (.lambda_max says how far it rises), or cannot be followed.

    Warns (the warnings module, windflow-flow's lines on standard error):
        wf.CaseNote, wf.InputHint: the case's notes and the hints of
            unlikely values (a VN above 35 kV), before the flow is solved.
        wf.WindflowWarning: without q_limits, the PV buses the flow (or an
            outage's) leaves beyond their generators' reactive limits.
    """
    farms = _farms(farms)
    _warn(_windflow._notes(case, farms, str(rating), bool(q_limits)))
    outages = _contingencies(case, farms, contingencies)
    buses, branches, farm_rows, summary, outage_rows, warnings = _windflow._flow(
        case, farms, speed, q_limits, str(rating), outages, jobs=int(jobs),
        **_n1_limits(v_min_n1, v_max_n1, rating_n1))
    _warn(warnings)
    return FlowResult(tables.frame(buses), tables.frame(branches), tables.frame(farm_rows), tables.summary(summary),
                      None if outage_rows is None else tables.frame(outage_rows))



class LimitResult:
    """How much wind the bus can take, as wf.limit finds it: windflow-limit's
    three files of the study.

    Attributes:
        summary: summary.csv as a dict, in its order: N, P_strongest_pu,
            P_max_pu, slip_at_P_max, V_wind_at_P_max_pu, margin, N_max,
            v_min, v_max, Q_cap_min_mvar, Q_cap_min_limited_by,
            Q_cap_max_mvar, Q_cap_max_limited_by, Q_margin_Mvar,
            V_at_Q_margin_pu, and note where a size is absent or bounded by
            the flow (what bounds it; a list where there are two).  A figure
            the study could not give is None, never nan or inf.
        curve: limit.csv, the P-V curve of the first farm's bus: slip,
            P_farm_pu, Q_farm_pu, V_wind_pu, theta_wind_deg, stable (1 on the
            stable branch, 0 beyond its end).
        qv: qv.csv, the Q-V curve of the first farm's bus at the strongest
            wind, by rising voltage: V_pu, Q_Mvar (the fictitious source's
            reactive power into the bus); no rows where the bus is the slack
            bus or no voltage can be held.
        base_violations: base_violations.csv, what is beyond its limit in
            the network without the farm, worst first: kind (voltage,
            thermal), element, value, limit.
        contingencies: with contingencies=, contingencies.csv, the outages
            at the farm's bus: rank, contingency, kind, from, to, circuit,
            status (binds, screened, radial, base_infeasible, not_followed),
            N_host, N_host_at_least, P_host_MW, limited_by, element,
            element_value, note; those that bind first, by N_host; else None.
            The summary then holds the N-1 hosting capacity too (N_host_n1,
            P_host_n1_MW, n1_contingency, n1_limited_by, n1_element,
            n1_element_value, and the outages counted by what they did).
    """

    def __init__(self, summary, curve, qv, base_violations=None, contingencies=None):
        self.summary = summary
        self.curve = curve
        self.qv = qv
        self.base_violations = base_violations
        self.contingencies = contingencies

    def __repr__(self):
        s = self.summary
        return (f"<windflow.LimitResult: P_max {s['P_max_pu']:.6g} p.u., N_max {s['N_max']} "
                f"of N {s['N']}, margin {s['margin']:.6g}>")


def limit(case, farms, v_min=0.95, v_max=1.05, jobs=4, rating="A", base_violations="no-worse", q_limits=False,
          contingencies=None, v_min_n1=0.90, v_max_n1=1.10, rating_n1="B"):
    """How much wind the bus can take, as windflow-limit studies it
    (docs/windflow-limit.md): the first farm studied, the others held at
    their power, the powers every farm's together.

    Each flow is solved by the exact Newton method on the farms' stable
    branch; at a fixed slip the machines are a constant admittance at their
    bus, so the slips trace the P-V ("nose") curve of the wind bus, whose top
    is the largest power the farms can deliver into the network.  The study
    gives that P_max with its slip and voltage (the nose, or a fold of the
    network where the branch ends first), the margin P_max / P_strongest
    (the power at the strongest wind, 17 m/s), N_max (the largest number of
    the same turbines with an operating point at the strongest wind), the
    reactive margin of the wind bus (the lowest point of its Q-V curve), and
    the smallest capacitor at the bus that keeps it at or above v_min at
    every listed speed (Q_cap_min) and the largest that keeps it at or below
    v_max (Q_cap_max), each with what bounds it.  It begins with the hosting
    capacity of the farm's bus (N_host, as wf.hosting gives each bus).

    Args:
        case: a wf.Case.
        farms: a wf.Farm or a sequence of them, each at a PQ bus of the case.
        v_min, v_max: the wind bus's band in p.u. (above 0, v_min below
            v_max), and every bus's for the hosting capacity.
        jobs: the study's parts (the P-V curve, N_max, the Q-V curve, the
            capacitor sizes, the outages) solved at once in threads; the
            figures do not depend on it.
        rating: the branches' rating the network is held to, "A", "B" or "C"
            (--rating).
        base_violations: what binds a bus or branch already beyond its
            limit without the farm: "no-worse" (the farm may not make it
            worse) or "ignore" (left out of the limits), as
            --base-violations.
        q_limits: every trace with the PV buses' generators within their
            reactive limits (a bus at a limit becomes PQ there), as
            --q-limits.
        contingencies: the hosting capacity of the farm's bus that stays
            within the emergency limits with any one of these outages (N-1),
            as windflow-limit --contingencies: "all", a path, or rows (as
            wf.flow takes them); None: the intact network alone.
        v_min_n1, v_max_n1, rating_n1: the emergency limits after an outage.

    Returns:
        a LimitResult: .summary (dict), .curve, .qv, .base_violations and
        .contingencies (DataFrames; .contingencies None without them).

    Raises:
        wf.InputError: a farm not at a PQ bus, an option or a contingency
            refused.
        wf.NoOperatingPoint: no power flow with the farms at slip 0 (.reason
            says why).

    Warns (windflow-limit's lines on standard error):
        wf.CaseNote, wf.InputHint: the case's notes and the hints of
            unlikely values, before the study.
        wf.WindflowWarning: without q_limits, the PV buses beyond their
            generators' reactive limits at P_max or N_host (and at the N_host
            of an outage that binds).
    """
    farms = _farms(farms)
    _warn(_windflow._notes(case, farms, str(rating), bool(q_limits)))
    outages = _contingencies(case, farms, contingencies)
    summary, curve, qv, base, outage_rows, warnings = _windflow._limit(
        case, farms, float(v_min), float(v_max), str(rating), str(base_violations), bool(q_limits), int(jobs),
        outages, **_n1_limits(v_min_n1, v_max_n1, rating_n1))
    _warn(warnings)
    return LimitResult(tables.summary(summary), tables.frame(curve), tables.frame(qv), tables.frame(base),
                       None if outage_rows is None else tables.frame(outage_rows))


def hosting(case, farm, buses="all", contingencies=None, jobs=4, client=None, v_min=0.95, v_max=1.05, rating="A",
            base_violations="no-worse", q_limits=False, v_min_n1=0.90, v_max_n1=1.10, rating_n1="B"):
    """The hosting map: at each candidate bus, the largest farm of `farm`'s
    turbines the bus can take, as windflow-limit --buses maps it
    (docs/windflow-limit.md), the other farms held at their own power; with
    contingencies, the largest that stays within the emergency limits with
    any one of the outages too (N-1), as --buses with --contingencies.

    Three limits, each the largest number of turbines at the strongest wind,
    from one trace of the farm's size: stability (the end of the farm's
    stable branch as it grows), voltage (every bus within v_min..v_max) and
    thermal (no branch above its rating, where the case gives ratings); the
    smallest is the bus's hosting capacity N_host.  A bus or branch beyond
    its limit without the farm binds by base_violations' rule.  After an
    outage the network is held to v_min_n1..v_max_n1 and rating_n1; an
    outage that cuts the bus off from the slack trips the farm and does not
    bind it, nor does one after which the network has no operating point
    without the farm.

    Args:
        case: a wf.Case.
        farm: the wf.Farm moved from bus to bus, or a sequence of farms whose
            first is moved and the others held at their buses.
        buses: "all" (every PQ bus) or a sequence of bus numbers of PQ buses.
        contingencies: None (the intact network), "all" (every branch), a
            file of rows kind,from,to,circuit (a path), or those rows in
            Python (a DataFrame of those columns, or a sequence of rows such
            as ("branch", 5, 6, 1) and ("gen", 2, None, 1)), read by the
            file's reader.
        jobs: buses (and outages) solved at once on this machine (threads).
        client: a distributed.Client: the buses (and the outages, in groups)
            split into tasks on its cluster, the case and the farms sent to
            each worker once; the result is the local one, row for row and
            bit for bit.  A worker lost costs only its tasks.
        v_min, v_max: the band of every bus in p.u.
        rating: the branches' rating of the intact network, "A", "B" or "C".
        base_violations: "no-worse" (the farm may not make a violation of
            the network without it worse) or "ignore" (left out).
        q_limits: every trace within the PV buses' reactive limits.
        v_min_n1, v_max_n1, rating_n1: the emergency limits after an outage.

    Returns:
        hosting.csv as a DataFrame, a row per bus in the order given: bus,
        name, P_max_MW, N_max, slip_at_P_max, V_at_P_max_pu, limited_by
        (nose, fold or q_limit), N_max_voltage, N_max_thermal (NaN without
        ratings), N_host, host_limited_by (stability, voltage or thermal),
        P_host_MW, host_element (the bus or branch that binds),
        host_element_value (its value one turbine on); with contingencies
        N_host_n1, P_host_n1_MW, n1_contingency (the outage that binds,
        "none" where the intact network does), n1_limited_by, n1_element,
        n1_element_value.  A bus where the other farms have no operating
        point has only its limited_by, "no solution with the other farms".

    Raises:
        wf.InputError: a bus that is not a PQ bus of the case (.file
            "buses", .line its place in the list), a farm not at a PQ bus,
            an option or a contingency refused.

    Warns (the lines windflow-limit --buses writes on standard error):
        wf.CaseNote, wf.InputHint: the case's notes and the hints of
            unlikely values, before the map.
        wf.WindflowWarning: without q_limits, the PV buses beyond their
            generators' reactive limits at the N_host of a bus (and of an
            outage that binds), once the map is whole.
    """
    farms = _farms(farm)
    _warn(_windflow._notes(case, farms, str(rating), bool(q_limits)))
    if isinstance(buses, str):
        if buses != "all":
            raise _input_error("buses", f"takes \"all\" or a sequence of bus numbers, got {buses!r}")
        numbers = None
    else:
        numbers = [int(b) for b in buses]
    numbers = _windflow._hosting_buses(case, farms, numbers)
    options = {"v_min": float(v_min), "v_max": float(v_max), "rating": str(rating),
               "base_violations": str(base_violations), "q_limits": bool(q_limits)}
    n1_limits = _n1_limits(v_min_n1, v_max_n1, rating_n1)
    outages = _contingencies(case, farms, contingencies)
    beyond_n1 = []
    if client is not None:
        # Refused here, before a task is sent.
        _windflow._check_hosting_options(**options, **n1_limits)
        if outages is None:
            table, beyond = cluster.hosting_table(client, case, farms, numbers, options)
        else:
            table, beyond, beyond_n1 = cluster.hosting_n1_table(client, case, farms, numbers, outages,
                                                                {**options, **n1_limits})
    elif outages is None:
        table, beyond = _windflow._hosting(case, farms, numbers, **options, jobs=int(jobs))
    else:
        table, _, beyond, beyond_n1 = _windflow._hosting_n1(case, farms, numbers, outages, 0, len(outages), **options,
                                                           **n1_limits, jobs=int(jobs))
    _warn(_windflow._hosting_warnings(case, beyond, beyond_n1))
    return tables.frame(table)


class SeriesResult:
    """A wind series solved step by step, as wf.series gives it:
    windflow-series' series.csv and summary.csv.

    Attributes:
        steps: series.csv, a row per step in the wind's order: time (the
            step's label), then for each farm k farmk_speed_m_s, farmk_P_MW,
            farmk_Q_Mvar (negative: the machines draw it), farmk_slip (NaN
            while the farm is disconnected), farmk_V_pu; then P_loss_MW, Q_loss_Mvar, V_min_pu, V_min_bus,
            V_max_pu, V_max_bus, status (solved, beyond the farms' limit, or
            the stable branch could not be followed; a step without an
            operating point has only its time, speeds and status).
        summary: summary.csv as a dict: steps, hours, energy_MWh,
            energy_MWh_farmk and capacity_factor_farmk for each farm,
            loss_energy_MWh and losses_MWh (the same), loss_change_MWh
            (with the farms minus without them), hours_V_below, worst_bus_low,
            V_low_pu (whatever the cause), hours_V_low_base,
            worst_bus_low_base, V_low_base_pu, hours_V_low_farm,
            worst_bus_low_farm, V_low_farm_pu, the same nine with above and
            _high_, hours_farm_V_below, hours_farm_V_above,
            hours_unsolved, Q_farm_max_Mvar, steps_from_zero_power (a worst
            bus and its voltage None where no hour is outside the band).
            Of a Weibull wind, the expected year's: weibull_k, weibull_c_m_s,
            hours (8760), then the same figures, without steps.
    """

    def __init__(self, steps, summary):
        self.steps = steps
        self.summary = summary

    def __repr__(self):
        s = self.summary
        if self.steps is None:
            return (f"<windflow.SeriesResult: the expected year of a Weibull wind (k {s['weibull_k']:.6g}, "
                    f"c {s['weibull_c_m_s']:.6g} m/s), {s['energy_MWh']:.6g} MWh>")
        return f"<windflow.SeriesResult: {s['steps']} steps, {s['energy_MWh']:.6g} MWh>"


def _column(values):
    """A column as the module takes it: figures as a float array, anything
    else as the texts of its values (which the file's reader then judges)."""
    array = np.asarray(values)
    if array.dtype.kind in "iuf":
        return np.ascontiguousarray(array, dtype=np.float64)
    return [str(v) for v in values]


def _laid_out(what, data, names_of_array):
    """A DataFrame or an array as (names, columns): a DataFrame's columns as
    they are; an array's (a 1-D array one column) named by
    names_of_array(count)."""
    if isinstance(data, pd.DataFrame):
        return [str(c) for c in data.columns], [data.iloc[:, k] for k in range(data.shape[1])]
    array = np.asarray(data)
    if array.ndim == 1:
        array = array.reshape(-1, 1)
    if array.ndim != 2:
        raise _input_error(what, f"takes a DataFrame or an array of 1 or 2 dimensions, got one of shape {array.shape}")
    return names_of_array(array.shape[1]), [array[:, k] for k in range(array.shape[1])]


def _wind(wind):
    """A wind series for the module: (names, times, speed columns).  A
    DataFrame is laid out as windflow-series' wind file: its first column
    the time labels, then a speed per farm (or one for all); an array holds
    the speeds alone (a row per step; one column, or one per farm), its time
    labels the rows' numbers from 0."""
    if isinstance(wind, pd.DataFrame):
        if wind.shape[1] < 1:
            raise _input_error("wind", "a DataFrame of wind has its time labels, then the speeds, in its columns")
        names, columns = _laid_out("wind", wind, None)
        return names, [str(v) for v in columns[0]], [_column(c) for c in columns[1:]]
    names, columns = _laid_out("wind", wind, lambda n: ["speed_m_s"] if n == 1 else
                               [f"farm{k}_speed_m_s" for k in range(1, n + 1)])
    rows = len(columns[0]) if columns else 0
    return ["time"] + names, [str(k) for k in range(rows)], [_column(c) for c in columns]


def _power_curve(curve):
    """A power curve's two columns for the module (the module names them
    speed_m_s and power_kW, as the file's header), or None."""
    if curve is None:
        return None
    _, columns = _laid_out("power_curve", curve, lambda n: [])
    if len(columns) != 2:
        raise _input_error("power_curve", f"takes two columns, speed_m_s and power_kW, got {len(columns)}")
    return [_column(c) for c in columns]


def _series(case, farms, wind, curve, options):
    """One wind series on the module: its two tables (a task on a cluster)."""
    names, times, speeds = wind
    return _windflow._series(case, farms, names, times, speeds, curve, **options)


def _series_options(v_min, v_max, step_hours, q_limits, always_connected):
    return {"v_min": float(v_min), "v_max": float(v_max), "step_hours": 1.0 if step_hours is None else float(step_hours),
            "q_limits": bool(q_limits), "always_connected": bool(always_connected)}


def series(case, farms, wind=None, power_curve=None, v_min=0.95, v_max=1.05, step_hours=None, q_limits=False,
           always_connected=False, weibull=None):
    """A series of wind, each step solved as windflow-series solves it
    (docs/windflow-series.md): the network with its farms at each step's
    mechanical powers, by the exact Newton method from the step before and
    on the farms' stable branch (from zero power where the warm start fails
    or lands off it).  Each farm's mechanical power at a step is N times one
    turbine's power at its speed on the power curve, linear between the
    curve's points, none below the first speed (cut-in) and above the last
    (cut-out), where the farm's machines and capacitor are disconnected.
    With weibull=(K, C) in place of a wind, the expected year of that
    Weibull wind at every farm, as windflow-series --weibull K,C gives it.

    Args:
        case: a wf.Case.
        farms: a wf.Farm or a sequence of them, each at a PQ bus.
        wind: a DataFrame laid out as windflow-series' wind file (its first
            column the steps' time labels, any values, taken as text; then a
            speed in m/s per farm, in the order of `farms`, or one column for
            all), or an array of the speeds alone (a row per step, one column
            or one per farm; the time labels the rows' numbers from 0).
            Speeds 0 or above; NaN, a text or a negative speed is an
            InputError at its row.
        power_curve: one turbine's curve, a DataFrame or array of two columns
            speed_m_s, power_kW (speeds from 0 and strictly increasing,
            powers from 0, at least two rows); None: windflow's own table of
            listed speeds, the rated speed at 13.5 m/s, 615 kW held from 21
            m/s to the cut-out of 25 m/s.
        v_min, v_max: the band in p.u. that the hours outside it count.
        step_hours: the hours each step of the wind stands for (1 where not
            given; a Weibull wind gives a year and takes none).
        q_limits: PV buses beyond their generators' reactive limits become
            PQ at the limit, at every step (--q-limits).
        always_connected: the machines connected at every step, drawing
            their magnetising power below cut-in and above cut-out
            (--always-connected).
        weibull: (K, C), a Weibull wind of shape K and scale C m/s at every
            farm (both above 0), instead of a wind series.

    Returns:
        a SeriesResult: .steps (DataFrame; None for a Weibull wind) and
        .summary (dict).

    Raises:
        wf.InputError: the wind or the curve refused (.file "wind" or
            "power_curve", .line the row counted from 0, the column named in
            the message; .line None for the header: the columns' count), a
            farm not at a PQ bus, an option refused, neither or both of a
            wind and a Weibull wind.
        wf.NoOperatingPoint: the network has no solution even with the farms
            at zero power.

    Warns (windflow-series' lines on standard error):
        wf.CaseNote, wf.InputHint: the case's notes, the hints of unlikely
            values (a VN above 35 kV; a Weibull K above 5 or C below 3 m/s),
            before the series.
        wf.InputHint: after it, a farm that delivers no energy.
        wf.WindflowWarning: without q_limits, the PV buses beyond their
            generators' reactive limits, in how many hours.
    """
    if (wind is None) == (weibull is None):
        raise _input_error("wind", "give either a wind series or weibull=(K, C)")
    farms = _farms(farms)
    _warn(_windflow._notes(case, farms, "A", bool(q_limits)))
    curve = _power_curve(power_curve)
    if weibull is not None:
        if step_hours is not None:
            raise _input_error("step_hours", "is for a wind series; a Weibull wind gives a year")
        try:
            k, c = (float(x) for x in weibull)
        except (TypeError, ValueError):
            raise _input_error("weibull", f"takes the shape K and the scale C in m/s, (K, C), got {weibull!r}") from None
        if k > 0 and c > 0:  # as --weibull takes them, else refused below
            _warn([hint for hint in [_windflow._weibull_hint(k, c)] if hint])
        summary, notices = _windflow._weibull_year(case, farms, k, c, curve, float(v_min), float(v_max),
                                                   bool(q_limits), bool(always_connected))
        _warn(notices)
        return SeriesResult(None, tables.summary(summary))
    steps, summary, notices = _series(case, farms, _wind(wind), curve,
                                      _series_options(v_min, v_max, step_hours, q_limits, always_connected))
    _warn(notices)
    return SeriesResult(tables.frame(steps), tables.summary(summary))


def series_many(case, farms, winds, power_curve=None, v_min=0.95, v_max=1.05, step_hours=None, q_limits=False,
                always_connected=False, client=None, jobs=4):
    """wf.series for many years or scenarios of wind at once: the results of
    the winds in their order, each the one wf.series gives of it.

    Args:
        case, farms, power_curve, v_min, v_max, step_hours, q_limits,
            always_connected: as for wf.series, the same for every wind.
        winds: a sequence of winds, each as wf.series takes it.
        client: a distributed.Client: a task for each wind on its cluster,
            the case, the farms and the curve sent to each worker once; a
            worker lost costs only its tasks, which the scheduler runs again.
            None: on this machine, `jobs` winds at once in threads.
        jobs: winds solved at once without a client.

    Returns:
        a list of SeriesResult, one for each wind in order.

    Raises:
        as wf.series does, for the first wind refused (its place in .file:
        "winds[2]").

    Warns:
        as wf.series does: the notes once, then each wind's lines in the
        winds' order, once all are solved.
    """
    farms = _farms(farms)
    _warn(_windflow._notes(case, farms, "A", bool(q_limits)))
    curve = _power_curve(power_curve)
    options = _series_options(v_min, v_max, step_hours, q_limits, always_connected)
    laid_out = []
    for k, wind in enumerate(winds):
        try:
            laid_out.append(_wind(wind))
        except InputError as error:
            raise _renamed(error, f"winds[{k}]") from None
    if client is not None:
        parts = cluster.series_tables(client, case, farms, laid_out, curve, options)
    else:
        if int(jobs) < 1:
            raise _input_error("jobs", f"must be at least 1, got {jobs}")
        with concurrent.futures.ThreadPoolExecutor(max_workers=int(jobs)) as pool:
            futures = [pool.submit(_series, case, farms, wind, curve, options) for wind in laid_out]
            parts = []
            for k, future in enumerate(futures):
                try:
                    parts.append(future.result())
                except InputError as error:
                    raise _renamed(error, f"winds[{k}]") from None
    for _, _, notices in parts:
        _warn(notices)
    return [SeriesResult(tables.frame(steps), tables.summary(summary)) for steps, summary, _ in parts]


def _renamed(error, file):
    """An InputError of one wind (file "wind") placed in the list of winds."""
    if error.file != "wind":
        return error
    return _input_error(file, error.message, error.line)


def _input_error(file, message, line=None):
    """InputError at file (and line), its text as the programs write one."""
    place = file if line is None else f"{file}:{line}"
    return InputError(f"{place}: {message}", file, line, message)
