#!/usr/bin/env python3
"""Checks that every translatable text of the sources has an English translation.

Usage: check_translations.py LUPDATE SOURCE_DIR TS_FILE

Runs lupdate over the sources into a scratch copy of the .ts file (the file itself is left as it
is) and fails, naming each text with its file, line and context, when a text has no translation,
when a translation drops one of its %1 arguments, or when lupdate warns about a text it cannot
give a context (tr() in a class without Q_OBJECT, for example): such a text would stay Chinese.
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

ARG = re.compile(r"%(\d+|n)")


def main():
    lupdate, sources, ts = sys.argv[1:4]
    problems = []
    with tempfile.TemporaryDirectory() as scratch:
        copy = os.path.join(scratch, os.path.basename(ts))
        shutil.copyfile(ts, copy)
        run = subprocess.run([lupdate, "-silent", "-locations", "absolute", "-no-obsolete",
                              sources, "-ts", copy], capture_output=True, text=True)
        if run.returncode != 0:
            print(run.stdout + run.stderr)
            print("lupdate failed")
            return 1
        for line in (run.stdout + run.stderr).splitlines():
            if line.strip():
                problems.append("lupdate: " + line.strip())
        root = ET.parse(copy).getroot()
        folder = os.path.dirname(copy)
        for context in root.iter("context"):
            name = context.findtext("name")
            for message in context.iter("message"):
                source = message.findtext("source") or ""
                where = ", ".join(
                    "%s:%s" % (os.path.relpath(os.path.normpath(os.path.join(folder, l.get("filename"))),
                                               os.path.dirname(os.path.abspath(sources))),
                               l.get("line"))
                    for l in message.findall("location")) or "?"
                translation = message.find("translation")
                forms = [f.text or "" for f in translation.findall("numerusform")] \
                    if translation is not None and message.get("numerus") == "yes" \
                    else [translation.text or "" if translation is not None else ""]
                unfinished = translation is None or translation.get("type") == "unfinished"
                if unfinished or any(not f.strip() for f in forms):
                    problems.append("%s [%s] no English translation: %s" % (where, name, source))
                    continue
                wanted = set(ARG.findall(source))
                for form in forms:
                    lost = wanted - set(ARG.findall(form))
                    if lost:
                        problems.append("%s [%s] the translation drops %s: %s -> %s" % (
                            where, name, ", ".join("%" + a for a in sorted(lost)), source, form))
    if problems:
        print("\n".join(problems))
        print("\n%d problem(s) with the English translation. Bring new texts into %s with\n"
              "  cmake --build <build dir> --target update_translations\n"
              "then write each translation in its <translation> element (or with Qt Linguist)\n"
              "and drop its type=\"unfinished\"." % (len(problems), os.path.relpath(ts, os.path.dirname(os.path.abspath(sources)))))
        return 1
    print("every text has an English translation")
    return 0


if __name__ == "__main__":
    sys.exit(main())
