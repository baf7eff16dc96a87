#!/usr/bin/env python3
"""qtrc's message catalogs beyond what msgfmt checks (po/README.md).

  po-tool.py placeholders FILE.po...   every msgstr keeps its msgid's fmt
                                       placeholders ({} or {0}, {1}, ...)
  po-tool.py missing [--strict] FILE.po TEMPLATE.pot
                                       msgcmp: name the template's messages
                                       the translation lacks (a failure only
                                       with --strict)
  po-tool.py pseudo TEMPLATE.pot OUT.po
                                       the pseudo-locale "qps": every line of
                                       every message wrapped in ⟦ ⟧ and
                                       stretched, placeholders kept (each in
                                       ⸢ ⸣), so a line built outside the
                                       catalog shows
"""
import re
import subprocess
import sys

# A fmt replacement field: {} {0} {:>4} {1:x}; {{ and }} are literal braces.
FIELD = re.compile(r"\{\{|\}\}|\{[^{}]*\}")


def unquote(text):
    out, i = [], 0
    while i < len(text):
        c = text[i]
        if c == "\\" and i + 1 < len(text):
            n = text[i + 1]
            out.append({"n": "\n", "t": "\t", '"': '"', "\\": "\\"}.get(n, "\\" + n))
            i += 2
        else:
            out.append(c)
            i += 1
    return "".join(out)


def quote(text):
    return text.replace("\\", "\\\\").replace('"', '\\"').replace("\t", "\\t").replace("\n", "\\n")


def entries(path):
    """Each entry but the header: msgid, msgid_plural ("" when none), msgstr
    (the first form), forms (every msgstr[N]), the msgid's line, flags."""
    result, current, key, flags = [], None, None, ""
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            line = line.rstrip("\n")
            if line.startswith("#,"):
                flags = line
            elif line.startswith("msgid "):
                if current:
                    result.append(current)
                current = {"msgid": "", "plural": "", "msgstr": "", "forms": [], "line": number, "flags": flags}
                flags = ""
                key = "msgid"
                current[key] = unquote(line[len("msgid "):].strip()[1:-1])
            elif line.startswith("msgid_plural ") and current is not None:
                key = "plural"
                current[key] = unquote(line[len("msgid_plural "):].strip()[1:-1])
            elif line.startswith("msgstr[") and current is not None:
                current["forms"].append(unquote(line[line.index("]") + 1:].strip()[1:-1]))
                key = "form"
            elif line.startswith("msgstr ") and current is not None:
                key = "msgstr"
                current[key] = unquote(line[len("msgstr "):].strip()[1:-1])
            elif line.startswith('"') and current is not None and key:
                if key == "form":
                    current["forms"][-1] += unquote(line.strip()[1:-1])
                else:
                    current[key] += unquote(line.strip()[1:-1])
            elif line.startswith("msgctxt"):
                key = None
    if current:
        result.append(current)
    for e in result:
        if e["forms"]:
            e["msgstr"] = e["forms"][0] if all(e["forms"]) else ""
    return [e for e in result if e["msgid"]]


def fields(text):
    return [m for m in FIELD.findall(text) if m not in ("{{", "}}")]


def numbered(found):
    """{} {} {} -> {0} {1} {2}, as fmt counts automatic fields."""
    out, next_index = [], 0
    for f in found:
        inner = f[1:-1]
        name, _, conversion = inner.partition(":")
        if name == "":
            name = str(next_index)
            next_index += 1
        out.append("{" + name + (":" + conversion if conversion else "") + "}")
    return out


def check_placeholders(paths):
    bad = 0
    for path in paths:
        for e in entries(path):
            if not e["msgstr"] or "fuzzy" in e["flags"]:
                continue
            for form in e["forms"] or [e["msgstr"]]:
                problem = placeholder_problem(fields(e["msgid"]), fields(form))
                if problem:
                    print("%s:%d: the translation %s" % (path, e["line"], problem), file=sys.stderr)
                    bad += 1
    if bad:
        print("%d translation(s) with wrong placeholders" % bad, file=sys.stderr)
    return 1 if bad else 0


