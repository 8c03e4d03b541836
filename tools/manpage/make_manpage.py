#!/usr/bin/env python3
"""Writes starledger(1) from the program's own --help texts.

The option and environment lists exist once, in the program (src/app/options.cpp
and the chart command); the build runs the freshly built program and turns what
it prints into troff, so the manual page cannot drift from --help.

usage: make_manpage.py STARLEDGER_BINARY VERSION OUTPUT
"""
import re
import subprocess
import sys


def run(binary, *args):
    out = subprocess.run([binary, *args], capture_output=True, text=True, timeout=60,
                         env={"PATH": "/usr/bin:/bin", "LC_ALL": "C.UTF-8"})
    if out.returncode != 0:
        sys.exit(f"make_manpage: `{binary} {' '.join(args)}` exited with {out.returncode}: {out.stderr}")
    return out.stdout


def esc(text):
    """Escapes text for a troff line: backslashes, leading dots/quotes, and dashes of options."""
    text = text.replace("\\", "\\e")
    text = re.sub(r"(?<![\w])-", r"\\-", text)
    if text.startswith((".", "'")):
        text = "\\&" + text
    return text


def sections(help_text):
    """Splits the --help text into its headed blocks ("Options:", "Environment:") of
    (term, description) items; a line indented past the term column continues the item."""
    blocks, current, items = {}, None, None
    for line in help_text.splitlines():
        m = re.match(r"^([A-Z][A-Za-z ]*):\s*$", line)
        if m:
            current, items = m.group(1), []
            blocks[current] = items
            continue
        if not line.strip():
            # A blank line ends the block: the paragraph after the last one
            # (the second-start note, the pointer to this manual) is no item.
            current = None
            continue
        if current is None:
            continue
        m = re.match(r"^  (\S.*?)(?:\s{2,}(\S.*))?$", line)
        if m and not line.startswith("   "):
            items.append([m.group(1), m.group(2) or ""])
        elif items:
            items[-1][1] = (items[-1][1] + " " + line.strip()).strip()
    return blocks


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    binary, version, output = sys.argv[1:]
    main_help = run(binary, "--help")
    chart_help = run(binary, "chart", "--help").strip()
    atlas_help = run(binary, "atlas", "--help").strip()
    import_help = run(binary, "import", "--help").strip()
    export_help = run(binary, "export", "--help").strip()
    blocks = sections(main_help)
    if "Options" not in blocks:
        sys.exit("make_manpage: no Options: block in --help")
    summary = next((l.strip() for l in main_help.splitlines() if "—" in l), "client journal for astrologers")

    out = []
    w = out.append
    w('.TH STARLEDGER 1 "" "Starledger %s" "User Commands"' % version)
    w(".SH NAME")
    w("starledger \\- " + esc(summary.split("—", 1)[1].strip().rstrip(".")))
    w(".SH SYNOPSIS")
    w(".B starledger")
    w("[\\fIoptions\\fR]")
    w(".br")
    w(".B starledger chart")
    w("\\fB\\-\\-date\\fR \\fIYYYY\\-MM\\-DD\\fR [\\fIchart options\\fR]")
    w(".br")
    w(".B starledger atlas")
    w("\\fIQUERY\\fR [\\fB\\-\\-limit\\fR \\fIN\\fR]")
    w(".br")
    w(".B starledger import")
    w("\\fIFILE\\fR [\\fB\\-\\-dry\\-run\\fR] [\\fIimport options\\fR]")
    w(".br")
    w(".B starledger export")
    w("\\fB\\-\\-aaf\\fR \\fIFILE\\fR")
    w(".SH DESCRIPTION")
    w("Starledger keeps an astrologer's clients with their birth data, a session journal with fees "
      "and prepaid packages, a calendar, natal and derived charts, transit alerts and an outreach "
      "pipeline. Everything is stored on this computer, in a PostgreSQL database the program runs "
      "for the user inside its data folder.")
    w(".PP")
    w("With a display, the program opens its window. Without one, or with \\fB\\-\\-serve\\fR, it "
      "serves the same interface to a browser on this computer over 127.0.0.1 and prints the "
      "address to open, with a one-time token.")
    w(".PP")
    w("Starting the program a second time with the same data folder brings the open window to the "
      "front instead of opening another. The window keeps its size, place, maximised state and zoom "
      "between runs. Keys: Ctrl+F search the clients, Ctrl+N new client card, Ctrl+W or Ctrl+Q close "
      "the window, F11 full screen, Ctrl+plus, Ctrl+minus and Ctrl+0 zoom.")
    w(".SH OPTIONS")
    for term, desc in blocks["Options"]:
        w(".TP")
        w("\\fB" + esc(term) + "\\fR")
        w(esc(desc))
    w(".SH CHART COMMAND")
    w("\\fBstarledger chart\\fR computes one natal chart and prints it as JSON on standard output; "
      "bad input prints a message and exits with status 2.")
    w(".PP")
    w(".nf")
    for line in chart_help.splitlines():
        w(esc(line))
    w(".fi")
    w(".SH ATLAS, IMPORT AND EXPORT COMMANDS")
    w("\\fBstarledger atlas\\fR prints the places of the built-in atlas that match \\fIQUERY\\fR as JSON; "
      "nothing leaves the computer. \\fBstarledger import\\fR reads clients from an AAF or CSV file, prints "
      "what it would store as JSON and, without \\fB\\-\\-dry\\-run\\fR, stores them all in one "
      "transaction; \\fBstarledger export\\fR writes every client as AAF. Close the Starledger window "
      "first: the commands open the data folder's database themselves.")
    for text in (atlas_help, import_help, export_help):
        w(".PP")
        w(".nf")
        for line in text.splitlines():
            w(esc(line))
        w(".fi")
    if "Environment" in blocks:
        w(".SH ENVIRONMENT")
        for term, desc in blocks["Environment"]:
            w(".TP")
            w("\\fB" + esc(term) + "\\fR")
            w(esc(desc))
    w(".SH FILES")
    w(".TP")
    w("\\fI$XDG_DATA_HOME/com.starledger.desktop/\\fR")
    w("the data folder (default \\fI~/.local/share/com.starledger.desktop/\\fR): the database cluster "
      "\\fIstarledger\\-db\\-v1/\\fR, \\fIpreferences.json\\fR, the diagnostic log \\fIstarledger.log\\fR and the window's "
      "size, place and zoom \\fIwindow\-state\\fR. "
      "The key for the generative-text service is kept in the system keyring, never in a file. "
      "Removing the package leaves this folder alone.")
    w(".SH EXIT STATUS")
    w("0 on success, 2 for a command-line error, 1 when the program could not start.")
    w(".SH SEE ALSO")
    w(".BR postgres (1)")
    with open(output, "w", encoding="utf-8") as f:
        f.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
