"""The studies of the companion programs, on a wf.Case and its wf.Farms.
Each calls the study function its program calls (the interpreter's lock
released while it solves, so that threads solve at once) and returns what
the program writes, as DataFrames with the columns of its CSV files and
dicts of its summary.csv (docs/python.md)."""
import concurrent.futures

import numpy as np
import pandas as pd

from . import _windflow, cluster, tables
from ._windflow import Farm
from .errors import InputError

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


class FlowResult:
    """The power flow of wf.flow: windflow-flow's four files.

    Attributes:
        buses: buses.csv, a row per bus in the case's order:
            bus, name, type (PQ, PV, slack or PV_at_Q_limit), V_pu,
            theta_deg, P_load_MW, Q_load_Mvar, P_gen_MW, Q_gen_Mvar
            (a farm's bus shows the farms' powers as its generation).
        branches: branches.csv, a row per branch: from, to, P_from_MW,
            Q_from_Mvar, P_to_MW, Q_to_Mvar, P_loss_MW, Q_loss_Mvar.
        farms: farms.csv, a row per farm in the order given: farm, bus, N,
            speed_m_s, Pm_MW, P_MW, Q_Mvar, slip, critical_slip, V_pu.
        summary: summary.csv as a dict: buses, farms, iterations,
            largest_mismatch_pu, P_loss_MW, Q_loss_Mvar, slack_P_MW,
            slack_Q_Mvar, V_min_pu, V_min_bus, V_max_pu, V_max_bus,
            lambda_max (1: the farms' full power reached), buses_at_Q_limit,
            solve_ms.
    """

    def __init__(self, buses, branches, farms, summary):
        self.buses = buses
        self.branches = branches
        self.farms = farms
        self.summary = summary

    def __repr__(self):
        s = self.summary
        return (f"<windflow.FlowResult: {s['buses']} buses, {s['farms']} farm(s), "
                f"losses {s['P_loss_MW']:.3f} MW, V {s['V_min_pu']:.4f}..{s['V_max_pu']:.4f} p.u.>")


def flow(case, farms, speed=17, q_limits=False):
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

    Returns:
        a FlowResult: .buses, .branches, .farms (DataFrames) and .summary.

    Raises:
        wf.InputError: a farm at a bus that is not a PQ bus of the case, a
            speed that is not listed, a case whose reactive limits are not
            numbers (with q_limits).
        wf.NoOperatingPoint: the farms' stable branch ends before their
            power (.lambda_max says how far it rises), or cannot be followed.
    """
    buses, branches, farm_rows, summary = _windflow._flow(case, _farms(farms), speed, q_limits)
    return FlowResult(tables.frame(buses), tables.frame(branches), tables.frame(farm_rows), tables.summary(summary))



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
    """

    def __init__(self, summary, curve, qv):
        self.summary = summary
        self.curve = curve
        self.qv = qv

    def __repr__(self):
        s = self.summary
        return (f"<windflow.LimitResult: P_max {s['P_max_pu']:.6g} p.u., N_max {s['N_max']} "
                f"of N {s['N']}, margin {s['margin']:.6g}>")


def limit(case, farms, v_min=0.95, v_max=1.05, jobs=4):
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
    v_max (Q_cap_max), each with what bounds it.

    Args:
        case: a wf.Case.
        farms: a wf.Farm or a sequence of them, each at a PQ bus of the case.
        v_min, v_max: the wind bus's band in p.u. (above 0, v_min below v_max).
        jobs: the study's parts (the P-V curve, N_max, the Q-V curve, the
            capacitor sizes) solved at once in threads; the figures do not
            depend on it.

    Returns:
        a LimitResult: .summary (dict), .curve and .qv (DataFrames).

    Raises:
        wf.InputError: a farm not at a PQ bus, a band or jobs refused.
        wf.NoOperatingPoint: no power flow with the farms at slip 0 (.reason
            says why).
    """
    summary, curve, qv = _windflow._limit(case, _farms(farms), float(v_min), float(v_max), int(jobs))
    return LimitResult(tables.summary(summary), tables.frame(curve), tables.frame(qv))


def hosting(case, farm, buses="all", contingencies=None, jobs=4, client=None, v_min=0.95, v_max=1.05):
    """The hosting map: at each candidate bus, the largest farm of `farm`'s
    turbines the bus can take, as windflow-limit --buses maps it
    (docs/windflow-limit.md), the other farms held at their own power.

    Three limits, each the largest number of turbines at the strongest wind,
    from one trace of the farm's size: stability (the end of the farm's
    stable branch as it grows), voltage (every bus within v_min..v_max;
    buses outside the band without the farm are left out) and thermal (no
    branch above its rating, where the case gives ratings); the smallest is
    the bus's hosting capacity N_host.

    Args:
        case: a wf.Case.
        farm: the wf.Farm moved from bus to bus, or a sequence of farms whose
            first is moved and the others held at their buses.
        buses: "all" (every PQ bus) or a sequence of bus numbers of PQ buses.
        contingencies: None (the intact network); outages come with the N-1
            study.
        jobs: buses solved at once on this machine (threads).
        client: a distributed.Client: the buses are split into tasks on its
            cluster, the case and the farms sent to each worker once; the
            result is the local one, row for row and bit for bit.
        v_min, v_max: the band of every bus in p.u.

    Returns:
        hosting.csv as a DataFrame, a row per bus in the order given: bus,
        name, P_max_MW, N_max, slip_at_P_max, V_at_P_max_pu, limited_by
        (nose or fold), N_max_voltage, N_max_thermal (NaN without ratings),
        N_host, host_limited_by (stability, voltage or thermal); a bus where
        the other farms have no operating point has only its limited_by,
        "no solution with the other farms".

    Raises:
        wf.InputError: a bus that is not a PQ bus of the case (.file
            "buses", .line its place in the list), a farm not at a PQ bus,
            a band or jobs refused.
    """
    if contingencies is not None:
        raise NotImplementedError("contingencies= comes with the N-1 study: give None for the intact network")
    farms = _farms(farm)
    if isinstance(buses, str):
        if buses != "all":
            raise _input_error("buses", f"takes \"all\" or a sequence of bus numbers, got {buses!r}")
        numbers = None
    else:
        numbers = [int(b) for b in buses]
    numbers = _windflow._hosting_buses(case, farms, numbers)
    band = (float(v_min), float(v_max))
    if client is None:
        return tables.frame(_windflow._hosting(case, farms, numbers, *band, int(jobs)))
    return tables.frame(cluster.hosting_table(client, case, farms, numbers, band))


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
    """

    def __init__(self, steps, summary):
        self.steps = steps
        self.summary = summary

    def __repr__(self):
        s = self.summary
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