def placeholder_problem(want, got):
    """What is wrong with a translation's placeholders GOT for a message's WANT; None when nothing."""
    automatic = [f for f in got if f[1:-1].partition(":")[0] == ""]
    if automatic and any(f[1:-1].partition(":")[0].isdigit() for f in got):
        return "mixes {} with numbered placeholders"
    if sorted(numbered(want)) != sorted(numbered(got)):
        return "has placeholders %s where the message has %s" % (" ".join(got) or "none", " ".join(want) or "none")
    if automatic and numbered(want) != numbered(got):
        return "reorders {} placeholders: number them ({0}, {1}, ...)"
    return None


def stretched(line):
    """One line of a message as the pseudo-locale has it."""
    stripped = line.strip(" ")
    if not stripped:
        return line
    lead = line[: len(line) - len(line.lstrip(" "))]
    trail = line[len(line.rstrip(" ")):]
    # A third longer, as translations often are; the padding never splits a field.
    pad = "~" * max(1, len(stripped) // 3)
    # Each placeholder in ⸢ ⸣, so what a message was given shows apart from
    # its own words: English there came from outside the catalog.
    marked = re.sub(r"\{[^{}]*\}", lambda m: "⸢" + m.group(0) + "⸣", stripped)
    return lead + "⟦" + marked + pad + "⟧" + trail


def pseudo(template, output):
    with open(output, "w", encoding="utf-8") as out:
        out.write('msgid ""\nmsgstr ""\n"Project-Id-Version: qtrc\\n"\n"PO-Revision-Date: 2027-01-01 00:00+0000\\n"\n'
                  '"Last-Translator: scripts/po-tool.py\\n"\n"Language-Team: none\\n"\n"Language: qps\\n"\n'
                  '"MIME-Version: 1.0\\n"\n"Content-Type: text/plain; charset=UTF-8\\n"\n'
                  '"Content-Transfer-Encoding: 8bit\\n"\n"Plural-Forms: nplurals=2; plural=(n != 1);\\n"\n\n')
        for e in entries(template):
            def pseudo_of(message):
                return "\n".join(stretched(l) for l in message.split("\n"))
            if e["plural"]:
                out.write('msgid "%s"\nmsgid_plural "%s"\nmsgstr[0] "%s"\nmsgstr[1] "%s"\n\n'
                          % (quote(e["msgid"]), quote(e["plural"]), quote(pseudo_of(e["msgid"])),
                             quote(pseudo_of(e["plural"]))))
            else:
                out.write('msgid "%s"\nmsgstr "%s"\n\n' % (quote(e["msgid"]), quote(pseudo_of(e["msgid"]))))
    return 0


def missing(argv):
    strict = argv[0] == "--strict"
    po, pot = argv[1:] if strict else argv
    run = subprocess.run(["msgcmp", po, pot], capture_output=True, text=True)
    if run.returncode == 0:
        return 0
    if "this message is untranslated" not in run.stderr and "this message is used but not defined" not in run.stderr:
        sys.stderr.write(run.stderr)
        return 1
    have = {e["msgid"] for e in entries(po) if e["msgstr"] and "fuzzy" not in e["flags"]}
    lacking = [e for e in entries(pot) if e["msgid"] not in have]
    print("%s: %d of the template's messages not translated yet, such as:" % (po, len(lacking)), file=sys.stderr)
    for e in lacking[:10]:
        print("    %s" % quote(e["msgid"]), file=sys.stderr)
    return 1 if strict else 0


def main(argv):
    if len(argv) in (3, 4) and argv[0] == "missing":
        return missing(argv[1:])
    if len(argv) >= 2 and argv[0] == "placeholders":
        return check_placeholders(argv[1:])
    if len(argv) == 3 and argv[0] == "pseudo":
        return pseudo(argv[1], argv[2])
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
