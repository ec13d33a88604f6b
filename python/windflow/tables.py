"""The programs' files as pandas objects, made of the study's own tables
(the module's Table: each file a study writes is one table of typed cells,
built by one function): a CSV file as a DataFrame of its columns in their
order, summary.csv as a dict.  Nothing is formatted or parsed on the way;
the figures are the doubles the study computed, which the files print to
their digits."""
import collections

import pandas as pd

from . import _windflow


def frame(table):
    """A table as a DataFrame: its columns, their names and order as the file
    gives them; a column of integers int64, of figures float64 (an empty cell
    NaN), of texts str (an empty cell None)."""
    columns = table.frame_columns()
    return pd.DataFrame(dict(columns), copy=False)


def summary(table):
    """summary.csv's quantity,value rows as a dict in their order: int, float
    or str as the cell is, None where the file leaves the value empty; a
    quantity of several rows (the limit study's note) a list of their values."""
    rows = table.summary_rows()
    counts = collections.Counter(quantity for quantity, _ in rows)
    result = {}
    for quantity, value in rows:
        if counts[quantity] > 1:
            result.setdefault(quantity, []).append(value)
        else:
            result[quantity] = value
    return result


def joined(tables):
    """The tables' rows one after the other (the parts of a study, in order)."""
    return tables[0] if len(tables) == 1 else _windflow._join_tables(tables)
