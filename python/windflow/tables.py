"""The programs' files as pandas objects: a CSV file as a DataFrame of its
columns in their order, summary.csv as a dict.  Each file is written by the
one function the program writes it with; this module only reads its text."""
import io

import numpy as np
import pandas as pd

# Columns of names: texts even where every name is a number.
TEXT_COLUMNS = {"name"}


def _column(name, texts):
    """A column's texts as int64 where all are integers, as float64 where
    all are figures (an empty one NaN), else as str."""
    if name in TEXT_COLUMNS:
        return texts.astype(object)
    try:
        return texts.astype(np.int64)
    except ValueError:
        pass
    try:
        # numpy reads each text as Python's float() does: correctly rounded.
        return np.where(texts == "", "nan", texts).astype(np.float64)
    except ValueError:
        return texts.astype(object)


def frame(text):
    """A CSV file's text as a DataFrame: its columns, their names and order
    as the file gives them; integers as int64, figures as float64 (the file's
    digits, read back exactly), the rest as str."""
    texts = pd.read_csv(io.StringIO(text), dtype=str, keep_default_na=False)
    return pd.DataFrame({name: _column(name, texts[name].to_numpy(dtype=str)) for name in texts.columns},
                        columns=texts.columns)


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
