"""Reading a binary's machine code through objdump, for the checks of what it may contain."""

import re
import subprocess

FUNCTION = re.compile(r"^[0-9a-f]+ <(.+)>:$")


def output(tool, *args):
    """What a tool (objdump, c++filt) prints; a failure raises."""
    return subprocess.run([tool, *args], check=True, stdout=subprocess.PIPE, text=True).stdout


def functions_with(objdump, binary, instruction, *options):
    """Functions (as objdump names them) holding a line that matches instruction, with counts."""
    found, function = {}, "?"
    proc = subprocess.Popen([objdump, "-d", "--no-show-raw-insn", *options, binary], stdout=subprocess.PIPE, text=True)
    for line in proc.stdout:
        m = FUNCTION.match(line)
        if m:
            function = m.group(1)
        elif instruction.search(line):
            found[function] = found.get(function, 0) + 1
    if proc.wait() != 0:
        raise RuntimeError("objdump -d failed on " + binary)
    return found
