"""wf.read_farm and wf.Farm: one farm, whether from its file or its keywords."""
import pickle
import re

import pytest

import windflow as wf
from conftest import EXAMPLES


def keywords_of(path):
    """windfarm.txt's ten label-value pairs as wf.Farm's keywords."""
    words = path.read_text().split()
    values = dict(zip(words[0::2], words[1::2]))
    return {key: (int(value) if key in ("N", "bus") else float(value)) for key, value in values.items()}


@pytest.mark.parametrize("example", ["wscc9", "ieee14", "net20"])
def test_the_keywords_give_the_farm_of_the_file(example):
    path = EXAMPLES / example / "windfarm.txt"
    from_file = wf.read_farm(path)
    from_keywords = wf.Farm(**keywords_of(path))
    given = keywords_of(path)
    for name in given:
        assert getattr(from_keywords, name) == getattr(from_file, name), name
    for name in ("X1", "R2", "X2", "Xm"):
        assert getattr(from_file, name) == pytest.approx(given[name], rel=1e-15)
    assert from_file.source == str(path) and from_keywords.source == "wf.Farm"


def test_a_farm_pickles_whole():
    farm = wf.read_farm(EXAMPLES / "ieee14")
    again = pickle.loads(pickle.dumps(farm))
    assert pickle.dumps(again) == pickle.dumps(farm)
    assert again.source == farm.source


GOOD = dict(N=30, bus=1, VN=0.69, R1=0.0053, X1=0.0796, R2=0.0064, X2=0.0892, Xm=2.69)


@pytest.mark.parametrize("change, message", [
    (dict(N=0), "the number of machines N must be at least 1, got 0"),
    (dict(bus=-3), "the farm's bus must be at least 1, got -3"),
    (dict(VN=float("nan")), 'the rated voltage VN is not a number: "nan"'),
    (dict(VN=-0.69), "the rated voltage VN must be above 0, got -0.69"),
    (dict(R2=0.0), "the rotor resistance R2 must be above 0, got 0"),
    (dict(X1=-1.0), "the stator reactance X1 cannot be negative, got -1"),
    (dict(X1=0.0, X2=0.0), "the leakage reactance X1 + X2 cannot be 0"),
    (dict(Xm=float("inf")), 'the magnetising reactance Xm is not a number: "inf"'),
    (dict(VN=1e-300), "the rated voltage VN puts the machine's impedances in per unit beyond the range of numbers"),
])
def test_keywords_the_reader_refuses(change, message):
    with pytest.raises(wf.InputError) as raised:
        wf.Farm(**dict(GOOD, **change))
    error = raised.value
    assert isinstance(error, ValueError)
    assert (error.file, error.line) == ("wf.Farm", None)
    assert error.message.startswith(message), error.message
    assert str(error) == "wf.Farm: " + error.message


def test_a_farm_file_refused_names_its_line(tmp_path):
    path = tmp_path / "windfarm.txt"
    path.write_text((EXAMPLES / "wscc9" / "windfarm.txt").read_text().replace("R2 0.0064", "R2 -1"))
    with pytest.raises(wf.InputError) as raised:
        wf.read_farm(path)
    assert (raised.value.file, raised.value.line) == (str(path), 8)
    assert str(raised.value) == f"{path}:8: the rotor resistance R2 must be above 0, got -1"
    with pytest.raises(wf.InputError) as raised:
        wf.read_farm(tmp_path / "missing.txt")
    assert raised.value.file == str(tmp_path / "missing.txt") and raised.value.line is None
    assert re.fullmatch(r"cannot open the file \(.*\)", raised.value.message)
