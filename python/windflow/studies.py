"""The studies of the companion programs, on a wf.Case and its wf.Farms.
Each calls the study function its program calls (the interpreter's lock
released while it solves, so that threads solve at once) and returns what
the program writes, as DataFrames with the columns of its CSV files and
dicts of its summary.csv (docs/python.md)."""
from . import _windflow, cluster, tables
from ._windflow import Farm

__all__ = ["FlowResult", "flow", "hosting"]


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


def hosting(case, farm, buses="all", contingencies=None, jobs=4, client=None):
    """The hosting map: at each candidate bus, the largest farm of `farm`'s
    turbines the bus can take, as windflow-limit --buses maps it
    (docs/windflow-limit.md), the other farms held at their own power.

    Three limits, each the largest number of turbines at the strongest wind:
    stability (the end of the farm's stable branch as it grows), voltage
    (every bus within 0.95..1.05 p.u.; buses outside the band without the
    farm are left out) and thermal (no branch above its rating, where the
    case gives ratings); the smallest is the bus's hosting capacity.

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
            jobs below 1.
    """
    if contingencies is not None:
        raise NotImplementedError("contingencies= comes with the N-1 study: give None for the intact network")
    farms = _farms(farm)
    if isinstance(buses, str):
        if buses != "all":
            raise _windflow_input_error("buses", f"takes \"all\" or a sequence of bus numbers, got {buses!r}")
        numbers = None
    else:
        numbers = [int(b) for b in buses]
    numbers = _windflow._hosting_buses(case, farms, numbers)
    if client is None:
        return tables.frame(_windflow._hosting(case, farms, numbers, jobs))
    return tables.frame(cluster.hosting_text(client, case, farms, numbers))


def _windflow_input_error(file, message):
    from .errors import InputError
    return InputError(f"{file}: {message}", file, None, message)
