#!/usr/bin/python3
# Makes the peer's template (po_template.ods beside this script) from the tool's form:
# the same two sheets, with a tag of the peer's syntax in every cell the tool writes
# (the header cells of src/sheet/SheetAddresses.h, named by sheet and address, and one
# line slot repeated per line), the other slots emptied and the print ranges dropped
# so that every line is printed. Run again only when the form changes:
#
#   make_template.py XLSDEF/MST_PO.fods bench/carbone/po_template.ods

import os
import secrets
import shutil
import subprocess
import sys
import tempfile
import time

import uno
from com.sun.star.beans import PropertyValue
from com.sun.star.connection import NoConnectException

DETAIL_CELLS = ["I3", "AU1", "BC3", "BC2", "H5", "AT5", "L7", "L8", "L9", "L10", "H11", "X11",
                "AN11", "BJ11", "H14", "H15", "H16", "X16", "AN16", "BD16", "K17", "K18", "K19",
                "K20", "K21", "K22", "K23", "AF17", "AF18", "AF19", "AF20", "AF22", "AF23",
                "BA17", "BA18", "BA19", "BA20", "BA21", "B27", "B28", "B29", "B30", "B31",
                "AR26", "I75"]
AMOUNT_CELLS = ["H7", "H8", "H9", "H11", "H13", "AY7", "AU11", "AU13", "J60", "S62", "L63",
                "S64", "D71", "AR71", "D77", "BI3", "BJ3", "BK3"]
# A line's slot is two rows: its item columns on the first, the second name below.
LINE_CELLS = [("B", 0, "code"), ("J", 0, "name1"), ("J", 1, "name2"), ("AI", 0, "customerCode"),
              ("AR", 0, "quantity"), ("AY", 0, "price"), ("BF", 0, "retail")]
FIRST_LINE_ROW = 34
LAST_LINE_ROW = 73


def prop(name, value):
    p = PropertyValue()
    p.Name = name
    p.Value = value
    return p


def tag(key):
    return "{d.h." + key + "}"


def main():
    source, target = sys.argv[1], os.path.abspath(sys.argv[2])
    work = tempfile.mkdtemp(prefix="peer-template-")
    pipe = "peer" + secrets.token_hex(16)
    office = subprocess.Popen(
        ["soffice", "--headless", "--invisible", "--norestore", "--nologo", "--nodefault",
         "-env:UserInstallation=" + uno.systemPathToFileUrl(work + "/profile"),
         f"--accept=pipe,name={pipe};urp;"],
        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        local = uno.getComponentContext()
        resolver = local.ServiceManager.createInstanceWithContext(
            "com.sun.star.bridge.UnoUrlResolver", local)
        context = None
        started = time.monotonic()
        while context is None:
            if office.poll() is not None or time.monotonic() - started > 120:
                sys.exit("the office did not start")
            try:
                context = resolver.resolve(f"uno:pipe,name={pipe};urp;StarOffice.ComponentContext")
            except NoConnectException:
                time.sleep(0.1)
        desktop = context.ServiceManager.createInstanceWithContext(
            "com.sun.star.frame.Desktop", context)
        copy = os.path.join(work, "form.fods")
        shutil.copyfile(source, copy)
        doc = desktop.loadComponentFromURL(uno.systemPathToFileUrl(copy), "_blank", 0,
                                           (prop("Hidden", True),))
        sheets = doc.Sheets
        detail, amount = sheets.getByIndex(0), sheets.getByIndex(1)
        for column, offset, _ in LINE_CELLS:
            detail.getCellRangeByName(
                f"{column}{FIRST_LINE_ROW}:{column}{LAST_LINE_ROW}").clearContents(7 | 16)
        for cell in DETAIL_CELLS:
            detail.getCellRangeByName(cell).String = tag("d_" + cell)
        for cell in AMOUNT_CELLS:
            amount.getCellRangeByName(cell).String = tag("a_" + cell)
        # The rows of [i] and [i+1] bound what is repeated: the first slot.
        for index, row in (("i", FIRST_LINE_ROW), ("i+1", FIRST_LINE_ROW + 2)):
            for column, offset, key in LINE_CELLS:
                detail.getCellRangeByName(f"{column}{row + offset}").String = (
                    "{d.lines[" + index + "]." + key + "}")
        for sheet in (detail, amount):
            sheet.setPrintAreas(())
        doc.storeToURL(uno.systemPathToFileUrl(target), (prop("FilterName", "calc8"),))
        doc.close(True)
        try:
            desktop.terminate()
        except Exception:
            pass
        office.wait(timeout=60)
    finally:
        if office.poll() is None:
            office.kill()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
