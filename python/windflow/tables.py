"""The programs' files as pandas objects: a CSV file as a DataFrame of its
columns in their order, summary.csv as a dict.  Each file is written by the
one function the program writes it with; this module only reads its text."""
import pandas as pd

from . import _windflow


def frame(text):
    """A CSV file's text as a DataFrame: its columns, their names and order
    as the file gives them; integers as int64, figures as float64 (the file's
    digits read back exactly, an empty field NaN), the rest and every name as
    str (the module's _csv_columns)."""
    columns = _windflow._csv_columns(text)
    return pd.DataFrame({name: values for name, values in columns}, columns=[name for name, _ in columns])


def _value(text):
    if text == "":
        return None
    for kind in (int, float):
        try:
            return kind(text)
        except ValueError:
            pass
    return text


def summary(text):
    """summary.csv (quantity,value) as a dict in the file's order: int,
    float or str as the value reads; None where the file leaves it empty."""
    lines = text.splitlines()
    if not lines or lines[0] != "quantity,value":
        raise ValueError("not a summary.csv")
    result = {}
    for line in lines[1:]:
        quantity, _, value = line.partition(",")
        result[quantity] = _value(value)
    return result
