"""The README's Python example runs as written and prints what the README shows."""

import os
import re
import subprocess
import sys
from pathlib import Path

README = Path(__file__).resolve().parents[2] / "README.md"


def test_the_readme_example_prints_what_it_shows():
    text = README.read_text()
    example = re.search(r"\$ PYTHONPATH=build/python /usr/bin/python3 - <<'EOF'\n(.*?)\nEOF\n(.*?)\n```",
                        text, re.S)
    assert example, "the README has no Python example"
    program, shown = example.groups()
    done = subprocess.run([sys.executable, "-"], input=program, capture_output=True, text=True,
                          env=os.environ, check=True)
    assert done.stdout.strip() == shown.strip()
