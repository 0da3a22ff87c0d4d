#!/usr/bin/env python3
"""Brings translations/velloquin_en.ts up to date with the sources.

Two kinds of text are translated here: the tr() texts of the window, which
lupdate finds in src/gui, and the window's texts that the core names (column
headings, file-dialog filters), which the built program lists
(build/bin/known_texts). Messages and errors are not: each has its English
beside its Japanese in src/vrel/message.cpp. Translations already made are
kept; new texts are added unfinished, for a translator to fill in.

Usage: scripts/update_translations.py [BUILD_DIR]
"""
import os
import re
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
build = sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "build")
target = os.path.join(root, "translations", "velloquin_en.ts")


def gui_classes():
    """Qt classes of src/gui: tr() in them uses the namespaced class name as context."""
    names = set()
    folder = os.path.join(root, "src", "gui")
    for name in os.listdir(folder):
        if name.endswith(".h"):
            text = open(os.path.join(folder, name), encoding="utf-8").read()
            if "Q_OBJECT" in text:
                names.update(re.findall(r"^class (\w+) : public Q", text, re.M))
    return names


def read_ts(path):
    """{(context, source): translation or None}, in file order."""
    entries = {}
    if not os.path.exists(path):
        return entries
    for context in ET.parse(path).getroot().iter("context"):
        name = context.findtext("name")
        for message in context.iter("message"):
            translation = message.find("translation")
            done = translation is not None and translation.get("type") not in ("unfinished", "vanished", "obsolete")
            entries[(name, message.findtext("source"))] = translation.text if done else None
    return entries


def lupdate_texts():
    classes = gui_classes()
    with tempfile.TemporaryDirectory() as folder:
        ts = os.path.join(folder, "found.ts")
        subprocess.run(["/usr/lib/qt6/bin/lupdate", "-silent", "-no-obsolete", "-locations", "none",
                        os.path.join(root, "src", "gui"), "-ts", ts], check=True)
        found = read_ts(ts)
    texts = []
    for context, source in found:
        if context in classes:
            context = "gui::" + context
        texts.append((context, source))
    return texts


def core_texts():
    output = subprocess.run([os.path.join(build, "bin", "known_texts")], check=True, capture_output=True).stdout
    texts = []
    for item in output.decode("utf-8").split("\0"):
        if item:
            context, source = item.split("\t", 1)
            texts.append((context, source))
    return texts


def write_ts(path, texts, old):
    ts = ET.Element("TS", version="2.1", language="en", sourcelanguage="ja")
    contexts = {}
    for context, source in texts:
        if context not in contexts:
            element = ET.SubElement(ts, "context")
            ET.SubElement(element, "name").text = context
            contexts[context] = element
        message = ET.SubElement(contexts[context], "message")
        ET.SubElement(message, "source").text = source
        translation = ET.SubElement(message, "translation")
        known = old.get((context, source))
        if known is None:
            translation.set("type", "unfinished")
        else:
            translation.text = known
    ET.indent(ts)
    with open(path, "wb") as out:
        out.write(b'<?xml version="1.0" encoding="utf-8"?>\n<!DOCTYPE TS>\n')
        out.write(ET.tostring(ts, encoding="utf-8"))
        out.write(b"\n")


def main():
    old = read_ts(target)
    texts = []
    for text in lupdate_texts() + core_texts():
        if text not in texts:
            texts.append(text)
    write_ts(target, texts, old)
    missing = [text for text in texts if old.get(text) is None]
    print(f"{target}: {len(texts)} texts, {len(missing)} without a translation")
    for context, source in missing:
        print(f"  {context}: {source!r}")


if __name__ == "__main__":
    main()
