"""The examples of docs/python.md are what the package gives: every ```pycon
block, in the page's order and one namespace, run by doctest in a fresh copy
of the examples as installed (the example folders and cases/ieee14.m)."""
import doctest
import os
import re
import shutil

from conftest import EXAMPLES, IMPORT_CASES, SOURCE

PAGE = SOURCE / "docs" / "python.md"
FENCE = re.compile(r"^```pycon\n(.*?)^```$", re.S | re.M)


def test_the_examples_of_the_page(tmp_path, monkeypatch):
    folder = tmp_path / "examples"
    shutil.copytree(EXAMPLES, folder)
    (folder / "cases").mkdir()
    shutil.copy(IMPORT_CASES / "ieee14.m", folder / "cases")
    monkeypatch.chdir(folder)
    text = PAGE.read_text(encoding="utf-8")
    parser = doctest.DocTestParser()
    runner = doctest.DocTestRunner(optionflags=doctest.ELLIPSIS | doctest.NORMALIZE_WHITESPACE)
    namespace = {}
    blocks = list(FENCE.finditer(text))
    assert blocks
    for block in blocks:
        line = text.count("\n", 0, block.start()) + 1
        test = parser.get_doctest(block.group(1), namespace, f"{PAGE.name}:{line}", str(PAGE), line)
        runner.run(test, clear_globs=False)
        namespace = test.globs  # the page's blocks build on each other
    assert runner.failures == 0, f"{runner.failures} example(s) of {PAGE} differ (see above)"