def _series(case, farms, wind, curve, v_min, v_max, step_hours):
    """One wind series on the module: its two tables (a task on a cluster)."""
    names, times, speeds = wind
    return _windflow._series(case, farms, names, times, speeds, curve, v_min, v_max, step_hours)


def series(case, farms, wind, power_curve=None, v_min=0.95, v_max=1.05, step_hours=1.0):
    """A series of wind, each step solved as windflow-series solves it
    (docs/windflow-series.md): the network with its farms at each step's
    mechanical powers, by the exact Newton method from the step before and
    on the farms' stable branch (from zero power where the warm start fails
    or lands off it).  Each farm's mechanical power at a step is N times one
    turbine's power at its speed on the power curve, linear between the
    curve's points, none below the first speed (cut-in) and above the last
    (cut-out).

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
        step_hours: the hours each step stands for.

    Returns:
        a SeriesResult: .steps (DataFrame) and .summary (dict).

    Raises:
        wf.InputError: the wind or the curve refused (.file "wind" or
            "power_curve", .line the row counted from 0, the column named in
            the message; .line None for the header: the columns' count), a
            farm not at a PQ bus, a band or step_hours refused.
        wf.NoOperatingPoint: the network has no solution even with the farms
            at zero power.
    """
    steps, summary = _series(case, _farms(farms), _wind(wind), _power_curve(power_curve), float(v_min),
                             float(v_max), float(step_hours))
    return SeriesResult(tables.frame(steps), tables.summary(summary))


def series_many(case, farms, winds, power_curve=None, v_min=0.95, v_max=1.05, step_hours=1.0, client=None, jobs=4):
    """wf.series for many years or scenarios of wind at once: the results of
    the winds in their order, each the one wf.series gives of it.

    Args:
        case, farms, power_curve, v_min, v_max, step_hours: as for wf.series,
            the same for every wind.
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
    """
    farms = _farms(farms)
    curve = _power_curve(power_curve)
    band = (float(v_min), float(v_max))
    laid_out = []
    for k, wind in enumerate(winds):
        try:
            laid_out.append(_wind(wind))
        except InputError as error:
            raise _renamed(error, f"winds[{k}]") from None
    if client is not None:
        parts = cluster.series_tables(client, case, farms, laid_out, curve, band, float(step_hours))
    else:
        if int(jobs) < 1:
            raise _input_error("jobs", f"must be at least 1, got {jobs}")
        with concurrent.futures.ThreadPoolExecutor(max_workers=int(jobs)) as pool:
            futures = [pool.submit(_series, case, farms, wind, curve, *band, float(step_hours)) for wind in laid_out]
            parts = []
            for k, future in enumerate(futures):
                try:
                    parts.append(future.result())
                except InputError as error:
                    raise _renamed(error, f"winds[{k}]") from None
    return [SeriesResult(tables.frame(steps), tables.summary(summary)) for steps, summary in parts]


def _renamed(error, file):
    """An InputError of one wind (file "wind") placed in the list of winds."""
    if error.file != "wind":
        return error
    place = file if error.line is None else f"{file}:{error.line}"
    return InputError(f"{place}: {error.message}", file, error.line, error.message)


def _input_error(file, message):
    return InputError(f"{file}: {message}", file, None, message)
