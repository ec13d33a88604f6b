"""The studies of the companion programs, on a wf.Case and its wf.Farms.
Each calls the study function its program calls (the interpreter's lock
released while it solves, so that threads solve at once) and returns what
the program writes, as DataFrames with the columns of its CSV files and
dicts of its summary.csv (docs/python.md)."""
from . import _windflow, tables
from ._windflow import Farm

__all__ = ["FlowResult", "flow"]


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
